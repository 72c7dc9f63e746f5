// The choreography tool: the text form compiled into track files that the player's own
// reader accepts, track files (as a sync-track editor saves them) brought back into the
// text, and faults in the text reported with their line.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "content_fixture.h"
#include "scenes.h"
#include "util/music/sync_device.h"

using namespace contenttest;

namespace {

std::string Choreo(const std::string& args) { return Quote(Tool("oxtrelle-choreo")) + " " + args + " 2>&1"; }

// A track file written byte by byte, as the editor would save it.
std::string TrackBytes(const std::vector<SyncKey>& keys) {
  std::string out;
  auto put32 = [&out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  };
  put32(static_cast<uint32_t>(keys.size()));
  for (const SyncKey& k : keys) {
    put32(static_cast<uint32_t>(k.row));
    uint32_t bits;
    std::memcpy(&bits, &k.value, 4);
    put32(bits);
    out.push_back(static_cast<char>(k.type));
  }
  return out;
}

// The tracks every production opens, in the order it opens them, with their defaults.
const std::vector<std::pair<std::string, float>>& ProgramTracks() {
  static const std::vector<std::pair<std::string, float>> tracks = [] {
    // The scene manager's own table, then the post-processing effects' parameters (which
    // the effects add as they are made, with a GL context this test does not have).
    std::vector<std::pair<std::string, float>> t;
    for (const TrackDefault& track : CommonTracks()) t.emplace_back(track.name, track.value);
    const std::vector<std::pair<std::string, std::vector<std::pair<std::string, float>>>> effects = {
        {"Dither", {{"Factor", 0.5f}}},
        {"Fade", {{"Value", 0}}},
        {"Blur", {{"Scale", 2.5f}, {"Iterations", 3}}},
        {"Radblur", {{"CntrX", 0.5f}, {"CntrY", 0.5f}, {"Step", 0.9f}, {"Strength", 1}}},
        {"Film", {{"Color", 1}, {"Monochrome", 0}, {"BrownSepia", 0}, {"GreenSepia", 0}, {"BlueSepia", 0},
                  {"Contrast", 0}, {"Brightness", 0}, {"FilmgrainAmount", 0}, {"ScanlineAmount", 0}}},
        {"Kaleidoscope", {{"Rotation", 0}, {"Divisions", 7}}},
        {"K2", {{"Rotation", 0}, {"Divisions", 7}}},
        {"Lens", {{"H", 0.89f}, {"S", 0.29f}, {"L", 0.8f}, {"X", 0.25f}, {"Y", 0.25f}, {"Intensity", 1},
                  {"SunSize", 1}, {"FlareStr", 1}, {"AnIntensity", 1}, {"AnStretch", 1}, {"AnBright", 1}}},
        {"Subdiv", {{"NX", 2}, {"NY", 2}, {"OffX", 0}, {"OffY", 0}, {"Rot", 0}, {"RotX", 0.5f}, {"RotY", 0.5f}}},
        {"Noise", {{"Alpha", 0.5f}, {"Time", 0}}},
        {"VHS", {{"Alpha", 0.5f}, {"Time", 0}, {"BandOn", 0}}}};
    for (const auto& [effect, params] : effects) {
      t.emplace_back("pp" + effect, -1.0f);
      for (const auto& [param, value] : params) t.emplace_back("pp" + effect + param, value);
    }
    return t;
  }();
  return tracks;
}

// Opens a track of a compiled folder through the player's own reader.
class PlayerTracks {
 public:
  explicit PlayerTracks(const fs::path& folder) : _device(folder.string() + "/", 0) {}
  const SyncTrack* open(const std::string& name, float default_value) {
    return _device.find_or_add_track(name, default_value);
  }
  const std::string& error() const { return _device.last_error(); }

 private:
  SyncDevice _device;
};

TEST(ChoreographyTest, EveryProductionCompilesToTracksThePlayerReadsAndBackToTheSameText) {
  testsupport::TempDir dir;
  for (int production : {0, 3, 4, 5, 6, 7, 8, 9, 10}) {
    SCOPED_TRACE(production);
    const fs::path source = SourceDir() / "data" / "choreography" / (std::to_string(production) + ".txt");
    const fs::path folder = dir / std::to_string(production);
    RunOk(Choreo("compile " + Quote(source) + " " + Quote(folder)));

    // Every shared and post-processing track first, in the order the program opens them,
    // and declared with the program's default; the scenes' own tracks follow.
    std::vector<std::string> expected_list;
    for (const auto& [name, value] : ProgramTracks()) expected_list.push_back("_" + name + ".track");
    std::vector<std::string> listed = Lines(ReadText(folder / "tracks.list"));
    ASSERT_GE(listed.size(), expected_list.size());
    listed.resize(expected_list.size());
    EXPECT_EQ(listed, expected_list);
    std::map<std::string, std::string> declared;
    for (const std::string& line : Lines(ReadText(source)))
      if (line.rfind("track ", 0) == 0) {
        const size_t space = line.find(' ', 6);
        declared[line.substr(6, space - 6)] = line.substr(space + 1);
      }
    PlayerTracks player(folder);
    for (const auto& [name, value] : ProgramTracks()) {
      ASSERT_TRUE(declared.count(name)) << name;
      EXPECT_FLOAT_EQ(std::stof(declared[name]), value) << name;
      const SyncTrack* track = player.open(name, value);
      ASSERT_NE(track, nullptr) << name << ": " << player.error();
      // With no keys of its own a track holds just the default key the player adds.
      if (ReadText(folder / ("_" + name + ".track")).size() == 4) {
        ASSERT_EQ(track->keys.size(), 1u) << name;
        EXPECT_EQ(track->keys[0].value, value) << name;
      }
    }
    EXPECT_EQ(RunOk(Choreo("decompile " + Quote(folder) + " " + Quote(source) + " -o -")), ReadText(source));
  }
}

TEST(ChoreographyTest, ProductionEightShowsEverySceneTheLiftOffAndReadableGreetings) {
  testsupport::TempDir dir;
  RunOk(Choreo("compile " + Quote(SourceDir() / "data/choreography/8.txt") + " " + Quote(dir.path())));
  PlayerTracks player(dir.path());
  const SyncTrack* first = player.open("ActiveScene1st", 0);
  const SyncTrack* second = player.open("ActiveScene2nd", -1);
  const SyncTrack* eye = player.open("cameraEyeX", 15);
  const SyncTrack* fade = player.open("ppFadeValue", 0);
  const SyncTrack* lift = player.open("lnchElevation", 0);
  const SyncTrack* word = player.open("grspGroup", 0);
  const SyncTrack* turn = player.open("grspProgress", 0);
  ASSERT_TRUE(first && second && eye && fade && lift && word && turn) << player.error();
  constexpr double kEnd = 448;
  auto row = [](double beat) { return beat * 8; };

  // The two layers between them select each of the ten scenes.
  std::set<int> shown;
  for (double beat = 0; beat < kEnd; beat += 0.5)
    for (const SyncTrack* layer : {first, second}) shown.insert(int(layer->value_at(row(beat))));
  for (int scene = 0; scene < 10; ++scene) EXPECT_TRUE(shown.count(scene)) << "scene " << scene;
  EXPECT_NE(eye->value_at(row(100)), eye->value_at(row(101)));

  // The rocket stands until its engines light at 82 and is airborne while still on screen.
  bool airborne = false;
  for (double beat = 0; beat < kEnd; beat += 0.5) {
    if (first->value_at(row(beat)) != 1.0f) continue;
    if (beat <= 82) {
      EXPECT_EQ(lift->value_at(row(beat)), 0.0f) << beat;
    }
    airborne = airborne || lift->value_at(row(beat)) > 20.0f;
  }
  EXPECT_TRUE(airborne);

  // Every status word and every greeting (words 1 to 4 and 8 to 24; 5 to 7 are one word
  // that moves along the wheels) rests on screen for at least 1.5 s, four beats at 160
  // beats a minute: the word is set and the wheels stand still while its scene is shown.
  std::map<int, double> rest, longest;
  for (double beat = 0; beat < kEnd; beat += 0.125) {
    const int w = int(word->value_at(row(beat)));
    const bool resting = first->value_at(row(beat)) == 5.0f && turn->value_at(row(beat)) == 0.0f;
    for (auto& [other, run] : rest) {
      if (other != w || !resting) run = 0;
    }
    if (resting) longest[w] = std::max(longest[w], rest[w] += 0.125);
  }
  for (int w = 1; w <= 24; ++w) {
    if (w >= 5 && w <= 7) continue;
    EXPECT_GE(longest[w], 4.0) << "word " << w;
  }

  // From black and back to black.
  EXPECT_FLOAT_EQ(fade->value_at(0), -1.0f);
  EXPECT_FLOAT_EQ(fade->value_at(row(200)), 0.0f);
  EXPECT_LT(fade->value_at(row(kEnd - 0.125)), -0.95f);
}

constexpr const char* kSource =
    "# a small show\n"
    "\n"
    "track Alpha 1\n"
    "  0      1     linear   # rises\n"
    "  0.125  -2.5  smoothstep\n"
    "  r9     0.1   quadratic\n"
    "  16     3     hold\n"
    "# nothing moves here\n"
    "track Beta -1\n"
    "track Gamma\n"
    "    4 7 hold\n"
    "# the end\n";

TEST(ChoreographyTest, TextBinaryTextRoundTripKeepsTheTextAndTakesEditorChanges) {
  testsupport::TempDir dir;
  const fs::path source = dir / "show.txt";
  const fs::path tracks = dir / "tracks";
  testsupport::WriteAll(source, std::string(kSource));
  RunOk(Choreo("compile " + Quote(source) + " " + Quote(tracks)));

  // The bytes the player reads.
  EXPECT_EQ(ReadText(tracks / "_Alpha.track"),
            TrackBytes({{0, 1.0f, SyncLinear}, {1, -2.5f, SyncSmoothstep}, {9, 0.1f, SyncQuadratic},
                        {128, 3.0f, SyncHold}}));
  EXPECT_EQ(ReadText(tracks / "_Beta.track"), std::string(4, '\0'));
  EXPECT_EQ(ReadText(tracks / "_Gamma.track"), TrackBytes({{32, 7.0f, SyncHold}}));
  EXPECT_EQ(Lines(ReadText(tracks / "tracks.list")),
            (std::vector<std::string>{"_Alpha.track", "_Beta.track", "_Gamma.track"}));

  // Unchanged files give back the text exactly, comments and spacing included.
  EXPECT_EQ(RunOk(Choreo("decompile " + Quote(tracks) + " " + Quote(source) + " -o -")), kSource);

  // The editor changes Beta, and saves a track the text does not know yet.
  testsupport::WriteAll(tracks / "_Beta.track",
                        TrackBytes({{-3, 0.5f, SyncLinear}, {100, 1e-7f, SyncHold}}));
  testsupport::WriteAll(tracks / "_Delta.track", TrackBytes({{8, -0.25f, SyncQuadratic}}));
  RunOk(Choreo("decompile " + Quote(tracks) + " " + Quote(source)));
  EXPECT_EQ(ReadText(source),
            "# a small show\n"
            "\n"
            "track Alpha 1\n"
            "  0      1     linear   # rises\n"
            "  0.125  -2.5  smoothstep\n"
            "  r9     0.1   quadratic\n"
            "  16     3     hold\n"
            "# nothing moves here\n"
            "track Beta -1\n"
            "  -0.375    0.5         linear\n"
            "  12.5      1e-07       hold\n"
            "track Gamma\n"
            "    4 7 hold\n"
            "track Delta\n"
            "  1         -0.25       quadratic\n"
            "# the end\n");

  // And the text compiles back to exactly what the editor saved.
  const std::string beta = ReadText(tracks / "_Beta.track");
  const std::string delta = ReadText(tracks / "_Delta.track");
  const fs::path again = dir / "again";
  RunOk(Choreo("compile " + Quote(source) + " " + Quote(again)));
  EXPECT_EQ(ReadText(again / "_Beta.track"), beta);
  EXPECT_EQ(ReadText(again / "_Delta.track"), delta);

  // A track taken out of the text disappears from the compiled folder.
  testsupport::WriteAll(source, std::string("track Alpha 1\n"));
  RunOk(Choreo("compile " + Quote(source) + " " + Quote(again)));
  EXPECT_TRUE(fs::exists(again / "_Alpha.track"));
  EXPECT_FALSE(fs::exists(again / "_Beta.track"));
  EXPECT_FALSE(fs::exists(again / "_Delta.track"));

  EXPECT_EQ(RunOk(Choreo("show " + Quote(tracks / "_Delta.track"))),
            "track Delta\n  1         -0.25       quadratic\n");
}

TEST(ChoreographyTest, FaultsInTheTextNameTheirLine) {
  struct Case {
    const char* text;
    const char* message;  // what the report must hold
  };
  const Case cases[] = {
      // Order errors name the positions as written, in beats or rows.
      {"track A 0\n  8 1 hold\n  4 2 hold\n", "src.txt:3: key at 4 of track A does not come after the key at 8"},
      {"track A 0\n  8.5 1 hold\n  r68 2 hold\n", "src.txt:3: key at r68 of track A does not come after the key at 8.5"},
      {"track A 0\ntrak B 1\n", "src.txt:2: unknown keyword \"trak\""},
      {"trak B 1\n", "src.txt:1: unknown keyword \"trak\""},
      {"track A 0\ntrack A 1\n", "src.txt:2: track \"A\" again"},
      {"track A 0\n  0.1 1 hold\n", "src.txt:2: position \"0.1\""},
      {"track A 0\n  0 1 cubic\n", "src.txt:2: interpolation \"cubic\""},
      {"track A 0\n  0 one hold\n", "src.txt:2: value \"one\""},
      {"track A 0\n  0 nan hold\n", "src.txt:2: value \"nan\""},
      {"track A 0\n  0 1\n", "src.txt:2: expected"},
      {"  0 1 hold\n", "src.txt:1: a key before the first"},
      {"track A zero\n", "src.txt:1: default \"zero\""},
      {"track a/b 0\n", "src.txt:1: track name \"a/b\""},
  };
  testsupport::TempDir dir;
  for (const Case& c : cases) {
    testsupport::WriteAll(dir / "src.txt", std::string(c.text));
    const testsupport::RunResult r =
        testsupport::RunCommand(Choreo("compile " + Quote(dir / "src.txt") + " " + Quote(dir / "out")));
    EXPECT_EQ(r.exit_code, 1) << c.text;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.text << "\n" << r.out;
  }
}

TEST(ChoreographyTest, TrackFilesThePlayerWouldRefuseAreRefused) {
  const std::pair<std::string, const char*> cases[] = {
      {std::string("\x01\x00\x00", 3), "too short"},
      {TrackBytes({{0, 1, 0}}) + "x", "do not hold 1 keys"},
      {TrackBytes({{0, 1, 4}}), "type 4"},
      {TrackBytes({{5, 1, 0}, {5, 2, 0}}), "is not after row 5"},
  };
  testsupport::TempDir dir;
  for (const auto& [bytes, message] : cases) {
    testsupport::WriteAll(dir / "_T.track", bytes);
    const testsupport::RunResult r = testsupport::RunCommand(Choreo("show " + Quote(dir / "_T.track")));
    EXPECT_EQ(r.exit_code, 1) << message;
    EXPECT_NE(r.out.find(message), std::string::npos) << r.out;
  }
}

}  // namespace
