// The music object's note queries: held state per key, modulators multiplied per key,
// arpeggiators, bounds, and loading note data from MIDI files and Live sets.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "music_fixtures.h"
#include "notes_fixture.h"
#include "util/music/modulators/adsr.h"
#include "util/music/modulators/arp.h"
#include "util/music/modulators/lfo.h"
#include "util/music/music.h"
#include "util/music/note_data.h"

using notestest::FatalMessage;

namespace {

// Records what the query passes in and returns a fixed value.
class Probe : public Modulator {
 public:
  explicit Probe(double value) : _value(value) {}
  // Records each call's arguments in call order and returns the same value every time, so a test
  // can check both what a query passes to a modulator and how the query combines modulator
  // results.
  double evaluate(double tempo, double beat, double last_off, double last_on) override {
    calls.push_back({tempo, beat, last_off, last_on});
    return _value;
  }
  struct Call {
    double tempo, beat, last_off, last_on;
  };
  // Holds one entry per evaluation. A track's query makes one call per key, in key order, and
  // tests clear the list between queries.
  std::vector<Call> calls;

 private:
  double _value;
};

// Builds one key of a track. The event list holds signed beats: a positive value is a press and a
// negative value is a release at that beat. The note name comes from GetNoteName, so tests only
// need to give the key number.
NoteKey Key(uint8_t key, std::vector<double> events) {
  NoteKey k;
  k.key = key;
  k.name = GetNoteName(key);
  k.events = std::move(events);
  return k;
}

// note_events is set to the number of keys rather than the number of events, which is the count
// that get_num_track_notes reports in these tests.
NoteTrack TrackOf(const std::string& name, std::vector<NoteKey> keys) {
  NoteTrack t;
  t.name = name;
  t.keys = std::move(keys);
  t.note_events = static_cast<uint32_t>(t.keys.size());
  return t;
}

class NotesQueryTest : public musictest::MusicTest {
 protected:
  void SetUp() override {
    musictest::MusicTest::SetUp();
    music = MakeMusic();  // the silent clock: note queries need no soundtrack
  }
  void TearDown() override {
    // The music object is released before the base fixture's tear-down runs.
    music.reset();
    musictest::MusicTest::TearDown();
  }

  // Note data with the given tracks, as a loader would leave it.
  void SetTracks(std::vector<NoteTrack> tracks) {
    // Replaces the whole note data, so the new tracks start without modulators. Modulators
    // attached earlier stay owned by music->modulators, but no track refers to them any more.
    music->note_data = std::make_unique<NoteData>();
    music->note_data->tracks = std::move(tracks);
  }
  // The music object owns the modulator, and the track keeps only a raw pointer to it. The track
  // must already exist, because the index is not checked here. The pointer is returned so the test
  // can inspect or configure the modulator after attaching it.
  template <typename T, typename... Args>
  T* Attach(uint32_t track, Args&&... args) {
    auto m = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = m.get();
    music->note_data->tracks[track].modulators.push_back(raw);
    music->modulators.push_back(std::move(m));
    return raw;
  }
  // Returns one value per key of the track, in the order the keys were stored.
  std::vector<float> Values(double beat, uint32_t track = 0) {
    return music->get_track_values(track, beat);
  }

  std::unique_ptr<Music> music;
};

// Without note data, the value, key and peak queries give empty or zero results. The count, name
// and lookup queries stop with a fatal message instead.
TEST_F(NotesQueryTest, WithoutNoteData) {
  EXPECT_TRUE(music->get_track_values(0, 1.0).empty());
  EXPECT_TRUE(music->get_track_keys(0).empty());
  EXPECT_EQ(music->get_track_peak(0, 1.0), 0.0f);

  const std::pair<std::function<void()>, std::string> fatal[] = {
      {[&] { music->get_num_tracks(); },
       "Attempted to get number of tracks without a valid MIDI file loaded!"},
      {[&] { music->get_num_track_notes(0); },
       "Attempted to get number of track notes without a valid MIDI file loaded!"},
      {[&] { music->get_track_name(0); }, "No valid MIDI file loaded!"},
      {[&] { music->find_track("Lead"); },
       "Attempted to get note lookup table without a valid MIDI file loaded!"},
  };
  // FatalMessage runs the call and returns the text of the fatal error it raised.
  for (const auto& [call, message] : fatal) EXPECT_EQ(FatalMessage(call), message);
}

TEST_F(NotesQueryTest, TracksNamesAndKeys) {
  SetTracks({TrackOf("Lead", {Key(67, {0}), Key(60, {1})}), TrackOf("Bass", {Key(36, {0})}),
             TrackOf("Lead", {})});
  EXPECT_EQ(music->get_num_tracks(), 3);
  EXPECT_EQ(music->get_num_track_notes(0), 2);
  EXPECT_EQ(music->get_num_track_notes(2), 0);
  EXPECT_EQ(music->get_track_name(1), "Bass");
  // Lookup by name is exact and case-sensitive, and it returns the first match when two tracks
  // share a name.
  EXPECT_EQ(music->find_track("Lead"), 0);  // the first of two
  EXPECT_EQ(music->find_track("Bass"), 1);
  EXPECT_EQ(music->find_track("bass"), -1);
  EXPECT_EQ(music->find_track("Drums"), -1);
  // Keys come back in stored order, not sorted.
  EXPECT_EQ(music->get_track_keys(0), (std::vector<uint8_t>{67, 60}));
}

TEST_F(NotesQueryTest, TrackNumbersOutOfBoundsAreRefused) {
  SetTracks({TrackOf("Lead", {Key(60, {0})})});
  // -1 converted to uint32_t becomes 4294967295, so this case checks that the wrapped value is
  // also refused.
  for (const uint32_t track : {1u, static_cast<uint32_t>(-1)}) {
    const std::function<void()> calls[] = {
        [&] { music->get_track_keys(track); },      [&] { music->get_track_values(track, 1); },
        [&] { music->get_track_peak(track, 1); },   [&] { music->get_track_peak(track, -1); },
        [&] { music->get_num_track_notes(track); }, [&] { music->get_track_name(track); },
    };
    for (const auto& call : calls) EXPECT_EQ(FatalMessage(call), "Track number out of bounds");
  }
}

TEST_F(NotesQueryTest, HeldStateWithoutModulators) {
  SetTracks({TrackOf("T", {
                              Key(60, {4, -5}),     // pressed at 4, released at 5
                              Key(62, {1, 2, -3}),  // pressed twice, released once
                              Key(64, {-2}),        // a release without a press
                              Key(65, {-0.0, -1}),  // a press at 0 written as -0
                          })});
  struct Case {
    double beat;
    std::vector<float> values;
  };
  // A press is held only after its beat has passed and a release takes effect only after its beat
  // has passed. Key 60 is 0 at 4.0, 1 at 4.01 and 5.0, and 0 again at 5.01. Key 62 stays held
  // after beat 3 because only one of its two presses was released. Key 64 is never held. Key 65
  // behaves as a press at 0.
  const Case cases[] = {
      {0.0, {0, 0, 0, 0}},  {0.5, {0, 0, 0, 1}}, {4.0, {0, 1, 0, 0}},
      {4.01, {1, 1, 0, 0}}, {5.0, {1, 1, 0, 0}}, {5.01, {0, 1, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(Values(c.beat), c.values) << "beat " << c.beat;
}

TEST_F(NotesQueryTest, ModulatorsSeeLastOnAndLastOff) {
  SetTracks({TrackOf("T", {Key(60, {1, 2, -3}), Key(62, {-2}), Key(64, {1, -2, 3, -4})})});
  music->tempo = 133.33;
  Probe* probe = Attach<Probe>(0, 0.5);

  // Once a modulator is attached, every key gets the modulator's result, even key 62, which is
  // never held.
  EXPECT_EQ(Values(3.5), (std::vector<float>{0.5f, 0.5f, 0.5f}));
  ASSERT_EQ(probe->calls.size(), 3u);
  // Two presses: the first one stays the press, and one is still open after the release.
  EXPECT_EQ(probe->calls[0].last_on, 1.0);
  EXPECT_EQ(probe->calls[0].last_off, -1.0);
  // A value of -1 means there was no press (or no release) before the beat. Key 62 has only a
  // release at 2.
  EXPECT_EQ(probe->calls[1].last_on, -1.0);
  EXPECT_EQ(probe->calls[1].last_off, 2.0);
  EXPECT_EQ(probe->calls[2].last_on, 3.0);
  // For key 64 at beat 3.5, the press at 3 is the latest one and the release at 4 has not happened
  // yet.
  EXPECT_EQ(probe->calls[2].last_off, 2.0);
  EXPECT_EQ(probe->calls[0].beat, 3.5);
  // The tempo reaches the modulator after passing through a float, so the test expects 133.33
  // rounded to float precision.
  EXPECT_EQ(probe->calls[0].tempo, static_cast<double>(133.33f));

  // A negative beat evaluates nothing.
  probe->calls.clear();
  EXPECT_EQ(Values(-0.5), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(music->get_track_peak(0, -0.5), 0.0f);
  EXPECT_TRUE(probe->calls.empty());
}

TEST_F(NotesQueryTest, ModulatorResultsMultiply) {
  SetTracks({TrackOf("T", {Key(60, {0}), Key(62, {9, -10})})});
  Attach<ADSR>(0, 1.0f, 0, 1.0f, 0, 0.5f, 2.0f, 0);
  Attach<Probe>(0, 0.5);
  const std::vector<float> values = Values(11.0);
  // Each key's value is the product of all its modulators' results. For key 60, the sustain level
  // 0.5 times the probe's 0.5 gives 0.25.
  EXPECT_FLOAT_EQ(values[0], 0.5f * 0.5f);   // sustaining
  EXPECT_FLOAT_EQ(values[1], 0.25f * 0.5f);  // halfway through the release
  // The peak is the largest key value: 0.25 for key 60 beats 0.125 for key 62.
  EXPECT_FLOAT_EQ(music->get_track_peak(0, 11.0), 0.25f);
}

TEST_F(NotesQueryTest, ControllerSetsTheLfoPeriodBeforeEvaluating) {
  NoteTrack t = TrackOf("T", {Key(60, {0})});
  t.controllers[1].times = {0.25};
  t.controllers[1].values = {10};
  SetTracks({t});
  LFO* lfo = Attach<LFO>(0, 0, 1, 1, 4, false);  // a one-beat period ...
  lfo->template_min = {0};
  lfo->template_max = {127};
  lfo->template_period = {2.0};  // ... that the controller doubles from beat 0.25
  // At beat 0.2, before the controller event at 0.25, the LFO still uses its one-beat period,
  // which gives (sin(2π·0.2 − π/2) + 1) / 2.
  EXPECT_NEAR(Values(0.2)[0], (std::sin(0.2 * 2 * M_PI - M_PI / 2) + 1) / 2, 1e-6);
  // With the period doubled, beat 0.5 gives (sin(2π·0.5/2 − π/2) + 1) / 2 = (sin 0 + 1) / 2 = 0.5.
  EXPECT_NEAR(Values(0.5)[0], 0.5, 1e-6);
  // The query leaves the new period stored in the modulator, so evaluation changes modulator
  // state.
  EXPECT_EQ(lfo->period, 2.0);
}

TEST_F(NotesQueryTest, ArpeggiatorCyclesThroughHeldKeys) {
  // Keys 0, 2 and 5 are held from beat 0; key 1 is released at 1, the last change.
  SetTracks({TrackOf("T", {Key(48, {0}), Key(50, {0, -1}), Key(52, {0}), Key(53, {-0.5}),
                           Key(55, {9}), Key(57, {0})})});
  Attach<Arp>(0, 0, 1, 1, 4, false);  // one step per beat
  // Steps count from beat 1, the last change. The pattern goes up and down over the held keys 0, 2
  // and 5 without repeating the turning keys, and only the selected key gets 1.
  const int expected[] = {0, 2, 5, 2, 0, 2, 5};
  for (int step = 0; step < 7; ++step) {
    std::vector<float> want(6, 0.0f);
    want[static_cast<size_t>(expected[step])] = 1.0f;
    EXPECT_EQ(Values(1.5 + step), want) << "step " << step;
  }
}

TEST_F(NotesQueryTest, ArpeggiatorWithOneOrNoHeldKey) {
  SetTracks({TrackOf("T", {Key(48, {9, -10}), Key(50, {0})})});
  Attach<ADSR>(0, 1.0f, 0, 1.0f, 0, 0.5f, 2.0f, 0);
  Attach<Arp>(0, 0, 1, 1, 16, false);
  // The one held key keeps its envelope value; the released key is silenced although
  // its envelope alone would still give 0.25.
  EXPECT_EQ(Values(11.0), (std::vector<float>{0.0f, 0.5f}));

  // The earlier ADSR and Arp remain in music->modulators but no longer act on this track.
  SetTracks({TrackOf("T", {Key(48, {9, -10}), Key(50, {0, -1})})});
  Attach<ADSR>(0, 1.0f, 0, 1.0f, 0, 0.5f, 2.0f, 0);
  Attach<Arp>(0, 0, 1, 1, 16, false);
  // With no key held, the arpeggiator silences every key, so the peak is 0 as well.
  EXPECT_EQ(Values(11.0), (std::vector<float>{0.0f, 0.0f}));
  EXPECT_EQ(music->get_track_peak(0, 11.0), 0.0f);
}

// ---- loading note data ----

TEST_F(NotesQueryTest, LoadersSetTheTempoAndReplaceEarlierData) {
  using namespace notestest;
  // The track is named "Lead" by a track-name meta event and carries a set-tempo meta event. It
  // then has a note-on for key 60 at delta 0 and a note-off 0x60 = 96 ticks later, which is one
  // beat at the division of 96 set in the header.
  const Bytes events = Concat({Meta(0x03, "Lead"),
                               {0x00, 0xFF, 0x51, 0x03, 0x07, 0x0A, 0xE2},
                               {0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0},
                               EndOfTrack()});
  const Bytes mid = Concat({Header(0, 1, 96), Track(events)});
  // Both files are written with relative paths, which resolve against the current directory.
  testsupport::WriteAll("song.mid", mid.data(), mid.size());
  testsupport::WriteAll(
      "set.xml",
      "<Ableton><LiveSet><Tracks/><MasterTrack><DeviceChain><Mixer><Tempo><Manual Value=\"96\"/>"
      "</Tempo></Mixer></DeviceChain></MasterTrack></LiveSet></Ableton>");
  // A Live set is a gzip-compressed XML document, so the set is built by compressing the XML with
  // the gzip command.
  ASSERT_EQ(testsupport::RunCommand("gzip -c set.xml > set.als").exit_code, 0);

  // While dummy is still true, both loaders stop with an assertion.
  EXPECT_EQ(FatalMessage([&] { music->load_midi_data("song.mid"); }), "Assert failed");
  EXPECT_EQ(FatalMessage([&] { music->load_note_data("set.als"); }), "Assert failed");

  music->dummy = false;
  music->load_midi_data("song.mid");
  // The tempo comes from the file's set-tempo event.
  EXPECT_EQ(music->tempo, 130.0);
  EXPECT_EQ(music->get_track_name(0), "Lead");
  // The note held from beat 0 to beat 1 is on at beat 0.5.
  EXPECT_EQ(Values(0.5), (std::vector<float>{1.0f}));

  // Loading the Live set replaces the MIDI data. The tempo comes from the Manual value of 96, and
  // the empty Tracks element leaves no tracks.
  music->load_note_data("set.als");
  EXPECT_EQ(music->tempo, 96.0);
  EXPECT_EQ(music->get_num_tracks(), 0);
}

}  // namespace
