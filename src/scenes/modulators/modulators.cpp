/*
 * Records the recent values of each key of every sync track in ring buffers and draws them as
 * stacked graphs, one band of height 1 per track. Init sizes the history from the music's track
 * and note counts; Draw advances it to the current beat outside rehearsal, then draws filled
 * curves, outlines, grid lines and labels. ModulatorHistory keeps a cursor at the newest slot and
 * the beat last written. Advance walks that beat toward the clock, writing each new slot through a
 * sampler, and Sample reads relative to the cursor.
 */
#include "scenes/modulators/modulators.h"

#include <GL/glew.h>

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "scenes/scene_classes.h"
#include "util/music/music.h"
#include "util/rehearsal.h"
#include "util/shaderprogram/default_shaders.h"
#include "util/shaderprogram/shaderprogram.h"
#include "util/text/text.h"

// ---- history ----

void ModulatorHistory::Allocate(const std::vector<int>& keys_per_track) {
  _keys.clear();
  _rings.clear();
  for (int keys : keys_per_track) {
    // Negative key counts become zero, leaving that track with an empty buffer.
    const int k = keys > 0 ? keys : 0;
    _keys.push_back(k);
    // A track's buffer holds its keys one after another, kSamples slots each; NaN marks a slot
    // never written, which the curve code treats as a gap.
    _rings.emplace_back(static_cast<size_t>(k) * kSamples, std::nanf(""));
  }
  _cursor = 0;
  _last = 0.0f;
}

void ModulatorHistory::Write(int slot, double beat, const Sampler& sample) {
  for (size_t t = 0; t < _rings.size(); ++t) {
    const std::vector<float> values = sample(static_cast<int>(t), beat);
    // Only as many values as the sampler returned and the track was sized for are stored; keys
    // without a value keep their old sample.
    const size_t keys = std::min(values.size(), static_cast<size_t>(_keys[t]));
    for (size_t k = 0; k < keys; ++k) _rings[t][k * kSamples + static_cast<size_t>(slot)] = values[k];
  }
}

int ModulatorHistory::Advance(float now, const Sampler& sample) {
  // A full refill takes 768 steps; the cap keeps a clock so far out that adding a step
  // no longer changes a float from looping for ever.
  constexpr int kMaxSteps = 3 * kSamples;
  int written = 0;
  // _last is the beat of the newest written slot; f walks it toward now plus kLead.
  float f = _last;
  const float lead = now + kLead;
  // The clock went back: the history steps back one slot at a time, each time filling the slot
  // that becomes the oldest with the value from a window earlier.
  if (f > lead) {
    while (f > lead && written < kMaxSteps) {
      // A jump back by more than the window stops the walk; the forward loop below then refills
      // from a window before now.
      if (f > now + kWindow) {
        f = now - kWindow;
        break;
      }
      f -= kStep;
      _cursor = _cursor == 0 ? kSamples - 1 : _cursor - 1;
      Write((_cursor + 1) % kSamples, static_cast<double>(f - kWindow), sample);
      ++written;
    }
  }
  // If f lags more than a step behind now minus kLead, the clock jumped ahead; the walk restarts a
  // window before now instead of crossing the whole gap.
  if ((now - kLead) - f > kStep) f = now - kWindow;
  // Steps forward until f is within one step of now plus kLead, writing each new newest slot.
  while (lead - f > kStep && written < kMaxSteps) {
    f += kStep;
    _cursor = (_cursor + 1) % kSamples;
    Write(_cursor, static_cast<double>(f), sample);
    ++written;
  }
  _last = f;
  // Slots written by this call, at most kMaxSteps across both loops.
  return written;
}

float ModulatorHistory::Sample(int track, int key, int steps_back) const {
  // The double modulo wraps negative differences: with the cursor at 2, five steps back lands on
  // slot kSamples - 3. Zero steps back is the newest slot.
  const int slot = ((_cursor - steps_back) % kSamples + kSamples) % kSamples;
  return _rings[static_cast<size_t>(track)][static_cast<size_t>(key) * kSamples + static_cast<size_t>(slot)];
}

std::vector<std::vector<glm::vec2>> ModulatorCurveRuns(const ModulatorHistory& history, int track,
                                                        int key, float baseline) {
  std::vector<std::vector<glm::vec2>> runs;
  bool open = false;
  for (int s = 0; s < ModulatorHistory::kSamples; ++s) {
    const float v = history.Sample(track, key, s);
    // A non-finite sample ends the current run; the next finite one starts a new run.
    if (!std::isfinite(v)) {
      open = false;
      continue;
    }
    if (!open) runs.emplace_back();
    open = true;
    // The newest sample sits at the right, x = kSamples - 1, so each run lists its points right to
    // left. Values are scaled by 0.9, so a value of 1 stays just under the band above.
    runs.back().emplace_back(static_cast<float>(ModulatorHistory::kSamples - 1 - s), baseline + 0.9f * v);
  }
  return runs;
}

// ---- scene ----

namespace {

ShaderProgram& ColourProgram() {
  // Built on first use, which needs a current GL context, and kept for the rest of the program.
  static std::unique_ptr<ShaderProgram> program;
  if (!program) program = std::make_unique<ShaderProgram>(DefaultColor2DConstructor("SceneStagelightsColor2d"));
  return *program;
}

void SetColour(const ShaderProgram& program, float r, float g, float b, float a) {
  // Sets both the fixed-function colour and the shader uniform, so either drawing path uses the
  // same colour.
  glColor4f(r, g, b, a);
  program.SetUniformVec4("Color", r, g, b, a);
}

glm::mat4 GraphProjection(int tracks) {
  // x runs from 0 to 512 and y from 0 to the track count, giving each track a band of height 1.
  return glm::ortho(0.0f, 512.0f, 0.0f, static_cast<float>(tracks), -1.0f, 1.0f);
}

}  // namespace

Modulators::Modulators() = default;
Modulators::~Modulators() = default;

void Modulators::Init() {
  const int tracks = _music->get_num_tracks();
  std::vector<int> keys;
  // Each track gets as many keys as the music reports notes for it.
  for (int i = 0; i < tracks; ++i) keys.push_back(_music->get_num_track_notes(static_cast<uint32_t>(i)));
  _history.Allocate(keys);
  _text = std::make_unique<Text>("data/common/fonts/arial.ttf", TextFontBuffer, 72);
}

void Modulators::Reshape(int width, int height) {
  _width = width;
  _height = height;
  glViewport(0, 0, width, height);
  const int tracks = _history.Tracks();
  // With no tracks the projection is skipped, since an ortho of zero height is degenerate.
  if (tracks == 0) return;
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(glm::value_ptr(GraphProjection(tracks)));
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  if (width >= 2 && height >= 2) _text->Reshape(width, height);
}

void Modulators::Draw() {
  const int tracks = _history.Tracks();
  const ShaderProgram& program = ColourProgram();
  program.Use();
  // Same guard: the projection is set only when there is at least one band.
  if (tracks > 0) program.SetUniformMat4("ProjectionMatrix", glm::value_ptr(GraphProjection(tracks)));
  SetColour(program, 1, 1, 1, 1);

  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  glClear(GL_DEPTH_BUFFER_BIT);

  const float now = static_cast<float>(_music->get_beat());
  // State is set and depth cleared even with no tracks; only the drawing is skipped.
  if (tracks == 0) return;

  const Music& music = *_music;
  // The history goes with the show's own frames only.
  if (!InRehearsal()) {
    _history.Advance(now, [&music](int track, double beat) {
      return music.get_track_values(static_cast<uint32_t>(track), beat);
    });
  }

  DrawGraphs(tracks);

  SetColour(program, 0.7f, 0.7f, 0.7f, 1.0f);
  glLineWidth(3.0f);
  glBegin(GL_LINES);
  // Horizontal lines mark each band's baseline, and one vertical line stands at x = 256, half the
  // width.
  for (int j = 0; j < tracks; ++j) {
    glVertex2f(0.0f, static_cast<float>(j));
    glVertex2f(512.0f, static_cast<float>(j));
  }
  glEnd();
  glBegin(GL_LINES);
  glVertex2f(256.0f, 0.0f);
  glVertex2f(256.0f, static_cast<float>(tracks));
  glEnd();

  DrawLabels(tracks, now);
}

void Modulators::DrawGraphs(int tracks) {
  const ShaderProgram& program = ColourProgram();
  glLineWidth(2.0f);
  for (int i = 0; i < tracks; ++i) {
    // Track 0 gets the top band: its baseline is tracks - 1.
    const float baseline = static_cast<float>(tracks - 1 - i);
    const int keys = _history.Keys(i);
    const float l = static_cast<float>(keys);
    // Pass 0 fills each curve translucently down to its baseline; pass 1 draws opaque outlines
    // over all the fills.
    for (int pass = 0; pass < 2; ++pass) {
      const bool filled = pass == 0;
      // Keys run from last to first, so key 0 is drawn on top. Colour runs from green at key 0
      // toward blue: with 4 keys, key 2 is (0, 0.5, 0.5).
      for (int k = keys - 1; k >= 0; --k) {
        const float kf = static_cast<float>(k);
        SetColour(program, 0.0f, 1.0f - kf / l, kf / l, filled ? 0.6f : 1.0f);
        // Unwritten samples split the curve; each run is closed down to the baseline.
        for (const auto& run : ModulatorCurveRuns(_history, i, k, baseline)) {
          if (filled) {
            // The strip alternates curve and baseline points, filling the area under the curve.
            glBegin(GL_TRIANGLE_STRIP);
            for (const glm::vec2& p : run) {
              glVertex2f(p.x, p.y);
              glVertex2f(p.x, baseline);
            }
            glEnd();
          } else {
            glBegin(GL_LINE_STRIP);
            // The outline starts and ends on the baseline, so each run is closed.
            glVertex2f(run.front().x, baseline);
            for (const glm::vec2& p : run) glVertex2f(p.x, p.y);
            glVertex2f(run.back().x, baseline);
            glEnd();
          }
        }
      }
    }
  }
}

void Modulators::DrawLabels(int tracks, float now) {
  _text->UseShader();
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glMatrixMode(GL_MODELVIEW);
  for (int i = 0; i < tracks; ++i) {
    // The label's height grows with the track's peak: the y scale is 0.01 at peak 0 and 0.51 at
    // peak 100.
    const float peak = _music->get_track_peak(static_cast<uint32_t>(i), now);
    glPushMatrix();
    // Labels sit 0.1 above their track's baseline.
    glTranslatef(0.0f, static_cast<float>(tracks - 1 - i) + 0.1f, 0.0f);
    glScalef(0.2f, peak * 0.005f + 0.01f, 1.0f);
    const std::string name = _music->get_track_name(static_cast<uint32_t>(i));
    _text->PrintRaw("%2i: %s", i, name.c_str());
    glPopMatrix();
  }
}

std::unique_ptr<Scene> CreateModulators() { return std::make_unique<Modulators>(); }
