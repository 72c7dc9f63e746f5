// Run trees and their packs: production 8's pack read by the independent Python reader,
// every production's music and tracks loaded by the engine from its pack alone (and
// nothing in the pack left unread), and the assembler's care for tracks an editor saved.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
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

struct ListEntry {
  std::string path;
  bool nul = false;
};

std::vector<ListEntry> PackList(int production) {
  const fs::path list = BinaryDir() / "generated" / "run" / (std::to_string(production) + ".pack.list");
  std::vector<ListEntry> entries;
  for (const std::string& line : Lines(ReadText(list))) {
    if (line.rfind("--nul ", 0) == 0)
      entries.push_back({line.substr(6), true});
    else
      entries.push_back({line, false});
  }
  return entries;
}

std::string Hex(const std::string& text) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TEST(RunTreeTest, PackOfProductionEightHoldsTheListedFilesAsThePythonReaderSeesThem) {
  const fs::path pack = RunTree(8) / "data.zdr";
  CONTENT_REQUIRE(pack);
  const std::vector<ListEntry> list = PackList(8);
  ASSERT_GT(list.size(), 97u);  // the description, its files and every track
  testsupport::TempDir dir;
  const std::string out = RunOk("/usr/bin/python3 " + Quote(SourceDir() / "tests/tools/read_pack.py") + " " +
                              Quote(pack) + " --extract " + Quote(dir.path()));
  const std::vector<std::string> lines = Lines(out);
  ASSERT_EQ(lines.size(), list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(list[i].path);
    std::vector<unsigned char> expected = testsupport::ReadAll(RunTree(8) / list[i].path);
    if (list[i].nul) expected.push_back(0);
    const std::string prefix = std::to_string(i) + "\t" + Hex(list[i].path) + "\t" +
                               std::to_string(expected.size()) + "\t";
    EXPECT_EQ(lines[i].rfind(prefix, 0), 0u) << lines[i];
    EXPECT_TRUE(testsupport::ReadAll(dir / (std::to_string(i) + ".bin")) == expected);
  }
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
    ResetDataFileService();
    // Only the pack: no loose file can stand in for a missing entry.
    testsupport::TempDir dir(true);
    fs::copy_file(pack, dir / "data.zdr");
    SetDataFileMode(DataFileModeRead);
    ReadDataFile("data.zdr");
    CreateSystemConfig(production, DataFileModeRead);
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
    for (const ListEntry& e : PackList(production)) {
      if (e.path.rfind("data/sync_tracker/_", 0) != 0) continue;
      const std::string name = e.path.substr(19, e.path.size() - 19 - 6);
      music->open_sync_track(name, 123.0f);
    }
    // The choreographies of productions 0, 8 and 10 move the camera; elsewhere a track
    // without keys reads the default it was opened with.
    if (production == 0 || production == 8 || production == 10) {
      EXPECT_NE(music->get_sync_value("cameraEyeX"), 123.0f);
    } else {
      EXPECT_EQ(music->get_sync_value("cameraEyeX"), 123.0f);
    }
    // Start-up reads the loading image itself, as a picture the texture loader decodes.
    if (!Config().loadingImage.empty()) {
      const std::vector<unsigned char> image = LoadFile(Config().loadingImage, "rb", false);
      EXPECT_EQ(std::vector<unsigned char>(image.begin(), image.begin() + 4),
                (std::vector<unsigned char>{0x89, 'P', 'N', 'G'}));
    }
    // The pack holds what the production reads and nothing else.
    EXPECT_EQ(DataFileUsedEntryCount(), DataFileEntryCount());
    music.reset();
  }
}

std::string RunTreeCommand(const fs::path& out, const fs::path& list) {
  return Quote(Tool("oxtrelle-runtree")) + " 8 --data " + Quote(SourceDir() / "data") + " --generated " +
         Quote(GeneratedData()) + " --tracks " + Quote(BinaryDir() / "generated/sync_tracker/8") +
         " --out " + Quote(out) + " --pack-list " + Quote(list) + " --pack-tool " +
         Quote(Tool("oxtrelle-pack")) + " 2>&1";
}

TEST(RunTreeTest, AssemblingAgainLeavesWhatDidNotChangeAndRefusesToLoseEditorSaves) {
  CONTENT_REQUIRE(GeneratedData() / "music/zendrift-star-system.mp3");
  CONTENT_REQUIRE(BinaryDir() / "generated/sync_tracker/8/tracks.list");
  testsupport::TempDir dir;
  const fs::path run = dir / "run";
  const fs::path list = dir / "8.pack.list";
  RunOk(RunTreeCommand(run, list));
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
