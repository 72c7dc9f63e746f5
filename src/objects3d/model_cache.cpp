/*
 * Loads each model file into a shared Objects3D on its first request and hands out references to
 * the stored pointer; adding a cached model attaches it under a node named after the file.
 */
#include "objects3d/model_cache.h"

#include <stdexcept>

std::shared_ptr<Objects3D>& ModelCache::GetModel(const std::string& file) {
  auto it = _models.find(file);
  if (it != _models.end()) return it->second;
  // Constructed before insertion, so a failed load leaves nothing behind.
  auto model = std::make_shared<Objects3D>(file);
  _models.emplace(file, std::move(model));
  // Looks the entry up again instead of returning `model`, which was moved into the map.
  return FindModel(file);
}

std::shared_ptr<SceneNode>& ModelCache::AddCachedModel(Objects3D& target, const std::string& file) {
  auto& model = GetModel(file);
  auto& node = target.AddChild(model);
  node->name = ModelFileStem(file);
  return node;
}

std::shared_ptr<Objects3D>& ModelCache::FindModel(const std::string& file) {
  auto it = _models.find(file);
  if (it == _models.end()) throw std::out_of_range("invalid unordered_map<K, T> key");
  return it->second;
}
