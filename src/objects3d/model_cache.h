// The model cache: each model file is loaded once and every scene that shows it draws
// the same Objects3D. Entries live as long as the cache (the whole show).
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "objects3d/model_path.h"
#include "objects3d/objects3d.h"

class ModelCache {
 public:
  // The shared object for the file, loaded on the first request. Keys are the names
  // exactly as given: two spellings of one file are two entries.
  std::shared_ptr<Objects3D>& GetModel(const std::string& file);
  // Adds the cached model to `target` as a child object under a new node named after the
  // file's stem, and returns that node.
  std::shared_ptr<SceneNode>& AddCachedModel(Objects3D& target, const std::string& file);
  // The entry of a file already loaded; std::out_of_range for any other name.
  std::shared_ptr<Objects3D>& FindModel(const std::string& file);

  size_t size() const { return _models.size(); }

 private:
  std::unordered_map<std::string, std::shared_ptr<Objects3D>> _models;
};

