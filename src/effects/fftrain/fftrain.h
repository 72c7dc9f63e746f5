// The spectrum train: the soundtrack's spectrum as columns of stacked boxes, one column
// per frequency band and one row of columns per moment of the song, laid along a track or
// a path. It draws nothing itself: every frame it fills the instance matrices of one scene
// node (a cube) and the per-instance colours of its material, and the scene draws its
// Objects3D as usual.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "effects/effect.h"

class Material;
class Music;
class SceneNode;

namespace Effects {

// Limits that keep track values from asking for unbounded work or memory.
inline constexpr int kFFTrainMaxBands = 1024;
inline constexpr int kFFTrainMaxRows = 4096;
inline constexpr int kFFTrainMaxSnapsPerBeat = 64;
inline constexpr int kFFTrainMaxSnapshots = 65536;  // 256 MiB of spectra at most
inline constexpr int kFFTrainMaxColumnBoxes = 256;
inline constexpr size_t kFFTrainMaxBoxes = 200000;

// The track values the band heights use, already held to sane ranges.
struct FFTrainBandParams {
  int bands = 16;
  float spacing = 2.05f;
  float scale = 0.01f;
  float multiplier = 2.0f;
  float ceiling = 99.0f;
  float sensitivity = 50.0f;
};

// Band b covers bins [edges[b], edges[b + 1]); band 0 is bin 0 alone, the last band ends at
// bin 1024. `bands` is held to 2..kFFTrainMaxBands.
std::vector<int> FFTrainBandEdges(int bands);
// Box count of every band of one 1024-bin snapshot (an empty snapshot counts as silence).
std::vector<int> FFTrainBandCounts(const std::vector<float>& snapshot, const FFTrainBandParams& p,
                                   float gain, int& max_boxes);
// Number of rows of the row table at snapshot index d with `rows` history rows.
int FFTrainRowCount(int64_t d, int rows);
// Snapshot count for the song: one zero snapshot when there is no spectrum to take (the
// silent clock), else snaps x beats + 1, capped.
int FFTrainSnapshotCount(bool have_spectrum, int snaps_per_beat, double song_beats);
// Removes repeated neighbours in place and returns one angle about y per point
// (atan2(x, z) of the central difference, two-step at the ends). Empty for no points;
// fewer than 3 points left is fatal.
std::vector<float> calculateFollowTangents(std::vector<glm::vec3>& points);

// What every train of the process shares.
struct FFTrainShared {
  std::vector<std::vector<float>> snapshots;
  int snaps_per_beat = 0;
  int max_boxes = 0;
  std::vector<std::vector<int>> rows;
  std::vector<glm::vec4> base_colours;
  std::vector<glm::vec4> emission_colours;
  int64_t last_index = std::numeric_limits<int64_t>::min();
};
FFTrainShared& FFTrainSharedState();
void ResetFFTrainSharedState();  // for tests: as at process start

class FFTrain : public Effect {
 public:
  FFTrain() = default;

  void init(Music* music, SceneNode* node, Material* material, const std::vector<glm::vec3>& points);
  void render(double beat) override;

  bool ParametersChanged();
  void UpdateSnapshots();
  void ComputePointBands();
  void ComputeRowBands(double beat);
  void ComputeColours();
  void UpdateInstances(double beat);
  void ClearInstances();

  // Cached parameters (bands starts at -1 so that the first frame rebuilds).
  float c_bands = -1.0f, c_spacing = 0.0f, c_scale = 0.0f, c_multiplier = 0.0f, c_ceiling = 0.0f,
        c_sensitivity = 0.0f, c_floor = 0.0f, c_moving = 0.0f, c_angle = 0.0f;
  Music* music = nullptr;
  SceneNode* node = nullptr;
  Material* material = nullptr;
  bool clear = true;
  std::vector<glm::vec3> points;
  std::vector<float> tangents;
  std::vector<std::vector<int>> point_bands;

 private:
  FFTrainBandParams BandParams() const;
  double SongSeconds() const;
  void AddColumn(const glm::mat4& base, const std::vector<int>& counts, bool floor, float spacing);
};

}  // namespace Effects
