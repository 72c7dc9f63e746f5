// The list of pieces the command line knows, named as their soundtrack files.
#include "pieces.h"

namespace musicgen {

const std::vector<Piece>& Pieces() {
  static const std::vector<Piece> pieces = {
      {"zendrift-star-system", ZendriftStarSystem},
      {"Quenfel_-_Slow_Tide", SlowTide},
      {"Quenfel-Copper_Rain_Vale", CopperRainVale},
      {"velmora", Velmora},
      {"harnfest2019", Harnfest2019},
      {"ulvmark2020", Ulvmark2020},
      {"harnfest_2022_acid", Harnfest2022Acid},
      {"hey-tombel-09", HeyTombel09},
  };
  return pieces;
}

}  // namespace musicgen
