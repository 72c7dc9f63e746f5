/*
 * Draws two caption lines in one font. Init creates the text renderer and opens the caption
 * tracks, Reshape passes the viewport size on to it, and Draw reads the tracks each frame to
 * choose the row, face size, colour, fades and positions. Both lines share one colour and
 * horizontal scale, but each has its own alpha and position.
 */
#include "scenes/gh22text/gh22text.h"

#include <FTGL/ftgl.h>
#include <GL/glew.h>

#include "scenes/gh22text/captions.h"
#include "scenes/scene_classes.h"
#include "util/color/color.h"
#include "util/music/music.h"
#include "util/saturate.h"
#include "util/text/text.h"

Gh22text::Gh22text() = default;
Gh22text::~Gh22text() = default;

void Gh22text::Init() {
  _text = std::make_unique<Text>("data/common/fonts/SegUIVar.ttf", TextFontBuffer, 512u);
  OpenCaptionTracks(*_music);
}

void Gh22text::Reshape(int width, int height) {
  ReshapeText(*_text, width, height);
}

void Gh22text::Draw() {
  _text->SetGlState();
  // A face size of 0 or below would leave FTGL without glyphs; keep at least 1.
  const unsigned size = SaturatingClamp<uint32_t>(_music->get_sync_value("textSize"), 1u, 4096u);
  // Setting the face size every frame lets the textSize track change glyph size during playback;
  // the second argument is the resolution in dots per inch.
  _text->GetFont()->FaceSize(size, 72);

  const CaptionPair caption = Gh22Caption(CaptionIndex(_music->get_sync_value("textScene")));
  const glm::vec3 rgb = HslToRgb({_music->get_sync_value("textColH"), _music->get_sync_value("textColS"),
                                  _music->get_sync_value("textColL")});
  const float fade1 = _music->get_sync_value("textFade");
  const float fade2 = _music->get_sync_value("textFade2");
  const float scale_x = _music->get_sync_value("textScaleX");

  // The current colour set before each Print is the colour and alpha that line is drawn with,
  // which is how each fade acts on its own line.
  glColor4f(rgb.r, rgb.g, rgb.b, fade1);
  _text->Print(_music->get_sync_value("textX"), _music->get_sync_value("textY"), scale_x, "%s",
               caption.line1);
  glColor4f(rgb.r, rgb.g, rgb.b, fade2);
  _text->Print(_music->get_sync_value("textX2"), _music->get_sync_value("textY2"), scale_x, "%s",
               caption.line2);
}

std::unique_ptr<Scene> CreateGh22text() { return std::make_unique<Gh22text>(); }
