// The packed data file: exact bytes of the writer, the reader's handling of damaged packs,
// round trips, and a cross-check with an independent reader written in Python.
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "datafile_fixture.h"

using namespace dftest;
using testsupport::ReadAll;
using testsupport::WriteAll;

namespace {

// Adds nothing to DataFileFixture; it gives the tests below the suite name Pack while they use the
// fixture's setup.
class Pack : public DataFileFixture {};

// Writes the value lowest byte first, so 0x000003E8 becomes E8 03 00 00; the cast keeps only the
// low 8 bits of each shift.
void AppendLE32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// Builds one chunk as the reader parses it: 6 magic bytes, name length and data length as
// little-endian 32-bit values, then name and data with no terminator. The header is therefore 14
// bytes, and Chunk("a", B("xy")) is 17 bytes. Only the first 6 characters of magic are copied,
// which lets a case spoil the tag.
Bytes Chunk(const std::string& name, const Bytes& data, const char* magic = "ZDRDFC") {
  Bytes out(magic, magic + 6);
  AppendLE32(out, static_cast<uint32_t>(name.size()));
  AppendLE32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), name.begin(), name.end());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// compressBound gives the worst-case output size, so the buffer is always large enough; compress
// then reports the real length and the buffer shrinks to it. A failure counts as a test failure,
// but the function still returns.
Bytes Deflate(const Bytes& payload) {
  uLongf size = compressBound(payload.size());
  Bytes out(size);
  EXPECT_EQ(compress(out.data(), &size, payload.data(), payload.size()), Z_OK);
  out.resize(size);
  return out;
}

// A pack put together from its parts, so that each part can be spoiled on its own.
Bytes PackBytes(const Bytes& payload, unsigned char major = 2, unsigned char minor = 0,
                int64_t size_delta = 0) {
  // The 18 header characters, the two version bytes and the 4-byte size come to 24 bytes before
  // the zlib stream. size_delta changes only the announced size: with a 100-byte payload and a
  // delta of -1, the header says 99 while the stream still inflates to 100.
  Bytes out = B("Zendrift Data File");
  out.push_back(major);
  out.push_back(minor);
  // Adding in 64 bits lets a negative delta work; a delta of minus the payload size announces 0.
  AppendLE32(out, static_cast<uint32_t>(static_cast<int64_t>(payload.size()) + size_delta));
  const Bytes stream = Deflate(payload);
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

void WriteFile(const std::string& name, const Bytes& bytes) {
  WriteAll(name, bytes.data(), bytes.size());
}

// The mode has to be Read before ReadDataFile, because in any other mode the read is skipped.
void ReadPackInReadMode(const std::string& path = "data.zdr") {
  SetDataFileMode(DataFileModeRead);
  ReadDataFile(path);
}

// Resetting first keeps entries from an earlier write out of this pack. A payload_limit of 0
// leaves the service's own limit in place. Entries are added in order, and the round-trip checks
// rely on the pack keeping that order.
void WritePackInWriteMode(const std::vector<DataFileEntry>& entries,
                          const std::string& path = "data.zdr", uint64_t payload_limit = 0) {
  ResetDataFileService();
  if (payload_limit) SetPackPayloadLimit(payload_limit);
  SetDataFileMode(DataFileModeWrite);
  for (DataFileEntry e : entries) AddDataFileEntry(std::move(e));
  WriteDataFile(path);
}

// Each byte value 0..255 appears once, so zero bytes and bytes above 0x7F both pass through as
// data.
Bytes AllByteValues() {
  Bytes b(256);
  for (int i = 0; i < 256; ++i) b[i] = static_cast<unsigned char>(i);
  return b;
}

TEST_F(Pack, WriterProducesTheExactBytesAndReaderReadsThemBack) {
  // The explicit length of 16 keeps the trailing NUL after the 15 visible characters.
  const Bytes shader = B(std::string("void main() {}\n\0", 16));
  const Bytes song = AllByteValues();
  const Bytes win = B("x");

  Bytes expected = {'Z', 'e', 'n', 'd', 'r', 'i', 'f', 't', ' ', 'D', 'a', 't',
                    'a', ' ', 'F', 'i', 'l', 'e', 0x02, 0x00};
  const Bytes payload = Concat({Chunk("data/shaders/a.vert", shader),
                                Chunk("data/music/song.mp3", song), Chunk("data\\win.txt", win)});
  // Three 14-byte chunk headers, names of 19, 19 and 12 bytes, and data of 16, 256 and 1 bytes,
  // which comes to 365.
  ASSERT_EQ(payload.size(), 3 * 14 + 19 + 16 + 19 + 256 + 12 + 1u);
  AppendLE32(expected, static_cast<uint32_t>(payload.size()));
  const Bytes stream = Deflate(payload);
  expected.insert(expected.end(), stream.begin(), stream.end());

  // A file already at the path has to be replaced completely, and the listing below shows that no
  // side file is left behind.
  WriteAll("data.zdr", "an older pack");
  WritePackInWriteMode({{"data/shaders/a.vert", shader, false},
                        {"data/music/song.mp3", song, false},
                        {"data\\win.txt", win, false}});
  EXPECT_EQ(ReadAll("data.zdr"), expected);
  EXPECT_EQ(FolderListing(), std::vector<std::string>{"data.zdr"});

  // Resetting before the read means the entries come from the file, not from the writer's list.
  ResetDataFileService();
  ReadPackInReadMode();
  const auto& entries = DataFileEntries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "data/shaders/a.vert");
  EXPECT_EQ(entries[0].bytes, shader);
  EXPECT_EQ(entries[1].name, "data/music/song.mp3");
  EXPECT_EQ(entries[1].bytes, song);
  EXPECT_EQ(entries[2].name, "data\\win.txt");
  EXPECT_EQ(entries[2].bytes, win);
  // Reading alone marks no entry as used.
  EXPECT_EQ(DataFileUsedEntryCount(), 0u);

  // Only the first read does anything, even when the file changed meanwhile.
  WriteFile("data.zdr", PackBytes(Chunk("other", B("o"))));
  ReadDataFile("data.zdr");
  EXPECT_EQ(DataFileEntryCount(), 3u);
}

// Reads happen only in Read mode and writes only in Write mode; each loop checks the other modes.
TEST_F(Pack, OnlyTheMatchingModeReadsOrWrites) {
  WriteFile("data.zdr", PackBytes(Chunk("a", B("a"))));
  for (int32_t mode : {DataFileModeLoose, DataFileModeWrite}) {
    ResetDataFileService();
    SetDataFileMode(mode);
    ReadDataFile("data.zdr");
    EXPECT_EQ(DataFileEntryCount(), 0u);
    // And the flag is set: switching to Read mode later does not read the pack either.
    SetDataFileMode(DataFileModeRead);
    ReadDataFile("data.zdr");
    EXPECT_EQ(DataFileEntryCount(), 0u);
  }
  // In Loose or Read mode a write creates no file at all.
  for (int32_t mode : {DataFileModeLoose, DataFileModeRead}) {
    ResetDataFileService();
    SetDataFileMode(mode);
    AddDataFileEntry({"b", B("b"), false});
    WriteDataFile("new.zdr");
    EXPECT_FALSE(std::filesystem::exists("new.zdr"));
  }
}

TEST_F(Pack, DamagedPacksAreRefusedWithClearMessages) {
  const Bytes first = Chunk("first", Bytes(524288, 'z'));  // 0.5 MB of data before chunk 1
  const Bytes good_payload = Concat({first, Chunk("second", B("22"))});
  const Bytes good = PackBytes(good_payload);
  // P is the uncompressed payload length, which the size messages quote.
  const size_t P = good_payload.size();
  // prefix(n) keeps the first n bytes of the good file: 10 cuts the header text, 18 ends after it,
  // 19 after the major version, 22 inside the size field, and 24 right after the header.
  const auto prefix = [&](size_t n) { return Bytes(good.begin(), good.begin() + n); };
  Bytes long_chunk = Chunk("short", B("12345"));
  // Bytes 10 and 11 are the low half of the data length that starts at offset 10, so E8 03 makes
  // 1000. After the header come 5 name bytes and 5 data bytes, which are the 10 bytes the message
  // reports.
  long_chunk[10] = 0xE8, long_chunk[11] = 0x03;  // data length 1000, 5 present
  Bytes huge_chunk = Chunk("n", B("d"));
  // Name length 4 GiB - 1 and data length 3: in 32 bits their sum wraps round to the 2
  // bytes that are really there.
  std::memset(huge_chunk.data() + 6, 0xFF, 4);
  huge_chunk[10] = 3;

  // label names the case in failure output; message is compared exactly.
  struct Case {
    std::string label;
    Bytes file;
    std::string message;
  };
  const Case cases[] = {
      {"zero-length file", {}, "Negative or zero file length: 0"},
      {"short header", prefix(10), "Failed to read header!"},
      {"wrong header text",
       Concat({B("Zendrift Data Fild"), Bytes(good.begin() + 18, good.end())}),
       "Unrecognized datafile header: \"Zendrift Data Fild\" (18 bytes)"},
      {"header with control bytes",
       Concat({B(std::string("Zendrift\0Data\xff\"\\le", 18)), Bytes(good.begin() + 18, good.end())}),
       "Unrecognized datafile header: \"Zendrift\\x00Data\\xFF\\\"\\\\le\" (18 bytes)"},
      {"no major version", prefix(18), "Failed to read major version!"},
      {"no minor version", prefix(19), "Failed to read minor version!"},
      {"version 2.1", PackBytes(good_payload, 2, 1), "Expected datafile format 2.0, got 2.1"},
      {"version 3.0", PackBytes(good_payload, 3, 0), "Expected datafile format 2.0, got 3.0"},
      {"short size field", prefix(22), "Failed to read the payload size of datafile data.zdr"},
      {"header only, 24 bytes", prefix(24), "Failed to read 0 bytes from data.zdr"},
      {"size larger than payload", PackBytes(good_payload, 2, 0, +1),
       "destLen " + std::to_string(P) + " is not equal to " + std::to_string(P + 1) +
           ", which is surprising"},
      {"size smaller than payload", PackBytes(good_payload, 2, 0, -1),
       "Datafile data.zdr decompresses to more than the " + std::to_string(P - 1) +
           " bytes its header announces"},
      {"size zero with a payload", PackBytes(good_payload, 2, 0, -static_cast<int64_t>(P)),
       "Datafile data.zdr decompresses to more than the 0 bytes its header announces"},
      {"chunk data past the end", PackBytes(Concat({first, long_chunk})),
       "Chunk 1 of datafile data.zdr reaches past the end of the payload: name length 5, data "
       "length 1000, but only 10 bytes follow its header"},
      {"chunk lengths near 4 GiB", PackBytes(huge_chunk),
       "Chunk 0 of datafile data.zdr reaches past the end of the payload: name length "
       "4294967295, data length 3, but only 2 bytes follow its header"},
      {"chunk header cut off", PackBytes(Concat({first, B("ZDRDFC\x01")})),
       "Chunk 1 of datafile data.zdr is cut off: 7 bytes left at payload offset " +
           std::to_string(first.size()) + ", a chunk header needs 14"},
      {"bad chunk magic", PackBytes(Concat({first, Chunk("second", B("22"), "ZDRDFX")})),
       "Unrecognized chunk header: \"ZDRDFX\" (6 bytes)\nRead 1 chunks, 0.5 MB before this"},
      {"truncated stream", prefix(good.size() - 3),
       "Compressed data of datafile data.zdr ends before its stream does (truncated file?)"},
      {"stream cut in half", prefix(24 + (good.size() - 24) / 2),
       "Compressed data of datafile data.zdr ends before its stream does (truncated file?)"},
      {"trailing garbage", Concat({good, B("JUNK")}),
       "Datafile data.zdr has 4 bytes of unexpected data after its compressed stream"},
      {"second stream appended", Concat({good, Deflate(B("more"))}),
       "Datafile data.zdr has " + std::to_string(Deflate(B("more")).size()) +
           " bytes of unexpected data after its compressed stream"},
      {"not a zlib stream",
       [&] {
         // Byte 24 is the first byte of the zlib stream; zeroing it makes zlib's header check
         // reject the stream.
         Bytes b = good;
         b[24] = 0x00;
         return b;
       }(),
       "Corrupt compressed data in datafile data.zdr: incorrect header check"},
      {"checksum mismatch",
       [&] {
         // The last byte belongs to the stream's trailing Adler-32 checksum. Inflating still
         // finishes, but the check fails.
         Bytes b = good;
         b.back() ^= 0xFF;
         return b;
       }(),
       "Corrupt compressed data in datafile data.zdr: incorrect data check"},
  };
  // Read on the spot, and read ahead on another thread: the same message either way.
  for (const Case& c : cases) {
    for (const bool ahead : {false, true}) {
      SCOPED_TRACE(c.label + (ahead ? ", read ahead" : ""));
      // Each case resets the service, because a pack is read only once, and the earlier case would
      // otherwise stop this read.
      ResetDataFileService();
      WriteFile("data.zdr", c.file);
      if (ahead) StartReadingDataFile("data.zdr");
      // The exact text of the fatal error is compared. A read started ahead has to give the same
      // message as a direct read.
      EXPECT_EQ(FatalMessage([] { ReadPackInReadMode(); }), c.message);
      EXPECT_EQ(DataFileEntryCount(), 0u);  // a damaged pack adds nothing
    }
  }

  ResetDataFileService();
  // With no file at the path, opening fails. A directory at the path, created below, fails with
  // the same message.
  std::filesystem::remove("data.zdr");
  EXPECT_EQ(FatalMessage([] { ReadPackInReadMode(); }),
            "Failed to open data file data.zdr for reading.");
  std::filesystem::create_directory("data.zdr");
  EXPECT_EQ(FatalMessage([] { ReadPackInReadMode(); }),
            "Failed to open data file data.zdr for reading.");
}

// A chunk may have an empty name or empty data. The entry named "" is found like any other.
TEST_F(Pack, EmptyNamesAndEmptyDataReadFine) {
  WriteFile("data.zdr", PackBytes(Concat({Chunk("", B("anonymous")), Chunk("data/empty.bin", {}),
                                          Chunk("last", B("L"))})));
  ReadPackInReadMode();
  ASSERT_EQ(DataFileEntryCount(), 3u);
  EXPECT_EQ(S(LoadFile("")), "anonymous");
  EXPECT_TRUE(FileExists("data/empty.bin"));
  EXPECT_TRUE(LoadFile("data/empty.bin", "rb", true).empty());
  EXPECT_EQ(S(LoadFile("last")), "L");
}

TEST_F(Pack, RoundTripsKeepNamesBytesAndOrder) {
  // The fixed seed makes the 1500 entries identical on every run.
  std::mt19937 rng(12345);
  std::vector<DataFileEntry> entries;
  for (int i = 0; i < 1500; ++i) {
    DataFileEntry e;
    // Names spread over 7 folders, and the index keeps each one unique.
    e.name = "data/" + std::to_string(i % 7) + "/file" + std::to_string(i) + ".bin";
    if (i % 100 == 3) e.name += std::string("\x01\xfe\\ ", 4);  // names are bytes, not text
    // Every tenth entry is empty. Entries with i % 50 == 1 (1, 51, 101, …) can reach 200000 bytes,
    // and all others stay under 3000.
    const size_t size = i % 10 == 0 ? 0 : rng() % (i % 50 == 1 ? 200000 : 3000);
    e.bytes.resize(size);
    // Entries with i divisible by 3 hold only the letters a to d, which compress well; the rest
    // hold random bytes.
    for (auto& b : e.bytes) b = static_cast<unsigned char>(i % 3 ? rng() : 'a' + rng() % 4);
    entries.push_back(std::move(e));
  }
  struct Case {
    std::string label;
    std::vector<DataFileEntry> entries;
  };
  const Case cases[] = {
      {"no entries", {}},
      {"one empty data", {{"e", {}, false}}},
      {"many entries", entries},
  };
  for (const Case& c : cases) {
    for (const bool ahead : {false, true}) {
      SCOPED_TRACE(c.label + (ahead ? ", read ahead" : ""));
      // Each pass writes sub.zdr afresh; the reset below clears the Write mode and its entries
      // before reading.
      WritePackInWriteMode(c.entries, "sub.zdr");
      ResetDataFileService();
      // A read ahead of another file is dropped, not served in place of this one.
      if (ahead) StartReadingDataFile("sub.zdr");
      else StartReadingDataFile("other.zdr");
      ReadPackInReadMode("sub.zdr");
      const auto& got = DataFileEntries();
      // Count, names, bytes and order must all match. The printed index shows the first entry that
      // differs.
      ASSERT_EQ(got.size(), c.entries.size());
      for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].name, c.entries[i].name) << i;
        ASSERT_EQ(got[i].bytes, c.entries[i].bytes) << i;
      }
    }
  }
}

TEST_F(Pack, WriterRefusalsLeaveThePreviousPackAlone) {
  // This marker content shows whether a later write replaced the file.
  WriteAll("data.zdr", "previous");
  // 14 + 4 + 82 = 100 bytes of payload fit exactly; one more byte does not.
  WritePackInWriteMode({{"name", Bytes(82, 'x'), false}}, "data.zdr", 100);
  // At exactly the limit the pack is written: the 24-byte header plus the compressed single chunk.
  EXPECT_EQ(ReadAll("data.zdr").size(), 24 + Deflate(Chunk("name", Bytes(82, 'x'))).size());

  WriteAll("data.zdr", "previous");
  // 83 data bytes make a payload of 101, one byte over the limit, and the message names both
  // numbers.
  EXPECT_EQ(FatalMessage([] {
              WritePackInWriteMode({{"name", Bytes(83, 'x'), false}}, "data.zdr", 100);
            }),
            "Cannot write datafile data.zdr: its payload of 101 bytes is larger than the 100 "
            "bytes a pack can hold");
  // An empty name is refused even after a valid entry, although the reader accepts a chunk with an
  // empty name.
  EXPECT_EQ(FatalMessage([] {
              WritePackInWriteMode({{"fine", B("f"), false}, {"", B("nameless"), false}});
            }),
            "Data filename is empty!");

  // A disk that fills up halfway through the pack.
  std::vector<DataFileEntry> big = {{"noise", Bytes(200000), false}};
  // Random bytes barely compress, so the pack stays far above the 4096-byte cap.
  std::mt19937 rng(7);
  for (auto& b : big[0].bytes) b = static_cast<unsigned char>(rng());
  {
    // The limit sits in its own block, so it is destroyed before the checks below.
    FileSizeLimit limit(4096);
    EXPECT_EQ(FatalMessage([&] { WritePackInWriteMode(big); }), "Failed to write file contents!");
  }
  // After the failed write the earlier content is still there and no partial file remains, so the
  // target was not overwritten along the way.
  EXPECT_EQ(S(ReadAll("data.zdr")), "previous");
  EXPECT_EQ(FolderListing(), std::vector<std::string>{"data.zdr"});

  // Creating and then removing "gone" makes sure the folder does not exist, so opening a file
  // inside it for writing fails.
  std::filesystem::create_directory("gone");
  std::filesystem::remove("gone");
  EXPECT_EQ(FatalMessage([] { WritePackInWriteMode({{"a", B("a"), false}}, "gone/data.zdr"); }),
            "Failed to open data file gone/data.zdr for writing");
}

// ---- the independent reader -------------------------------------------------------------

struct PyEntry {
  // Hex keeps a name with spaces or control bytes inside one whitespace-separated field.
  std::string name_hex;
  size_t size = 0;
  std::string sha256;
};

// Two lowercase digits per byte, high half first, so "\x01\xff" gives "01ff". Reading each char as
// unsigned keeps bytes above 0x7F from shifting in as negative values.
std::string Hex(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Built from the OXTRELLE_SOURCE_DIR macro, so the script is found regardless of the working
// directory.
std::string ReadPackScript() {
  return std::string(OXTRELLE_SOURCE_DIR) + "/tests/tools/read_pack.py";
}

TEST_F(Pack, PythonReaderAgreesWithOurWriter) {
  if (!testsupport::HaveProgram("python3")) GTEST_SKIP() << "python3 is not installed";
  // These entries cover empty data, backslashes, every byte value, a name with control bytes and a
  // space, and 70000 zero bytes.
  std::vector<DataFileEntry> entries = {
      {"data/abc.txt", B("abc"), false},
      {"data/empty.bin", {}, false},
      {"data\\music\\song.mp3", AllByteValues(), false},
      {std::string("odd\x01\xff name", 10), Bytes(70000, 0), false},
  };
  // Fifty more entries of one repeated letter, sized 0, 37, …, 1813 bytes.
  for (int i = 0; i < 50; ++i) entries.push_back({"gen/" + std::to_string(i), Bytes(i * 37, 'a' + i % 26), false});
  WritePackInWriteMode(entries);

  // The script prints one line per entry (index, hex name, size, digest) and writes each entry's
  // data to out/<index>.bin. The single quotes keep the path as one shell word.
  const auto r = testsupport::RunCommand("python3 '" + ReadPackScript() + "' data.zdr --extract out");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  std::vector<PyEntry> seen;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    size_t index;
    PyEntry e;
    // A line without all four fields fails, and the line itself is shown.
    ASSERT_TRUE(fields >> index >> e.name_hex >> e.size >> e.sha256) << line;
    // Indices must run from 0 upward with no gaps or repeats.
    ASSERT_EQ(index, seen.size());
    seen.push_back(e);
  }
  ASSERT_EQ(seen.size(), entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].name_hex, Hex(entries[i].name));
    EXPECT_EQ(seen[i].size, entries[i].bytes.size());
    // The bytes the script extracted must equal the data that was written.
    EXPECT_EQ(ReadAll("out/" + std::to_string(i) + ".bin"), entries[i].bytes);
  }
  // The well-known digest of "abc" ties the printed digests to real content.
  EXPECT_EQ(seen[0].sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  // The Python reader is strict enough to catch a spoiled pack.
  Bytes spoiled = ReadAll("data.zdr");
  // One byte after the stream; the script should exit with status 1 and count that byte.
  spoiled.push_back('!');
  WriteFile("spoiled.zdr", spoiled);
  const auto bad = testsupport::RunCommand("python3 '" + ReadPackScript() + "' spoiled.zdr");
  EXPECT_EQ(bad.exit_code, 1) << bad.out;
  EXPECT_NE(bad.out.find("1 bytes after the zlib stream"), std::string::npos) << bad.out;

  // And it reads the empty pack our writer makes.
  WritePackInWriteMode({}, "empty.zdr");
  // The empty pack holds only a header and a stream, so the script exits with 0 and prints
  // nothing.
  const auto none = testsupport::RunCommand("python3 '" + ReadPackScript() + "' empty.zdr");
  EXPECT_EQ(none.exit_code, 0) << none.out;
  EXPECT_EQ(none.out, "");
}

}  // namespace
