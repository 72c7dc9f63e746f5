// The check, once the GL context and GLEW are up, that the driver offers what the GL
// toolkit relies on (shaders, vertex arrays, instancing, the compatibility profile).
#pragma once

#include <string>
#include <vector>

// Names of the missing features, empty when everything is there. Needs a current context.
std::vector<std::string> MissingToolkitCapabilities();

// Ends the process with "OpenGL feature missing: ..." naming every missing feature.
void CheckToolkitCapabilities();

// GL_MAX_VERTEX_ATTRIBS of the current driver, asked once a context exists, then remembered.
int MaxVertexAttribLocations();
