/*
 * Draws two caption lines each frame from music sync tracks. Init creates the text object and
 * opens the caption tracks plus a shadow-offset track. Reshape passes the window size to the text.
 * Draw reads the size, caption, colour, scale, position and fade tracks and prints each line with
 * a style from Convolve23LineStyle. Init must run before Reshape or Draw, since both dereference
 * _text.
 */
#include "scenes/convolve23text/convolve23text.h"

#include <FTGL/ftgl.h>

#include "scenes/gh22text/captions.h"
#include "scenes/scene_classes.h"
#include "util/color/color.h"
#include "util/music/music.h"
#include "util/saturate.h"
#include "util/text/text.h"

TextStyle Convolve23LineStyle(float x, float y, float scale_x, float hue, float saturation,
                              float lightness, float alpha, float offset) {
  const glm::vec3 text = HslToRgb({hue, saturation, lightness});
  // The shadow is a pure grey at a quarter of the text's lightness: lightness 0.8 gives a shadow
  // of lightness 0.2, whatever the hue and saturation.
  const glm::vec3 shadow = HslToRgb({0.0f, 0.0f, lightness * 0.25f});
  TextStyle style;
  style.x = x;
  style.y = y;
  style.xScale = scale_x;
  style.r = shadow.r;
  style.g = shadow.g;
  style.b = shadow.b;
  style.shadowR = text.r;
  style.shadowG = text.g;
  style.shadowB = text.b;
  style.a = alpha;
  style.shadowOffset = offset;
  return style;
}

Convolve23Text::Convolve23Text() = default;
Convolve23Text::~Convolve23Text() = default;

void Convolve23Text::Init() {
  _text = std::make_unique<Text>("data/common/fonts/agencyr.ttf", TextFontBuffer, 512u);
  OpenCaptionTracks(*_music);
  _music->open_sync_track("textShadowOffset", 1.0f, true);
}

void Convolve23Text::Reshape(int width, int height) {
  ReshapeText(*_text, width, height);
}

void Convolve23Text::Draw() {
  _text->SetGlState();
  // The clamp keeps the face size between 1 and 4096 before it reaches FaceSize, so a textSize
  // track at 0 asks for size 1.
  const unsigned size = SaturatingClamp<uint32_t>(_music->get_sync_value("textSize"), 1u, 4096u);
  _text->GetFont()->FaceSize(size, 72);

  const CaptionPair caption =
      Convolve23Caption(CaptionIndex(_music->get_sync_value("textScene")));
  const float h = _music->get_sync_value("textColH");
  const float s = _music->get_sync_value("textColS");
  const float l = _music->get_sync_value("textColL");
  const float scale_x = _music->get_sync_value("textScaleX");
  const float offset = _music->get_sync_value("textShadowOffset");

  // Both lines share colour, horizontal scale and shadow offset, and differ only in position and
  // fade. Captions go through "%s" so that their text is never read as a format string.
  _text->PrintStyled(Convolve23LineStyle(_music->get_sync_value("textX"), _music->get_sync_value("textY"),
                                         scale_x, h, s, l, _music->get_sync_value("textFade"), offset),
                     "%s", caption.line1);
  _text->PrintStyled(Convolve23LineStyle(_music->get_sync_value("textX2"), _music->get_sync_value("textY2"),
                                         scale_x, h, s, l, _music->get_sync_value("textFade2"), offset),
                     "%s", caption.line2);
}

std::unique_ptr<Scene> CreateConvolve23Text() { return std::make_unique<Convolve23Text>(); }
