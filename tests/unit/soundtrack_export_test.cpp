// Taking the music out of the pack into the current folder.
#include <filesystem>

#include "datafile_fixture.h"

using namespace dftest;
using testsupport::ReadAll;

namespace {

class SoundtrackExport : public DataFileFixture {
 protected:
  void SetUp() override {
    DataFileFixture::SetUp();
    SetDataFileMode(DataFileModeRead);
  }
  static void Add(const std::string& name, const std::string& bytes) {
    AddDataFileEntry({name, B(bytes), false});
  }
};

TEST_F(SoundtrackExport, WritesEveryEntryNamedMp3UnderItsLastPathPart) {
  Add("data/music/song.mp3", "SONG");
  Add("data/shaders/a.frag", "not music");
  Add("data\\music\\win.mp3", "WIN");
  Add("data/mp3/notes.mid", "MIDI");           // "mp3" in the folder is enough
  Add("data/a\\b/c\\mixed.mp3", "MIXED");       // whichever separator comes last
  Add("data/mp3/", "no file name");             // refused: nothing after the separator
  Add("data/mp3/.", "dot");                     // refused: the current folder
  Add("mp3\\..", "dotdot");                     // refused: the parent folder
  Add("data/other/song.mp3", "SONG 2");         // same output name: the later one wins
  Add("MP3/upper.ogg", "case matters");

  const std::string log = LogOf([] { ExportMp3Files(); });

  EXPECT_EQ(FolderListing(),
            (std::vector<std::string>{"mixed.mp3", "notes.mid", "song.mp3", "win.mp3"}));
  EXPECT_EQ(S(ReadAll("song.mp3")), "SONG 2");
  EXPECT_EQ(S(ReadAll("win.mp3")), "WIN");
  EXPECT_EQ(S(ReadAll("notes.mid")), "MIDI");
  EXPECT_EQ(S(ReadAll("mixed.mp3")), "MIXED");

  // One message box per exported file, in table order; a line for each refused name.
  const std::string box = "[message box] Success: Successfully exported ";
  std::vector<size_t> order;
  for (const char* what :
       {"song.mp3 to", "win.mp3 to", "notes.mid to", "mixed.mp3 to",
        "Not exporting data/mp3/: '' is no usable file name",
        "Not exporting data/mp3/.: '.' is no usable file name",
        "Not exporting mp3\\..: '..' is no usable file name"}) {
    const std::string needle = std::string(what).rfind("Not", 0) == 0 ? what : box + what;
    order.push_back(log.find(needle));
    EXPECT_NE(order.back(), std::string::npos) << needle << "\n" << log;
  }
  EXPECT_TRUE(std::is_sorted(order.begin(), order.begin() + 4));
  EXPECT_EQ(CountOf(log, box), 5u);
  EXPECT_EQ(DataFileUsedEntryCount(), 0u);
}

TEST_F(SoundtrackExport, NothingToExportWritesNothing) {
  Add("data/music/song.ogg", "OGG");
  const std::string log = LogOf([] { ExportMp3Files(); });
  EXPECT_TRUE(FolderListing().empty());
  EXPECT_EQ(CountOf(log, "[message box]"), 0u);
}

TEST_F(SoundtrackExport, FailuresAreFatalAndNeverReportSuccess) {
  SetDataFileMode(DataFileModeLoose);
  EXPECT_EQ(FatalMessage([] { ExportMp3Files(); }), "Can only get mp3 in read mode!");
  SetDataFileMode(DataFileModeRead);

  AddDataFileEntry({"data/music/song.mp3", Bytes(100000, 0x55), false});
  testsupport::WriteAll("song.mp3", "previous export");
  std::string log;
  {
    FileSizeLimit limit(4096);
    log = LogOf([&] {
      EXPECT_EQ(FatalMessage([] { ExportMp3Files(); }),
                "Failed to write song.mp3 (100000 bytes) to the current folder: File too large");
    });
  }
  EXPECT_EQ(CountOf(log, "Successfully exported"), 0u);
  EXPECT_EQ(S(ReadAll("song.mp3")), "previous export");
  EXPECT_EQ(FolderListing(), std::vector<std::string>{"song.mp3"});

  // A current folder that no longer exists cannot take any file.
  testsupport::TempDir doomed(true);
  std::filesystem::remove(doomed.path());
  log = LogOf([&] {
    EXPECT_EQ(FatalMessage([] { ExportMp3Files(); }), "Failed to create output file for song.mp3");
  });
  EXPECT_EQ(CountOf(log, "Successfully exported"), 0u);
}

}  // namespace
