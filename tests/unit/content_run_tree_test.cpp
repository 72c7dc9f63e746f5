// Run trees and their packs: production 8's pack read by the independent Python reader,
// every production's music and tracks loaded by the engine from its pack alone (and
// nothing in the pack left unread), and the assembler's care for tracks an editor saved.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "content_fixture.h"
#include "system/system_config.h"
#include "util/data/datafile.h"
#include "util/music/music.h"
#include "util/music/note_data.h"

using namespace contenttest;

namespace {

// The pack's entries as the independent reader sees them: name and extracted bytes.
struct PackEntry {
  std::string path;
  std::vector<unsigned char> bytes;
};

std::string Unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

std::vector<PackEntry> ReadPackWithPython(const fs::path& pack, const fs::path& scratch) {
  const std::string out = RunOk("/usr/bin/python3 " + Quote(SourceDir() / "tests/tools/read_pack.py") + " " +
                              Quote(pack) + " --extract " + Quote(scratch));
  std::vector<PackEntry> entries;
  for (const std::string& line : Lines(out)) {
    std::istringstream fields(line);
    std::string index, name;
    std::getline(fields, index, '\t');
    std::getline(fields, name, '\t');
    entries.push_back({Unhex(name), testsupport::ReadAll(scratch / (index + ".bin"))});
  }
  return entries;
}

TEST(RunTreeTest, PackOfProductionEightHoldsWhatTheProgramReadAsThePythonReaderSeesIt) {
  const fs::path pack = RunTree(8) / "data.zdr";
  CONTENT_REQUIRE(pack);
  testsupport::TempDir dir;
  const std::vector<PackEntry> entries = ReadPackWithPython(pack, dir.path());
  std::set<std::string> names;
  for (const PackEntry& e : entries) {
    SCOPED_TRACE(e.path);
    EXPECT_TRUE(names.insert(e.path).second) << "twice in the pack";
    // Every entry is the loose file as read, text loads with a trailing NUL.
    std::vector<unsigned char> file = testsupport::ReadAll(RunTree(8) / e.path);
    if (e.bytes.size() == file.size() + 1 && e.bytes.back() == 0) file.push_back(0);
    EXPECT_TRUE(e.bytes == file);
  }
  // What the production reads in any case: the loading image first, the music with its
  // note data, the scene manager's font and effect shaders, and every compiled track.
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.front().path, "data/common/images/zendrift_logo_16_9.png");
  for (const char* must : {"data/music/zendrift-star-system.xml", "data/music/zendrift-star-system.mp3",
                           "data/music/zendrift-star-system.mid", "data/common/fonts/digital-7__mono_.ttf",
                           "data/effects/postproc/vhs/vhs.frag", "data/sync_tracker/_ActiveScene1st.track"})
    EXPECT_TRUE(names.count(must)) << must;
  for (const std::string& line : Lines(ReadText(BinaryDir() / "generated/sync_tracker/8/tracks.list")))
    if (!line.empty()) {
      EXPECT_TRUE(names.count("data/sync_tracker/" + line)) << line;
    }
  // Nothing of another production.
  for (const std::string& name : names) EXPECT_EQ(name.find("velmora"), std::string::npos) << name;
}

// The value of the first key of a track in a production's choreography source, if the
// track has keys there.
std::optional<float> FirstKeyOf(int production, const std::string& track) {
  std::ifstream in(fs::path(OXTRELLE_SOURCE_DIR) / "data/choreography" / (std::to_string(production) + ".txt"));
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("track ", 0) == 0) {
      if (inside) return std::nullopt;
      std::istringstream words(line.substr(6));
      std::string name;
      words >> name;
      inside = name == track;
      continue;
    }
    if (!inside || line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string position;
    float value = 0;
    if (words >> position >> value) return value;
  }
  return std::nullopt;
}

class RunTreePackTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetDataFileService(); }
  void TearDown() override { ResetDataFileService(); }
  testsupport::ThrowOnFatal _fatal;
};

TEST_F(RunTreePackTest, EveryProductionLoadsItsMusicAndTracksFromItsPackAlone) {
  for (int production : {0, 3, 4, 5, 6, 7, 8, 9, 10}) {
    SCOPED_TRACE(production);
    const fs::path pack = RunTree(production) / "data.zdr";
    CONTENT_REQUIRE(pack);
    testsupport::TempDir dir(true);
    testsupport::ReadPackAlone(pack, dir, production);
    auto music = std::make_unique<Music>();
    ASSERT_FALSE(music->dummy);
    EXPECT_EQ(music->audio_format.channels, 2);
    EXPECT_EQ(music->audio_format.samples_per_sec, 44100u);

    const std::string music_file = Config().musicFile;
    if (music_file.size() > 4 && music_file.substr(music_file.size() - 4) == ".xml") {
      ASSERT_NE(music->note_data, nullptr);
      EXPECT_NEAR(music->tempo, production == 0 ? 160.0 : Config().bpm, 1e-3);
      int with_modulators = 0;
      for (const NoteTrack& t : music->note_data->tracks) with_modulators += t.modulators.empty() ? 0 : 1;
      EXPECT_GE(with_modulators, 3);
      if (production == 0 || production == 8) {
        EXPECT_GE(music->find_track("MIDI 2077"), 0);
      }
    }
    for (const DataFileEntry& e : DataFileEntries()) {
      if (e.name.rfind("data/sync_tracker/_", 0) != 0) continue;
      const std::string name = e.name.substr(19, e.name.size() - 19 - 6);
      music->open_sync_track(name, 123.0f);
    }
    // A track the choreography keys reads its first key at the start (as read from the
    // pack); a track without keys reads the default it was opened with.
    const std::optional<float> first_key = FirstKeyOf(production, "cameraEyeX");
    EXPECT_NEAR(music->get_sync_value("cameraEyeX"), first_key.value_or(123.0f), 0.5f);
    // Start-up reads the loading image itself, as a picture the texture loader decodes.
    if (!Config().loadingImage.empty()) {
      const std::vector<unsigned char> image = LoadFile(Config().loadingImage, "rb", false);
      EXPECT_EQ(std::vector<unsigned char>(image.begin(), image.begin() + 4),
                (std::vector<unsigned char>{0x89, 'P', 'N', 'G'}));
    }
    // The pack holds what the production reads: here everything but the files of the
    // scene manager, the effects and the scenes, which this test does not build.
    for (const DataFileEntry& e : DataFileEntries()) {
      if (e.name.rfind("data/music/", 0) == 0 || e.name.rfind("data/sync_tracker/", 0) == 0) {
        EXPECT_TRUE(e.used) << e.name << " is in the pack but was not read";
      }
    }
    music.reset();
  }
}

std::string RunTreeCommandWithData(const fs::path& out, const fs::path& log, const fs::path& data) {
  return Quote(Tool("oxtrelle-runtree")) + " 8 --data " + Quote(data) + " --generated " +
         Quote(GeneratedData()) + " --tracks " + Quote(BinaryDir() / "generated/sync_tracker/8") +
         " --out " + Quote(out) + " --log " + Quote(log) + " --pack-tool " +
         Quote(Tool("oxtrelle-pack")) + " 2>&1";
}

std::string RunTreeCommand(const fs::path& out, const fs::path& log) {
  return RunTreeCommandWithData(out, log, SourceDir() / "data");
}

TEST(RunTreeTest, AssemblingAgainLeavesWhatDidNotChangeAndRefusesToLoseEditorSaves) {
  CONTENT_REQUIRE(GeneratedData() / "music/zendrift-star-system.mp3");
  CONTENT_REQUIRE(BinaryDir() / "generated/sync_tracker/8/tracks.list");
  testsupport::TempDir dir;
  const fs::path run = dir / "run";
  const fs::path list = dir / "8.pack.log";
  const std::string first = RunOk(RunTreeCommand(run, list));
  // One line for the build's output; the files are listed in the log.
  EXPECT_EQ(Lines(first).size(), 1u) << first;
  EXPECT_EQ(first.rfind("production 8: wrote data.zdr (", 0), 0u) << first;
  EXPECT_NE(ReadText(list).find("..file: data/music/zendrift-star-system.mp3"), std::string::npos);
  const fs::path mp3 = run / "data/music/zendrift-star-system.mp3";
  const fs::path track = run / "data/sync_tracker/_cameraFoV.track";
  ASSERT_TRUE(fs::exists(mp3));
  ASSERT_TRUE(fs::exists(run / "data.zdr"));
  EXPECT_FALSE(fs::exists(run / "data/music/velmora.mp3")) << "another production's soundtrack";
  EXPECT_FALSE(fs::exists(run / "data/choreography")) << "sources do not belong in a run tree";

  const auto mp3_time = fs::last_write_time(mp3);
  const auto pack_time = fs::last_write_time(run / "data.zdr");
  testsupport::WriteAll(run / "data/stray.txt", std::string("left over"));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  RunOk(RunTreeCommand(run, list));
  EXPECT_EQ(fs::last_write_time(mp3), mp3_time);
  EXPECT_EQ(fs::last_write_time(run / "data.zdr"), pack_time) << "repacked without a change";
  EXPECT_FALSE(fs::exists(run / "data/stray.txt"));

  // A sync-track editor saves a track into the run tree: the next assembly must not
  // overwrite it silently.
  const std::string compiled = ReadText(track);
  testsupport::WriteAll(track, std::string("\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x34\x42\x00", 13));
  const testsupport::RunResult refused = testsupport::RunCommand(RunTreeCommand(run, list));
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.out.find("oxtrelle-choreo decompile"), std::string::npos) << refused.out;
  fs::remove(track);
  RunOk(RunTreeCommand(run, list));
  EXPECT_EQ(ReadText(track), compiled);
}

}  // namespace

namespace {

TEST(BuildToolsTest, HelpGoesToStandardOutputAndMissingPathsAreNamed) {
  for (const char* tool : {"oxtrelle-pack", "oxtrelle-runtree", "oxtrelle-choreo", "oxtrelle-musicgen",
                           "oxtrelle-assetgen", "oxtrelle-asciichart"}) {
    SCOPED_TRACE(tool);
    if (!fs::exists(Tool(tool))) continue;  // not built in this tree
    // Standard error is thrown away: the usage must be on standard output.
    const testsupport::RunResult help = testsupport::RunCommand(Quote(Tool(tool)) + " --help 2>/dev/null");
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("usage: "), std::string::npos) << help.out;
  }
  testsupport::TempDir dir;
  const fs::path missing = dir / "no-such-tree";
  const testsupport::RunResult pack = testsupport::RunCommand(Quote(Tool("oxtrelle-pack")) + " 8 " + Quote(missing) + " 2>&1");
  EXPECT_EQ(pack.exit_code, 1);
  EXPECT_NE(pack.out.find((missing / "data").string()), std::string::npos) << pack.out;
  const testsupport::RunResult id = testsupport::RunCommand(Quote(Tool("oxtrelle-pack")) + " 2 " + Quote(dir.path()) + " 2>&1");
  EXPECT_EQ(id.exit_code, 2);
  EXPECT_NE(id.out.find("2 is not a production id"), std::string::npos) << id.out;
  const testsupport::RunResult tree = testsupport::RunCommand(RunTreeCommandWithData(dir / "run", dir / "log", missing));
  EXPECT_EQ(tree.exit_code, 1);
  EXPECT_NE(tree.out.find(missing.string()), std::string::npos) << tree.out;
  const testsupport::RunResult choreo = testsupport::RunCommand(
      Quote(Tool("oxtrelle-choreo")) + " compile " + Quote(missing / "8.txt") + " " + Quote(dir / "out") + " 2>&1");
  EXPECT_EQ(choreo.exit_code, 1);
  EXPECT_NE(choreo.out.find((missing / "8.txt").string()), std::string::npos) << choreo.out;
}

}  // namespace
