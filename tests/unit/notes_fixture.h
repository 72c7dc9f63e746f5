// Shared set-up for the note-data tests: a fresh data-file service reading loose files
// from an empty working folder, fatal errors as exceptions, and small byte builders for
// MIDI fixtures.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "util/data/datafile.h"
#include "util/log.h"


namespace notestest {

using testsupport::FatalMessage;

using Bytes = std::vector<unsigned char>;


class NotesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDataFileService();
    SetDataFileMode(DataFileModeLoose);
  }
  void TearDown() override { ResetDataFileService(); }

  void Write(const std::string& name, const Bytes& bytes) {
    testsupport::WriteAll(dir_ / name, bytes.data(), bytes.size());
  }
  void Write(const std::string& name, const std::string& text) {
    testsupport::WriteAll(dir_ / name, text);
  }

  testsupport::ThrowOnFatal fatal_;
  testsupport::TempDir dir_{true};
};

// ---- MIDI byte builders ----

inline void Append(Bytes& out, std::initializer_list<int> bytes) {
  for (int b : bytes) out.push_back(static_cast<unsigned char>(b));
}

inline void AppendBE(Bytes& out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

inline Bytes Header(int format, int tracks, int division) {
  Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
  AppendBE(out, static_cast<uint32_t>(format), 2);
  AppendBE(out, static_cast<uint32_t>(tracks), 2);
  AppendBE(out, static_cast<uint32_t>(division), 2);
  return out;
}

// A track chunk around the given event bytes (delta times included by the caller).
inline Bytes Track(const Bytes& events) {
  Bytes out = {'M', 'T', 'r', 'k'};
  AppendBE(out, static_cast<uint32_t>(events.size()), 4);
  out.insert(out.end(), events.begin(), events.end());
  return out;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Delta 0, meta event with a one-byte length.
inline Bytes Meta(int type, const std::string& data) {
  Bytes out;
  Append(out, {0x00, 0xFF, type, static_cast<int>(data.size())});
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

inline Bytes EndOfTrack() { return {0x00, 0xFF, 0x2F, 0x00}; }

}  // namespace notestest
