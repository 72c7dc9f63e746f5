// Shared by the tests of the content pipeline: where the generators and their outputs
// live in the build tree, and small helpers to run them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace contenttest {

namespace fs = std::filesystem;

inline fs::path SourceDir() { return OXTRELLE_SOURCE_DIR; }
inline fs::path BinaryDir() { return OXTRELLE_BINARY_DIR; }
inline fs::path Tool(const std::string& name) { return BinaryDir() / "tools" / name; }
inline fs::path GeneratedData() { return BinaryDir() / "generated" / "data"; }
inline fs::path RunTree(int production) { return BinaryDir() / "run" / std::to_string(production); }

inline std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

inline std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Runs a command and expects it to succeed; returns its output.
inline std::string RunOk(const std::string& command, int timeout_seconds = 300) {
  const testsupport::RunResult r = testsupport::RunCommand(command, timeout_seconds);
  EXPECT_EQ(r.exit_code, 0) << command << "\n" << r.out;
  return r.out;
}

// Files the build makes: a missing one means the content targets were not built.
#define CONTENT_REQUIRE(path)                                                          \
  ASSERT_TRUE(std::filesystem::exists(path))                                           \
      << (path) << " is missing: build the default target (or oxtrelle-run-trees) " \
                   "before running the tests"

// The soundtracks: the piece, its file under generated/data/music, whether its
// production reads note data, and the production that plays it.
struct Soundtrack {
  const char* piece;
  bool with_notes;
  int production;
};

inline const std::vector<Soundtrack>& Soundtracks() {
  static const std::vector<Soundtrack> list = {
      {"zendrift-star-system", true, 8}, {"Quenfel_-_Slow_Tide", false, 3},
      {"Quenfel-Copper_Rain_Vale", false, 4}, {"velmora", true, 5},
      {"harnfest2019", true, 6},         {"ulvmark2020", true, 7},
      {"harnfest_2022_acid", true, 9},   {"hey-tombel-09", false, 10},
  };
  return list;
}

}  // namespace contenttest
