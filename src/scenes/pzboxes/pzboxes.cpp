// PzBoxes: the box grid with filled boxes only, on the pzbx tracks.
#include "scenes/pzboxes/box_grid.h"
#include "scenes/scene_classes.h"

std::unique_ptr<Scene> CreatePzBoxes() {
  return std::make_unique<PzBoxes>();
}
