// A placeholder for a scene class that is not built yet: it keeps the class's index in
// its production's set, draws nothing, and says once in the log which class it stands for.
#pragma once

#include <memory>
#include <string>

#include "scenes/scene.h"

class StandInScene final : public Scene {
 public:
  explicit StandInScene(std::string class_name) : _class_name(std::move(class_name)) {}
  void Init() override;
  void Draw() override;
  void Reshape(int width, int height) override { Reshape2D(width, height); }
  const std::string& class_name() const { return _class_name; }

 private:
  std::string _class_name;
  bool _announced = false;
};

std::unique_ptr<Scene> MakeStandIn(const char* class_name);
