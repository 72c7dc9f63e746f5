#include "system/show_walk.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "platform/audio.h"
#include "util/ascii/asciiclock.h"
#include "util/data/datafile.h"
#include "util/music/music.h"
#include "util/random.h"

ShowWalk::ShowWalk() {
  // The text-mode effects take their first reading while the manager draws every scene
  // once; from then on they see the walked moment.
  SetAsciiClock([this] { return _walked_ms; });
  // A fixed seed instead of the start time, so that two walks draw the same pictures.
  SeedRandom(0);
  // In pack mode the pack is read as the player reads it; a pack read before is kept.
  ReadDataFile("data.zdr");
  _scenes = std::make_unique<Scenes>();
  Music& music = _scenes->music();
  music.await_song();
  // Paused, the song keeps the position it is given; the frame then takes it as playing.
  music.start();
  music.toggle_pause();
  if (!music.dummy && music.player) _length = music.player->bytes_to_seconds(music.player->length());
}

ShowWalk::~ShowWalk() {
  _scenes.reset();
  SetAsciiClock({});
}

void ShowWalk::DrawAt(double seconds) {
  _walked_ms = static_cast<uint32_t>(std::llround(std::max(seconds, 0.0) * 1000.0));
  _scenes->music().set_seconds(seconds);
  _scenes->Frame();
}

std::vector<uint8_t> ShowWalk::Picture() const {
  const Letterbox& box = _scenes->letterbox();
  const int w = box.render_width, h = box.render_height;
  std::vector<uint8_t> rows(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // The swap leaves the software rasteriser's back buffer as it was drawn.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glReadPixels(box.viewport_x, box.viewport_y, w, h, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
  std::vector<uint8_t> picture(rows.size());
  const size_t row = static_cast<size_t>(w) * 3;
  for (int y = 0; y < h; ++y)
    std::copy_n(rows.data() + static_cast<size_t>(h - 1 - y) * row, row, picture.data() + static_cast<size_t>(y) * row);
  return picture;
}
