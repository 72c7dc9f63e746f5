// UM20Text: the credits of the recycling train, two lines at a time, chosen by
// "textScene" at 0.5 and 1.5.
#pragma once

#include <utility>

// The pair of lines for a value of "textScene".
std::pair<const char*, const char*> UM20Caption(float text_scene);
