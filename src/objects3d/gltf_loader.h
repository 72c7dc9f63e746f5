// Import of one glTF 2.0 file (".gltf" with its external files, or ".glb") into the
// records of a SceneData, appending to what is there. Every file is read through the
// data-file service, so models come from the pack like every other asset. A file the
// import cannot take ends the program with a message naming the file and the fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class SceneData;

class GLTF_Loader {
 public:
  // Runs the whole import; the object is only a scope.
  GLTF_Loader(const std::string& file, SceneData& scene, bool as_sub_node);

 private:
  std::string _file;
  int32_t _mesh_offset = 0;
  int32_t _material_offset = 0;
};

// The import on its own: reads `file` through the data-file service into `scene`. Without
// create_textures, images are decoded and checked but no GL texture is made (no context
// needed).
void ImportGltf(const std::string& file, SceneData& scene, bool as_sub_node,
                bool create_textures);

// Entry point for the fuzzing harness: imports the bytes as a ".glb" file into a fresh
// scene data without GL (textures are decoded and checked but not uploaded). Returns 0.
int FuzzGltf(const uint8_t* data, size_t size);
