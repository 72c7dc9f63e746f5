#include "scenes/glowtext/glowtext.h"

#include <GL/glew.h>

#include <FTGL/ftgl.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "scenes/gh22text/captions.h"
#include "scenes/scene_classes.h"
#include "util/color/color.h"
#include "util/easydraw/easydraw.h"
#include "util/fbo/fbo.h"
#include "util/log.h"
#include "util/music/music.h"
#include "util/music/track_table.h"
#include "util/saturate.h"
#include "util/shaderprogram/shaderprogram.h"
#include "util/text/text.h"
#include "util/texture/texture.h"

namespace {
const char* const kFont = "data/common/fonts/spaceage.ttf";
const char* const kMaterial = "data/materials/korvane07_pbr_material/textures/d880mat_baseColor.jpeg";
const char* const kFolder = "data/scenes/glowtext/";
constexpr uint32_t kFaceSize = 512;
constexpr uint32_t kMaxFaceSize = 4096;
constexpr int kBufferSize = 512;

// Glyph edges and the buffer font's filtered quad reach a little beyond the font's box
// of a line: up to this many font pixels, at the scale the line is printed with.
constexpr float kLineMargin = 4.0f;

// Colour premultiplied by its opacity.
glm::vec4 LineColour(const Music& m, const char* h, const char* s, const char* l, const char* fade) {
  const glm::vec3 rgb = HslToRgb({m.get_sync_value(h), m.get_sync_value(s), m.get_sync_value(l)});
  const float f = m.get_sync_value(fade);
  return glm::vec4(rgb * f, f);
}
}  // namespace

int GlowTextFontIndex(float track, int font_count) {
  return SaturatingClamp<int>(track, 0, font_count - 1);
}

PixelRect PrintedLineRect(const float lower[2], const float upper[2], float x, float y, float x_scale,
                          int width, int height, float margin) {
  const PixelRect whole{0, 0, std::max(width, 0), std::max(height, 0)};
  // The same placement as Text::Print: the layout unit scales both axes, x_scale the
  // horizontal one only.
  const float u = TextUnitScale(width);
  const float ax = x * static_cast<float>(width) + x_scale * u * lower[0];
  const float bx = x * static_cast<float>(width) + x_scale * u * upper[0];
  const float ay = y * static_cast<float>(height) + u * lower[1];
  const float by = y * static_cast<float>(height) + u * upper[1];
  const float x0 = std::min(ax, bx) - margin, x1 = std::max(ax, bx) + margin;
  const float y0 = std::min(ay, by) - margin, y1 = std::max(ay, by) + margin;
  if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) return whole;
  PixelRect r;
  r.x0 = std::clamp(static_cast<int>(std::floor(std::max(x0, -1.0f))), 0, whole.x1);
  r.y0 = std::clamp(static_cast<int>(std::floor(std::max(y0, -1.0f))), 0, whole.y1);
  r.x1 = std::clamp(static_cast<int>(std::ceil(std::min(x1, static_cast<float>(whole.x1) + 1.0f))), 0, whole.x1);
  r.y1 = std::clamp(static_cast<int>(std::ceil(std::min(y1, static_cast<float>(whole.y1) + 1.0f))), 0, whole.y1);
  return r;
}

float GlowReach(int samples, float scale, float intensity, int height) {
  // As the glow program reckons: its disc, its taps, and the mip level they read.
  const int taps = std::clamp(samples, 0, 256);
  const float radius = std::max(scale, 0.0f) * static_cast<float>(height) * 0.02f;
  if (!std::isfinite(radius) || !std::isfinite(intensity)) return std::numeric_limits<float>::infinity();
  if (taps == 0 || radius <= 0.0f || intensity <= 0.0f) return 0.0f;
  const float level = std::max(std::log2(radius / std::sqrt(static_cast<float>(taps))), 0.0f);
  // A filtered read of a level gathers texels up to one and a half texels away, each the
  // mean of a block of the picture; three texels of the coarser level cover it.
  const float texel = std::exp2(std::ceil(level));
  return radius + 3.0f * texel + 2.0f;
}

GlowText::GlowText() : _material(std::make_shared<Texture>()) {}
GlowText::~GlowText() = default;

std::unique_ptr<ShaderProgram> GlowText::LoadShader() {
  return std::make_unique<ShaderProgram>(kFolder, "glowtext.vert", "glowtext.frag");
}

void GlowText::Init() {
  _texts.push_back(std::make_unique<Text>(kFont, TextFontBuffer, kFaceSize));
  _texts.push_back(std::make_unique<Text>(kFont, TextFontOutline, kFaceSize));
  OpenCaptionTracks(*_music);
  static const std::vector<TrackDefault> tracks = {
      {"text2ColH", 1.0f},     {"text2ColS", 1.0f},         {"text2ColL", 1.0f},
      {"textFont", 0.0f},      {"textFont2", 0.0f},         {"textGlowSamples", 20.0f},
      {"textGlowScale", 1.0f}, {"textGlowIntensity", 1.0f}};
  OpenTrackTable(*_music, "", tracks);
  _material = std::make_shared<Texture>(kMaterial, true, true, GL_LINEAR, GL_LINEAR);
  _text_shader = LoadShader();
  _glow_shader = std::make_unique<ShaderProgram>(std::string(kFolder) + "glowtext.vert",
                                                 "data/objects3d/shaders/glow.frag");
  const KeepFramebufferBinding keep;  // Init may run with another framebuffer bound
  for (int i = 0; i < 2; ++i) _fbos.push_back(std::make_unique<FBO>(kBufferSize, kBufferSize, 1, 0));
}

void GlowText::Reshape(int width, int height) {
  Reshape2D(width, height);
  if (width >= 2 && height >= 2) {
    for (auto& text : _texts) text->Reshape(width, height);
  }
  // Resizing binds framebuffer 0; the composition buffer stays bound for Draw.
  const KeepFramebufferBinding keep;
  for (auto& fbo : _fbos) fbo->resize(width, height);
}

void GlowText::DrawCaption(int id) {
  if (id != 1 && id != 2) OX_EXITF("Invalid text id {}", id);
  const Music& m = *_music;
  const CaptionPair caption = GlowTextCaption(CaptionIndex(m.get_sync_value("textScene")));
  const int count = static_cast<int>(_texts.size());
  Text& text = *_texts[static_cast<size_t>(GlowTextFontIndex(m.get_sync_value(id == 1 ? "textFont" : "textFont2"), count))];
  const glm::vec4 colour = id == 1 ? LineColour(m, "textColH", "textColS", "textColL", "textFade")
                                   : LineColour(m, "text2ColH", "text2ColS", "text2ColL", "textFade2");
  text.SetGlState();
  text.GetFont()->FaceSize(SaturatingClamp<uint32_t>(m.get_sync_value("textSize"), 1u, kMaxFaceSize), 72);
  // Premultiplied glyphs over the cleared buffer.
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(colour.r, colour.g, colour.b, colour.a);
  const float scale = m.get_sync_value("textScaleX");
  const float x = m.get_sync_value(id == 1 ? "textX" : "textX2");
  const float y = m.get_sync_value(id == 1 ? "textY" : "textY2");
  const char* line = id == 1 ? caption.line1 : caption.line2;
  text.Print(x, y, scale, "%s", line);

  // Where the line went, for the passes that add it to the frame.
  PixelRect& printed = _printed[static_cast<size_t>(id - 1)];
  const FBO& target = *_fbos[static_cast<size_t>(id - 1)];
  if (text.GetWidth() == target.width && text.GetHeight() == target.height) {
    const FTBBox box = text.GetFont()->BBox(line);
    const float lower[2] = {box.Lower().Xf(), box.Lower().Yf()};
    const float upper[2] = {box.Upper().Xf(), box.Upper().Yf()};
    const float unit = TextUnitScale(target.width);
    const float margin = kLineMargin * std::max({std::abs(scale) * unit, unit, 1.0f});
    printed = PrintedLineRect(lower, upper, x, y, scale, target.width, target.height, margin);
  } else {
    // Printed at another size than its buffer (a viewport too small to lay text out in):
    // the passes cover the whole buffer.
    printed = PixelRect{0, 0, target.width, target.height};
  }
}

void GlowText::Draw() {
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  _fbos[0]->bind(true);
  DrawCaption(1);
  _fbos[0]->unbind();  // also rebuilds its mip chain
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  _fbos[1]->bind(true);
  DrawCaption(2);
  _fbos[1]->unbind();

  // Both passes add onto the frame.
  glViewport(0, 0, _width, _height);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  const Music& m = *_music;
  const int samples = SaturatingCast<int>(m.get_sync_value("textGlowSamples"));
  const float glow_scale = m.get_sync_value("textGlowScale");
  const float glow_intensity = m.get_sync_value("textGlowIntensity");

  // Each pass changes only pixels near its line: the letters discard every pixel their
  // buffer leaves empty, and the glow adds nothing beyond its reach from a lit texel. The
  // quads are held to those rectangles; the rest of the picture is a good part of the
  // frame on a software rasteriser.
  const PixelRect whole{0, 0, _width, _height};
  PixelRect letters = limit_to_lines ? _printed[0] : whole;
  PixelRect glow = whole;
  if (limit_to_lines) {
    const float reach = GlowReach(samples, glow_scale, glow_intensity, _fbos[1]->height);
    const PixelRect& line = _printed[1];
    if (reach == 0.0f || line.Empty()) {
      glow = PixelRect{};
    } else if (std::isfinite(reach) && reach < static_cast<float>(std::max(_width, _height))) {
      const int r = static_cast<int>(std::ceil(reach));
      glow = PixelRect{std::max(line.x0 - r, 0), std::max(line.y0 - r, 0), std::min(line.x1 + r, _width),
                       std::min(line.y1 + r, _height)};
    }
  }
  glPushAttrib(GL_SCISSOR_BIT);
  glEnable(GL_SCISSOR_TEST);

  if (!letters.Empty()) {
    glScissor(letters.x0, letters.y0, letters.x1 - letters.x0, letters.y1 - letters.y0);
    _text_shader->Use();
    _text_shader->SetUniformInt("u_TextSampler", 0);
    _text_shader->SetUniformInt("u_MaterialSampler", 1);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, _material->id);
    glActiveTexture(GL_TEXTURE0);
    glPushAttrib(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    _fbos[0]->bind_texture(0);
    DrawQuad(0.0f, 0.0f, 1.0f, 1.0f);
    glPopAttrib();
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
  }

  if (!glow.Empty()) {
    glScissor(glow.x0, glow.y0, glow.x1 - glow.x0, glow.y1 - glow.y0);
    _glow_shader->Use();
    _glow_shader->SetUniformInt("u_GlowSamples", samples);
    _glow_shader->SetUniformFloat("u_GlowScale", glow_scale);
    _glow_shader->SetUniformFloat("u_GlowIntensity", glow_intensity);
    glPushAttrib(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    _fbos[1]->bind_texture(0);
    DrawQuad(0.0f, 0.0f, 1.0f, 1.0f);
    glPopAttrib();
  }
  glPopAttrib();
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
}

std::unique_ptr<Scene> CreateGlowText() { return std::make_unique<GlowText>(); }
