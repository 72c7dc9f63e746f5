// The sound history behind the planet ribbons: per ribbon, a ring of loudness samples
// taken every sample step of music time, and the triangle strip that lays one ring
// around the planet. Kept apart from the scene so that the sampling can be checked on
// given note values.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// The loudness of every ribbon at a beat, one value per ribbon.
using RibbonSampler = std::function<void(float beat, std::vector<float>& values)>;

struct RibbonHistory {
  int64_t write_position = 0;  // ring index; grows by one slot per sample
  float sample_step = 0.01f;   // beats between two samples
  float last_sample_beat = 0.0f;
  std::vector<std::vector<float>> rings;  // per ribbon, one value per slot

  // Every ring gets `samples` slots: values already there are kept, new ones are 0.
  void Resize(int32_t ribbons, int32_t samples);
  // Samples from the last sample beat up to `now`: step by step while the gap is at most a
  // ring's length, one sample at the new beat after a longer jump, and the same backwards
  // when time went back. Does nothing while the rings are empty.
  void Advance(float now, const RibbonSampler& sample);
  int32_t samples() const { return rings.empty() ? 0 : static_cast<int32_t>(rings[0].size()); }
};

// The largest of 0 and the values at the given positions of a track's value list;
// positions past the list are skipped.
float RibbonLevel(const std::vector<float>& track_values, const std::vector<int32_t>& positions);

struct RibbonLayout {
  float inner_radius = 1.2f;
  float spacing = 0.2f;
  float height_scale = 0.1f;  // "prbnHeight" x 0.1
  float ribbon_width = 0.05f;  // "prbnRibbonWidth" x 0.01
  float angle_offset = 0.0f;  // radians
  int32_t ribbon_count = 7;
};

struct RibbonStrip {
  std::vector<float> positions;  // 3 per vertex
  std::vector<float> normals;    // 3 per vertex
  std::vector<float> texcoords;  // 2 per vertex
  std::vector<float> colors;     // 4 per vertex
};

// The strip of ribbon `g` for one ring (2 vertices per slot, inner edge first), starting
// at the slot after the write position, fading in from nearly transparent to opaque.
// An empty ring, or a layout whose ribbons have no total width, gives an empty strip.
void BuildRibbonStrip(const std::vector<float>& ring, int64_t write_position, int32_t g,
                      const RibbonLayout& layout, float beat, RibbonStrip& out);
