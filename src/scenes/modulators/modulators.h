// Modulators: a scrolling graph of every note-data track's modulator output, one row per
// track and one curve per key, over a window of 10.24 beats with the current beat in the
// middle, and a label per track that pulses with the track's peak.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <glm/vec2.hpp>

#include "scenes/scene.h"

class Text;

// The sampled history behind the graphs: per track and key a ring of 512 samples, 0.02
// beats apart, the newest 5.12 beats ahead of the current beat. Slots never written hold
// NaN.
class ModulatorHistory {
 public:
  static constexpr int kSamples = 512;
  static constexpr float kStep = 0.02f;
  static constexpr float kLead = 5.12f;
  static constexpr float kWindow = 10.24f;

  // The values of every key of a track at a beat.
  using Sampler = std::function<std::vector<float>(int track, double beat)>;

  // One ring of NaN per key of every track.
  void Allocate(const std::vector<int>& keys_per_track);
  // Brings the newest sample to now + 5.12, stepping sample by sample for small moves and
  // refilling the ring from now - 10.24 for large ones. Returns the samples written.
  int Advance(float now, const Sampler& sample);

  // The sample `steps_back` steps before the newest (0..511).
  float Sample(int track, int key, int steps_back) const;
  int Tracks() const { return static_cast<int>(_keys.size()); }
  int Keys(int track) const { return _keys[static_cast<size_t>(track)]; }
  int Cursor() const { return _cursor; }
  float LastSampleTime() const { return _last; }

 private:
  void Write(int slot, double beat, const Sampler& sample);

  std::vector<std::vector<float>> _rings;  // per track: keys x 512
  std::vector<int> _keys;
  int _cursor = 0;  // 0..511
  float _last = 0.0f;
};

// The runs of one key's curve in graph units, newest sample at x = 511: each run holds
// the points of consecutive written samples, (x, baseline + 0.9 x sample), oldest last.
// Unwritten (NaN) samples split the curve.
std::vector<std::vector<glm::vec2>> ModulatorCurveRuns(const ModulatorHistory& history, int track,
                                                        int key, float baseline);

class Modulators : public Scene {
 public:
  Modulators();
  ~Modulators() override;

  void Init() override;
  void Draw() override;
  void Reshape(int width, int height) override;

  const ModulatorHistory& History() const { return _history; }

 private:
  void DrawGraphs(int tracks);
  void DrawLabels(int tracks, float now);

  ModulatorHistory _history;
  std::unique_ptr<Text> _text;
};
