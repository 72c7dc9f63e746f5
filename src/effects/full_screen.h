// Drawing one texture over the unit square, as the effects and the composition do for a
// full-screen pass with the shader already in use.
#pragma once

class Texture;

namespace Effects {

// Binds `texture` to unit 0 (left active) and draws it over the unit square with the depth
// test off; the depth state is restored afterwards.
void DrawTextureFullScreen(const Texture& texture);

}  // namespace Effects
