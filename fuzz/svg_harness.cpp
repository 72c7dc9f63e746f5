// An SVG drawing from the pack, read and tessellated at a spacing the scenes use.
#include "harness.h"
#include "harness_support.h"
#include "util/vectorengine/vectorengine.h"

namespace oxfuzz {

int FuzzSvg(const uint8_t* data, size_t size) {
  HarnessScope scope;
  ServeFromPack("drawing.svg", data, size);
  // The spacing follows from the input, so that one input always runs the same way.
  static constexpr float kSpacings[] = {0.1f, 0.3f, 7.0f, 0.0f};
  const float spacing = kSpacings[size % 4];
  ExpectRefusalOrSuccess([&] {
    VectorEngine engine("drawing.svg", 16.0f / 9.0f);
    (void)engine.GetPoints(spacing);
    // Scenes also tessellate the paths one by one, again and again.
    for (const auto& path : engine.paths) (void)path->Tessellate(spacing);
  });
  return 0;
}

}  // namespace oxfuzz
