#include "scenes/stand_in.h"

#include "util/log.h"

void StandInScene::Init() {
  Log("  Scene {} is not built yet: a stand-in that draws nothing holds its place", _class_name);
}

void StandInScene::Draw() {
  // The flag keeps later frames from repeating the message.
  if (!_announced) {
    _announced = true;
    Log("  Stand-in for {} selected: nothing to draw", _class_name);
  }
}

std::unique_ptr<Scene> MakeStandIn(const char* class_name) {
  return std::make_unique<StandInScene>(class_name);
}
