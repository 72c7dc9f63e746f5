// The show drawn at chosen moments of its song instead of in real time: the scene manager
// built as the player builds it, the song paused, and its clock set to each moment before
// a whole frame is drawn, as a seek of the sync editor or a video dump's step sets it.
// The benchmark times frames this way; the tests that check every section of a
// production's pictures walk it this way at one frame a second of show.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "scenes.h"

class ShowWalk {
 public:
  // Builds the production of the current configuration (Config(): window size, samples,
  // data-file mode, whose pack "data.zdr" it reads unless it has been read); the window's
  // context must be current and the working folder the production's run tree. Fatal
  // errors of the build go through the usual handler.
  ShowWalk();
  ~ShowWalk();
  ShowWalk(const ShowWalk&) = delete;
  ShowWalk& operator=(const ShowWalk&) = delete;

  Scenes& scenes() { return *_scenes; }
  // Of the song; 0 for a production without one.
  double length_seconds() const { return _length; }

  // Draws the frame of that moment onto the window and swaps: the text-mode effects'
  // millisecond clock reads the same moment, so that two walks draw the same pictures.
  void DrawAt(double seconds);

  // The letterboxed picture of the last frame, RGB, top row first (black bars left out).
  // A read-back that waits for the rasteriser: for the tests and the benchmark, between
  // frames, never called by the show's own frame.
  std::vector<uint8_t> Picture() const;

 private:
  uint32_t _walked_ms = 0;
  double _length = 0.0;
  std::unique_ptr<Scenes> _scenes;
};
