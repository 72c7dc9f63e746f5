// The soundtracks, one builder per piece.
#pragma once

#include "../score.h"

namespace musicgen {

Score ZendriftStarSystem();
Score SlowTide();
Score CopperRainVale();
Score Velmora();
Score Harnfest2019();
Score Ulvmark2020();
Score Harnfest2022Acid();
Score HeyTombel09();

}  // namespace musicgen
