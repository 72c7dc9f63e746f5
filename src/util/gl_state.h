// The GL state every scene and effect starts its drawing from.
#pragma once

// Puts the fixed-function and common GL state back to the engine's defaults before a
// scene or effect draws: no blending, alpha test or culling, depth test and writes on,
// texture unit 0 active with nothing bound. The modelview and projection matrices are
// left as they are; callers that draw with them set their own.
void ResetGLState();

// Additive sprites: each adds its colour, weighted by its alpha, to what is drawn already,
// so they need no sorting and no depth test; untextured, without colour material, both
// sides shown. With depth_writes_off the depth mask is closed as well, and stays closed
// for whatever the scene draws next until the state is reset.
void UseAdditiveSpriteState(bool depth_writes_off);
