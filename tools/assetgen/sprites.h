// The small procedural textures: the round particle sprite, the smoke puff of the
// particle emitters and the flame texture the fire effect feeds into its feedback loop.
#pragma once

#include "raster.h"

namespace assetgen {

// White everywhere, with coverage falling smoothly from the centre to zero at the rim,
// so that additive blending by alpha gives a soft dot and filtering never pulls in a
// dark fringe.
Raster make_round_particle(int size);

// A lumpy grey puff: noise-shaped coverage inside a soft circle, shaded lighter on top.
Raster make_smoke_puff(int size);

// Rising flame tongues that tile in both directions (the texture is sampled with repeat).
Raster make_flames(int size);

}  // namespace assetgen
