// The loading screen shown while a production loads, stepped after every file load.
#pragma once

#include <memory>

class Texture;

// Draws one loading-screen frame if one is due (at most one per 40 ms unless forced);
// does nothing once data-file initialisation has finished. Escape ends the process.
void UpdateLoadingScreen(float alpha, bool force);

// Copies of the window size and picture aspect that the loading screen lays out with.
void SetLoadingScreenWindow(int width, int height, float aspect);

// The production's loading image. Filled and emptied by start-up.
void ClearLoadingImage();
