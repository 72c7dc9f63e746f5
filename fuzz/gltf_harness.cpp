// A binary glTF model imported into a fresh scene without GL, through the importer's own
// entry point (textures are decoded and checked, not uploaded).
#include "harness.h"
#include "harness_support.h"
#include "objects3d/gltf_loader.h"

namespace oxfuzz {

int FuzzGltfModel(const uint8_t* data, size_t size) {
  HarnessScope scope;
  // The importer reads external files through the data-file service, which refuses them
  // here with its own exception.
  ExpectRefusalOrSuccess([&] { (void)::FuzzGltf(data, size); });
  return 0;
}

}  // namespace oxfuzz
