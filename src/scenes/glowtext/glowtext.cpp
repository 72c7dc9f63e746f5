#include "scenes/glowtext/glowtext.h"

#include <GL/glew.h>

#include <FTGL/ftgl.h>

#include "scenes/gh22text/captions.h"
#include "scenes/scene_classes.h"
#include "util/color/color.h"
#include "util/easydraw/easydraw.h"
#include "util/fbo/fbo.h"
#include "util/log.h"
#include "util/music/music.h"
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

GlowText::GlowText() : _material(std::make_shared<Texture>()) {}
GlowText::~GlowText() = default;

std::unique_ptr<ShaderProgram> GlowText::LoadShader() {
  return std::make_unique<ShaderProgram>(kFolder, "glowtext.vert", "glowtext.frag");
}

void GlowText::Init() {
  _texts.push_back(std::make_unique<Text>(kFont, TextFontBuffer, kFaceSize));
  _texts.push_back(std::make_unique<Text>(kFont, TextFontOutline, kFaceSize));
  OpenCaptionTracks(*_music);
  for (const char* name : {"text2ColH", "text2ColS", "text2ColL"}) _music->open_sync_track(name, 1.0f, true);
  _music->open_sync_track("textFont", 0.0f, true);
  _music->open_sync_track("textFont2", 0.0f, true);
  _music->open_sync_track("textGlowSamples", 20.0f, true);
  _music->open_sync_track("textGlowScale", 1.0f, true);
  _music->open_sync_track("textGlowIntensity", 1.0f, true);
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
  if (id == 1) {
    text.Print(m.get_sync_value("textX"), m.get_sync_value("textY"), scale, "%s", caption.line1);
  } else {
    text.Print(m.get_sync_value("textX2"), m.get_sync_value("textY2"), scale, "%s", caption.line2);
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

  const Music& m = *_music;
  _glow_shader->Use();
  _glow_shader->SetUniformInt("u_GlowSamples", SaturatingCast<int>(m.get_sync_value("textGlowSamples")));
  _glow_shader->SetUniformFloat("u_GlowScale", m.get_sync_value("textGlowScale"));
  _glow_shader->SetUniformFloat("u_GlowIntensity", m.get_sync_value("textGlowIntensity"));
  glPushAttrib(GL_DEPTH_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  _fbos[1]->bind_texture(0);
  DrawQuad(0.0f, 0.0f, 1.0f, 1.0f);
  glPopAttrib();
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
}

std::unique_ptr<Scene> CreateGlowText() { return std::make_unique<GlowText>(); }
