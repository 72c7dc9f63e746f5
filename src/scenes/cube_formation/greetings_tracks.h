// The greetings layout's parameters as a scene keys them: the cube formers and the glowing
// blobs drive the same layout from tracks of their own names, read the same way.
#pragma once

#include "scenes/cube_formation/cube_formation.h"

class Music;

namespace CubeFormation {

// One track per parameter of the layout.
struct GreetingsTrackNames {
  const char* dist;            // spacing is twice this
  const char* z_dist;
  const char* greet_num;
  const char* protrusion;
  const char* greet_spacing;
  const char* explode_cx;
  const char* explode_cy;
  const char* explode_casing;  // the layout's burst is ten times the track
  const char* explode_main;    // likewise
  const char* glow;
};

// The layout's parameters at the music's current time; a track not opened is the music's
// own error.
GreetingsParams ReadGreetingsParams(const Music& music, const GreetingsTrackNames& names);

}  // namespace CubeFormation
