// A plain window with the engine's kind of GL context (4.5 compatibility) and GLEW ready,
// for the benchmarks and tests that draw outside the player's own start-up.
#pragma once

#include <string>

// Opens the window and makes its context current; false with the reason in error.
bool OpenGLWindow(const std::string& title, int width, int height, std::string& error);
