// The parts of a model's file name that loading and naming go by.
#pragma once

#include <string>

// "probe" for "data/models/x/probe.glb": the last path component without its last
// extension.
std::string ModelFileStem(const std::string& file);
// ".glb" for "data/models/x/probe.glb": the last path component's extension from its last
// dot ("" without one).
std::string ModelFileExtension(const std::string& file);
