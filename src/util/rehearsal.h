// Frames drawn at loading only so that the rasteriser builds its draw code before the
// show (Scenes::RehearseScenes). What carries a history from frame to frame (step clocks,
// simulations, sound histories) draws what it holds without advancing it while one of
// these lives, so that the show's frames are the ones they would be without the rehearsal;
// and meshes draw only a few of their vertices (VertexAttributeSet::Draw).
#pragma once

class RehearsalFrames {
 public:
  RehearsalFrames();
  ~RehearsalFrames();
  RehearsalFrames(const RehearsalFrames&) = delete;
  RehearsalFrames& operator=(const RehearsalFrames&) = delete;
};

bool InRehearsal();
