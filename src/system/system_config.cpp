/*
 * Keeps the single current SystemConfig in a function-local static and fills it from a compiled-in
 * table with one row per production id. CreateSystemConfig makes the new record current first,
 * then copies the title, loading, music, tempo, volume, offset and aspect fields of the matching
 * row over the defaults; all other fields keep their defaults or the two arguments.
 */
#include "system/system_config.h"

#include <stdexcept>

namespace {

constexpr const char* kLogo = "data/common/images/zendrift_logo_16_9.png";

struct ProductionRow {
  int32_t id;
  const char* title;
  const char* loadingImage;
  int32_t loadingScreen;
  int32_t fadeMs;
  const char* musicFile;
  float bpm;
  float volume;
  float timeOffset;
  int32_t aspectW, aspectH;
};

// The ids here are the ones listed in kProductionIds; the lookup stops at the first row whose id
// matches, so only that row is ever used for an id.
constexpr ProductionRow kProductions[] = {
    {0, "Internal debug", kLogo, 0, 500, "data/music/zendrift-star-system.xml", 136.0f, 0.0f, 0.0f, 21, 9},
    {3, "murrow - slow tide", "", 2, 1000, "data/music/Quenfel_-_Slow_Tide.mp3", 128.0f, 1.0f, 0.0f, 21, 9},
    {4, "murrow - copper rain vale", "", 2, 2500, "data/music/Quenfel-Copper_Rain_Vale.mp3", 128.0f, 1.0f, 0.0f, 21, 9},
    {5, "murrow - velmora", "", 2, 2500, "data/music/velmora.xml", 666.0f, 1.0f, 0.0f, 21, 9},
    {6, "Harnfest 2019", kLogo, 0, 1500, "data/music/harnfest2019.xml", 75.0f, 1.0f, 0.0f, 21, 9},
    {7, "Zendrift Recycling System", kLogo, 0, 1000, "data/music/ulvmark2020.xml", 140.0f, 1.0f, -0.04f, 21, 9},
    {8, "Zendrift Star System", kLogo, 0, 500, "data/music/zendrift-star-system.xml", 160.0f, 1.0f, 0.0f, 21, 9},
    {9, "Roll Out", kLogo, 0, 500, "data/music/harnfest_2022_acid.xml", 75.0f, 1.0f, 0.0f, 16, 9},
    {10, "The Ferry That Always Waits", kLogo, 0, 500, "data/music/hey-tombel-09.mp3", 136.0f, 1.0f, 0.0f, 21, 9},
};

}  // namespace

// Returning the holder by reference lets CreateSystemConfig assign through it, which frees the
// previous record.
std::unique_ptr<SystemConfig>& GetSystemConfig() {
  static std::unique_ptr<SystemConfig> config;
  return config;
}

void CreateSystemConfig(int32_t production, int32_t dataFileMode) {
  auto record = std::make_unique<SystemConfig>();
  record->production = production;
  record->dataFileMode = dataFileMode;
  GetSystemConfig() = std::move(record);
  // The move leaves record empty, so the stored record is reached again through the holder.
  SystemConfig& c = *GetSystemConfig();

  for (const ProductionRow& row : kProductions) {
    if (row.id != production) continue;
    c.title = row.title;
    c.loadingImage = row.loadingImage;
    c.loadingScreen = row.loadingScreen;
    c.loadingFadeMs = row.fadeMs;
    c.musicFile = row.musicFile;
    c.bpm = row.bpm;
    c.volume = row.volume;
    c.timeOffset = row.timeOffset;
    c.aspectW = row.aspectW;
    c.aspectH = row.aspectH;
    return;
  }
  // Reached only when no row's id equals the argument, for example 1 or 2.
  throw std::runtime_error("Unknown scene set in zendsystem!");
}
