// Track files: what the client saves, what player mode reads back, and the files and
// track names that are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "support/test_support.h"
#include "util/music/sync_device.h"

namespace fs = std::filesystem;
using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;

namespace {

// Relative base path shared by every device here; each track file is this prefix, an underscore,
// the track name and ".track", the same form WriteTrack builds and the error messages quote.
const char* const kBase = "data/sync_tracker/";

// Emits the least significant byte first, so LE32(4) is the bytes 04 00 00 00 and LE32(0xffffffff)
// is four 0xff bytes, which a signed 32-bit read sees as -1.
std::string LE32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
  return s;
}

// Builds one 9-byte key record: 4-byte row, 4-byte float bit pattern, 1 type byte. Copying the
// bits with memcpy keeps values such as -0.0f exact, so a file compare can tell them from 0.0f.
std::string Key(int32_t row, float value, uint8_t type) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return LE32(static_cast<uint32_t>(row)) + LE32(bits) + std::string(1, static_cast<char>(type));
}

// Creates the folders first, so a file can be planted before any device has saved anything.
void WriteTrack(const std::string& name, const std::string& bytes) {
  fs::create_directories(kBase);
  WriteAll(std::string(kBase) + "_" + name + ".track", bytes);
}

std::string FileText(const fs::path& path) {
  auto bytes = ReadAll(path);
  return std::string(bytes.begin(), bytes.end());
}

// Compares values by their bytes rather than with ==, so -0.0f and 0.0f count as different and a
// round trip must keep the sign bit.
bool SameKeys(const std::vector<SyncKey>& a, const std::vector<SyncKey>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].row != b[i].row || a[i].type != b[i].type ||
        std::memcmp(&a[i].value, &b[i].value, sizeof(float)) != 0)
      return false;
  }
  return true;
}

// The keys cover a negative row, negative zero, a very small value, the largest 32-bit row and all
// four types 0 to 3, so the saved file is 4 + 4 * 9 = 40 bytes.
TEST(TrackFile, ClientSavesExactBytesAndPlayerReadsThemBack) {
  TempDir dir(true);  // the base path's folders do not exist yet
  SyncDevice client(kBase, 1);
  SyncTrack* camera = client.find_or_add_track("cameraZ", 0.0f);
  SyncTrack* empty = client.find_or_add_track("empty", 0.0f);
  ASSERT_NE(camera, nullptr);
  ASSERT_NE(empty, nullptr);
  camera->keys = {{-16, -0.0f, SyncHold}, {0, 1.5f, SyncLinear},
                  {8, 1e-30f, SyncSmoothstep}, {0x7fffffff, -3.25f, SyncQuadratic}};
  empty->keys.clear();

  ASSERT_EQ(client.save_tracks(), 0) << client.last_error();
  EXPECT_EQ(FileText("data/sync_tracker/_cameraZ.track"),
            LE32(4) + Key(-16, -0.0f, 0) + Key(0, 1.5f, 1) + Key(8, 1e-30f, 2) +
                Key(0x7fffffff, -3.25f, 3));
  EXPECT_EQ(FileText("data/sync_tracker/_empty.track"), LE32(0));
  // Exactly two entries, the two track files, so saving leaves no intermediate file in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(kBase), fs::directory_iterator()), 2)
      << "no temporary file is left behind";

  // A second argument of 0 gives a player device, which reads the files the client just wrote.
  SyncDevice player(kBase, 0);
  SyncTrack read_camera{"cameraZ", {}};
  ASSERT_EQ(player.request_track(read_camera), 0) << player.last_error();
  EXPECT_TRUE(SameKeys(read_camera.keys, camera->keys));

  // A file without keys reads as no keys; opening it as a track adds the default key.
  SyncTrack read_empty{"empty", {{3, 9.0f, SyncHold}}};
  ASSERT_EQ(player.request_track(read_empty), 0);
  EXPECT_TRUE(read_empty.keys.empty());
  // In player mode find_or_add_track reads the file; an empty key list is replaced by one Hold key
  // on row 0 holding the default value passed here.
  SyncTrack* opened = player.find_or_add_track("empty", 0.25f);
  ASSERT_NE(opened, nullptr);
  EXPECT_TRUE(SameKeys(opened->keys, {{0, 0.25f, SyncHold}}));
  // A row before the first key still yields that key's value.
  EXPECT_EQ(opened->value_at(-100.0), 0.25f);
  // Opening it again is a lookup, not a second track.
  EXPECT_EQ(player.find_or_add_track("empty", 7.0f), opened);
  // Only find_or_add_track registers tracks; the request_track calls above filled caller-owned
  // tracks and added none.
  EXPECT_EQ(player.tracks().size(), 1u);
}

TEST(TrackFile, MalformedFilesAreRefusedNamingTheFile) {
  TempDir dir(true);
  struct Case {
    const char* what;
    std::string bytes;
    std::string error;
  };
  const std::string path = "data/sync_tracker/_bad.track";
  // Sizes are 4 count bytes plus 9 per key: a count of 2 needs 4 + 18 = 22 and a count of 1 needs
  // 13. For 2147483647 the message gives 4 + 2147483647 * 9 = 19327352827, more than 32 bits hold.
  // A count of -1 is refused as negative before any size check. Rows must rise strictly, key
  // indices count from 0, and types run 0 to 3.
  const Case cases[] = {
      {"empty", "", "Track file " + path + ": 0 bytes, too short to hold the key count"},
      {"cut count", std::string("\x01\x00", 2), "Track file " + path + ": 2 bytes, too short to hold the key count"},
      {"negative count", LE32(0xffffffffu) + Key(0, 1.0f, 0),
       "Track file " + path + ": negative key count -1"},
      {"missing key", LE32(2) + Key(0, 1.0f, 0),
       "Track file " + path + ": 13 bytes, but a key count of 2 needs 22"},
      {"trailing byte", LE32(1) + Key(0, 1.0f, 0) + "x",
       "Track file " + path + ": 14 bytes, but a key count of 1 needs 13"},
      {"huge count", LE32(0x7fffffff),
       "Track file " + path + ": 4 bytes, but a key count of 2147483647 needs 19327352827"},
      {"rows out of order", LE32(2) + Key(8, 1.0f, 0) + Key(4, 2.0f, 0),
       "Track file " + path + ": key 1 on row 4 does not come after row 8"},
      {"row repeated", LE32(3) + Key(0, 1.0f, 0) + Key(4, 2.0f, 1) + Key(4, 3.0f, 0),
       "Track file " + path + ": key 2 on row 4 does not come after row 4"},
      {"type 4", LE32(2) + Key(0, 1.0f, 1) + Key(8, 2.0f, 4),
       "Track file " + path + ": key 1 on row 8 has type 4, not 0 to 3"},
      {"type 255", LE32(1) + Key(-3, 1.0f, 255),
       "Track file " + path + ": key 0 on row -3 has type 255, not 0 to 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteTrack("bad", c.bytes);
    // A fresh device for each case, so no track or error from an earlier case carries over.
    SyncDevice player(kBase, 0);
    EXPECT_EQ(player.find_or_add_track("bad", 1.0f), nullptr);
    EXPECT_EQ(player.last_error(), c.error);

    // A failed read leaves the keys a track already had.
    SyncTrack track{"bad", {{5, 2.0f, SyncLinear}}};
    // request_track signals failure with -1 and must not touch the caller's keys.
    EXPECT_EQ(player.request_track(track), -1);
    EXPECT_TRUE(SameKeys(track.keys, {{5, 2.0f, SyncLinear}}));
  }

  SyncDevice player(kBase, 0);
  EXPECT_EQ(player.find_or_add_track("missing", 1.0f), nullptr);
  EXPECT_EQ(player.last_error(), "Track file data/sync_tracker/_missing.track: cannot be opened");
}

// Stands in for the data-file service: whole files in memory, handed out a few bytes at a
// time so that the device has to keep reading until the end.
struct MemoryFiles {
  // Static state shared by every test that uses these callbacks; each such test resets it before
  // use.
  static inline std::map<std::string, std::string> files;
  static inline std::vector<std::string> opened;
  struct Reader {
    std::string bytes;
    size_t position = 0;
  };
  // Records "path mode" for every open, found or not; an unknown path gives nullptr, which the
  // device reports as a file that cannot be opened.
  static void* Open(const char* path, const char* mode) {
    opened.push_back(std::string(path) + " " + mode);
    auto it = files.find(path);
    return it == files.end() ? nullptr : new Reader{it->second, 0};
  }
  // Hands out at most five bytes per call whatever is asked for, so the 31-byte file below (4 + 3
  // * 9) needs at least seven reads.
  static size_t Read(void* destination, size_t size, size_t count, void* handle) {
    auto* reader = static_cast<Reader*>(handle);
    size_t n = std::min({size * count, reader->bytes.size() - reader->position, size_t{5}});
    std::memcpy(destination, reader->bytes.data() + reader->position, n);
    reader->position += n;
    return n;
  }
  // Frees the Reader that Open allocated with new.
  static int Close(void* handle) {
    delete static_cast<Reader*>(handle);
    return 0;
  }
};

TEST(TrackFile, PlayerReadsThroughTheFileCallbacks) {
  MemoryFiles::files = {{"pack/_glow.track", LE32(3) + Key(0, 1.0f, 1) + Key(8, 3.0f, 0) +
                                                 Key(16, 5.0f, 0)}};
  MemoryFiles::opened.clear();
  // No such folder exists on disk, so the track can only come from the callbacks.
  SyncDevice player("pack/", 0);
  player.set_file_io({MemoryFiles::Open, MemoryFiles::Read, MemoryFiles::Close});

  SyncTrack* glow = player.find_or_add_track("glow", 0.0f);
  ASSERT_NE(glow, nullptr) << player.last_error();
  EXPECT_TRUE(SameKeys(glow->keys, {{0, 1.0f, SyncLinear}, {8, 3.0f, SyncHold},
                                    {16, 5.0f, SyncHold}}));
  // Row 4 lies halfway between row 0 (value 1, Linear) and row 8 (value 3), giving 2.
  EXPECT_EQ(glow->value_at(4.0), 2.0f);

  EXPECT_EQ(player.find_or_add_track("absent", 0.0f), nullptr);
  EXPECT_EQ(player.last_error(), "Track file pack/_absent.track: cannot be opened");
  // Both opens are recorded in mode "rb", the failed one included.
  EXPECT_EQ(MemoryFiles::opened,
            (std::vector<std::string>{"pack/_glow.track rb", "pack/_absent.track rb"}));
}

TEST(TrackFile, NamesThatWouldLeaveTheBaseFolderAreRefused) {
  TempDir dir(true);
  struct Case {
    std::string name;
    std::string error;
  };
  // "../../etc/passwd" is reported for its separator, not for its "..", so the separator check
  // runs first. The NUL case needs the explicit length 7 or the name would stop at "cut".
  const Case cases[] = {
      {"../../etc/passwd", "Track name \"../../etc/passwd\" contains a path separator"},
      {"sub/track", "Track name \"sub/track\" contains a path separator"},
      {"win\\track", "Track name \"win\\track\" contains a path separator"},
      {"..", "Track name \"..\" contains \"..\""},
      {"a..b", "Track name \"a..b\" contains \"..\""},
      {std::string("cut\0off", 7), "Track name \"cut\\0off\" contains a NUL character"},
  };
  // Both modes refuse, and no track is added, so the check comes before any file is read or
  // written.
  for (int client : {0, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + (client ? " as client" : " in player mode"));
      SyncDevice device(kBase, client);
      EXPECT_EQ(device.find_or_add_track(c.name, 1.0f), nullptr);
      EXPECT_EQ(device.last_error(), c.error);
      EXPECT_TRUE(device.tracks().empty());
      SyncTrack track{c.name, {}};
      EXPECT_EQ(device.request_track(track), -1);
    }
  }
  // Dots that do not form ".." are ordinary characters.
  WriteTrack("a.b", LE32(0));
  SyncDevice player(kBase, 0);
  EXPECT_NE(player.find_or_add_track("a.b", 1.0f), nullptr) << player.last_error();
}

TEST(TrackFile, OneTrackThatCannotBeSavedDoesNotStopTheOthers) {
  TempDir dir(true);
  SyncDevice client(kBase, 1);
  for (const char* name : {"a", "b", "c"}) ASSERT_NE(client.find_or_add_track(name, 2.0f), nullptr);
  WriteTrack("b", "old");
  // A non-empty folder at b's ".tmp" path keeps b's new file from being written there, so the save
  // of b fails while a and c go on.
  fs::create_directories("data/sync_tracker/_b.track.tmp/blocker");

  EXPECT_EQ(client.save_tracks(), -1);
  EXPECT_NE(client.last_error().find("Failed to save sync track b to data/sync_tracker/_b.track"),
            std::string::npos)
      << client.last_error();
  // Each track got one default key (row 0, value 2.0, type 0), so each file is 4 + 9 bytes.
  EXPECT_EQ(FileText("data/sync_tracker/_a.track"), LE32(1) + Key(0, 2.0f, 0));
  EXPECT_EQ(FileText("data/sync_tracker/_c.track"), LE32(1) + Key(0, 2.0f, 0));
  EXPECT_EQ(FileText("data/sync_tracker/_b.track"), "old") << "a failed save keeps the old file";

  // A base folder that cannot be created fails every file, each one reported.
  fs::remove_all("data");
  // A plain file named "data" stops the base folders from being made, so every track fails and the
  // combined error names each file.
  WriteAll("data", "a file where the folder should be");
  EXPECT_EQ(client.save_tracks(), -1);
  for (const char* name : {"_a.track", "_b.track", "_c.track"})
    EXPECT_NE(client.last_error().find(name), std::string::npos) << client.last_error();
}

TEST(TrackFile, PlayerModeNeverWritesOrConnects) {
  TempDir dir(true);
  SyncDevice player(kBase, 0);
  player.set_port(1);  // nothing listens there; a connection attempt would fail
  WriteTrack("t", LE32(0));
  ASSERT_NE(player.find_or_add_track("t", 1.0f), nullptr);
  // The track is already in memory; with the folder gone, any write by the calls below would show
  // up as a recreated "data".
  fs::remove_all("data");

  // connect succeeds in player mode without connecting, and poll and save_tracks return 0 doing
  // nothing.
  EXPECT_EQ(player.connect("127.0.0.1"), 0);
  EXPECT_FALSE(player.connected());
  EXPECT_EQ(player.poll(5, SyncCallbacks{}, nullptr), 0);
  EXPECT_EQ(player.save_tracks(), 0);
  EXPECT_FALSE(fs::exists("data"));
}

}  // namespace
