// The choreography of a production: its sync tracks in a text form that people write and
// review, and the conversion to and from the binary track files the player reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace choreo {

inline constexpr int kRowsPerBeat = 8;

struct Key {
  int32_t row = 0;
  float value = 0.0f;
  uint8_t type = 0;  // 0 hold, 1 linear, 2 smoothstep, 3 quadratic
  bool operator==(const Key&) const = default;
};

struct Track {
  std::string name;
  std::optional<float> default_value;  // what the program gives it; documentation only
  std::vector<Key> keys;

  // How the track was written, so that a track whose keys did not change is written back
  // exactly as it was, comments and alignment included.
  std::vector<std::string> leading;  // comment and blank lines just above it
  std::vector<std::string> body;     // its "track" line, key lines and comments among them
  std::vector<Key> parsed_keys;
};

struct Choreography {
  std::vector<std::string> header;   // lines before the first track
  std::vector<Track> tracks;         // in the order the program opens them
  std::vector<std::string> trailer;  // comment and blank lines after the last key
};

// Parses the text form. Throws std::runtime_error naming the line of the first fault.
Choreography Parse(const std::string& text, const std::string& origin);

// The text form. A track whose keys are those it was parsed with is written from its own
// lines; any other in the canonical form of FormatTrack, below its leading lines.
std::string Format(const Choreography& choreography);
// The canonical text of one track (header line and key lines).
std::vector<std::string> FormatTrack(const Track& track);

// Track files: a little-endian int32 key count, then row (int32), value (float32) and
// type (uint8) per key.
std::string EncodeTrackFile(const std::vector<Key>& keys);
// Throws std::runtime_error for anything the player's reader would refuse.
std::vector<Key> DecodeTrackFile(const std::string& bytes, const std::string& origin);

// "_<name>.track": the player's file name for a track.
std::string TrackFileName(const std::string& track_name);

// Beats as the text form writes them: rows / 8, exact, shortest form.
std::string FormatBeat(int32_t row);
// Shortest decimal text that reads back as the same float.
std::string FormatValue(float value);
const char* TypeName(uint8_t type);

}  // namespace choreo
