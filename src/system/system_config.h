// The process-wide record of how this run is set up: display settings chosen in the
// set-up dialog, the window and context handles, the data-file mode, the sync-client and
// video-dump switches, and the row of the production table that this run shows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/window.h"

struct SystemConfig {
  char syncHost[256] = "127.0.0.1";
  int32_t width = -1;
  int32_t height = -1;
  int32_t fullscreen = 1;
  int32_t aaSamples = 4;
  int32_t vsync = 1;
  int32_t syncClient = 0;
  uint8_t dumpVideo = 0;
  uint8_t freeCamera = 0;
  platform::WindowHandle hdc = nullptr;  // the surface whose buffers are swapped
  platform::GLContextHandle hglrc = nullptr;
  platform::WindowHandle hwnd = nullptr;
  void* hinstance = nullptr;
  int32_t production = 0;
  int32_t dataFileMode = 0;
  float volume = 1.0f;
  float timeOffset = 0.0f;
  std::string title;
  std::string loadingImage;
  int32_t loadingScreen = 0;
  int32_t loadingFadeMs = 0;
  std::string musicFile;
  float bpm = 75.0f;
  int32_t aspectW = 21;
  int32_t aspectH = 9;
};

// Builds a new record with the defaults, makes it current (releasing the previous one),
// stores the two arguments and applies the production's row. An id outside the table
// throws std::runtime_error("Unknown scene set in zendsystem!") after the record with
// the defaults and the two arguments has become current.
void CreateSystemConfig(int32_t production, int32_t dataFileMode);

// The holder of the current record, so callers always see the current one.
std::unique_ptr<SystemConfig>& GetSystemConfig();

// The current record; only valid after CreateSystemConfig.
inline SystemConfig& Config() { return *GetSystemConfig(); }

// Ids present in the production table, in ascending order.
inline constexpr int32_t kProductionIds[] = {0, 3, 4, 5, 6, 7, 8, 9, 10};
