// The GL state every scene and effect starts its drawing from.
#pragma once

// Puts the fixed-function and common GL state back to the engine's defaults before a
// scene or effect draws: no blending, alpha test or culling, depth test and writes on,
// texture unit 0 active with nothing bound. The modelview and projection matrices are
// left as they are; callers that draw with them set their own.
void ResetGLState();
