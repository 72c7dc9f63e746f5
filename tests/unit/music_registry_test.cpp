// The sync-track registry over track files read through the data-file service.
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "music_fixtures.h"

namespace {

using musictest::MusicTest;

// A track file: int32 key count, then per key int32 row, float value, uint8 type.
void WriteTrack(const std::string& name, const std::vector<SyncKey>& keys) {
  // The key count and each field are appended as their raw in-memory bytes, so the file follows
  // the host's byte order and float format, and each key takes 9 bytes.
  std::string bytes;
  auto put = [&](const void* p, size_t n) { bytes.append(static_cast<const char*>(p), n); };
  const int32_t count = static_cast<int32_t>(keys.size());
  put(&count, 4);
  for (const SyncKey& k : keys) {
    put(&k.row, 4);
    put(&k.value, 4);
    const uint8_t type = static_cast<uint8_t>(k.type);
    put(&type, 1);
  }
  // The registry reads a track from data/sync_tracker under the name _<track>.track, which the
  // broken-file test also expects to find in its error text.
  std::filesystem::create_directories("data/sync_tracker");
  testsupport::WriteAll("data/sync_tracker/_" + name + ".track", bytes);
}

// Passes only when get_sync_value throws std::runtime_error with exactly this message. A returned
// value records a failure, and any other exception type escapes the test.
void ExpectNoSyncValue(const Music& m, const std::string& name) {
  try {
    m.get_sync_value(name);
    ADD_FAILURE() << name << " was found";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), ("Can't find sync value for " + name).c_str());
  }
}

TEST_F(MusicTest, FirstRegistrationWinsAndAnUneditedTrackReadsItsDefaultEverywhere) {
  WriteTrack("sceneGlowScale", {});
  WriteTrack("fogAmount", {});
  auto m = MakeMusic();
  m->open_sync_track("sceneGlowScale", 1.0f, true);
  // Opening an already registered name again keeps the first entry and its default of 1, so only
  // two entries exist.
  m->open_sync_track("sceneGlowScale", 5.0f, true);
  m->open_sync_track("fogAmount", 0.25f, true);
  ASSERT_EQ(m->sync_tracks.size(), 2u);
  EXPECT_EQ(m->sync_tracks[0].name, "sceneGlowScale");
  EXPECT_EQ(m->sync_tracks[0].default_value, 1.0f);
  // Empty track files have no keys, so each track reads its default at a negative time, at zero
  // and at a later time.
  for (double s : {-3.0, 0.0, 10.0}) {
    m->set_seconds(s);
    EXPECT_EQ(m->get_sync_value("sceneGlowScale"), 1.0f) << s;
    EXPECT_EQ(m->get_sync_value("fogAmount"), 0.25f) << s;
  }
}

TEST_F(MusicTest, IntBoolAndVectorViews) {
  const struct {
    const char* name;
    float value;
    int32_t as_int;
    bool as_bool;
  } cases[] = {
      {"a", 2.9f, 2, true},  {"b", -0.7f, 0, false},     {"c", -1.2f, -1, false},
      {"d", 0.5f, 0, false}, {"e", 0.5000001f, 0, true}, {"f", 3e10f, INT32_MAX, true},
  };
  // Each track holds one key on row 0, so it reads the same value at any time. The table expects
  // ints to truncate toward zero and clamp at INT32_MAX, and bools to be true only above 0.5.
  for (const auto& c : cases) WriteTrack(c.name, {{0, c.value, SyncHold}});
  WriteTrack("red0x", {{0, 1.0f, SyncHold}});
  WriteTrack("red0y", {{0, 2.0f, SyncHold}});
  WriteTrack("red0z", {{0, 3.0f, SyncHold}});
  auto m = MakeMusic();
  for (const auto& c : cases) m->open_sync_track(c.name, 0.0f, true);
  for (const char* n : {"red0x", "red0y", "red0z"}) m->open_sync_track(n, 0.0f, true);
  for (const auto& c : cases) {
    EXPECT_EQ(m->get_sync_int(c.name), c.as_int) << c.name;
    EXPECT_EQ(m->get_sync_bool(c.name), c.as_bool) << c.name;
  }
  // The prefix is joined to each suffix to name the tracks red0x, red0y and red0z.
  const glm::vec3 v = m->get_sync_vec3("red0", "x", "y", "z");
  EXPECT_EQ(v, glm::vec3(1.0f, 2.0f, 3.0f));
}

TEST_F(MusicTest, UnknownOrCaseDifferentNamesThrow) {
  WriteTrack("sceneGlowScale", {});
  auto m = MakeMusic();
  m->open_sync_track("sceneGlowScale", 1.0f, true);
  // Lookup needs the exact name: a different case and a prefix of an opened name both throw.
  ExpectNoSyncValue(*m, "sceneglowscale");
  ExpectNoSyncValue(*m, "neverOpened");
  ExpectNoSyncValue(*m, "sceneGlowScal");
}

TEST_F(MusicTest, ConstantEntryNeedsNoTrackFile) {
  auto m = MakeMusic();
  // With false, no track file is read, so the entry has a null track and reads its default.
  m->open_sync_track("constantThing", 4.5f, false);
  EXPECT_EQ(m->sync_tracks.at(0).track, nullptr);
  EXPECT_EQ(m->get_sync_value("constantThing"), 4.5f);
}

TEST_F(MusicTest, TracksAreReadSlightlyAfterTheCurrentRow) {
  WriteTrack("step", {{0, 0.0f, SyncHold}, {24, 7.0f, SyncHold}});
  WriteTrack("ramp", {{0, 0.0f, SyncLinear}, {100, 100.0f, SyncHold}});
  auto m = MakeMusic();
  m->open_sync_track("step", 0.0f, true);
  m->open_sync_track("ramp", 0.0f, true);

  // Tempo 120, 1.5 s: row 24, read at 24.03, where the key on row 24 already holds.
  m->set_seconds(1.5);
  EXPECT_EQ(m->get_sync_value("step"), 7.0f);
  // The ramp interpolates linearly from 0 at row 0 to 100 at row 100, so its value equals the row
  // it is read at.
  EXPECT_NEAR(m->get_sync_value("ramp"), 24.03f, 1e-4);

  // Row 2.99 (tempo 60, offset 2.99 / 8 beats, 0 s) is read at row 3.02.
  m->tempo = 60.0;
  m->offset = 2.99 / 8;
  m->set_seconds(0.0);
  EXPECT_NEAR(m->get_sync_value("ramp"), 3.02f, 1e-4);
}

TEST_F(MusicTest, BrokenTrackFileIsFatalWithTheDevicesReason) {
  // Two 9-byte keys after the 4-byte count make 22 bytes. Cutting to 16 keeps the count, key 1 and
  // three bytes of key 2's row.
  WriteTrack("broken", {{0, 1.0f, SyncHold}, {8, 2.0f, SyncHold}});
  std::filesystem::resize_file("data/sync_tracker/_broken.track", 4 + 9 + 3);  // cut in key 2
  auto m = MakeMusic();
  try {
    m->open_sync_track("broken", 0.0f, true);
    FAIL() << "no fatal error";
  } catch (const FatalException& e) {
    const std::string& text = e.error.message;
    EXPECT_EQ(text.rfind("Failed to open track broken! (", 0), 0u) << text;
    EXPECT_NE(text.find("_broken.track"), std::string::npos) << text;
  }
  // A failed open registers nothing, so the name stays unknown afterwards.
  EXPECT_TRUE(m->sync_tracks.empty());
  ExpectNoSyncValue(*m, "broken");
}

TEST_F(MusicTest, PackReaderCopiesWhatIsLeftAndNoMore) {
  testsupport::WriteAll("bytes.bin", std::string("abcdefg"));
  void* reader = pack_open("bytes.bin", "rb");
  ASSERT_NE(reader, nullptr);
  char out[16] = {};
  // pack_read returns the number of bytes copied, not elements: 2 elements of 2 bytes give 4, and
  // at the end of the data it returns 0.
  EXPECT_EQ(pack_read(out, 2, 2, reader), 4u);
  EXPECT_EQ(std::string(out, 4), "abcd");
  EXPECT_EQ(pack_read(out, SIZE_MAX, 2, reader), 3u);  // size x count overflows: the rest
  EXPECT_EQ(std::string(out, 3), "efg");
  EXPECT_EQ(pack_read(out, 1, 16, reader), 0u);
  EXPECT_EQ(pack_close(reader), 0);
}

}  // namespace
