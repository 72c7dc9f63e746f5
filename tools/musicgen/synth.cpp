// Instruments, mixer and effects of the soundtrack synthesiser. Everything is rendered
// offline note by note into whole-song buffers, in single precision with double-precision
// phases, in a fixed order, so the same score always gives the same samples.
#include "synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace musicgen {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr float kRate = static_cast<float>(kSampleRate);

// Key 69 gives 440 Hz and key 81 gives 880 Hz. Fractional keys are accepted, which the unison
// detune and vibrato rely on.
float KeyToHz(double key) { return static_cast<float>(440.0 * std::pow(2.0, (key - 69.0) / 12.0)); }

// Cheap stand-ins for sin and tanh: the synthesiser calls them hundreds of millions of
// times, and a tenth of a percent of error is far below what anyone hears.
float FastSin(double cycles) {
  // The argument is in cycles, not radians. Subtracting the nearest whole number folds any phase
  // into one period.
  double x = cycles - std::floor(cycles + 0.5);  // -0.5 .. 0.5
  const float t = static_cast<float>(x) * 2.0f;  // -1 .. 1 for -pi .. pi
  // A parabola with zeros at t = -1, 0 and 1 and a peak of 1 at t = 0.5. The next line bends it
  // toward a sine while keeping that peak, so 0.25 cycles gives 1, matching sin(pi/2).
  float y = 4.0f * t * (1.0f - std::fabs(t));
  return 0.225f * (y * std::fabs(y) - y) + y;
}

// At x = 3 the rational gives 3*36/108 = 1, so the clamps above join it without a step.
float SoftClip(float x) {
  if (x > 3.0f) return 1.0f;
  if (x < -3.0f) return -1.0f;
  const float x2 = x * x;
  return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}

// exp(-t / tau) stepped one sample at a time.
struct Decay {
  float value = 1.0f;
  float factor;
  // The per-sample factor reaches 1/e after tau seconds. Tau is floored so a zero time cannot
  // divide by zero.
  explicit Decay(float tau) : factor(std::exp(-1.0f / (std::max(tau, 1e-5f) * kRate))) {}
  float next() {
    // The current value is returned before it shrinks, so the first sample is exactly 1.
    const float v = value;
    value *= factor;
    return v;
  }
};

class Noise {
 public:
  // For seed 0 the state starts at 1. Consecutive voice seeds are multiplied apart, so
  // neighbouring notes get unrelated noise.
  explicit Noise(uint32_t seed) : _s(seed * 2654435761u + 1u) {}
  float next() {
    _s ^= _s << 13;
    _s ^= _s >> 17;
    _s ^= _s << 5;
    // The top 24 bits divided by 2^23 lie in 0 to just under 2, so the result spans -1 to just
    // under 1.
    return static_cast<float>(_s >> 8) / 8388608.0f - 1.0f;
  }

 private:
  uint32_t _s;
};

// Band-limited steps for the saw and square, so high notes do not alias into mush.
float PolyBlep(double t, double dt) {
  // Corrects only within one increment either side of the wrap and is zero elsewhere, which
  // removes the step's sharpest harmonics.
  if (t < dt) {
    t /= dt;
    return static_cast<float>(t + t - t * t - 1.0);
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return static_cast<float>(t * t + t + t + 1.0);
  }
  return 0.0f;
}

struct Osc {
  double phase = 0;
  double inc = 0;
  // The increment is capped at 0.49 cycles per sample, just below Nyquist. Setting the pitch keeps
  // the phase, so vibrato glides without clicks.
  void set_hz(double hz) { inc = std::min(hz / kSampleRate, 0.49); }
  void advance() {
    phase += inc;
    // One subtraction is enough because the increment is always below 1.
    if (phase >= 1.0) phase -= 1.0;
  }
  float saw() const { return static_cast<float>(2.0 * phase - 1.0) - PolyBlep(phase, inc); }
  float square() const {
    float v = phase < 0.5 ? 1.0f : -1.0f;
    v += PolyBlep(phase, inc);
    // A square has a second edge half a cycle on, so a second, opposite correction is applied
    // there.
    double shifted = phase + 0.5;
    if (shifted >= 1.0) shifted -= 1.0;
    v -= PolyBlep(shifted, inc);
    return v;
  }
};

// Trapezoidal state-variable filter; stays stable under fast cutoff sweeps.
struct Svf {
  float ic1 = 0, ic2 = 0, a1 = 0, a2 = 0, a3 = 0, k = 2;
  void set(float hz, float resonance) {
    // Clamping the frequency keeps tan away from its pole at half the sample rate.
    hz = std::clamp(hz, 20.0f, kRate * 0.45f);
    const float g = std::tan(static_cast<float>(std::numbers::pi) * hz / kRate);
    // Resonance is capped at 0.97, so k never goes below 0.06 and the filter keeps some damping.
    k = 2.0f - 2.0f * std::clamp(resonance, 0.0f, 0.97f);
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
  }
  // Returns low pass; band and high pass through the out-parameters.
  float tick(float v0, float* band = nullptr, float* high = nullptr) {
    const float v3 = v0 - ic2;
    const float v1 = a1 * ic1 + a2 * v3;
    const float v2 = ic2 + a2 * ic1 + a3 * v3;
    ic1 = 2.0f * v1 - ic1;
    ic2 = 2.0f * v2 - ic2;
    if (band) *band = v1;
    if (high) *high = v0 - k * v1 - v2;
    return v2;
  }
};

// Attack, decay to sustain while held; after the release point a fade that reaches
// exactly zero at the end of the release, so cut tails never click. Stepped per sample.
class Envelope {
 public:
  // The held time becomes a frame count. After that many frames the envelope switches from
  // attack/decay to release.
  Envelope(const Tone& tone, float held)
      : _sustain(tone.sustain),
        _attack_step(1.0f / (std::max(tone.attack, 1e-4f) * kRate)),
        _decay(tone.decay),
        _release_frames(static_cast<size_t>(held * kRate)),
        _release_step(1.0f / (std::max(tone.release, 1e-3f) * kRate)),
        _release_decay(std::max(tone.release, 1e-3f) / 3.0f) {}
  float next() {
    float level;
    if (_frame < _release_frames) {
      // A linear attack ramp from 0 toward 1.
      if (_attack < 1.0f) {
        level = _attack;
        _attack += _attack_step;
      } else {
        // The decay also starts from 1, so the level is continuous where the attack ends.
        level = _sustain + (1.0f - _sustain) * _decay.next();
      }
      // Remembers the held level, so a key released mid-attack fades from where it had reached.
      _last = level;
    } else {
      // A linear ramp times a fast exponential with a third of the release time. The ramp makes
      // the level exactly zero once `_r` reaches 1, after the release time.
      level = _r < 1.0f ? _last * (1.0f - _r) * _release_decay.next() : 0.0f;
      _r += _release_step;
    }
    ++_frame;
    return level;
  }

 private:
  float _sustain;
  float _attack = 0;
  float _attack_step;
  Decay _decay;
  size_t _release_frames;
  float _release_step;
  Decay _release_decay;
  float _r = 0;
  float _last = 0;
  size_t _frame = 0;
};

// ---- instruments ----------------------------------------------------------------------

struct Voice {
  const Part& part;
  const Note& note;
  // Seconds from note start to release; drum renderers ignore it.
  float held;     // seconds the key is down
  float cc74;     // the part's filter controller at the note, 0..1
  uint32_t seed;
};

// Drums ring for a fixed time, whatever the note length. Other instruments stop at held plus
// release, exactly where Envelope reaches zero.
float TailSeconds(Instrument inst, const Tone& tone, float held) {
  switch (inst) {
    case Instrument::Kick: return 0.55f;
    case Instrument::Snare: return 0.45f;
    case Instrument::Clap: return 0.45f;
    case Instrument::HatClosed: return 0.12f;
    case Instrument::HatOpen: return 0.6f;
    case Instrument::Ride: return 1.4f;
    case Instrument::Crash: return 2.8f;
    case Instrument::Tom: return 0.6f;
    case Instrument::Rim: return 0.12f;
    case Instrument::Shaker: return 0.14f;
    default: return held + tone.release;
  }
}

using Buffer = std::vector<float>;

void RenderKick(const Voice& v, Buffer& l, Buffer& r, size_t n) {
  double phase = 0;
  Noise noise(v.seed);
  const float decay = v.part.tone.decay;
  // With the default brightness 0 the body sits at key 31, about 49 Hz. Any positive brightness
  // moves it to key 28 + 4*brightness. The note's own key is not used.
  const float low = KeyToHz(v.part.tone.brightness > 0 ? 28 + 4 * v.part.tone.brightness : 31);
  Decay sweep(0.032f), snap(0.004f), amp(decay), click_env(0.0015f);
  for (size_t i = 0; i < n; ++i) {
    // The pitch starts 160 Hz above the body and falls within a few tens of milliseconds. This
    // sweep, not a separate oscillator, makes the punch.
    const float hz = low + 120.0f * sweep.next() + 40.0f * snap.next();
    phase += hz / kRate;
    const float body = FastSin(phase) * amp.next();
    const float click = noise.next() * click_env.next() * 0.35f;
    // Only the body is clipped; the noise click is added after, unshaped.
    const float s = SoftClip(1.6f * body) + click;
    l[i] = s;
    r[i] = s;
  }
}

void RenderSnare(const Voice& v, Buffer& l, Buffer& r, size_t n) {
  Noise noise(v.seed);
  Svf hp;
  // Brightness scales the noise high pass, from the 1800 Hz default.
  hp.set(1800.0f * v.part.tone.brightness, 0.1f);
  double p1 = 0, p2 = 0;
  Decay body(0.05f), rattle(v.part.tone.decay);
  for (size_t i = 0; i < n; ++i) {
    p1 += 185.0 / kSampleRate;
    p2 += 330.0 / kSampleRate;
    // Two fixed sine partials give the drum body; like the kick, the snare ignores the note's key.
    const float tone = (0.6f * FastSin(p1) + 0.3f * FastSin(p2)) * body.next();
    float high = 0;
    hp.tick(noise.next(), nullptr, &high);
    const float s = tone + 0.8f * high * rattle.next();
    l[i] = s;
    r[i] = s;
  }
}

void RenderClap(const Voice& v, Buffer& l, Buffer& r, size_t n) {
  Noise noise(v.seed);
  Svf bp;
  bp.set(1300.0f, 0.45f);
  Decay tail(v.part.tone.decay);
  std::array<Decay, 3> bursts = {Decay(0.006f), Decay(0.006f), Decay(0.006f)};
  static constexpr std::array<float, 3> kBurstStart = {0.0f, 0.011f, 0.022f};
  for (size_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / kRate;
    float env = tail.next() * 0.7f;
    // A burst's decay only steps once its start time has passed, so each clap starts at full level
    // 11 ms after the last. The envelope is the loudest of the bursts and the tail.
    for (size_t b = 0; b < bursts.size(); ++b)
      if (t >= kBurstStart[b]) env = std::max(env, bursts[b].next());
    float band = 0;
    bp.tick(noise.next(), &band);
    const float s = 2.2f * band * env;
    l[i] = s;
    r[i] = s;
  }
}

// Six square waves at inharmonic ratios, the classic drum-machine metal.
void RenderMetal(const Voice& v, Buffer& l, Buffer& r, size_t n, float decay, float hp_hz,
                 float noise_mix) {
  static constexpr std::array<float, 6> kRatios = {1.0f, 1.4827f, 1.8003f, 2.5459f, 2.6303f, 3.8968f};
  Noise noise(v.seed);
  std::array<double, 6> phase{};
  Svf hp1, hp2;
  hp1.set(hp_hz, 0.3f);
  hp2.set(hp_hz * 1.3f, 0.1f);
  // Brightness scales all six frequencies together from 205 Hz.
  const float base = 205.0f * v.part.tone.brightness;
  Decay amp(decay);
  for (size_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / kRate;
    float metal = 0;
    for (size_t k = 0; k < kRatios.size(); ++k) {
      phase[k] += base * kRatios[k] / kRate;
      if (phase[k] >= 1.0) phase[k] -= 1.0;
      // Plain squares with no band-limiting correction; the two high passes that follow keep only
      // the upper band.
      metal += phase[k] < 0.5 ? 1.0f : -1.0f;
    }
    const float src = metal * (1.0f - noise_mix) / 6.0f + noise.next() * noise_mix;
    float h1 = 0, h2 = 0;
    hp1.tick(src, nullptr, &h1);
    hp2.tick(h1, nullptr, &h2);
    // A 0.5 ms fade-in keeps the onset from clicking.
    const float env = amp.next() * std::min(1.0f, t / 0.0005f);
    const float s = h2 * env;
    l[i] = s;
    r[i] = s;
  }
}

void RenderTom(const Voice& v, Buffer& l, Buffer& r, size_t n) {
  double phase = 0;
  const float base = KeyToHz(v.note.key);
  Decay bend(0.05f), amp(v.part.tone.decay);
  for (size_t i = 0; i < n; ++i) {
    // Pitch starts 60% above the key and bends down to it within about a tenth of a second.
    phase += (base * (1.0f + 0.6f * bend.next())) / kRate;
    const float s = FastSin(phase) * amp.next();
    l[i] = s;
    r[i] = s;
  }
}

void RenderShortNoise(const Voice& v, Buffer& l, Buffer& r, size_t n, float hz, float decay,
                      float tone_hz) {
  Noise noise(v.seed);
  Svf bp;
  bp.set(hz, 0.6f);
  double phase = 0;
  Decay amp(decay);
  for (size_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / kRate;
    float band = 0;
    bp.tick(noise.next(), &band);
    phase += tone_hz / kRate;
    // A tone of 0 Hz turns the ring off, which leaves the shaker as pure filtered noise.
    const float ring = tone_hz > 0 ? 0.5f * FastSin(phase) : 0.0f;
    const float attack = std::min(1.0f, t / 0.002f);
    const float s = (1.8f * band + ring) * amp.next() * attack;
    l[i] = s;
    r[i] = s;
  }
}

void RenderBass(const Voice& v, Buffer& l, Buffer& r, size_t n, bool with_sub) {
  const Tone& tone = v.part.tone;
  const float hz = KeyToHz(v.note.key);
  Osc saw, sub;
  saw.set_hz(hz);
  sub.set_hz(hz * 0.5);
  Svf lp;
  const float vel = v.note.velocity / 127.0f;
  Envelope env(tone, v.held);
  for (size_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / kRate;
    // Filter coefficients, which need a tan, are recomputed only every 16 samples.
    if ((i & 15) == 0) {
      // Sweep in octaves: with the defaults at velocity 127 the cutoff starts near 180 * 2^2.5,
      // about 1018 Hz, and falls toward 180 Hz.
      const float sweep = tone.env_octaves * vel * std::exp(-t / tone.filter_decay);
      lp.set(tone.cutoff * std::exp2(sweep), tone.resonance);
    }
    // Brightness crossfades from square (0) to saw (1).
    float s = lp.tick(saw.saw() * tone.brightness + saw.square() * (1.0f - tone.brightness));
    // The sub oscillator runs an octave down. Its phase is already in cycles, so it feeds FastSin
    // directly.
    if (with_sub) s += 0.6f * FastSin(sub.phase);
    s = SoftClip(1.3f * s) * env.next();
    saw.advance();
    sub.advance();
    l[i] = s;
    r[i] = s;
  }
}

void RenderSub(const Voice& v, Buffer& l, Buffer& r, size_t n) {
  Osc osc;
  osc.set_hz(KeyToHz(v.note.key));
  Envelope env(v.part.tone, v.held);
  for (size_t i = 0; i < n; ++i) {
    const float s = SoftClip(1.2f * FastSin(osc.phase)) * env.next();
    osc.advance();
    l[i] = s;
    r[i] = s;
  }
}

// The squelchy bass: a resonant low pass whose base follows the part's filter controller
// and whose envelope opens wider on accented notes.
void RenderAcid(const Voice& v, Buffer& l, Buffer& r, size_t n) {
  const Tone& tone = v.part.tone;
  Osc osc;
  osc.set_hz(KeyToHz(v.note.key));
  Svf lp;
  // A Melody accent on the default velocity reaches 120, which passes this threshold.
  const bool accent = v.note.velocity >= 110;
  // The filter controller raises the base by up to four octaves. With the default controller of
  // 0.5 and the default tone, the base is 140 * 4 = 560 Hz.
  const float base = tone.cutoff * std::exp2(4.0f * v.cc74);
  const float depth = tone.env_octaves * (accent ? 1.6f : 1.0f);
  const float fdecay = tone.filter_decay * (accent ? 0.6f : 1.0f);
  Envelope env(tone, v.held);
  for (size_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / kRate;
    // Accented notes open 1.6 times as many octaves and close 0.6 times as fast.
    if ((i & 7) == 0) lp.set(base * std::exp2(depth * std::exp(-t / fdecay)), tone.resonance);
    const float src = tone.brightness >= 0.5f ? osc.saw() : osc.square();
    float s = lp.tick(src);
    s = SoftClip(2.2f * s) * env.next();
    osc.advance();
    l[i] = s;
    r[i] = s;
  }
}

// Detuned unison voices spread across the stereo field, through one low pass per side.
void RenderUnison(const Voice& v, Buffer& l, Buffer& r, size_t n, bool square_mix,
                  bool filter_env) {
  const Tone& tone = v.part.tone;
  const int voices = std::max(1, tone.voices);
  std::vector<Osc> osc(static_cast<size_t>(voices));
  std::vector<float> pan_l(osc.size()), pan_r(osc.size());
  Noise noise(v.seed);
  for (int k = 0; k < voices; ++k) {
    // Spread runs evenly from -1 to 1; three voices get -1, 0 and 1.
    const float spread = voices == 1 ? 0.0f : (2.0f * k / (voices - 1) - 1.0f);
    // Start phases come from the note's seed and lie between 0 and 1, so the voices do not begin
    // in step.
    osc[static_cast<size_t>(k)].phase = 0.5 + 0.5 * noise.next();
    osc[static_cast<size_t>(k)].set_hz(KeyToHz(v.note.key + spread * tone.detune));
    // The squares of the two gains add up to 1. This is an equal-power pan, kept within 80% of the
    // way to either side.
    pan_l[static_cast<size_t>(k)] = std::sqrt(0.5f * (1.0f - 0.8f * spread));
    pan_r[static_cast<size_t>(k)] = std::sqrt(0.5f * (1.0f + 0.8f * spread));
  }
  Svf lp_l, lp_r;
  // Dividing by the square root of the voice count keeps uncorrelated voices at about one voice's
  // loudness.
  const float norm = 1.0f / std::sqrt(static_cast<float>(voices));
  const float vel = v.note.velocity / 127.0f;
  const float lfo_phase = static_cast<float>(v.seed % 100) * 0.0628f;
  Envelope envelope(tone, v.held);
  for (size_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / kRate;
    if ((i & 15) == 0) {
      // A slow filter wobble whose starting phase comes from the seed, so no two notes move alike.
      float hz = tone.cutoff * (1.0f + 0.15f * std::sin(0.6f * t + lfo_phase));
      if (filter_env) hz *= std::exp2(tone.env_octaves * vel * std::exp(-t / tone.filter_decay));
      lp_l.set(hz, tone.resonance);
      // The right filter sits 2% higher, which widens the stereo image.
      lp_r.set(hz * 1.02f, tone.resonance);
      // Vibrato waits a quarter second, then deepens over 0.4 s. It re-tunes every voice with its
      // own detune kept.
      if (tone.vibrato > 0 && t > 0.25f) {
        const float depth = tone.vibrato * std::min(1.0f, (t - 0.25f) / 0.4f);
        const float bend = depth * std::sin(static_cast<float>(kTwoPi) * 5.2f * t);
        for (int k = 0; k < voices; ++k) {
          const float spread = voices == 1 ? 0.0f : (2.0f * k / (voices - 1) - 1.0f);
          osc[static_cast<size_t>(k)].set_hz(KeyToHz(v.note.key + spread * tone.detune + bend));
        }
      }
    }
    float sl = 0, sr = 0;
    for (size_t k = 0; k < osc.size(); ++k) {
      float s = osc[k].saw();
      if (square_mix) s = 0.5f * s + 0.5f * osc[k].square();
      osc[k].advance();
      sl += s * pan_l[k];
      sr += s * pan_r[k];
    }
    const float env = envelope.next() * norm;
    l[i] = lp_l.tick(sl) * env;
    r[i] = lp_r.tick(sr) * env;
  }
}

// Two-operator FM: `ratio` 3.5 rings like a bell, 1 with a faint high partial like an
// electric piano's tine.
void RenderFm(const Voice& v, Buffer& l, Buffer& r, size_t n, double ratio, float index,
              float index_decay, bool tremolo) {
  const Tone& tone = v.part.tone;
  const double hz = KeyToHz(v.note.key);
  double pc = 0, pm = 0, pt = 0;
  const float vel = v.note.velocity / 127.0f;
  Envelope env(tone, v.held);
  Decay index_env(index_decay), tine(0.05f);
  // The modulation index is divided by 2π because FastSin takes its phase in cycles.
  const float depth = index * tone.brightness * (0.4f + 0.6f * vel) / static_cast<float>(kTwoPi);
  for (size_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / kRate;
    pc += hz / kSampleRate;
    pm += hz * ratio / kSampleRate;
    // A partial at 14 times the pitch that dies within about 50 ms.
    pt += hz * 14.0 / kSampleRate;
    float s = FastSin(pc + depth * index_env.next() * FastSin(pm));
    if (tremolo) s += 0.12f * FastSin(pt) * tine.next();
    s *= env.next();
    if (tremolo) {
      // The autopan swings between 0.25 and 0.75, so neither side ever falls silent.
      const float a = 0.5f + 0.25f * FastSin(3.5 * t);
      l[i] = s * (1.0f - a) * 1.4f;
      r[i] = s * a * 1.4f;
    } else {
      l[i] = s;
      r[i] = s;
    }
  }
}

void RenderVoice(const Voice& v, Buffer& l, Buffer& r, size_t n) {
  switch (v.part.instrument) {
    case Instrument::Kick: return RenderKick(v, l, r, n);
    case Instrument::Snare: return RenderSnare(v, l, r, n);
    case Instrument::Clap: return RenderClap(v, l, r, n);
    // Hat lengths scale with the part's decay relative to the 0.25 default, so the default gives
    // 35 ms closed and 220 ms open.
    case Instrument::HatClosed: return RenderMetal(v, l, r, n, 0.035f * v.part.tone.decay / 0.25f, 7000.0f, 0.35f);
    case Instrument::HatOpen: return RenderMetal(v, l, r, n, 0.22f * v.part.tone.decay / 0.25f, 6500.0f, 0.35f);
    case Instrument::Ride: return RenderMetal(v, l, r, n, 0.5f, 5000.0f, 0.15f);
    case Instrument::Crash: return RenderMetal(v, l, r, n, 0.9f, 4000.0f, 0.6f);
    case Instrument::Tom: return RenderTom(v, l, r, n);
    case Instrument::Rim: return RenderShortNoise(v, l, r, n, 2500.0f, 0.012f, 820.0f);
    case Instrument::Shaker: return RenderShortNoise(v, l, r, n, 8000.0f, 0.03f, 0.0f);
    case Instrument::Bass: return RenderBass(v, l, r, n, true);
    case Instrument::Sub: return RenderSub(v, l, r, n);
    case Instrument::Acid: return RenderAcid(v, l, r, n);
    case Instrument::Reese: return RenderUnison(v, l, r, n, false, false);
    case Instrument::Pad: return RenderUnison(v, l, r, n, false, false);
    case Instrument::Lead: return RenderUnison(v, l, r, n, true, true);
    case Instrument::Pluck: return RenderUnison(v, l, r, n, true, true);
    case Instrument::Stab: return RenderUnison(v, l, r, n, false, true);
    case Instrument::Bell: return RenderFm(v, l, r, n, 3.5, 1.8f, 0.5f, false);
    case Instrument::EPiano: return RenderFm(v, l, r, n, 1.0, 1.6f, 0.5f, true);
  }
}

// ---- effects ------------------------------------------------------------------------

class Comb {
 public:
  explicit Comb(size_t length) : _buffer(length, 0.0f) {}
  // A feedback comb with a one-pole low pass in the loop. A higher damp keeps more of the previous
  // sample and darkens each pass.
  float tick(float in, float feedback, float damp) {
    const float out = _buffer[_pos];
    _store = out * (1.0f - damp) + _store * damp;
    _buffer[_pos] = in + _store * feedback;
    if (++_pos == _buffer.size()) _pos = 0;
    return out;
  }

 private:
  std::vector<float> _buffer;
  size_t _pos = 0;
  float _store = 0;
};

class Allpass {
 public:
  explicit Allpass(size_t length) : _buffer(length, 0.0f) {}
  float tick(float in) {
    const float delayed = _buffer[_pos];
    _buffer[_pos] = in + delayed * 0.5f;
    if (++_pos == _buffer.size()) _pos = 0;
    // Feeding forward the input against the half-weighted feedback makes a flat-response diffuser.
    return delayed - in;
  }

 private:
  std::vector<float> _buffer;
  size_t _pos = 0;
};

// A parallel-comb reverb; the right side's delays are a little longer, which is all the
// stereo width it needs.
void Reverb(const Buffer& in_l, const Buffer& in_r, Buffer& out_l, Buffer& out_r) {
  static constexpr std::array<size_t, 8> kCombs = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
  static constexpr std::array<size_t, 4> kAllpasses = {556, 441, 341, 225};
  constexpr size_t kSpread = 23;
  std::vector<Comb> cl, cr;
  std::vector<Allpass> al, ar;
  for (size_t c : kCombs) {
    cl.emplace_back(c);
    cr.emplace_back(c + kSpread);
  }
  for (size_t a : kAllpasses) {
    al.emplace_back(a);
    ar.emplace_back(a + kSpread);
  }
  constexpr float kFeedback = 0.86f, kDamp = 0.3f, kInput = 0.015f;
  for (size_t i = 0; i < in_l.size(); ++i) {
    // Both sides feed one mono input at a small level, so the eight combs summed together do not
    // overload.
    const float x = (in_l[i] + in_r[i]) * kInput;
    float yl = 0, yr = 0;
    for (size_t k = 0; k < cl.size(); ++k) {
      yl += cl[k].tick(x, kFeedback, kDamp);
      yr += cr[k].tick(x, kFeedback, kDamp);
    }
    for (size_t k = 0; k < al.size(); ++k) {
      yl = al[k].tick(yl);
      yr = ar[k].tick(yr);
    }
    out_l[i] += yl * 3.0f;
    out_r[i] += yr * 3.0f;
  }
}

// Ping-pong echo, darker with every repeat.
void Delay(const Score& score, const Buffer& in_l, const Buffer& in_r, Buffer& out_l,
           Buffer& out_r, Buffer& reverb_l, Buffer& reverb_r) {
  // The echo time is in beats: 0.75 beat at 120 bpm is 0.375 s.
  const size_t length = static_cast<size_t>(score.seconds(score.delay_beats) * kSampleRate);
  if (length == 0) return;
  Buffer bl(length, 0.0f), br(length, 0.0f);
  float lp_l = 0, lp_r = 0;
  size_t pos = 0;
  constexpr float kFeedback = 0.45f, kDamp = 0.35f;
  for (size_t i = 0; i < in_l.size(); ++i) {
    const float yl = bl[pos], yr = br[pos];
    lp_l = yl * (1.0f - kDamp) + lp_l * kDamp;
    lp_r = yr * (1.0f - kDamp) + lp_r * kDamp;
    // Input enters only the left line, and each line is fed by the other's filtered output. An
    // echo therefore sounds left, then right, then left, losing more at each pass.
    bl[pos] = 0.5f * (in_l[i] + in_r[i]) + lp_r * kFeedback;
    br[pos] = lp_l * kFeedback;
    if (++pos == length) pos = 0;
    out_l[i] += yl;
    out_r[i] += yr;
    // The echoes go on to the reverb, which is why Render runs Delay first.
    reverb_l[i] += 0.3f * yl;
    reverb_r[i] += 0.3f * yr;
  }
}

// How far the kick pushes the pumped parts down at every frame: a 3 ms dip that recovers
// over about a sixth of a second.
Buffer DuckShape(const Score& score, size_t frames) {
  Buffer shape(frames, 0.0f);
  for (const Part& part : score.parts) {
    // Only the part named exactly "Kick" drives the ducking. With sidechain_key below 0, every one
    // of its notes counts.
    if (part.name != "Kick") continue;
    for (const Note& n : part.notes) {
      if (score.sidechain_key >= 0 && n.key != score.sidechain_key) continue;
      const size_t start = static_cast<size_t>(score.seconds(n.start) * kSampleRate);
      const size_t len = static_cast<size_t>(0.3f * kRate);
      for (size_t i = 0; i < len && start + i < frames; ++i) {
        const float t = static_cast<float>(i) / kRate;
        const float d = std::min(1.0f, t / 0.003f) * std::exp(-t / 0.09f);
        // Overlapping kicks take the deeper dip instead of adding, so the shape never goes above
        // 1.
        shape[start + i] = std::max(shape[start + i], d);
      }
    }
  }
  return shape;
}

// The part's filter controller (74) at a beat, 0..1; 0.5 where it never changes.
float ControllerAt(const Part& part, double beat) {
  float value = 0.5f;
  for (const Control& c : part.controls) {
    // This relies on controls sorted by beat, as Finalise leaves them. A change at exactly the
    // note's beat already applies.
    if (c.beat > beat) break;
    if (c.number == 74) value = c.value / 127.0f;
  }
  return value;
}

}  // namespace

Tone DefaultTone(Instrument instrument) {
  Tone t;
  switch (instrument) {
    case Instrument::Kick: t.decay = 0.32f; t.brightness = 0; break;
    case Instrument::Snare: t.decay = 0.14f; break;
    case Instrument::Clap: t.decay = 0.12f; break;
    case Instrument::HatClosed:
    case Instrument::HatOpen:
    case Instrument::Ride:
    case Instrument::Crash: t.decay = 0.25f; t.brightness = 1.0f; break;
    case Instrument::Tom: t.decay = 0.28f; break;
    case Instrument::Rim:
    case Instrument::Shaker: break;
    case Instrument::Bass:
      // The values are positional in the order of Tone's fields. Shorter lists, as for Sub, Bell
      // and EPiano, leave the remaining fields at their defaults.
      t = Tone{0.003f, 0.3f, 0.8f, 0.06f, 180.0f, 0.25f, 2.5f, 0.12f, 0, 1, 1.0f, 0};
      break;
    case Instrument::Sub: t = Tone{0.01f, 0.5f, 0.9f, 0.08f}; break;
    case Instrument::Acid:
      t = Tone{0.002f, 0.4f, 0.75f, 0.03f, 140.0f, 0.88f, 3.2f, 0.16f, 0, 1, 1.0f, 0};
      break;
    case Instrument::Reese:
      t = Tone{0.01f, 0.5f, 0.9f, 0.1f, 650.0f, 0.2f, 0, 0.2f, 0.2f, 2, 1.0f, 0};
      break;
    case Instrument::Pad:
      t = Tone{0.9f, 1.5f, 0.8f, 1.6f, 1600.0f, 0.15f, 0, 0.2f, 0.14f, 5, 1.0f, 0};
      break;
    case Instrument::Lead:
      t = Tone{0.01f, 0.4f, 0.7f, 0.25f, 1800.0f, 0.3f, 1.5f, 0.3f, 0.08f, 2, 1.0f, 0.18f};
      break;
    case Instrument::Pluck:
      t = Tone{0.002f, 0.25f, 0.0f, 0.3f, 700.0f, 0.25f, 3.2f, 0.09f, 0.06f, 2, 1.0f, 0};
      break;
    case Instrument::Stab:
      t = Tone{0.003f, 0.18f, 0.25f, 0.2f, 900.0f, 0.3f, 2.5f, 0.08f, 0.1f, 3, 1.0f, 0};
      break;
    case Instrument::Bell: t = Tone{0.002f, 1.2f, 0.0f, 1.2f}; break;
    case Instrument::EPiano: t = Tone{0.004f, 1.6f, 0.15f, 0.5f}; break;
  }
  return t;
}

uint32_t SongFrames(const Score& score) {
  return static_cast<uint32_t>(std::llround(score.seconds(score.length_beats) * kSampleRate));
}

std::vector<int16_t> Render(const Score& score) {
  const size_t frames = SongFrames(score);
  Buffer left(frames, 0.0f), right(frames, 0.0f);
  Buffer rev_l(frames, 0.0f), rev_r(frames, 0.0f);
  Buffer del_l(frames, 0.0f), del_r(frames, 0.0f);
  const Buffer duck = DuckShape(score, frames);

  Buffer vl, vr;
  // The seed rises by one per note across all parts in order, so a score always hands out the same
  // seeds.
  uint32_t seed = 1;
  for (const Part& part : score.parts) {
    // Equal-power pan: centre gives 0.707 on each side, which the 1.4142 below brings back to 1.
    // Hard left gives 1.414 left and 0 right.
    const float pan_l = std::cos(static_cast<float>((part.pan + 1.0) * std::numbers::pi / 4));
    const float pan_r = std::sin(static_cast<float>((part.pan + 1.0) * std::numbers::pi / 4));
    for (const Note& note : part.notes) {
      const size_t start = static_cast<size_t>(std::llround(score.seconds(note.start) * kSampleRate));
      if (start >= frames) continue;
      const float held = static_cast<float>(score.seconds(note.length));
      const float tail = TailSeconds(part.instrument, part.tone, held);
      // One frame past the tail, clipped at the song's end, so no voice writes beyond the buffers.
      const size_t n = std::min(frames - start, static_cast<size_t>(tail * kRate) + 1);
      vl.assign(n, 0.0f);
      vr.assign(n, 0.0f);
      const Voice voice{part, note, held, ControllerAt(part, note.start), seed++};
      RenderVoice(voice, vl, vr, n);
      const float vel = note.velocity / 127.0f;
      // The velocity curve is steeper than linear: velocity 64 gives about 0.41 of full gain.
      const float g = part.gain * std::pow(vel, 1.3f);
      for (size_t i = 0; i < n; ++i) {
        // Parts with no duck setting skip the sidechain shape entirely.
        const float d = part.duck > 0 ? 1.0f - part.duck * duck[start + i] : 1.0f;
        const float sl = vl[i] * g * d * pan_l * 1.4142f;
        const float sr = vr[i] * g * d * pan_r * 1.4142f;
        left[start + i] += sl;
        right[start + i] += sr;
        if (part.reverb > 0) {
          rev_l[start + i] += sl * part.reverb;
          rev_r[start + i] += sr * part.reverb;
        }
        if (part.delay > 0) {
          del_l[start + i] += sl * part.delay;
          del_r[start + i] += sr * part.delay;
        }
      }
    }
  }
  // The delay runs first because it writes echoes into the reverb send. The sends are freed as
  // soon as they have been used.
  Delay(score, del_l, del_r, left, right, rev_l, rev_r);
  del_l = Buffer();
  del_r = Buffer();
  Reverb(rev_l, rev_r, left, right);
  rev_l = Buffer();
  rev_r = Buffer();

  // Level: scale to full scale, round the peaks off gently, then settle below full scale.
  float peak = 1e-9f;
  // The peak is taken over the whole mix, so the loudest sample maps to 1 before the soft clip.
  for (size_t i = 0; i < frames; ++i) peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
  const float drive = 1.3f;
  // Dividing by SoftClip(drive) makes a full-scale peak land exactly on kPeakLevel.
  const float norm = 1.0f / SoftClip(drive);
  std::vector<int16_t> pcm(frames * 2);
  const float fade = 0.02f * kRate;  // the song's last 20 ms fade to silence
  for (size_t i = 0; i < frames; ++i) {
    // The gain falls linearly to 1/fade on the last frame.
    const float end_gain = std::min(1.0f, static_cast<float>(frames - i) / fade);
    for (int c = 0; c < 2; ++c) {
      const float x = (c == 0 ? left[i] : right[i]) / peak;
      const float y = SoftClip(drive * x) * norm * kPeakLevel * end_gain;
      // Samples are interleaved left then right, and clamped before scaling so rounding cannot
      // overflow int16.
      pcm[2 * i + c] = static_cast<int16_t>(std::lround(std::clamp(y, -1.0f, 1.0f) * 32767.0f));
    }
  }
  return pcm;
}

}  // namespace musicgen
