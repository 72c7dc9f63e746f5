// Murrow22: the box grid on the mfx1 tracks, its boxes drawn filled and then again as
// outlines in the same colours.
#include "scenes/pzboxes/box_grid.h"
#include "scenes/scene_classes.h"

std::unique_ptr<Scene> CreateMurrow22() {
  return std::make_unique<Murrow22>();
}
