/*
 * Prints two caption lines each frame from the shared caption tracks. Init loads the font and
 * opens the tracks, and Reshape fits the text to the window. Draw reads the tracks anew each
 * frame, sets the face size, asks the scene's rule for the pair of lines belonging to the current
 * "textScene" value, and prints each line with its own place, colour and fade.
 */
#include "scenes/artist_title_text.h"

#include <GL/glew.h>
#include <FTGL/ftgl.h>

#include "util/music/music.h"
#include "util/saturate.h"
#include "util/text/text.h"

const std::vector<TrackDefault>& ArtistTitleTracks() {
  static const std::vector<TrackDefault> table = {
      {"textScene", 0.0f}, {"textFade", 1.0f},   {"textFade2", 1.0f}, {"textY", 0.5f},
      {"textX", 0.5f},     {"textY2", 0.5f},     {"textX2", 0.5f},    {"textSize", 64.0f},
      {"textScaleX", 1.0f}, {"textColR", 1.0f},  {"textColG", 0.0f},  {"textColB", 1.0f},
      {"textColR2", 1.0f}, {"textColG2", 1.0f},  {"textColB2", 1.0f}};
  return table;
}

// Clamping before the conversion keeps a negative, zero or huge track value valid, so 64.7 gives
// 64, -3 gives 1 and 5000 gives 1024.
unsigned CaptionFaceSize(float text_size) {
  return static_cast<unsigned>(SaturatingClamp<int>(text_size, 1, 1024));
}

ArtistTitleText::ArtistTitleText(CaptionRule rule) : _rule(rule) {}
ArtistTitleText::~ArtistTitleText() = default;

void ArtistTitleText::Init() {
  _text = std::make_unique<Text>("data/common/fonts/GeosansLight.ttf", TextFontBuffer, 512);
  OpenTrackTable(*_music, "", ArtistTitleTracks());
}

void ArtistTitleText::Reshape(int width, int height) {
  ReshapeText(*_text, width, height);
}

void ArtistTitleText::Draw() {
  const Music& m = *_music;
  auto v = [&m](const char* name) { return m.get_sync_value(name); };
  _text->SetGlState();
  _text->GetFont()->FaceSize(CaptionFaceSize(v("textSize")), 72);

  const auto [line1, line2] = _rule(v("textScene"));
  const float scale_x = v("textScaleX");

  const float fade = v("textFade");
  // The colour is scaled by the fade as well as the alpha, so a fade of 0.5 halves each channel
  // and a fade of 0 leaves nothing visible.
  glColor4f(v("textColR") * fade, v("textColG") * fade, v("textColB") * fade, fade);
  _text->Print(v("textX"), v("textY"), scale_x, "%s", line1);

  const float fade2 = v("textFade2");
  glColor4f(v("textColR2") * fade2, v("textColG2") * fade2, v("textColB2") * fade2, fade2);
  _text->Print(v("textX2"), v("textY2"), scale_x, "%s", line2);
}
