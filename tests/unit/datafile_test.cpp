// The data-file service's three modes: reading from disk, serving from the pack's table,
// and recording loads for a new pack; plus gzip loads.
#include <filesystem>

#include "datafile_fixture.h"

using namespace dftest;
using testsupport::WriteAll;

namespace {

// Each test gets a fresh data-file service in an empty working folder from DataFileFixture, so
// mode, table, name set and init flag all start reset.
class DataFile : public DataFileFixture {};

// Builds a table entry whose used flag starts false, the state DataFileUsedEntryCount counts from.
DataFileEntry Entry(const std::string& name, const std::string& bytes) {
  return DataFileEntry{name, B(bytes), false};
}

TEST_F(DataFile, LooseModeReadsDiskAndLeavesTableEmpty) {
  SetDataFileMode(DataFileModeLoose);
  std::filesystem::create_directory("data");
  // The bytes include a NUL, so the explicit length of 5 keeps the string from stopping there;
  // binary mode must return all five.
  WriteAll("data/a.bin", std::string("\x00\x01\r\n\xff", 5));

  EXPECT_EQ(LoadFile("data/a.bin"), B(std::string("\x00\x01\r\n\xff", 5)));
  // add_nul appends one zero byte after the content, so the result is 5 + 1 = 6 bytes.
  EXPECT_EQ(LoadFile("data/a.bin", "rb", true), B(std::string("\x00\x01\r\n\xff\x00", 6)));
  // On disk, the spelling of a path does not matter.
  EXPECT_EQ(LoadFile("./data/a.bin").size(), 5u);
  EXPECT_TRUE(FileExists("data/a.bin"));
  EXPECT_TRUE(FileExists("./data/a.bin"));
  EXPECT_FALSE(FileExists("data/missing.bin"));
  EXPECT_FALSE(FileExists("data"));  // a folder is not a file a load could read
  // Loose mode never records anything, so the table stays empty however many loads succeed.
  EXPECT_EQ(DataFileEntryCount(), 0u);

  // Loose mode has no start-up rule: new names load after initialisation too.
  SetDataFileInitFinished();
  WriteAll("data/late.bin", "late");
  EXPECT_EQ(S(LoadFile("data/late.bin")), "late");
  EXPECT_EQ(DataFileEntryCount(), 0u);
}

TEST_F(DataFile, DiskReadsRefuseWhatIsNoNonEmptyRegularFile) {
  SetDataFileMode(DataFileModeLoose);
  std::filesystem::create_directory("folder");
  WriteAll("empty.txt", "");
  struct Case {
    std::string name;
    std::string message;
  };
  // /dev/null exists yet fails to open like a missing file or a folder, while an empty regular
  // file opens and then fails on its zero-byte read.
  const Case cases[] = {
      {"missing.txt", "Failed to open file missing.txt"},
      {"folder", "Failed to open file folder"},
      {"/dev/null", "Failed to open file /dev/null"},
      {"empty.txt", "Tried to read 0 bytes from empty.txt, got 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // LoadFile in Loose mode must give exactly ReadFileFromDisk's message, adding nothing of its
    // own.
    EXPECT_EQ(RuntimeMessage([&] { LoadFile(c.name); }), c.message);
    EXPECT_EQ(RuntimeMessage([&] { ReadFileFromDisk(c.name, "rt", true); }), c.message);
  }
}

TEST_F(DataFile, TextModeFoldsCrLfAndBinaryModeKeepsEveryByte) {
  SetDataFileMode(DataFileModeLoose);
  // Text mode turns only CR LF pairs into LF: "a\r\nb" becomes "a\nb", in "\r\r\n" only the last
  // CR pairs and leaves "\r\n", and the lone CRs before "d" and at the end stay.
  const std::string raw = "a\r\nb\r\r\nc\rd\n\r";
  WriteAll("t.txt", raw);
  struct Case {
    const char* mode;
    bool add_nul;
    std::string expected;
  };
  const Case cases[] = {
      {"rb", false, raw},
      {"rb", true, raw + std::string(1, '\0')},
      {"rt", false, "a\nb\r\nc\rd\n\r"},
      {"rt", true, std::string("a\nb\r\nc\rd\n\r") + std::string(1, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + (c.add_nul ? " +nul" : ""));
    EXPECT_EQ(S(LoadFile("t.txt", c.mode, c.add_nul)), c.expected);
  }
}

TEST_F(DataFile, ReadModeServesExactNamesFromTheTable) {
  SetDataFileMode(DataFileModeRead);
  WriteAll("disk_only.txt", "on disk");
  AddDataFileEntry(Entry("data/shaders/a.frag", std::string("x\ny\0", 4)));
  AddDataFileEntry(Entry("data/empty.bin", ""));
  // The backslash name is matched verbatim; nothing folds separators, so "data/win.txt" below
  // misses it.
  AddDataFileEntry(Entry("data\\win.txt", "win"));
  // Two entries with one name are accepted; the conflict shows only when that name is loaded.
  AddDataFileEntry(Entry("data/twice.txt", "one"));
  AddDataFileEntry(Entry("data/twice.txt", "two"));

  // FileExists looks at the table only and marks nothing.
  EXPECT_TRUE(FileExists("data/shaders/a.frag"));
  EXPECT_TRUE(FileExists("data\\win.txt"));
  EXPECT_FALSE(FileExists("data/win.txt"));
  EXPECT_FALSE(FileExists("./data/shaders/a.frag"));
  EXPECT_FALSE(FileExists("DATA/shaders/a.frag"));
  EXPECT_FALSE(FileExists("disk_only.txt"));
  EXPECT_EQ(DataFileUsedEntryCount(), 0u);

  // Open mode and add_nul are ignored: the recorded bytes come back as they are.
  EXPECT_EQ(S(LoadFile("data/shaders/a.frag", "rt", false)), std::string("x\ny\0", 4));
  EXPECT_EQ(S(LoadFile("data/shaders/a.frag", "rb", true)), std::string("x\ny\0", 4));
  EXPECT_TRUE(LoadFile("data/empty.bin", "rb", true).empty());
  EXPECT_EQ(S(LoadGzipFile("data\\win.txt")), "win");
  // Used counts entries, not loads: four successful loads touched three entries.
  EXPECT_EQ(DataFileUsedEntryCount(), 3u);
  EXPECT_TRUE(DataFileEntries()[0].used);
  // Entries keep insertion order, so index 3 is the first "data/twice.txt", which no load has
  // touched.
  EXPECT_FALSE(DataFileEntries()[3].used);

  EXPECT_EQ(RuntimeMessage([] { LoadFile("data/win.txt"); }),
            "Could not find datafile entry for file data/win.txt");
  EXPECT_EQ(RuntimeMessage([] { LoadFile("disk_only.txt"); }),
            "Could not find datafile entry for file disk_only.txt");
  // LoadGzipFile goes through the same table lookup, duplicate check included.
  EXPECT_EQ(RuntimeMessage([] { LoadGzipFile("data/twice.txt"); }),
            "Ouch, found more than one entry for data/twice.txt in datafile. Duplicates make no "
            "sense here.");
  // Failed lookups leave the table as it was: all five added entries remain.
  EXPECT_EQ(DataFileEntryCount(), 5u);
}

TEST_F(DataFile, WriteModeRecordsTheFirstLoadOfEachName) {
  SetDataFileMode(DataFileModeWrite);
  WriteAll("b.txt", "b1\r\n");
  WriteAll("a.txt", "a1");
  std::string log = LogOf([] {
    // This first load is text mode with add_nul, so the recorded entry is "b1\n" plus a NUL, four
    // bytes, as checked below.
    LoadFile("b.txt", "rt", true);
    LoadFile("a.txt");
  });
  EXPECT_EQ(CountOf(log, "Skipping duplicate"), 0u);

  WriteAll("b.txt", "b2");
  log = LogOf([] {
    // The disk is read again, but the table keeps the first bytes.
    EXPECT_EQ(S(LoadFile("b.txt", "rb", false)), "b2");
  });
  // The second load of b.txt logs exactly one skip line and leaves the first entry unchanged.
  EXPECT_EQ(CountOf(log, "[DATA] Skipping duplicate entry for b.txt\n"), 1u);

  ASSERT_EQ(DataFileEntryCount(), 2u);
  EXPECT_EQ(DataFileEntries()[0].name, "b.txt");
  EXPECT_EQ(S(DataFileEntries()[0].bytes), std::string("b1\n\0", 4));
  EXPECT_EQ(DataFileEntries()[1].name, "a.txt");
  // Write-mode loads leave used false.
  EXPECT_FALSE(DataFileEntries()[0].used);
  EXPECT_TRUE(FileExists("a.txt"));
  EXPECT_FALSE(FileExists("c.txt"));
}

TEST_F(DataFile, WriteModeAfterInitOnlyReloadsKnownNames) {
  SetDataFileMode(DataFileModeWrite);
  WriteAll("known.txt", "first");
  LoadFile("known.txt");
  // A load that failed during start-up still counts as asked for.
  EXPECT_FALSE(RuntimeMessage([] { LoadFile("late.txt"); }).empty());
  SetDataFileInitFinished();

  WriteAll("known.txt", "second");
  // A known name after init is read from disk again, silently: no duplicate log line, and the
  // table still holds "first".
  const std::string log = LogOf([] { EXPECT_EQ(S(LoadFile("known.txt")), "second"); });
  EXPECT_EQ(CountOf(log, "Skipping duplicate"), 0u);
  ASSERT_EQ(DataFileEntryCount(), 1u);
  EXPECT_EQ(S(DataFileEntries()[0].bytes), "first");

  WriteAll("late.txt", "now there");
  // A name that failed during start-up gets this runtime error, not the fatal error that names
  // never asked for get.
  EXPECT_EQ(RuntimeMessage([] { LoadFile("late.txt"); }),
            "Uh-oh! Tried to load file late.txt after datafile is written!");

  WriteAll("new.txt", "new");
  EXPECT_EQ(FatalMessage([] { LoadFile("new.txt"); }),
            "Tried to load file 'new.txt' after DataFile init was finished!");
  // other.gz was never written, so the init check comes before any attempt to open the file.
  EXPECT_EQ(FatalMessage([] { LoadGzipFile("other.gz"); }),
            "Tried to load file 'other.gz' after DataFile init was finished!");
  EXPECT_EQ(DataFileEntryCount(), 1u);
}

TEST_F(DataFile, FileExistsRejectsAnUnknownMode) {
  // 3 is none of the three named modes, so FileExists reaches its unhandled case.
  SetDataFileMode(3);
  EXPECT_EQ(RuntimeMessage([] { FileExists("x"); }),
            "Logic error: FileExists switch case unhandled");
}

TEST_F(DataFile, ResetForgetsEverything) {
  SetDataFileMode(DataFileModeWrite);
  WriteAll("a.txt", "a");
  LoadFile("a.txt");
  SetDataFileInitFinished();
  ResetDataFileService();
  // Reset returns the service to Loose mode and clears the init flag, table and name set.
  EXPECT_EQ(GetDataFileMode(), DataFileModeLoose);
  EXPECT_FALSE(DataFileInitFinished());
  EXPECT_EQ(DataFileEntryCount(), 0u);
  // The name set is gone too: in Write mode after init this name is new again.
  SetDataFileMode(DataFileModeWrite);
  SetDataFileInitFinished();
  // a.txt was loaded before the reset, so this fatal error shows its name was forgotten.
  EXPECT_EQ(FatalMessage([] { LoadFile("a.txt"); }),
            "Tried to load file 'a.txt' after DataFile init was finished!");
}

// The loading screen steps once per load that adds to the show's progress: every disk
// or pack load, but not a repeated name while a pack is recorded; a reset unhooks it.
int g_progress_calls = 0;

TEST_F(DataFile, ProgressHookFollowsTheLoadsThatCount) {
  // The counter is global to the file, so it is zeroed before counting.
  g_progress_calls = 0;
  SetDataFileProgressHook([] { ++g_progress_calls; });
  WriteAll("a.txt", "a");

  SetDataFileMode(DataFileModeLoose);
  LoadFile("a.txt");
  LoadFile("a.txt");
  // Loose mode counts every load, repeats included: 2.
  EXPECT_EQ(g_progress_calls, 2);

  SetDataFileMode(DataFileModeWrite);
  LoadFile("a.txt");
  LoadFile("a.txt");
  // In Write mode only the first load of a name counts; the repeat adds nothing: 3.
  EXPECT_EQ(g_progress_calls, 3);

  SetDataFileMode(DataFileModeRead);
  // The table recorded in Write mode still holds a.txt, so Read mode serves it and counts: 4.
  LoadFile("a.txt");
  EXPECT_EQ(g_progress_calls, 4);
  // A failed load is no progress.
  EXPECT_FALSE(RuntimeMessage([] { LoadFile("missing.txt"); }).empty());
  EXPECT_EQ(g_progress_calls, 4);

  ResetDataFileService();
  // After the reset the hook is gone, so this Loose-mode load leaves the count at 4.
  LoadFile("a.txt");
  EXPECT_EQ(g_progress_calls, 4);
}

// ---- gzip -------------------------------------------------------------------------------

class GzipLoad : public DataFileFixture {
 protected:
  void SetUp() override {
    DataFileFixture::SetUp();
    // The base SetUp runs first so the service is reset even when the test is skipped.
    if (!testsupport::HaveProgram("gzip")) GTEST_SKIP() << "gzip is not installed";
  }
  // Compresses `content` with the gzip program into `name`; returns the file's bytes.
  static Bytes Gzip(const std::string& name, const std::string& content) {
    WriteAll(name + ".src", content);
    // -n leaves the name and timestamp out of the header and -c writes to standard output, which
    // the shell sends into the target file.
    const auto r = testsupport::RunCommand("gzip -c -n '" + name + ".src' > '" + name + "'");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    std::filesystem::remove(name + ".src");
    return testsupport::ReadAll(name);
  }
};

std::string TextOfSize(size_t n) {
  std::string s;
  // Numbered lines are appended until at least n characters exist, then the text is cut to exactly
  // n, so 1000 and 1001 are exact sizes.
  for (size_t i = 0; s.size() < n; ++i) s += "line " + std::to_string(i) + " of the live set\n";
  s.resize(n);
  return s;
}

TEST_F(GzipLoad, DecompressesFilesMadeByGzip) {
  SetDataFileMode(DataFileModeWrite);
  const std::string content = TextOfSize(300000);
  Gzip("set.als", content);
  EXPECT_EQ(S(LoadGzipFile("set.als", "rb", false)), content);
  // The content has no CR, so text mode changes nothing and only the trailing NUL differs.
  EXPECT_EQ(S(LoadGzipFile("set.als", "rt", true)), content + std::string(1, '\0'));
  // The table holds the decompressed bytes of the first load.
  ASSERT_EQ(DataFileEntryCount(), 1u);
  // The entry holds the decompressed bytes without the NUL the second load asked for.
  EXPECT_EQ(S(DataFileEntries()[0].bytes), content);

  // Unlike LoadFile, a gzip reload after start-up still reports the duplicate.
  SetDataFileInitFinished();
  const std::string log = LogOf([] { LoadGzipFile("set.als"); });
  EXPECT_EQ(CountOf(log, "[DATA] Skipping duplicate entry for set.als\n"), 1u);

  // Members written one after the other read as one file, as gzip -d would give them.
  SetDataFileMode(DataFileModeLoose);
  const Bytes one = Gzip("one.gz", "first part, ");
  const Bytes two = Gzip("two.gz", "second part");
  Bytes both = one;
  both.insert(both.end(), two.begin(), two.end());
  // Two gzip members placed back to back must decompress as their concatenated contents.
  WriteAll("both.gz", both.data(), both.size());
  EXPECT_EQ(S(LoadGzipFile("both.gz")), "first part, second part");
}

TEST_F(GzipLoad, SizeLimitIsInclusive) {
  SetDataFileMode(DataFileModeLoose);
  // With a limit of 1000, exactly 1000 decompressed bytes load and 1001 is fatal.
  SetGzipSizeLimit(1000);
  Gzip("fits.gz", TextOfSize(1000));
  Gzip("over.gz", TextOfSize(1001));
  EXPECT_EQ(LoadGzipFile("fits.gz").size(), 1000u);
  EXPECT_EQ(FatalMessage([] { LoadGzipFile("over.gz"); }),
            "Gzip file over.gz decompresses to more than 1000 bytes, too large to load");
}

TEST_F(GzipLoad, DamagedFilesAreClearErrors) {
  SetDataFileMode(DataFileModeLoose);
  const Bytes good = Gzip("good.gz", TextOfSize(50000));
  Gzip("nothing.gz", "");
  struct Case {
    std::string label;
    Bytes bytes;
    std::string message;  // the fatal message must start with this
  };
  Bytes flipped = good;
  // Flipping bits in a middle byte damages the compressed data; only the message prefix is
  // checked, not the detail after the colon.
  flipped[flipped.size() / 2] ^= 0x5A;
  Bytes bad_size = good;
  // The gzip trailer ends with the 4-byte little-endian length, so flipping the low bit of the
  // last byte changes the length by 2^24.
  bad_size[bad_size.size() - 1] ^= 0x01;  // the trailer's length no longer matches
  const Case cases[] = {
      {"truncated", Bytes(good.begin(), good.end() - 12),
       "Gzip file x.gz ends in the middle of its compressed data (truncated file?)"},
      {"header only", Bytes(good.begin(), good.begin() + 10),
       "Gzip file x.gz ends in the middle of its compressed data (truncated file?)"},
      {"flipped byte", flipped, "Corrupt gzip data in x.gz: "},
      {"wrong length in trailer", bad_size, "Corrupt gzip data in x.gz: incorrect length check"},
      {"not gzip", B("just some text, not compressed\n"), "Corrupt gzip data in x.gz: "},
      {"trailing garbage",
       [&] {
         Bytes b = good;
         // The four bytes appended after a complete stream give the "4 bytes" in the message.
         b.insert(b.end(), {'J', 'U', 'N', 'K'});
         return b;
       }(),
       "Gzip file x.gz has 4 bytes of unexpected data after its compressed stream"},
      {"empty file", {}, "Something went wrong reading from x.gz we got return value 0"},
      {"empty content", testsupport::ReadAll("nothing.gz"),
       "Something went wrong reading from x.gz we got return value 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteAll("x.gz", c.bytes.data(), c.bytes.size());
    const std::string message = FatalMessage([] { LoadGzipFile("x.gz"); });
    // rfind with position 0 returns 0 only when the message starts with the expected prefix.
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
  }
  // A missing gzip file is a runtime error, not a fatal one.
  EXPECT_EQ(RuntimeMessage([] { LoadGzipFile("missing.gz"); }), "Could not open file missing.gz");
}

}  // namespace
