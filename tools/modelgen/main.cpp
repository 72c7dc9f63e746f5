// oxtrelle-modelgen: writes every registered glTF model into the generated tree.
//
//   oxtrelle-modelgen --out build/generated [--only TEXT]... [--list] [--report]
//                     [--stamp FILE]
//
// A file is rewritten only when its bytes change, so the steps that read the models see
// new timestamps only for models that really changed.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "registry.h"

namespace fs = std::filesystem;

namespace {

// Returns true only when the file exists with exactly these bytes. The size check comes first, so
// a file of a different length is never read. An error from exists or file_size counts as a
// difference.
bool SameBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::error_code ec;
  if (!fs::exists(path, ec) || fs::file_size(path, ec) != bytes.size()) return false;
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return old == bytes;
}

// An unchanged file is left alone, so its timestamp stays old. Otherwise the bytes go to a sibling
// ".tmp" file that is then renamed over the target, so a reader sees either the old or the new
// bytes.
void WriteIfChanged(const fs::path& path, const std::vector<uint8_t>& bytes) {
  if (SameBytes(path, bytes)) return;
  fs::create_directories(path.parent_path());
  const fs::path temporary = path.string() + ".tmp";
  {
    // The stream lives in its own block so it is flushed and closed before the rename.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // The check follows the write, so a failed open and a short write both throw before the
    // rename.
    if (!out) throw std::runtime_error("cannot write " + temporary.string());
  }
  fs::rename(temporary, path);
}

// Status 2 marks bad arguments, apart from 1 for a failure while generating.
int Usage() {
  std::fprintf(stderr,
               "usage: oxtrelle-modelgen --out DIR [--only TEXT]... [--list] [--report] "
               "[--stamp FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out_dir, stamp;
  std::vector<std::string> only;
  bool list = false, report = false;
  // A flag that needs a value but comes last, such as a trailing "--only", falls through to Usage,
  // as does any unknown argument.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--out" && i + 1 < argc) out_dir = argv[++i];
    else if (arg == "--only" && i + 1 < argc) only.push_back(argv[++i]);
    else if (arg == "--stamp" && i + 1 < argc) stamp = argv[++i];
    else if (arg == "--list") list = true;
    else if (arg == "--report") report = true;
    else return Usage();
  }
  try {
    const auto models = modelgen::RegisteredModels();
    // Listing is handled before the --out check, so it needs no output directory and writes
    // nothing.
    if (list) {
      for (const auto& m : models) {
        const char* kind = m.kind == modelgen::ModelKind::Data      ? "data"
                           : m.kind == modelgen::ModelKind::Fixture ? "fixture"
                                                                    : "broken";
        std::printf("%s %s\n", kind, m.path.c_str());
      }
      return 0;
    }
    if (out_dir.empty()) return Usage();
    const auto start = std::chrono::steady_clock::now();
    size_t written = 0;
    for (const auto& m : models) {
      // Several --only values are combined with OR, each a substring of the model path: "--only
      // VU3 --only Earth" keeps both models.
      if (!only.empty()) {
        bool wanted = false;
        for (const auto& text : only) wanted = wanted || m.path.find(text) != std::string::npos;
        if (!wanted) continue;
      }
      const auto t0 = std::chrono::steady_clock::now();
      modelgen::ModelBuilder builder;
      m.build(builder);
      const fs::path path = fs::path(out_dir) / m.path;
      // Write gets only the file name, and each file it returns goes into the model path's
      // directory.
      const auto files = builder.Write(path.filename().string());
      size_t bytes = 0;
      for (const auto& [name, content] : files) {
        WriteIfChanged(path.parent_path() / name, content);
        bytes += content.size();
      }
      // Counts models built, not files that changed.
      ++written;
      if (report) {
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        std::printf("%-70s %8zu vertices %10zu bytes %8.1f ms\n", m.path.c_str(),
                    builder.VertexCount(), bytes, ms);
      }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("oxtrelle-modelgen: %zu models in %.2f s\n", written, seconds);
    if (!stamp.empty()) {
      fs::create_directories(fs::path(stamp).parent_path());
      // The stamp holds the model count and is rewritten on every successful run, so its timestamp
      // always moves.
      std::ofstream(stamp, std::ios::trunc) << written << "\n";
    }
  } catch (const std::exception& e) {
    // Any exception from building or writing ends the run with status 1.
    std::fprintf(stderr, "oxtrelle-modelgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
