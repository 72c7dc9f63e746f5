// The loading screen shown while a production loads, stepped after every file load.
#pragma once

#include <cstdint>
#include <memory>

class Texture;

// Draws one loading-screen frame if one is due (at most one per 40 ms unless forced);
// does nothing once data-file initialisation has finished. Escape ends the process.
void UpdateLoadingScreen(float alpha, bool force);

// Makes every counted file load step the loading screen (UpdateLoadingScreen(1, false)),
// through the data-file service's progress hook.
void RedrawLoadingScreenAfterEachLoad();

// Copies of the window size and picture aspect that the loading screen lays out with.
void SetLoadingScreenWindow(int width, int height, float aspect);

// The production's loading image. Filled and emptied by start-up; replacing or clearing
// the slot releases the previous texture.
void SetLoadingImage(std::shared_ptr<Texture> image);
void ClearLoadingImage();
std::shared_ptr<Texture> LoadingImage();

// The styles, drawn into the current viewport (UpdateLoadingScreen sets the letterboxed
// one). A total of 0 draws an empty bar and a glow of progress 0.
void DrawProgressBarLoadingScreen(float alpha, int32_t progress, int32_t total);
void DrawCirclesLoadingScreen(float alpha, int32_t progress, int32_t total);
// The ASCII style: a 4:3 text screen fitted into the viewport's width x height, with a
// bar of shade characters one to four columns long that never shrinks.
void DrawAsciiLoadingScreen(int viewport_width, int viewport_height, int32_t progress,
                            int32_t total);
