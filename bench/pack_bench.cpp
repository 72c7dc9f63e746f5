// Speed of the pack writer and reader on a ~100 MB mixed payload, next to Python's zlib
// compressing and decompressing the very same payload bytes.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "util/data/datafile.h"

namespace {

// A fixed generator, so every run packs the same bytes.
struct Lcg {
  // The generator's whole state; unsigned arithmetic wraps it modulo 2^64 on every step.
  uint64_t state;
  uint32_t Next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // Keeps only bits 33 to 63, so each value is below 2^31.
    return static_cast<uint32_t>(state >> 33);
  }
};

// Appends entries until the running count reaches target_bytes, so the last entry can overshoot
// the target by up to its own size.
std::vector<DataFileEntry> MakeEntries(uint64_t target_bytes) {
  static const char* words[] = {"vec3", "uniform", "float", "gl_FragColor", "texture(",
                                "mix(", "0.5", "return", "sync", "beat", "camera", "\n",
                                "  ", "{", "}", ";", "light", "normal", "// ", "scene"};
  Lcg rng{2024};
  std::vector<DataFileEntry> entries;
  uint64_t total = 0;
  for (int i = 0; total < target_bytes; ++i) {
    DataFileEntry e;
    // Spreads names over 17 folders; for example i = 20 gives "data/bench/3/entry_20.bin".
    e.name = "data/bench/" + std::to_string(i % 17) + "/entry_" + std::to_string(i) + ".bin";
    // Mostly small files with a long tail, as in a real production.
    const uint32_t r = rng.Next() % 100;
    // 70% of sizes fall in 200..8199 bytes, 25% in 10000..209999 and 5% in 500000..3499999.
    size_t size = r < 70 ? 200 + rng.Next() % 8000
                : r < 95 ? 10000 + rng.Next() % 200000
                         : 500000 + rng.Next() % 3000000;
    e.bytes.reserve(size);
    // The kind cycles with i, so text, random and zero entries each make up about a third of the
    // entries.
    switch (i % 3) {
      case 0:  // text-like
        // Whole words plus a space are appended until the size is reached; the resize then trims
        // the overshoot, so an entry can end mid-word.
        while (e.bytes.size() < size) {
          const char* w = words[rng.Next() % 20];
          e.bytes.insert(e.bytes.end(), w, w + std::strlen(w));
          e.bytes.push_back(' ');
        }
        e.bytes.resize(size);
        break;
      case 1:  // already compressed (random)
        // Only the low 8 bits of each draw are kept.
        for (size_t k = 0; k < size; ++k) e.bytes.push_back(static_cast<unsigned char>(rng.Next()));
        break;
      default:  // zeros
        e.bytes.assign(size, 0);
        break;
    }
    // 14 counts the 6 magic bytes and the two 4-byte lengths that main writes before each name, so
    // total equals the payload size main builds.
    total += 14 + e.name.size() + e.bytes.size();
    entries.push_back(std::move(e));
  }
  return entries;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// The pack's per-entry log lines would swamp the figures; they go to /dev/null while a
// timed call runs (their cost stays in the timing).
class QuietStdout {
 public:
  // Flushing first sends text already buffered to the real stdout before descriptor 1 is swapped.
  QuietStdout() {
    std::fflush(stdout);
    // Keeps a copy of descriptor 1 so the destructor can restore it.
    _saved = dup(1);
    FILE* null = std::fopen("/dev/null", "w");
    dup2(fileno(null), 1);
    // Closing the FILE is harmless here: descriptor 1 holds its own reference to /dev/null.
    std::fclose(null);
  }
  ~QuietStdout() {
    // Flushing before restoring sends text buffered during the timed call to /dev/null rather than
    // to the terminal.
    std::fflush(stdout);
    dup2(_saved, 1);
    close(_saved);
  }

 private:
  int _saved;
};

}  // namespace

int main() {
  namespace fs = std::filesystem;
  // The process id in the folder name keeps simultaneous runs apart.
  const fs::path dir = fs::temp_directory_path() / ("oxtrelle-pack-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string pack = (dir / "data.zdr").string();

  // 100ull << 20 is 104857600 bytes; mb divides by 1e6, so about 104.9 MB is printed.
  std::vector<DataFileEntry> entries = MakeEntries(100ull << 20);
  std::vector<unsigned char> payload;
  for (const DataFileEntry& e : entries) {
    const unsigned char magic[] = {'Z', 'D', 'R', 'D', 'F', 'C'};
    payload.insert(payload.end(), magic, magic + 6);
    for (uint32_t v : {static_cast<uint32_t>(e.name.size()), static_cast<uint32_t>(e.bytes.size())}) {
      // Little-endian: k = 0 writes the lowest byte, so a length of 300 becomes 2C 01 00 00.
      for (int k = 0; k < 4; ++k) payload.push_back(static_cast<unsigned char>(v >> (8 * k)));
    }
    payload.insert(payload.end(), e.name.begin(), e.name.end());
    payload.insert(payload.end(), e.bytes.begin(), e.bytes.end());
  }
  const double mb = static_cast<double>(payload.size()) / 1e6;
  std::printf("payload: %zu entries, %.1f MB\n", entries.size(), mb);

  SetDataFileMode(DataFileModeWrite);
  for (DataFileEntry& e : entries) AddDataFileEntry(std::move(e));
  // The entries were moved into the service, so only emptied shells are cleared.
  entries.clear();
  double write_s, read_s;
  {
    // The scope closes before printing resumes, so output is silenced only for the timed call.
    QuietStdout quiet;
    const auto t0 = std::chrono::steady_clock::now();
    WriteDataFile(pack);
    write_s = Seconds(t0, std::chrono::steady_clock::now());
  }
  const auto packed = fs::file_size(pack);

  // Clearing the service between write and read means the count checked after ReadDataFile can
  // come only from the file.
  ResetDataFileService();
  SetDataFileMode(DataFileModeRead);
  {
    QuietStdout quiet;
    const auto t0 = std::chrono::steady_clock::now();
    ReadDataFile(pack);
    read_s = Seconds(t0, std::chrono::steady_clock::now());
  }
  if (DataFileEntryCount() == 0) {
    std::fprintf(stderr, "the pack read back empty\n");
    return 1;
  }
  ResetDataFileService();

  // The same payload bytes through Python's zlib at its default level, as the writer uses.
  const fs::path payload_file = dir / "payload.bin";
  const fs::path script = dir / "zlib_bench.py";
  // The temporary stream is flushed and closed at the end of this statement, before python3 opens
  // the file.
  std::ofstream(payload_file, std::ios::binary)
      .write(reinterpret_cast<const char*>(payload.data()), static_cast<std::streamsize>(payload.size()));
  std::ofstream(script) << "import sys, time, zlib\n"
                           "data = open(sys.argv[1], 'rb').read()\n"
                           "t = time.perf_counter(); c = zlib.compress(data); tc = time.perf_counter() - t\n"
                           "t = time.perf_counter(); d = zlib.decompress(c); td = time.perf_counter() - t\n"
                           "assert d == data\n"
                           "print(tc, td, len(c))\n";
  // Single quotes keep paths with spaces as one shell word each.
  const std::string command = "python3 '" + script.string() + "' '" + payload_file.string() + "'";
  double py_c = 0, py_d = 0;
  unsigned long long py_size = 0;
  FILE* pipe = popen(command.c_str(), "r");
  // The script prints compress time, decompress time and compressed length; anything other than
  // three such numbers takes the failure path.
  if (!pipe || std::fscanf(pipe, "%lf %lf %llu", &py_c, &py_d, &py_size) != 3) {
    std::fprintf(stderr, "python3 zlib run failed\n");
    if (pipe) pclose(pipe);
    fs::remove_all(dir);
    return 1;
  }
  pclose(pipe);
  fs::remove_all(dir);

  std::printf("pack file: %llu bytes (python zlib.compress: %llu bytes + 24-byte header)\n",
              static_cast<unsigned long long>(packed), py_size);
  // A ratio above 1 means the pack writer took longer than zlib.compress.
  std::printf("WriteDataFile: %7.3f s  %8.1f MB/s   python zlib.compress:   %7.3f s  %8.1f MB/s   "
              "ratio ours/python time %.2f\n",
              write_s, mb / write_s, py_c, mb / py_c, write_s / py_c);
  std::printf("ReadDataFile:  %7.3f s  %8.1f MB/s   python zlib.decompress: %7.3f s  %8.1f MB/s   "
              "ratio ours/python time %.2f\n",
              read_s, mb / read_s, py_d, mb / py_d, read_s / py_d);
  return 0;
}
