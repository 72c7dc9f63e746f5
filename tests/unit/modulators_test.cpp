// Envelopes, LFOs, arpeggiators and the controller templates that set LFO periods.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "notes_fixture.h"
#include "util/music/modulators/adsr.h"
#include "util/music/modulators/arp.h"
#include "util/music/modulators/lfo.h"
#include "util/music/modulators/modulator.h"
#include "util/music/note_data.h"

using notestest::FatalMessage;

namespace {

// Passed as the release or press time to mean that event has not happened.
constexpr double kNone = -1.0;

// Beats are numerator * 4 / denominator, times 2/3 for triplets. So a 1/8 triplet is 0.5 * 2/3 =
// 1/3, and 2/1 is 8. A denominator of 0 gives 0 rather than a division by zero.
TEST(ModulatorPeriodTest, NotesToBeats) {
  struct Case {
    int numerator, denominator;
    bool triplet;
    double beats;
  };
  const Case cases[] = {
      {1, 4, false, 1.0}, {1, 4, true, 2.0 / 3.0}, {1, 8, true, 1.0 / 3.0}, {3, 16, false, 0.75},
      {2, 1, false, 8.0}, {1, 0, false, 0.0},      {1, 0, true, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(ModulatorPeriod(c.numerator, c.denominator, c.triplet), c.beats, 1e-12)
        << c.numerator << "/" << c.denominator << (c.triplet ? "t" : "");
  }
}

TEST(ADSRTest, LinearPhasesFollowTimeSincePress) {
  // As the expected values show, this envelope rises over 1 beat, decays over 1 beat to 0.5 and
  // releases over 2 beats, all linearly. The last two arguments of evaluate are the release time
  // and the press time.
  ADSR env(1.0f, 0, 1.0f, 0, 0.5f, 2.0f, 0);
  EXPECT_EQ(env.kind, 0);
  EXPECT_EQ(env.controller, -1);

  // Pressed at 0 and still held.
  EXPECT_DOUBLE_EQ(env.evaluate(120, 0.5, kNone, 0.0), 0.5);
  EXPECT_DOUBLE_EQ(env.evaluate(120, 1.5, kNone, 0.0), 0.75);
  EXPECT_DOUBLE_EQ(env.evaluate(120, 3.0, kNone, 0.0), 0.5);
  // Pressed at 9, released at 10: halfway through the two-beat release at 11.
  EXPECT_DOUBLE_EQ(env.evaluate(120, 11.0, 10.0, 9.0), 0.25);
  EXPECT_DOUBLE_EQ(env.evaluate(120, 12.0, 10.0, 9.0), 0.0);
  // Released during the attack: attack and decay still run their course first.
  EXPECT_DOUBLE_EQ(env.evaluate(120, 9.75, 9.5, 9.0), 0.75);
  EXPECT_DOUBLE_EQ(env.evaluate(120, 10.5, 9.5, 9.0), 0.75);
  // Never pressed.
  EXPECT_DOUBLE_EQ(env.evaluate(120, 5.0, kNone, kNone), 0.0);
  EXPECT_DOUBLE_EQ(env.evaluate(120, 5.0, 4.0, kNone), 0.0);
}

TEST(ADSRTest, CurvedSlopes) {
  // The expected halfway values match (250^t - 1) / 249 at t = 0.5, and 1 minus that for the
  // inverse curve.
  const double exp_half = (std::sqrt(250.0) - 1.0) / 249.0;  // about 0.0595
  ADSR exp_attack(1.0f, 1, 1.0f, 0, 0.5f, 2.0f, 0);
  ADSR inv_attack(1.0f, 2, 1.0f, 0, 0.5f, 2.0f, 0);
  EXPECT_NEAR(exp_attack.evaluate(120, 0.5, kNone, 0.0), exp_half, 1e-6);
  EXPECT_NEAR(exp_attack.evaluate(120, 0.5, kNone, 0.0), 0.0595, 1e-4);
  EXPECT_NEAR(inv_attack.evaluate(120, 0.5, kNone, 0.0), 1.0 - exp_half, 1e-6);
  EXPECT_NEAR(inv_attack.evaluate(120, 0.5, kNone, 0.0), 0.9405, 1e-4);

  // Exponential decay falls fast at first; inverse exponential stays up.
  ADSR exp_decay(1.0f, 0, 1.0f, 1, 0.5f, 2.0f, 1);
  ADSR inv_decay(1.0f, 0, 1.0f, 2, 0.5f, 2.0f, 2);
  // Decay scales the curve between 1 and the sustain of 0.5, so the exponential one is near 0.53
  // halfway. Release scales it from 0.5 down to 0.
  EXPECT_NEAR(exp_decay.evaluate(120, 1.5, kNone, 0.0), exp_half * 0.5 + 0.5, 1e-6);
  EXPECT_NEAR(inv_decay.evaluate(120, 1.5, kNone, 0.0), (1.0 - exp_half) * 0.5 + 0.5, 1e-6);
  EXPECT_NEAR(exp_decay.evaluate(120, 11.0, 10.0, 9.0), 0.5 * exp_half, 1e-6);
  EXPECT_NEAR(inv_decay.evaluate(120, 11.0, 10.0, 9.0), 0.5 * (1.0 - exp_half), 1e-6);
  // Curves meet the linear ones at their ends.
  EXPECT_NEAR(exp_attack.evaluate(120, 0.999999, kNone, 0.0), 1.0, 1e-4);
  EXPECT_NEAR(exp_decay.evaluate(120, 1.000001, kNone, 0.0), 1.0, 1e-4);
}

TEST(ADSRTest, NoReleaseTimeCutsToZeroAndBadSlopeIsFatal) {
  testsupport::ThrowOnFatal fatal;
  // With a release time of 0, the value drops to 0 at the release.
  ADSR no_release(1.0f, 0, 1.0f, 0, 0.5f, 0.0f, 0);
  EXPECT_DOUBLE_EQ(no_release.evaluate(120, 3.0, kNone, 0.0), 0.5);
  EXPECT_DOUBLE_EQ(no_release.evaluate(120, 11.0, 10.0, 9.0), 0.0);

  ADSR bad(1.0f, 0, 1.0f, 7, 0.5f, 2.0f, 0);
  EXPECT_DOUBLE_EQ(bad.evaluate(120, 0.5, kNone, 0.0), 0.5);  // the attack is fine
  // The slope is checked only when the decay is evaluated, so the bad decay slope goes unnoticed
  // during the attack.
  EXPECT_EQ(FatalMessage([&] { bad.evaluate(120, 1.5, kNone, 0.0); }), "Unrecognized slope type 7");
}

TEST(LFOTest, SineAndSawWhileHeld) {
  // The period is 1 beat, from 1/4. The sine values follow (1 - cos(2π t / period)) / 2, with t in
  // beats since the press: 0 at the start and 1 halfway through.
  LFO sine(0, 74, 1, 4, false);
  EXPECT_EQ(sine.kind, 1);
  EXPECT_EQ(sine.controller, 74);
  EXPECT_DOUBLE_EQ(sine.period, 1.0);
  EXPECT_NEAR(sine.evaluate(120, 2.0, kNone, 2.0), 0.0, 1e-7);
  EXPECT_NEAR(sine.evaluate(120, 2.25, kNone, 2.0), 0.5, 1e-7);
  EXPECT_NEAR(sine.evaluate(120, 2.5, kNone, 2.0), 1.0, 1e-7);
  EXPECT_NEAR(sine.evaluate(120, 3.0, kNone, 2.0), 0.0, 1e-7);

  LFO saw(1, 0, 2, 4, false);  // period 2
  // The saw gives the time since the press modulo the period, not scaled to 0..1. So 2.5 beats
  // with a period of 2 gives 0.5.
  EXPECT_NEAR(saw.evaluate(120, 1.5, kNone, 0.0), 1.5, 1e-12);
  EXPECT_NEAR(saw.evaluate(120, 2.5, kNone, 0.0), 0.5, 1e-12);
}

TEST(LFOTest, SilentUnlessHeld) {
  testsupport::ThrowOnFatal fatal;
  for (int wave : {0, 1}) {
    LFO lfo(wave, 1, 1, 4, false);
    EXPECT_EQ(lfo.evaluate(120, 3.25, kNone, kNone), 0.0) << wave;  // never pressed
    // A release at or after the press means the key is up, even when both are at 3.0.
    EXPECT_EQ(lfo.evaluate(120, 3.25, 3.0, 2.0), 0.0) << wave;      // between presses
    EXPECT_EQ(lfo.evaluate(120, 3.25, 3.0, 3.0), 0.0) << wave;
  }
  LFO odd(5, 1, 1, 4, false);
  // Held state is checked before the wave, so an unknown wave is fatal only while the key is held.
  EXPECT_EQ(odd.evaluate(120, 3.25, kNone, kNone), 0.0);
  EXPECT_EQ(FatalMessage([&] { odd.evaluate(120, 3.25, kNone, 3.0); }), "Unsupported wave type: 5");
}

TEST(LFOTest, PeriodOfZeroRestsAtZeroInsteadOfNaN) {
  for (int wave : {0, 1}) {
    LFO lfo(wave, 1, 1, 0, false);
    EXPECT_EQ(lfo.period, 0.0);
    // A 1/0 period is 0, and evaluate then returns 0 instead of dividing by it.
    EXPECT_EQ(lfo.evaluate(120, 3.25, kNone, 3.0), 0.0) << wave;
  }
}

// A track whose controller 20 goes 1 at beat 1, 64 at beat 3, 63 at beat 5, 100 at beat 7
// and 0 at beat 9, read through a template 0-63 -> 2 beats, 63-127 -> 0.5 beats.
TEST(ApplyControllerTest, TemplateRangesSelectThePeriod) {
  testsupport::ThrowOnFatal fatal;
  NoteTrack track;
  ControllerLane& lane = track.controllers[20];
  lane.times = {1, 3, 5, 9};
  lane.values = {1, 64, 63, 0};

  LFO lfo(0, 20, 1, 4, false);
  lfo.template_min = {0, 63};
  lfo.template_max = {63, 127};
  lfo.template_period = {2.0, 0.5};

  // apply_controller uses the last lane event at or before the beat. The ranges act as (min, max]:
  // 64 falls in (63, 127], and 63 falls in (0, 63].
  lfo.apply_controller(track, 0.5);  // before the first change: unchanged
  EXPECT_EQ(lfo.period, 1.0);
  lfo.apply_controller(track, 1.0);  // an event exactly at the beat counts
  EXPECT_EQ(lfo.period, 2.0);
  lfo.apply_controller(track, 4.0);
  EXPECT_EQ(lfo.period, 0.5);
  lfo.apply_controller(track, 6.0);  // 63 is the first range's maximum
  EXPECT_EQ(lfo.period, 2.0);
  // At 9.5 the value is 0, which is in no range, and that is fatal.
  EXPECT_EQ(FatalMessage([&] { lfo.apply_controller(track, 9.5); }), "How did this happen?");

  // A value above every range's maximum keeps the period chosen last.
  lane.values = {1, 100, 100, 100};
  lfo.template_max = {63, 90};
  lfo.apply_controller(track, 1.5);
  EXPECT_EQ(lfo.period, 2.0);
  lfo.apply_controller(track, 4.0);
  // At 4.0 the value 100 is above both maxima, so the 2.0 picked at 1.5 from the value 1 stays.
  EXPECT_EQ(lfo.period, 2.0);

  // Without a template every value lies outside the ranges.
  LFO bare(0, 20, 1, 4, false);
  bare.apply_controller(track, 4.0);
  // bare has no template, so its period stays at 1.
  EXPECT_EQ(bare.period, 1.0);
}

TEST(ApplyControllerTest, ZeroIsNeverInsideARange) {
  testsupport::ThrowOnFatal fatal;
  NoteTrack track;
  track.controllers[3].times = {0.0};
  track.controllers[3].values = {0};
  LFO lfo(0, 3, 1, 4, false);
  lfo.template_min = {0};
  lfo.template_max = {127};
  lfo.template_period = {4.0};
  EXPECT_EQ(FatalMessage([&] { lfo.apply_controller(track, 1.0); }), "How did this happen?");
}

TEST(ApplyControllerTest, OutOfRangeValuesAndLanesAreRefused) {
  testsupport::ThrowOnFatal fatal;
  NoteTrack track;
  track.controllers[3].times = {0.0};
  track.controllers[3].values = {200};
  LFO lfo(0, 3, 1, 4, false);
  lfo.template_min = {0};
  lfo.template_max = {255};
  lfo.template_period = {4.0};
  // Values above 127 are refused before the template is consulted, even though its range reaches
  // 255.
  EXPECT_EQ(FatalMessage([&] { lfo.apply_controller(track, 1.0); }), "Value out of bounds: 200");

  // Controller numbers run from 0 to 127.
  LFO far(0, 128, 1, 4, false);
  EXPECT_EQ(FatalMessage([&] { far.apply_controller(track, 1.0); }),
            "Controller number out of bounds: 128");
}

TEST(ArpTest, EvaluateFollowsHeldState) {
  // The period is a 1/16 note, 0.25 beats. evaluate gives 1 while the key is held, and 0 after a
  // release or without a press.
  Arp arp(0, 2, 1, 16, false);
  EXPECT_EQ(arp.kind, 2);
  EXPECT_EQ(arp.controller, -1);
  EXPECT_DOUBLE_EQ(arp.period, 0.25);
  EXPECT_EQ(arp.evaluate(120, 2.0, kNone, 1.0), 1.0);
  EXPECT_EQ(arp.evaluate(120, 2.0, 1.5, 1.0), 0.0);
  EXPECT_EQ(arp.evaluate(120, 2.0, kNone, kNone), 0.0);
}

TEST(ArpTest, SelectKeyStepsUpAndDown) {
  // select_key takes the key count and the beat. The step is the whole number of periods since
  // beat 0. No keys gives -1; one key always gives 0.
  Arp arp(0, 1, 1, 4, false);  // one step per beat
  EXPECT_EQ(arp.select_key(0, 3.0), -1);
  EXPECT_EQ(arp.select_key(1, 0.0), 0);
  EXPECT_EQ(arp.select_key(1, 7.5), 0);

  // Up-down never repeats its ends. Three keys cycle 0 1 2 1 every 2 * (3 - 1) = 4 steps, and four
  // keys every 6.
  const int three[] = {0, 1, 2, 1, 0, 1, 2, 1, 0};
  for (int step = 0; step < 9; ++step)
    EXPECT_EQ(arp.select_key(3, step + 0.5), three[step]) << "step " << step;
  const int two[] = {0, 1, 0, 1};
  for (int step = 0; step < 4; ++step) EXPECT_EQ(arp.select_key(2, step + 0.9), two[step]);
  const int four[] = {0, 1, 2, 3, 2, 1, 0};
  for (int step = 0; step < 7; ++step) EXPECT_EQ(arp.select_key(4, step), four[step]);
}

TEST(ArpTest, OnlyUpDownHandlesSeveralKeys) {
  testsupport::ThrowOnFatal fatal;
  // Patterns 1 and 2 cope with one key but are fatal for more.
  for (int pattern : {1, 2}) {
    Arp arp(pattern, 1, 1, 4, false);
    EXPECT_EQ(arp.select_key(1, 2.0), 0);
    EXPECT_EQ(FatalMessage([&] { arp.select_key(2, 2.0); }),
              "Unhandled arp pattern " + std::to_string(pattern) + "!");
  }
}

TEST(ArpTest, StepCountsNoIntegerHoldsStartAtTheFirstKey) {
  Arp no_period(0, 1, 1, 0, false);
  // A zero period, a step count too large for an integer and NaN all fall back to key 0.
  EXPECT_EQ(no_period.select_key(3, 2.0), 0);
  Arp arp(0, 1, 1, 4, false);
  EXPECT_EQ(arp.select_key(3, 1e300), 0);
  EXPECT_EQ(arp.select_key(3, std::nan("")), 0);
}

}  // namespace
