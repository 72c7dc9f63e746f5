#pragma once

// Draws whose pictures are thrown away (a scene's warm-up frame at loading, the rehearsal):
// they are made only for the draw code the rasteriser builds, which depends on the state a
// draw is made with and not on how much it draws. While one of these lives, meshes draw
// only a few of their vertices (VertexAttributeSet::Draw); nothing else changes.
class SketchDraws {
 public:
  SketchDraws();
  ~SketchDraws();
  SketchDraws(const SketchDraws&) = delete;
  SketchDraws& operator=(const SketchDraws&) = delete;
};

bool SketchingDraws();

// Frames drawn at loading only so that the rasteriser builds its draw code before the
// show (Scenes::RehearseScenes): sketches, and more. What carries a history from frame to
// frame (step clocks, simulations, sound histories) draws what it holds without advancing
// it while one of these lives, so that the show's frames are the ones they would be
// without the rehearsal.
class RehearsalFrames : private SketchDraws {
 public:
  RehearsalFrames();
  ~RehearsalFrames();
};

bool InRehearsal();
