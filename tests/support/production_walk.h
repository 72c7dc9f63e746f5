// A production's whole show as the section checks judge it, without playing it in real
// time: built from a copy of its pack alone in a small window with the set-up dialog's
// preselected choices (those of an unattended run), then walked through the scene manager
// at one frame a second of show, from the first frame to the last one a dump would write,
// with the moments a test asks for drawn in their place among the others.
#pragma once

#include <map>
#include <vector>

#include "support/dump_frames.h"

namespace testsupport {

struct ProductionWalk {
  int width = 0, height = 0;  // of every picture: the letterboxed frame, bars left out
  double seconds = 0;         // the song's length
  DumpSamples each_second;    // the picture at 0 s, 1 s, 2 s ... before the end
  std::map<double, Rgb> at;   // the moments asked for (in seconds), those before the end
  Rgb last;                   // the last frame a dump writes: (ceil(length x 30) - 1) / 30 s
};

// Walks the production of build/run/<production>/data.zdr in a window of width x height
// (opened once per process: every walk of a process must ask for the same size). Fails
// the calling test (ADD_FAILURE) and returns what it has when the show cannot be built.
ProductionWalk WalkProduction(int production, int width, int height, const std::vector<double>& moments);

// Of two pictures of the same size: channel values that differ by more than `by`.
size_t ChangedValues(const Rgb& a, const Rgb& b, int by);

// Pixels of an RGB picture whose channels sum to more than `sum`.
size_t PixelsAbove(const Rgb& picture, int sum);

// The show fades in from black and out to black, shows something between its fades, and
// the middle of its picture is never near-white for longer than `longest_white_seconds`,
// judged from a walk.
void ExpectDarkEndsAndNoWhiteStretch(const ProductionWalk& walk, double longest_white_seconds);

}  // namespace testsupport
