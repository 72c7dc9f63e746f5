// Standard MIDI file reader: note-ons and note-offs per key, controller changes per lane
// and the tempo. It takes only the events the productions use and ends the run on any
// other, so a song's MIDI file has to stay within them.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "util/data/datafile.h"
#include "util/log.h"
#include "util/music/note_data.h"

namespace {

// A bounded view of one track chunk. Every read checks the chunk's end, so a truncated
// file or a chunk whose events overrun its length is refused instead of read past.
class TrackReader {
 public:
  TrackReader(const unsigned char* data, size_t begin, size_t end, const std::string& path,
              unsigned track)
      : _data(data), _pos(begin), _end(end), _path(path), _track(track) {}

  bool done() const { return _pos >= _end; }
  size_t pos() const { return _pos; }
  size_t remaining() const { return _end - _pos; }

  unsigned char peek() const {
    need(1);
    return _data[_pos];
  }
  unsigned char byte() {
    need(1);
    return _data[_pos++];
  }
  // A data byte of a channel message: seven bits, the top bit would start a new status.
  unsigned char data_byte(unsigned status) {
    const size_t at = _pos;
    const unsigned char b = byte();
    if (b & 0x80)
      OX_EXITF("{}: track {}: event {:#x} has data byte {:#x} with its top bit set at byte {}",
               _path, _track, status, b, at);
    return b;
  }
  const unsigned char* take(size_t count) {
    need(count);
    const unsigned char* p = _data + _pos;
    _pos += count;
    return p;
  }
  // A variable-length number: seven bits a byte, most significant first, at most four.
  uint32_t variable(const char* what) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const unsigned char b = byte();
      value = (value << 7) | (b & 0x7Fu);
      if ((b & 0x80) == 0) return value;
    }
    if (what == nullptr) OX_EXIT("Found 4 bytes of delta time without a 0 MSB");
    OX_EXITF("{}: track {}: {} is longer than four bytes", _path, _track, what);
  }

 private:
  void need(size_t count) const {
    if (count > _end - _pos)
      OX_EXITF("{}: track {} ends in the middle of an event at byte {} (truncated file or chunk)",
               _path, _track, _pos);
  }

  const unsigned char* _data;
  size_t _pos;
  size_t _end;
  const std::string& _path;
  unsigned _track;
};

uint32_t BigEndian(const unsigned char* p, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value = (value << 8) | p[i];
  return value;
}

// The text of a meta event, cut at a zero byte; false for an empty text.
bool ReadMIDIText(std::string& destination, TrackReader& in, uint32_t length) {
  if (length == 0) {
    LogVerbose("Text length zero");
    return false;
  }
  const unsigned char* text = in.take(length);
  size_t size = 0;
  while (size < length && text[size] != 0) ++size;
  destination.assign(reinterpret_cast<const char*>(text), size);
  return true;
}

void NoteEvent(NoteTrack& track, uint8_t key, uint8_t velocity, double time) {
  ++track.note_events;
  NoteKey* k = nullptr;
  for (NoteKey& existing : track.keys) {
    if (existing.key == key) {
      k = &existing;
      break;
    }
  }
  if (k == nullptr) {
    NoteKey created;
    created.key = key;
    created.name = GetNoteName(key);
    track.keys.push_back(std::move(created));
    k = &track.keys.back();
  }
  // Repeated ons or offs are dropped so that the events alternate. A note-off at beat 0
  // is -0, which is not below zero and so reads as "on": later ons of the key are dropped.
  const bool last_off = k->events.empty() || k->events.back() < 0.0;
  const bool last_on = k->events.empty() || !(k->events.back() < 0.0);
  if (velocity > 0 && last_off) {
    k->events.push_back(time);
    k->velocities.push_back(velocity);
  } else if (velocity == 0 && last_on) {
    k->events.push_back(-time);
    k->velocities.push_back(0);
  }
}

void MetaEvent(NoteData& notes, NoteTrack& track, TrackReader& in, const std::string& path,
               unsigned track_number) {
  const unsigned type = in.byte();
  if (type >= 0x80) OX_EXITF("  Unknown meta event {:#x}, panicking!", type);
  const uint32_t length = in.variable("a meta event's length");
  if (length > in.remaining())
    OX_EXITF("{}: track {}: meta event {:#x} claims {} bytes but its chunk has {} left", path,
             track_number, type, length, in.remaining());

  switch (type) {
    case 0x00: OX_EXIT("MIDI_META_SEQNUM");
    case 0x01:
      if (!ReadMIDIText(notes.text, in, length)) OX_EXIT("Retrieving text info failed!");
      LogVerbose("  Text info: {}", notes.text);
      return;
    case 0x02:
      if (!ReadMIDIText(notes.copyright, in, length)) OX_EXIT("Retrieving copyright info failed!");
      LogVerbose("  Copyright info: {}", notes.copyright);
      return;
    case 0x03:
      if (!ReadMIDIText(track.name, in, length)) OX_EXIT("Retrieving track name failed!");
      return;
    case 0x04: {
      std::string instrument;
      if (!ReadMIDIText(instrument, in, length)) OX_EXIT("Retrieving instrument name failed!");
      return;
    }
    case 0x05: OX_EXIT("MIDI_META_LYRIC");
    case 0x06: OX_EXIT("MIDI_META_MARKER");
    case 0x07: OX_EXIT("MIDI_META_CUE_POINT");
    case 0x20: OX_EXIT("MIDI_META_CH_PREFIX");
    case 0x2F:
      if (length != 0) OX_EXIT("Expected 0x00");
      return;
    case 0x51: {
      if (length != 3) OX_EXITF("Expected 0x03, got {:#x}", length);
      const uint32_t microseconds = BigEndian(in.take(3), 3);
      if (microseconds == 0)
        OX_EXITF("{}: track {}: tempo of 0 microseconds per quarter note", path, track_number);
      // Rounded to hundredths in single precision, the form the productions' tempos were
      // entered in, so 133.3333 becomes 133.33.
      const float bpm = 60000000.0f / static_cast<float>(microseconds);
      notes.bpm = static_cast<double>(std::floor(bpm * 100.0f + 0.5f) * 0.01f);
      LogVerbose("  Got bpm of {}", notes.bpm);
      return;
    }
    case 0x54:
      in.take(length);
      LogVerbose("    ignoring {}", type);
      return;
    case 0x58: {
      if (length != 4) OX_EXIT("Expected 0x04");
      const unsigned char* p = in.take(4);
      notes.time_signature[0] = p[0];
      notes.time_signature[1] = p[1] < 8 ? static_cast<uint8_t>(1u << p[1]) : 0;
      notes.time_signature[2] = p[2];
      notes.time_signature[3] = p[3];
      LogVerbose("  Time signature is {}/{}, {} clocks per click, {} 32nds per 24 clocks",
                 notes.time_signature[0], notes.time_signature[1], notes.time_signature[2],
                 notes.time_signature[3]);
      return;
    }
    case 0x59: {
      if (length != 2) OX_EXIT("Expected 0x02");
      const unsigned char* p = in.take(2);
      notes.key_sharps = static_cast<int8_t>(p[0]);
      notes.key_minor = p[1] == 1;
      LogVerbose("  Key signature is {}, {}", notes.key_sharps, notes.key_minor);
      return;
    }
    case 0x7F: OX_EXIT("MIDI_META_CUSTOM");
    default: OX_EXITF("  Unknown meta event {:#x}, panicking!", type);
  }
}

// Converts one track chunk starting at pos and appends its track if it holds notes.
// Returns where the next chunk starts. Track numbers in messages count from 1.
size_t ParseMIDITrack(NoteData& notes, const unsigned char* data, size_t size, size_t pos,
                      uint16_t division, const std::string& path, unsigned track_number,
                      unsigned track_count) {
  const size_t left = size - pos;
  const bool has_tag = left >= 4;
  if (has_tag && std::string(reinterpret_cast<const char*>(data + pos), 4) != "MTrk")
    OX_EXIT(" Could not find track chunk header, unrecognized file format!\n");
  if (left < 8)
    OX_EXITF("{}: track chunk {} of {} is missing or cut short: the file ends at byte {}", path,
             track_number, track_count, size);
  const uint64_t length = BigEndian(data + pos + 4, 4);
  const size_t begin = pos + 8;
  if (length > size - begin)
    OX_EXITF(
        "{}: track chunk {} claims {} bytes but the file has only {} after its header "
        "(truncated file?)",
        path, track_number, length, size - begin);
  const size_t end = begin + static_cast<size_t>(length);

  NoteTrack track;
  TrackReader in(data, begin, end, path, track_number);
  unsigned running = 0;
  uint32_t ticks = 0;

  while (!in.done()) {
    ticks += in.variable(nullptr);  // wraps in 32 bits, as the tick counter always has
    const double time = static_cast<double>(ticks) / division;

    unsigned status = in.peek();
    if (status & 0x80) {
      in.byte();
      running = status;
    } else if (running == 0) {
      OX_EXITF("Unknown event {} from {}, corrupt MIDI file? Panicking!", status >> 4, status);
    } else {
      status = running;
    }

    switch (status & 0xF0) {
      case 0x80: {
        const uint8_t key = in.data_byte(status);
        in.data_byte(status);
        NoteEvent(track, key, 0, time);
        continue;
      }
      case 0x90: {
        const uint8_t key = in.data_byte(status);
        const uint8_t velocity = in.data_byte(status);
        NoteEvent(track, key, velocity, time);
        continue;
      }
      case 0xA0:
      case 0xE0:
        in.data_byte(status);
        in.data_byte(status);
        continue;
      case 0xB0: {
        const uint8_t controller = in.data_byte(status);
        const uint8_t value = in.data_byte(status);
        if (controller == 7) {
          track.volume = static_cast<float>(value);
        } else if (controller == 10) {
          track.pan = static_cast<float>(value);
        } else {
          track.controllers[controller].times.push_back(time);
          track.controllers[controller].values.push_back(value);
        }
        continue;
      }
      case 0xC0: OX_EXIT("MIDI_PROGRAM");
      case 0xD0: in.data_byte(status); continue;
      default: break;
    }

    if (status == 0xF0 || status == 0xF7)
      OX_EXIT("  Got SysEx event, not supported yet, panicking!");
    if (status == 0xFF) {
      MetaEvent(notes, track, in, path, track_number);
      continue;
    }
    OX_EXITF("Unknown event {} from {}, corrupt MIDI file? Panicking!", status >> 4, status);
  }

  if (track.note_events > 0) notes.tracks.push_back(std::move(track));
  return end;
}

}  // namespace

std::unique_ptr<NoteData> LoadMIDI(const std::string& path) {
  auto notes = std::make_unique<NoteData>();
  const std::vector<unsigned char> bytes = LoadFile(path, "rb", true);
  // The service appends one zero byte; it is no part of the file.
  const size_t size = bytes.empty() ? 0 : bytes.size() - 1;
  const unsigned char* data = bytes.data();

  const size_t slash = path.find_last_of('/');
  LogVerbose("  Loading MIDI file '{}'",
             slash == std::string::npos ? path : path.substr(slash + 1));

  if (size < 5 || std::string(reinterpret_cast<const char*>(data), 4) != "MThd" || data[4] != 0)
    OX_EXIT("  Unknown header info, MIDI file format not recognized\n");
  if (size < 14) OX_EXITF("{}: the MIDI header is cut short ({} bytes of 14)", path, size);

  const unsigned format = BigEndian(data + 8, 2);
  const unsigned track_count = BigEndian(data + 10, 2);
  const unsigned division = BigEndian(data + 12, 2);
  LogVerbose("  MIDI file format {} found", format);
  LogVerbose("  Number of MTrk chunks: {}", track_count);
  LogVerbose("  Milliseconds 1/4 delta: {}", division);
  if (division & 0x8000)
    OX_EXIT("Delta time in Negative SMPTE format / ticks per frame not handled yet");
  if (division == 0) OX_EXITF("{}: the MIDI header gives 0 ticks per quarter note", path);

  // The header's own length field is not consulted: every writer the songs come from
  // uses six bytes.
  size_t pos = 14;
  for (unsigned t = 0; t < track_count; ++t)
    pos = ParseMIDITrack(*notes, data, size, pos, static_cast<uint16_t>(division), path, t + 1,
                         track_count);

  notes->PrintSummary();
  return notes;
}
