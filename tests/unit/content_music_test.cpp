// The soundtracks and their note data as the build makes them: MIDI files that read the
// same through python3-mido and through our reader, the notes the scenes rely on, MP3s
// that decode to the rendered length through our audio layer and through mpg123, and
// output that does not change from one build to the next.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "content_fixture.h"
#include "platform/audio.h"
#include "system/system_config.h"
#include "util/data/datafile.h"
#include "util/music/note_data.h"

using namespace contenttest;

namespace {

// Figures the generator prints for a piece with --info: its tempo, its length in beats and its
// rendered length in frames at 44100 per second.
struct Info {
  double bpm = 0;
  double beats = 0;
  uint64_t frames = 0;
};

Info PieceInfo(const std::string& piece) {
  const std::string out = RunOk(Quote(Tool("oxtrelle-musicgen")) + " " + piece + " --info 2>&1");
  Info info;
  // Read through an unsigned long long because %llu needs exactly that type, which uint64_t need
  // not be.
  unsigned long long frames = 0;
  EXPECT_EQ(std::sscanf(out.c_str(), "%lf %lf %llu", &info.bpm, &info.beats, &frames), 3) << out;
  info.frames = frames;
  return info;
}

// The note data as our reader sees it, in the generator's listing format (see
// NoteListing in the generator), one line per event.
std::vector<std::string> ListingOf(const NoteData& notes) {
  // Builds one line per track header, note event and controller value, formatted as the mido
  // script formats them, so the two sorted lists can be compared line by line.
  std::vector<std::string> lines;
  char line[200];
  for (size_t t = 0; t < notes.tracks.size(); ++t) {
    const NoteTrack& track = notes.tracks[t];
    std::snprintf(line, sizeof line, "track %zu %s", t, track.name.c_str());
    lines.push_back(line);
    for (const NoteKey& key : track.keys) {
      for (size_t e = 0; e < key.events.size(); ++e) {
        const double v = key.events[e];
        // Note-off times are stored negated. signbit, rather than v < 0, also catches an off at
        // beat 0 stored as -0.0, which would otherwise be listed as an on. Velocities line up with
        // events by index, and at() throws if a note-on has none.
        if (std::signbit(v))
          std::snprintf(line, sizeof line, "%zu off %.6f %d", t, -v, key.key);
        else
          std::snprintf(line, sizeof line, "%zu on %.6f %d %d", t, v, key.key, key.velocities.at(e));
        lines.push_back(line);
      }
    }
    for (size_t c = 0; c < track.controllers.size(); ++c) {
      const ControllerLane& lane = track.controllers[c];
      for (size_t e = 0; e < lane.times.size(); ++e) {
        // The lane's index is printed where the mido listing prints the controller number, so the
        // listings agree only if lanes are indexed by controller number.
        std::snprintf(line, sizeof line, "%zu cc %.6f %zu %d", t, lane.times[e], c, lane.values[e]);
        lines.push_back(line);
      }
    }
  }
  // The readers may emit events in different orders; sorting turns the comparison into one of the
  // same lines with the same counts.
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// python3-mido's reading of a file in the same listing, refusing every event our reader
// would refuse and meta texts it could not read.
constexpr const char* kMidoListing = R"PY(
import sys, mido
mid = mido.MidiFile(sys.argv[1])
if mid.ticks_per_beat != 480 or mid.type != 1:
    sys.exit("ticks per beat %d, type %d" % (mid.ticks_per_beat, mid.type))
allowed_meta = {"track_name", "text", "set_tempo", "time_signature", "end_of_track"}
number = 0
tempos = 0
for track in mid.tracks:
    name, tick, notes, ccs = None, 0, [], []
    for msg in track:
        tick += msg.time
        beat = "%.6f" % (tick / 480.0)
        if msg.is_meta:
            if msg.type not in allowed_meta:
                sys.exit("meta event " + msg.type)
            if msg.type in ("track_name", "text"):
                text = msg.name if msg.type == "track_name" else msg.text
                if not 0 < len(text) < 128:
                    sys.exit("text of %d bytes" % len(text))
            if msg.type == "track_name":
                name = msg.name
            if msg.type == "set_tempo":
                tempos += 1
        elif msg.type == "note_on" and msg.velocity > 0:
            notes.append((msg.note, tick, 1, "%d on %s %d %d" % (number, beat, msg.note, msg.velocity)))
        elif msg.type in ("note_on", "note_off"):
            notes.append((msg.note, tick, 0, "%d off %s %d" % (number, beat, msg.note)))
        elif msg.type == "control_change":
            if msg.value == 0:
                sys.exit("controller %d at 0" % msg.control)
            ccs.append("%d cc %s %d %d" % (number, beat, msg.control, msg.value))
        else:
            sys.exit("event " + msg.type)
    if not any(n[2] == 1 for n in notes):
        continue
    print("track %d %s" % (number, name))
    for n in notes:
        print(n[3])
    for c in ccs:
        print(c)
    number += 1
if tempos != 1:
    sys.exit("%d tempo events" % tempos)
)PY";

// Every test starts and ends with the data-file service reset, in loose mode while it runs, so no
// loaded state carries from one test to the next.
class ContentMusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDataFileService();
    SetDataFileMode(DataFileModeLoose);
  }
  void TearDown() override { ResetDataFileService(); }

  // Reads the note data the build produced. A missing file is only an EXPECT failure, and callers
  // then assert that the result is not null.
  std::unique_ptr<NoteData> LoadBuilt(const std::string& piece) {
    const fs::path midi = GeneratedData() / "music" / (piece + ".mid");
    EXPECT_TRUE(fs::exists(midi)) << midi << " is missing: build the default target first";
    return LoadMIDI(midi.string());
  }

  testsupport::ThrowOnFatal _fatal;
  testsupport::TempDir _dir;
};

// For each piece with notes, the generator writes a fresh MIDI and its own listing of the score.
// mido's listing and our reader's must both equal that score exactly, and the fresh MIDI must
// match the built one byte for byte, so generation is repeatable.
TEST_F(ContentMusicTest, MidiFilesReadTheSameThroughMidoOurReaderAndTheScore) {
  const fs::path script = _dir / "listing.py";
  testsupport::WriteAll(script, std::string(kMidoListing));
  for (const Soundtrack& s : Soundtracks()) {
    if (!s.with_notes) continue;
    SCOPED_TRACE(s.piece);
    const fs::path midi = _dir / (std::string(s.piece) + ".mid");
    const fs::path listing = _dir / (std::string(s.piece) + ".txt");
    RunOk(Quote(Tool("oxtrelle-musicgen")) + " " + s.piece + " --midi " + Quote(midi) + " --notes " +
        Quote(listing) + " 2>&1");

    const std::vector<std::string> score = Sorted(Lines(ReadText(listing)));
    const std::vector<std::string> mido = Sorted(Lines(RunOk("/usr/bin/python3 " + Quote(script) + " " + Quote(midi) + " 2>&1")));
    const auto notes = LoadMIDI(midi.string());
    ASSERT_NE(notes, nullptr);
    // More than 100 lines keeps the comparisons from passing on empty or near-empty listings.
    ASSERT_GT(score.size(), 100u);
    EXPECT_EQ(mido, score);
    EXPECT_EQ(ListingOf(*notes), score);
    // The production's tempo comes from the note data.
    const Info info = PieceInfo(s.piece);
    // The 0.005 bpm tolerance allows for the tempo being rounded to whole microseconds per beat,
    // as MIDI tempo events store it.
    EXPECT_NEAR(notes->bpm, info.bpm, 0.005);

    // The build wrote the same file.
    const fs::path built = GeneratedData() / "music" / (std::string(s.piece) + ".mid");
    CONTENT_REQUIRE(built);
    // Compared with == inside EXPECT_TRUE, so a mismatch reports the path rather than printing
    // both files' bytes.
    EXPECT_TRUE(testsupport::ReadAll(built) == testsupport::ReadAll(midi)) << built;
  }
}

std::set<int> KeysOf(const NoteTrack& track) {
  std::set<int> keys;
  for (const NoteKey& k : track.keys) keys.insert(k.key);
  return keys;
}

const NoteTrack* Named(const NoteData& notes, const std::string& name) {
  for (const NoteTrack& t : notes.tracks)
    if (t.name == name) return &t;
  return nullptr;
}

TEST_F(ContentMusicTest, NoteDataHoldsWhatTheScenesOfEachProductionNeed) {
  {
    SCOPED_TRACE("productions 0 and 8");
    const auto notes = LoadBuilt("zendrift-star-system");
    ASSERT_NE(notes, nullptr);
    EXPECT_NEAR(notes->bpm, 160.0, 1e-9);
    const NoteTrack* poly = Named(*notes, "MIDI 2077");
    ASSERT_NE(poly, nullptr);
    const std::set<int> expected = {54, 59, 61, 62, 66, 68, 71, 73, 74, 76, 77, 78, 80, 81, 83, 86, 91};
    EXPECT_EQ(KeysOf(*poly), expected);
    // Every key sounds while its scene runs, between beats 68 and 180.
    for (const NoteKey& k : poly->keys)
      for (double e : k.events) {
        // Events are signed beats with offs negated, so fabs checks both ons and offs against the
        // window.
        EXPECT_GE(std::fabs(e), 68.0) << int(k.key);
        EXPECT_LE(std::fabs(e), 180.0) << int(k.key);
      }
  }
  {
    SCOPED_TRACE("production 7");
    const auto notes = LoadBuilt("ulvmark2020");
    ASSERT_NE(notes, nullptr);
    ASSERT_GE(notes->tracks.size(), 15u);
    for (const NoteTrack& t : notes->tracks) EXPECT_GT(t.note_events, 0u) << t.name;
    // Track 14 is indexed directly, which the check for at least 15 tracks guards; its keys must
    // lie between 48 and 108 inclusive.
    for (int key : KeysOf(notes->tracks[14])) {
      EXPECT_GE(key, 48) << notes->tracks[14].name;
      EXPECT_LE(key, 108) << notes->tracks[14].name;
    }
  }
  {
    SCOPED_TRACE("production 9");
    const auto notes = LoadBuilt("harnfest_2022_acid");
    ASSERT_NE(notes, nullptr);
    ASSERT_FALSE(notes->tracks.empty());
    EXPECT_GE(KeysOf(notes->tracks[0]).size(), 3u);
  }
  {
    SCOPED_TRACE("production 6");
    const auto notes = LoadBuilt("harnfest2019");
    ASSERT_NE(notes, nullptr);
    ASSERT_GE(notes->tracks.size(), 2u);
    EXPECT_GE(KeysOf(notes->tracks[1]).size(), 2u);
  }
  {
    SCOPED_TRACE("production 5");
    const auto notes = LoadBuilt("velmora");
    ASSERT_NE(notes, nullptr);
    EXPECT_NEAR(notes->bpm, 666.0, 1e-9);
  }
  // A controller value of 0 matches no template range and ends the program.
  for (const Soundtrack& s : Soundtracks()) {
    if (!s.with_notes) continue;
    const auto notes = LoadBuilt(s.piece);
    ASSERT_NE(notes, nullptr);
    for (const NoteTrack& t : notes->tracks)
      for (const ControllerLane& lane : t.controllers)
        for (uint8_t v : lane.values) EXPECT_GT(v, 0) << s.piece << " " << t.name;
  }
}

struct WavInfo {
  uint32_t rate = 0;
  uint16_t channels = 0;
  uint16_t bits = 0;
  uint64_t data_bytes = 0;
};

// Walks the RIFF chunks after the 12-byte RIFF/WAVE header. It takes channels, rate and bits per
// sample from the fmt chunk and stops at the data chunk.
WavInfo ReadWavHeader(const std::vector<unsigned char>& wav) {
  auto le = [&](size_t at, int bytes) {
    uint64_t v = 0;
    // Reads little-endian by shifting in from the highest byte down, so 44 AC 00 00 gives 0xAC44,
    // which is 44100. at() throws if a chunk runs past the end.
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | wav.at(at + i);
    return v;
  };
  WavInfo info;
  for (size_t at = 12; at + 8 <= wav.size();) {
    const std::string id(wav.begin() + at, wav.begin() + at + 4);
    const uint64_t size = le(at + 4, 4);
    if (id == "fmt ") {
      info.channels = static_cast<uint16_t>(le(at + 10, 2));
      info.rate = static_cast<uint32_t>(le(at + 12, 4));
      info.bits = static_cast<uint16_t>(le(at + 22, 2));
    } else if (id == "data") {
      // Clamped to the bytes actually present after the chunk header, so a declared size larger
      // than the file cannot overstate the audio.
      info.data_bytes = std::min<uint64_t>(size, wav.size() - at - 8);
      break;
    }
    // Chunks are padded to an even length, so an odd size skips one extra byte.
    at += 8 + size + (size & 1);
  }
  return info;
}

// Checks each soundtrack's MP3 twice, through platform::DecodeAudio and through mpg123 to a WAV.
// Both must give stereo at 44100 Hz with exactly the frame count the generator reports.
TEST_F(ContentMusicTest, SoundtracksDecodeToTheRenderedLengthThroughOurAudioLayerAndMpg123) {
  ASSERT_TRUE(testsupport::HaveProgram("mpg123"));
  for (const Soundtrack& s : Soundtracks()) {
    SCOPED_TRACE(s.piece);
    const fs::path mp3 = GeneratedData() / "music" / (std::string(s.piece) + ".mp3");
    CONTENT_REQUIRE(mp3);
    const Info info = PieceInfo(s.piece);
    // Builds the production's configuration so its tempo can be compared with the generator's.
    CreateSystemConfig(s.production, 0);
    EXPECT_NEAR(info.bpm, Config().bpm, 1e-3) << "the production's tempo";
    // A frame is one stereo sample pair at 44100 per second, so 180 s would be 7,938,000 frames.
    const double seconds = info.frames / 44100.0;
    // Whole-song runs are the suite's dearest tests: two to five minutes a song. The
    // longest is production 9's, whose closing volley runs to beat 344 of 352 at 75.
    EXPECT_GE(seconds, 120.0);
    EXPECT_LE(seconds, 300.0);

    const std::vector<unsigned char> bytes = testsupport::ReadAll(mp3);
    const platform::DecodeResult decoded = platform::DecodeAudio(bytes.data(), bytes.size(), mp3.string());
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    EXPECT_EQ(decoded.audio.rate, 44100u);
    EXPECT_EQ(decoded.audio.channels, 2u);
    EXPECT_EQ(decoded.audio.samples.size(), info.frames * 2);
    int peak = 0;
    // Widening to int before abs keeps -32768 from overflowing. The peak must stay below full
    // scale and above half of it, 16384.
    for (int16_t v : decoded.audio.samples) peak = std::max(peak, std::abs(int{v}));
    EXPECT_LT(peak, 32767) << "clipped";
    EXPECT_GT(peak, 16384) << "far quieter than it was rendered";

    const fs::path wav = _dir / (std::string(s.piece) + ".wav");
    RunOk("mpg123 -q -w " + Quote(wav) + " " + Quote(mp3) + " 2>&1");
    const WavInfo w = ReadWavHeader(testsupport::ReadAll(wav));
    EXPECT_EQ(w.rate, 44100u);
    EXPECT_EQ(w.channels, 2u);
    EXPECT_EQ(w.bits, 16u);
    // Four bytes per frame: two channels of two bytes each.
    EXPECT_EQ(w.data_bytes, info.frames * 4);
    fs::remove(wav);
  }
}

// Renders one piece again into the scratch folder and requires the MP3 to equal the built one byte
// for byte, so rendering does not depend on the run.
TEST_F(ContentMusicTest, RenderingAgainGivesTheSameBytes) {
  const std::string piece = "zendrift-star-system";
  const fs::path built = GeneratedData() / "music" / (piece + ".mp3");
  CONTENT_REQUIRE(built);
  const fs::path again = _dir / (piece + ".mp3");
  RunOk(Quote(Tool("oxtrelle-musicgen")) + " " + piece + " --mp3 " + Quote(again) + " 2>&1");
  EXPECT_TRUE(testsupport::ReadAll(again) == testsupport::ReadAll(built));
}

}  // namespace
