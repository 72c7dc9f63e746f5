#include "objects3d/gltf_loader.h"

#include "objects3d/scene_data.h"
#include "util/log.h"

GLTF_Loader::GLTF_Loader(const std::string& file, SceneData& scene, bool as_sub_node)
    : _file(file) {
  (void)scene;
  (void)as_sub_node;
  OX_EXITF("glTF import of {} is not built yet", file);
}

int FuzzGltf(const uint8_t* data, size_t size) {
  (void)data;
  (void)size;
  return 0;
}
