// The loading screen's layout maths, kept apart from GL so it can be checked directly.
#pragma once

#include <cstddef>
#include <cstdint>

struct LoadingViewport {
  int x, y, width, height;
};

// The picture centred in the window with black bars, at the production's aspect.
LoadingViewport ComputeLoadingViewport(int window_width, int window_height, float aspect);

struct LoadingProgress {
  int32_t progress, total;
};

// Read mode counts used pack entries; the other modes cycle a counter through 500 steps.
LoadingProgress NextLoadingProgress(int32_t mode, size_t entries, size_t used, int32_t& counter);
