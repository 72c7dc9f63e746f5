// Standard MIDI file writer.
#include "midi_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <tuple>

namespace musicgen {

namespace {

using Bytes = std::vector<unsigned char>;

void Put16(Bytes& out, unsigned v) {
  out.push_back(static_cast<unsigned char>((v >> 8) & 0xff));
  out.push_back(static_cast<unsigned char>(v & 0xff));
}

void Put32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>((v >> shift) & 0xff));
}

// Writes a MIDI variable-length number: 7 bits per byte, most significant group first, with the
// high bit set on every byte but the last. 200 gives the groups 0x48 and 0x01 and is written as
// 0x81 0x48.
void PutVarLen(Bytes& out, uint32_t v) {
  unsigned char groups[5];
  int n = 0;
  do {
    groups[n++] = static_cast<unsigned char>(v & 0x7f);
    v >>= 7;
  } while (v);
  while (n > 1) out.push_back(groups[--n] | 0x80);
  out.push_back(groups[0]);
}

// The player reads a meta event's length as one byte and refuses empty texts.
void PutText(Bytes& out, unsigned char type, const std::string& text) {
  if (text.empty() || text.size() > 127) throw std::runtime_error("MIDI text \"" + text + "\" must hold 1 to 127 bytes");
  out.push_back(0xff);
  out.push_back(type);
  out.push_back(static_cast<unsigned char>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

struct Event {
  uint32_t tick;
  int order;  // at one tick: controllers, then note-offs, then note-ons
  unsigned char status, data1, data2;
};

// Rounds to the nearest tick, so any beat that is not a whole number of ticks snaps to the grid.
uint32_t Ticks(double beat) { return static_cast<uint32_t>(std::llround(beat * kTicksPerBeat)); }

void Chunk(Bytes& file, const Bytes& track) {
  file.insert(file.end(), {'M', 'T', 'r', 'k'});
  Put32(file, static_cast<uint32_t>(track.size()));
  file.insert(file.end(), track.begin(), track.end());
}

unsigned char Channel(size_t part_index) {
  // Channel 10 is the drums' by convention; keep it free so that general players do not
  // turn a melody into percussion.
  const size_t c = part_index % 15;
  // Channel index 9 is skipped: parts 0..8 take channels 0..8, parts 9..14 take 10..15, and part
  // 15 wraps round to 0.
  return static_cast<unsigned char>(c >= 9 ? c + 1 : c);
}

std::vector<Event> PartEvents(const Part& part, unsigned char channel) {
  std::vector<Event> events;
  for (const Control& c : part.controls)
    events.push_back({Ticks(c.beat), 0, static_cast<unsigned char>(0xb0 | channel),
                      static_cast<unsigned char>(c.number), static_cast<unsigned char>(c.value)});
  for (const Note& n : part.notes) {
    events.push_back({Ticks(n.start + n.length), 1, static_cast<unsigned char>(0x80 | channel),
                      static_cast<unsigned char>(n.key), 64});
    events.push_back({Ticks(n.start), 2, static_cast<unsigned char>(0x90 | channel),
                      static_cast<unsigned char>(n.key), static_cast<unsigned char>(n.velocity)});
  }
  // The sort goes by tick, then order, then key. Because note-offs come before note-ons at one
  // tick, a note ends before the same key strikes again. stable_sort keeps insertion order for
  // full ties, such as two changes of one controller at one tick.
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    return std::tie(a.tick, a.order, a.data1) < std::tie(b.tick, b.order, b.data1);
  });
  return events;
}

}  // namespace

std::vector<unsigned char> WriteMidi(const Score& score) {
  Bytes file = {'M', 'T', 'h', 'd'};
  Put32(file, 6);
  // Format 1 holds several tracks played together: one conductor track plus one track per part.
  Put16(file, 1);
  Put16(file, static_cast<unsigned>(score.parts.size() + 1));
  Put16(file, kTicksPerBeat);

  Bytes conductor;
  PutVarLen(conductor, 0);
  PutText(conductor, 0x03, "Tempo");
  PutVarLen(conductor, 0);
  PutText(conductor, 0x01, score.title);
  PutVarLen(conductor, 0);
  // The tempo event stores microseconds per beat in three bytes: 120 bpm gives 500000.
  const auto micros = static_cast<uint32_t>(std::lround(60000000.0 / score.bpm));
  conductor.insert(conductor.end(), {0xff, 0x51, 0x03, static_cast<unsigned char>(micros >> 16),
                                     static_cast<unsigned char>(micros >> 8), static_cast<unsigned char>(micros)});
  PutVarLen(conductor, 0);
  // Time signature: beats per bar over 2^2 (quarter notes), then 24 MIDI clocks per click and 8
  // thirty-second notes per quarter.
  conductor.insert(conductor.end(), {0xff, 0x58, 0x04, static_cast<unsigned char>(score.beats_per_bar), 2, 24, 8});
  // Every earlier conductor event has delta 0, so the end of the track falls at the score's
  // length.
  PutVarLen(conductor, Ticks(score.length_beats));
  conductor.insert(conductor.end(), {0xff, 0x2f, 0x00});
  Chunk(file, conductor);

  size_t index = 0;
  for (const Part& part : score.parts) {
    Bytes track;
    PutVarLen(track, 0);
    PutText(track, 0x03, part.name);
    uint32_t now = 0;
    for (const Event& e : PartEvents(part, Channel(index))) {
      // Each delta is relative to the previous event; the ticks are sorted, so no delta goes
      // negative.
      PutVarLen(track, e.tick - now);
      now = e.tick;
      track.insert(track.end(), {e.status, e.data1, e.data2});
    }
    // The end of the track goes at the score's length, or straight after the last event when a
    // note runs past that length, since a delta cannot be negative.
    PutVarLen(track, Ticks(score.length_beats) >= now ? Ticks(score.length_beats) - now : 0);
    track.insert(track.end(), {0xff, 0x2f, 0x00});
    Chunk(file, track);
    ++index;
  }
  return file;
}

std::string NoteListing(const Score& score) {
  std::string out;
  char line[160];
  int number = 0;
  for (const Part& part : score.parts) {
    // Parts without notes are skipped and take no number, so these numbers can differ from the
    // part order used for MIDI tracks and channels.
    if (part.notes.empty()) continue;
    std::vector<std::tuple<int, double, int, int>> rows;  // key, beat, kind, value
    for (const Note& n : part.notes) {
      rows.emplace_back(n.key, n.start, 1, n.velocity);
      rows.emplace_back(n.key, n.start + n.length, 0, 0);
    }
    std::snprintf(line, sizeof line, "track %d %s\n", number, part.name.c_str());
    out += line;
    // Rows sort by key, then time, then kind. An off (0) comes before an on (1) at the same time,
    // so each key's events read in order.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
      return std::tie(std::get<0>(a), std::get<1>(a), std::get<2>(a)) <
             std::tie(std::get<0>(b), std::get<1>(b), std::get<2>(b));
    });
    for (const auto& [key, beat, kind, value] : rows) {
      // Times pass through Ticks, so the listing shows each beat as it was quantised in the MIDI
      // file.
      const double b = Ticks(beat) / static_cast<double>(kTicksPerBeat);
      if (kind == 1)
        std::snprintf(line, sizeof line, "%d on %.6f %d %d\n", number, b, key, value);
      else
        std::snprintf(line, sizeof line, "%d off %.6f %d\n", number, b, key);
      out += line;
    }
    // Controller changes follow a part's notes in stored order and are not sorted.
    for (const Control& c : part.controls) {
      std::snprintf(line, sizeof line, "%d cc %.6f %d %d\n", number,
                    Ticks(c.beat) / static_cast<double>(kTicksPerBeat), c.number, c.value);
      out += line;
    }
    ++number;
  }
  return out;
}

}  // namespace musicgen
