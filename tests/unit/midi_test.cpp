// The MIDI file reader: hand-made byte fixtures for each rule, files written by an
// independent library (python3-mido), and a table of damaged files.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "notes_fixture.h"
#include "util/music/note_data.h"

using namespace notestest;

namespace {

// Load writes the bytes under the given name in the fixture's files and reads them back with
// LoadMIDI, as a real file would be read.
class MidiTest : public NotesFixture {
 protected:
  std::unique_ptr<NoteData> Load(const Bytes& bytes, const std::string& name = "song.mid") {
    Write(name, bytes);
    return LoadMIDI(name);
  }
  // A one-track file at 96 ticks per beat around the given events.
  static Bytes OneTrack(const Bytes& events) {
    // Header(0, 1, 96) is format 0 with one track chunk. EndOfTrack closes the events so the
    // reader reaches a proper end.
    return Concat({Header(0, 1, 96), Track(Concat({events, EndOfTrack()}))});
  }
};

TEST(GetNoteNameTest, NamesAndOctaves) {
  const std::pair<unsigned, const char*> cases[] = {
      {0, "C0"},   {1, "C#0"},  {11, "B0"}, {12, "C1"},  {60, "C5"},
      {61, "C#5"}, {66, "F#5"}, {69, "A5"}, {70, "A#5"}, {127, "G10"},
  };
  // The octave is key / 12 and the name comes from key % 12, with 60 as C5. So 69 gives 5 and 9,
  // which is A5, and 127 gives G10.
  for (const auto& [key, name] : cases) EXPECT_EQ(GetNoteName(key), name) << key;
}

TEST_F(MidiTest, ChannelMessagesRunningStatusAndControllers) {
  // 96 ticks per beat: a delta of 0x60 is one beat.
  const Bytes events = Concat({
      Meta(0x03, "Lead"),
      {0x00, 0x90, 60, 100},     // beat 0: C5 on
      {0x60, 64, 90},            // beat 1: E5 on, running status
      {0x60, 60, 0},             // beat 2: C5 off as a velocity-0 note-on
      {0x00, 0xA0, 60, 10},      // pressure: skipped
      {0x00, 0xD5, 33},          // channel pressure: skipped
      {0x00, 0xE0, 0x00, 0x40},  // pitch bend: skipped
      {0x60, 0x85, 64, 40},      // beat 3: E5 off on another channel
      {0x00, 0xB0, 7, 100},      // volume
      {0x00, 10, 64},            // pan, running status
      {0x00, 1, 5},              // modulation wheel at beat 3
      {0x81, 0x40, 1, 9},        // delta 192 (two bytes): beat 5
  });
  const auto notes = Load(OneTrack(events));
  ASSERT_EQ(notes->tracks.size(), 1u);
  // With no tempo meta event the tempo stays at 120 bpm.
  EXPECT_EQ(notes->bpm, 120.0);
  const NoteTrack& t = notes->tracks[0];
  EXPECT_EQ(t.name, "Lead");
  // This counts two ons and two offs. The velocity-0 note-on counts as an off, while the skipped
  // pressure and pitch-bend messages count for nothing.
  EXPECT_EQ(t.note_events, 4u);
  ASSERT_EQ(t.keys.size(), 2u);
  EXPECT_EQ(t.keys[0].key, 60);
  EXPECT_EQ(t.keys[0].name, "C5");
  EXPECT_EQ(t.keys[0].index, -1);
  // Times are in beats, positive for an on and negated for an off: C5 goes on at beat 0 and off at
  // beat 2, stored as -2.0. An off always stores velocity 0, even the 0x85 one that carries 40.
  EXPECT_EQ(t.keys[0].events, (std::vector<double>{0.0, -2.0}));
  EXPECT_EQ(t.keys[0].velocities, (std::vector<uint8_t>{100, 0}));
  EXPECT_EQ(t.keys[1].key, 64);
  // Keys are grouped by key number across channels, so the off on channel 5 closes the E5 pressed
  // on channel 0.
  EXPECT_EQ(t.keys[1].events, (std::vector<double>{1.0, -3.0}));
  EXPECT_EQ(t.keys[1].velocities, (std::vector<uint8_t>{90, 0}));
  // Volume and pan go into their own fields with their last value instead of lanes. Controller 1
  // keeps every change.
  EXPECT_EQ(t.volume, 100.0f);
  EXPECT_EQ(t.pan, 64.0f);
  EXPECT_TRUE(t.controllers[7].times.empty());
  EXPECT_TRUE(t.controllers[10].times.empty());
  // The delta 0x81 0x40 is 1 * 128 + 0x40 = 192 ticks, two beats after beat 3.
  EXPECT_EQ(t.controllers[1].times, (std::vector<double>{3.0, 5.0}));
  EXPECT_EQ(t.controllers[1].values, (std::vector<uint8_t>{5, 9}));
}

TEST_F(MidiTest, RepeatedOnsAndOffsAreDroppedButCounted) {
  const Bytes events = {
      0x00, 0x90, 70, 80,                       // beat 0: on and off at once ...
      0x00, 0x80, 70, 0,   0x60, 0x90, 70, 80,  // beat 1: ... so this on is dropped
      0x00, 0x90, 60, 100,                      // beat 1: on
      0x30, 0x90, 60, 50,                       // beat 1.5: on again, dropped
      0x30, 0x80, 60, 0,                        // beat 2: off
      0x30, 0x80, 60, 0,                        // beat 2.5: off again, dropped
      0x00, 0x80, 62, 0,   // beat 2.5: off of a key never on becomes its first event
      0x00, 0x90, 67, 90,  // beat 2.5: on and off together
      0x00, 0x90, 67, 0,
  };
  const auto notes = Load(OneTrack(events));
  ASSERT_EQ(notes->tracks.size(), 1u);
  const NoteTrack& t = notes->tracks[0];
  // Every on and off that is read counts, dropped ones included. Key 70 gives 3, key 60 gives 4,
  // key 62 gives 1 and key 67 gives 2, making 10, though only 7 are stored.
  EXPECT_EQ(t.note_events, 10u);
  ASSERT_EQ(t.keys.size(), 4u);

  // The off at beat 0 is -0, which is not negative, so the key still counts as on.
  const NoteKey& zero = t.keys[0];
  EXPECT_EQ(zero.key, 70);
  ASSERT_EQ(zero.events.size(), 2u);
  EXPECT_EQ(zero.events[1], 0.0);
  // EXPECT_EQ cannot tell -0 from 0, so the sign is checked separately.
  EXPECT_TRUE(std::signbit(zero.events[1]));

  EXPECT_EQ(t.keys[1].key, 60);
  EXPECT_EQ(t.keys[1].events, (std::vector<double>{1.0, -2.0}));
  EXPECT_EQ(t.keys[1].velocities, (std::vector<uint8_t>{100, 0}));
  EXPECT_EQ(t.keys[2].key, 62);
  // An off with no earlier on is stored on its own as -2.5.
  EXPECT_EQ(t.keys[2].events, (std::vector<double>{-2.5}));
  // An on and an off at the same beat are both kept, as 2.5 then -2.5.
  EXPECT_EQ(t.keys[3].events, (std::vector<double>{2.5, -2.5}));
}

TEST_F(MidiTest, TempoIsRoundedToHundredths) {
  // bpm is 60000000 / microseconds rounded to hundredths. 450000 gives 133.333..., stored as
  // 133.33. 0xFFFFFF (16777215) gives 3.576..., stored as 3.58. 1 gives 60000000.
  const std::pair<uint32_t, float> cases[] = {
      {500000, 120.0f}, {461538, 130.0f},  {450000, 133.33f},
      {428571, 140.0f}, {0xFFFFFF, 3.58f}, {1, 60000000.0f},
  };
  for (const auto& [microseconds, bpm] : cases) {
    Bytes tempo = {0x00, 0xFF, 0x51, 0x03};
    AppendBE(tempo, microseconds, 3);
    // The note gives the track some content, since a file without notes has no tracks.
    const auto notes = Load(OneTrack(Concat({tempo, {0x00, 0x90, 60, 1}})));
    EXPECT_FLOAT_EQ(static_cast<float>(notes->bpm), bpm) << microseconds;
    // Stored as the single-precision value it was rounded in.
    EXPECT_EQ(notes->bpm, static_cast<double>(static_cast<float>(notes->bpm))) << microseconds;
  }
}

TEST_F(MidiTest, FormatOneWithTempoTrackAndSignatures) {
  const Bytes conductor = Concat({
      Meta(0x01, "about"),
      Meta(0x02, std::string("(c) us\0junk", 11)),
      Meta(0x04, "Organ"),
      {0x00, 0xFF, 0x51, 0x03, 0x07, 0x0A, 0xE2},  // 461538 us: 130 bpm
      {0x00, 0xFF, 0x58, 0x04, 6, 3, 36, 8},       // 6/8
      {0x00, 0xFF, 0x59, 0x02, 0xFD, 1},           // three flats, minor
      {0x00, 0xFF, 0x54, 0x05, 1, 2, 3, 4, 5},     // SMPTE offset: skipped
      EndOfTrack(),
  });
  // Of the two track names, the later one is kept. The delta 0x83 0x00 is 3 * 128 = 384 ticks, one
  // beat at 384 per beat, so the off lands at -1.0.
  const Bytes bass = Concat({Meta(0x03, "first"),
                             Meta(0x03, "Bass"),
                             {0x00, 0x91, 36, 99, 0x83, 0x00, 0x81, 36, 0},
                             EndOfTrack()});
  const Bytes silent = Concat({Meta(0x03, "Nothing"), {0x00, 0xB0, 1, 2}, EndOfTrack()});
  // 0x40 = 64 ticks at 384 per beat puts the only event at 1/6 beat.
  const Bytes keys = Concat({Meta(0x03, "Keys"), {0x40, 0x92, 72, 64}, EndOfTrack()});
  const auto notes =
      Load(Concat({Header(1, 4, 384), Track(conductor), Track(bass), Track(silent), Track(keys)}));

  EXPECT_EQ(notes->bpm, 130.0);
  EXPECT_EQ(notes->text, "about");
  EXPECT_EQ(notes->copyright, "(c) us");
  // The stored denominator is 8, two to the power of the file's 3. The other bytes are kept as
  // written.
  EXPECT_EQ(std::vector<uint8_t>(notes->time_signature, notes->time_signature + 4),
            (std::vector<uint8_t>{6, 8, 36, 8}));
  // 0xFD read as a signed byte is -3.
  EXPECT_EQ(notes->key_sharps, -3);
  EXPECT_TRUE(notes->key_minor);
  ASSERT_EQ(notes->tracks.size(), 2u);  // the conductor and controller-only tracks drop out
  EXPECT_EQ(notes->tracks[0].name, "Bass");
  EXPECT_EQ(notes->tracks[0].keys[0].events, (std::vector<double>{0.0, -1.0}));
  EXPECT_EQ(notes->tracks[1].name, "Keys");
  EXPECT_EQ(notes->tracks[1].keys[0].events, (std::vector<double>{64.0 / 384.0}));
}

TEST_F(MidiTest, LongMetaLengthsAreVariableLengthNumbers) {
  const std::string long_text(200, 'x');
  // 0x81 0x48 is 1 * 128 + 72 = 200, a length written in two bytes.
  Bytes text = {0x00, 0xFF, 0x01, 0x81, 0x48};  // 200
  text.insert(text.end(), long_text.begin(), long_text.end());
  const auto notes = Load(OneTrack(Concat({text, {0x00, 0x90, 60, 1}})));
  EXPECT_EQ(notes->text, long_text);
  ASSERT_EQ(notes->tracks.size(), 1u);
}

TEST_F(MidiTest, FileWithoutNotesHasNoTracksButKeepsItsTempo) {
  // 0x0927C0 is 600000 microseconds per beat, which is 100 bpm. The tempo is kept even though the
  // track drops out.
  const auto notes = Load(OneTrack({0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0}));  // 600000
  EXPECT_TRUE(notes->tracks.empty());
  EXPECT_EQ(notes->bpm, 100.0);
}

// ---- damaged files ----

struct Damaged {
  const char* what;
  Bytes bytes;
  std::string message;  // exact, or with names_file the part after "bad.mid: "
  bool names_file = false;
};

// A good note-on comes first, so each damaged event starts at byte 26: 14 for the header, 8 for
// the chunk header and 4 for the note. For "status as data" the 0xC0 is therefore byte 29; for
// "controller 128" the 0x80 is byte 28.
Bytes NoteThen(const Bytes& event) {
  return Concat({Header(0, 1, 96), Track(Concat({{0x00, 0x90, 60, 1}, event, EndOfTrack()}))});
}

TEST_F(MidiTest, DamagedFilesAreRefusedWithClearErrors) {
  // A good chunk holds 8 bytes: the four-byte note and the four-byte end-of-track meta.
  const Bytes good_track = Track(Concat({{0x00, 0x90, 60, 1}, EndOfTrack()}));
  Bytes cut_chunk = Concat({Header(0, 1, 96), good_track});
  // Cutting 3 bytes leaves 5 after the chunk header, as the expected message says.
  cut_chunk.resize(cut_chunk.size() - 3);
  Bytes long_chunk = Concat({Header(0, 1, 96), good_track});
  // Bytes 18 to 21 are the chunk's big-endian length after the MTrk tag. Raising byte 21, the low
  // byte, makes the chunk claim 9.
  long_chunk[21] += 1;  // one byte more than the file holds
  // Only three bytes of a note-on, so the chunk ends at byte 25, in the middle of the event.
  const Bytes overrun = Concat({Header(0, 1, 96), Track({0x00, 0x90, 60})});

  // A header for two tracks with only one chunk ends at byte 30, which is 14 + 16. 0x40 as the
  // first status has no running status to reuse and is reported as event 4, from 0x40 >> 4; 0xF1
  // likewise gives 15. The meta claiming 50 bytes has only 5 left: the 'a' and the end-of-track
  // meta.
  const std::vector<Damaged> cases = {
      {"not MIDI",
       {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96},
       "  Unknown header info, MIDI file format not recognized\n"},
      {"cut header",
       {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0},
       "the MIDI header is cut short (9 bytes of 14)",
       true},
      {"SMPTE division", Concat({Header(0, 1, 0xE728), good_track}),
       "Delta time in Negative SMPTE format / ticks per frame not handled yet"},
      {"zero division", Concat({Header(0, 1, 0), good_track}),
       "the MIDI header gives 0 ticks per quarter note", true},
      {"missing chunk", Concat({Header(1, 2, 96), good_track}),
       "track chunk 2 of 2 is missing or cut short: the file ends at byte 30", true},
      {"wrong chunk tag", Concat({Header(0, 1, 96), {'M', 'T', 'r', 'x', 0, 0, 0, 0}}),
       " Could not find track chunk header, unrecognized file format!\n"},
      {"chunk past the end", long_chunk,
       "track chunk 1 claims 9 bytes but the file has only 8 after its header (truncated file?)",
       true},
      {"cut chunk", cut_chunk,
       "track chunk 1 claims 8 bytes but the file has only 5 after its header (truncated file?)",
       true},
      {"event past the chunk", overrun,
       "track 1 ends in the middle of an event at byte 25 (truncated file or chunk)", true},
      {"long delta", NoteThen({0x80, 0x80, 0x80, 0x80, 0x00}),
       "Found 4 bytes of delta time without a 0 MSB"},
      {"status as data", NoteThen({0x00, 0x90, 60, 0xC0}),
       "track 1: event 0x90 has data byte 0xc0 with its top bit set at byte 29", true},
      {"controller 128", NoteThen({0x00, 0xB0, 0x80, 1}),
       "track 1: event 0xb0 has data byte 0x80 with its top bit set at byte 28", true},
      {"no running status",
       Concat({Header(0, 1, 96), Track(Concat({{0x00, 0x40, 1}, EndOfTrack()}))}),
       "Unknown event 4 from 64, corrupt MIDI file? Panicking!"},
      {"system common", NoteThen({0x00, 0xF1, 1}),
       "Unknown event 15 from 241, corrupt MIDI file? Panicking!"},
      {"program change", NoteThen({0x00, 0xC0, 5}), "MIDI_PROGRAM"},
      {"sysex", NoteThen({0x00, 0xF0, 0x01, 0xF7}),
       "  Got SysEx event, not supported yet, panicking!"},
      {"escape", NoteThen({0x00, 0xF7, 0x01, 0x00}),
       "  Got SysEx event, not supported yet, panicking!"},
      {"tempo zero", NoteThen({0x00, 0xFF, 0x51, 0x03, 0, 0, 0}),
       "track 1: tempo of 0 microseconds per quarter note", true},
      {"tempo length", NoteThen({0x00, 0xFF, 0x51, 0x04, 0, 7, 0xA1, 0x20}),
       "Expected 0x03, got 0x4"},
      {"end of track length", NoteThen({0x00, 0xFF, 0x2F, 0x01, 0x00}), "Expected 0x00"},
      {"time signature length", NoteThen({0x00, 0xFF, 0x58, 0x03, 4, 2, 24}), "Expected 0x04"},
      {"key signature length", NoteThen({0x00, 0xFF, 0x59, 0x01, 0}), "Expected 0x02"},
      {"empty track name", NoteThen({0x00, 0xFF, 0x03, 0x00}), "Retrieving track name failed!"},
      {"empty text", NoteThen({0x00, 0xFF, 0x01, 0x00}), "Retrieving text info failed!"},
      {"empty copyright", NoteThen({0x00, 0xFF, 0x02, 0x00}), "Retrieving copyright info failed!"},
      {"empty instrument", NoteThen({0x00, 0xFF, 0x04, 0x00}),
       "Retrieving instrument name failed!"},
      {"sequence number", NoteThen({0x00, 0xFF, 0x00, 0x02, 0, 1}), "MIDI_META_SEQNUM"},
      {"lyric", NoteThen(Meta(0x05, "la")), "MIDI_META_LYRIC"},
      {"marker", NoteThen(Meta(0x06, "A")), "MIDI_META_MARKER"},
      {"cue point", NoteThen(Meta(0x07, "go")), "MIDI_META_CUE_POINT"},
      {"channel prefix", NoteThen({0x00, 0xFF, 0x20, 0x01, 0}), "MIDI_META_CH_PREFIX"},
      {"sequencer specific", NoteThen({0x00, 0xFF, 0x7F, 0x01, 0}), "MIDI_META_CUSTOM"},
      {"unknown meta", NoteThen({0x00, 0xFF, 0x21, 0x01, 0}),
       "  Unknown meta event 0x21, panicking!"},
      {"meta type with top bit", NoteThen({0x00, 0xFF, 0x81, 0x00}),
       "  Unknown meta event 0x81, panicking!"},
      {"meta longer than its chunk", NoteThen({0x00, 0xFF, 0x01, 0x32, 'a'}),
       "track 1: meta event 0x1 claims 50 bytes but its chunk has 5 left", true},
      {"meta length of five bytes", NoteThen({0x00, 0xFF, 0x01, 0x80, 0x80, 0x80, 0x80, 0x01}),
       "track 1: a meta event's length is longer than four bytes", true},
  };
  // Every case reuses bad.mid. FatalMessage returns the message of the fatal error that LoadMIDI
  // raises.
  for (const Damaged& c : cases) {
    Write("bad.mid", c.bytes);
    const std::string message = FatalMessage([] { LoadMIDI("bad.mid"); });
    if (c.names_file)
      EXPECT_EQ(message, std::string("bad.mid: ") + c.message) << c.what;
    else
      EXPECT_EQ(message, c.message) << c.what;
  }
}

// ---- files from an independent writer ----

// Writes song.mid with mido from a seeded random score (several channels per track,
// note-offs written both ways, controllers, pitch bends, long gaps), reads it back with
// mido and prints what it holds: "track NAME", "on KEY TICK", "off KEY TICK",
// "cc NUM VALUE TICK", "tempo US", "tpb TICKS".
constexpr const char* kMidoScript = R"PY(
import random, mido
random.seed(7)
mid = mido.MidiFile(type=1, ticks_per_beat=480)
conductor = mido.MidiTrack()
conductor.append(mido.MetaMessage('set_tempo', tempo=mido.bpm2tempo(137)))
conductor.append(mido.MetaMessage('time_signature', numerator=3, denominator=4))
mid.tracks.append(conductor)
for name, keys in (('Piano', range(48, 73)), ('Drums', (36, 38, 42, 46))):
    events = []
    for key in keys:
        t = random.randint(0, 2000)
        for _ in range(random.randint(1, 12)):
            length = random.randint(1, 3000)
            events.append((t, 1, 'on', key))
            events.append((t + length, 0, 'off', key))
            t += length + random.randint(1, 70000)
    for _ in range(20):
        events.append((random.randint(0, 200000), 2, 'cc', random.choice((1, 11, 74))))
    events.sort()
    track = mido.MidiTrack()
    track.append(mido.MetaMessage('track_name', name=name))
    now = 0
    for tick, _, kind, num in events:
        ch = random.randint(0, 15)
        if kind == 'on':
            msg = mido.Message('note_on', note=num, velocity=random.randint(1, 127), channel=ch)
        elif kind == 'off' and random.random() < 0.5:
            msg = mido.Message('note_off', note=num, velocity=64, channel=ch)
        elif kind == 'off':
            msg = mido.Message('note_on', note=num, velocity=0, channel=ch)
        else:
            msg = mido.Message('control_change', control=num, value=random.randint(0, 127), channel=ch)
        msg.time = tick - now
        now = tick
        track.append(msg)
        if random.random() < 0.1:
            track.append(mido.Message('pitchwheel', pitch=random.randint(-8192, 8191), time=0))
    mid.tracks.append(track)
mid.save('song.mid')

back = mido.MidiFile('song.mid')
print('tpb', back.ticks_per_beat)
for track in back.tracks:
    now = 0
    for msg in track:
        now += msg.time
        if msg.type == 'track_name':
            print('track', msg.name)
        elif msg.type == 'set_tempo':
            print('tempo', msg.tempo)
        elif msg.type == 'note_on' and msg.velocity > 0:
            print('on', msg.note, now)
        elif msg.type in ('note_on', 'note_off'):
            print('off', msg.note, now)
        elif msg.type == 'control_change':
            print('cc', msg.control, msg.value, now)
)PY";

// This is what mido printed for one track. key_order keeps the keys in order of their first event.
// The events hold beats with offs negated, as in NoteTrack. Controller times and values are stored
// by controller number.
struct ExpectedTrack {
  std::string name;
  std::vector<int> key_order;
  std::map<int, std::vector<double>> events;
  std::map<int, std::vector<double>> cc_times;
  std::map<int, std::vector<int>> cc_values;
};

TEST_F(MidiTest, AgreesWithMidoOnAGeneratedSong) {
  Write("score.py", std::string(kMidoScript));
  const testsupport::RunResult run = testsupport::RunCommand("/usr/bin/python3 score.py");
  // The test fails rather than skips when python3 or mido is missing, and shows the script's
  // output.
  ASSERT_EQ(run.exit_code, 0) << "python3-mido is needed for this test:\n" << run.out;

  std::istringstream lines(run.out);
  std::string word;
  double tpb = 0;
  uint32_t tempo = 0;
  std::vector<ExpectedTrack> expected;
  // tpb is printed first, so it is known before any tick is turned into beats. The tempo line
  // comes before the first track line, because the conductor has no name.
  while (lines >> word) {
    if (word == "tpb") {
      lines >> tpb;
    } else if (word == "tempo") {
      lines >> tempo;
    } else if (word == "track") {
      expected.emplace_back();
      lines >> expected.back().name;
    } else if (word == "on" || word == "off") {
      int key = 0;
      double tick = 0;
      lines >> key >> tick;
      ExpectedTrack& t = expected.back();
      // Recording each key when it is first seen gives the key order the reader is expected to
      // produce.
      if (!t.events.count(key)) t.key_order.push_back(key);
      t.events[key].push_back(word == "on" ? tick / tpb : -(tick / tpb));
    } else if (word == "cc") {
      int num = 0, value = 0;
      double tick = 0;
      lines >> num >> value >> tick;
      expected.back().cc_times[num].push_back(tick / tpb);
      expected.back().cc_values[num].push_back(value);
    } else {
      FAIL() << "unexpected output from the script: " << word;
    }
  }
  // The conductor prints no track line, so only Piano and Drums appear. This matches the reader
  // dropping the note-less conductor.
  ASSERT_EQ(expected.size(), 2u);
  ASSERT_GT(tempo, 0u);

  const auto notes = LoadMIDI("song.mid");
  // This uses the same float division and hundredths rounding as the reader. The 137 bpm comes
  // back through mido's microsecond tempo.
  const float bpm = 60000000.0f / static_cast<float>(tempo);
  EXPECT_NEAR(notes->bpm, std::round(bpm * 100.0) / 100.0, 1e-4);
  EXPECT_EQ(notes->time_signature[0], 3);
  ASSERT_EQ(notes->tracks.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const ExpectedTrack& want = expected[i];
    const NoteTrack& got = notes->tracks[i];
    EXPECT_EQ(got.name, want.name);
    ASSERT_EQ(got.keys.size(), want.key_order.size()) << want.name;
    size_t events = 0;
    for (size_t k = 0; k < got.keys.size(); ++k) {
      EXPECT_EQ(got.keys[k].key, want.key_order[k]) << want.name;
      EXPECT_EQ(got.keys[k].events, want.events.at(want.key_order[k]))
          << want.name << " key " << want.key_order[k];
      events += got.keys[k].events.size();
    }
    EXPECT_EQ(got.note_events, events) << want.name;  // no repeats in this score
    // Only controllers the script wrote are compared. Values are widened to int to match the
    // parsed ones.
    for (const auto& [num, times] : want.cc_times) {
      EXPECT_EQ(got.controllers[num].times, times) << want.name << " cc " << num;
      std::vector<int> values(got.controllers[num].values.begin(),
                              got.controllers[num].values.end());
      EXPECT_EQ(values, want.cc_values.at(num)) << want.name << " cc " << num;
    }
  }
}

}  // namespace
