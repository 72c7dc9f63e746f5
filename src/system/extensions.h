// The check of the OpenGL capabilities the renderers rely on, run once the context exists.
#pragma once

#include <string>
#include <vector>

// Warns in an OK/Cancel box when a capability is missing; Cancel ends the process (code 1).
void CheckExtensions();

// The names of the capabilities, in the order they are checked.
const std::vector<std::string>& CheckedExtensionNames();

// The box's text for a list of missing names; empty when nothing is missing.
std::string MissingExtensionsText(const std::vector<std::string>& missing);
