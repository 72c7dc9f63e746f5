/*
 * Reads each named track at the music's current time into GreetingsParams. The spacing is doubled
 * and both burst distances scaled by ten here, so the layout can use them as they are.
 */
#include "scenes/cube_formation/greetings_tracks.h"

#include "util/music/music.h"

namespace CubeFormation {

GreetingsParams ReadGreetingsParams(const Music& music, const GreetingsTrackNames& names) {
  auto v = [&music](const char* name) { return music.get_sync_value(name); };
  GreetingsParams p;
  p.spacing = 2.0f * v(names.dist);
  p.z_offset = v(names.z_dist);
  p.greet_num = v(names.greet_num);
  p.protrusion = v(names.protrusion);
  p.greet_spacing = v(names.greet_spacing);
  p.explode_centre = glm::vec2(v(names.explode_cx), v(names.explode_cy));
  p.explode_casing = 10.0f * v(names.explode_casing);
  p.explode_main = 10.0f * v(names.explode_main);
  p.glow = v(names.glow);
  return p;
}

}  // namespace CubeFormation
