// Text form and track files of a production's sync tracks.
#include "choreography.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <sstream>
#include <stdexcept>

namespace choreo {

namespace {

// The index of each name is its key type code, so ParseType and TypeName depend on this order
// matching Key::type (0 hold … 3 quadratic).
constexpr const char* kTypeNames[] = {"hold", "linear", "smoothstep", "quadratic"};
// Each key in a track file takes 4 bytes of row, 4 of float value and 1 of type, packed with no
// padding.
constexpr size_t kKeyBytes = 9;
// The player builds "data/sync_tracker/_<name>.track" in a 260-character buffer.
constexpr size_t kMaxNameLength = 200;

// Messages read "origin:line: what", for example "show.txt:12: track \"x\" again".
[[noreturn]] void Fail(const std::string& origin, size_t line, const std::string& what) {
  throw std::runtime_error(origin + ":" + std::to_string(line) + ": " + what);
}

// Splits on whitespace and drops everything from the first word that starts with '#'. A '#' inside
// a word, as in "a#b", is not a comment. w[0] exists because >> never yields an empty word.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) {
    if (w[0] == '#') break;  // the rest of the line is a comment
    words.push_back(w);
  }
  return words;
}

bool IsCommentOrBlank(const std::string& line) {
  size_t first = line.find_first_not_of(" \t\r");
  return first == std::string::npos || line[first] == '#';
}

// std::from_chars refuses a leading '+', so it is skipped here first. The whole text must be
// consumed, so "1.5x" fails. Out-of-range text sets ec, and "inf" or "nan" parse but fail
// isfinite.
bool ParseFloat(const std::string& text, float& out) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  auto [ptr, ec] = std::from_chars(begin, end, out);
  return ec == std::errc() && ptr == end && std::isfinite(out);
}

// A position is a beat ("12", "12.5", "-0.125"), which must fall on a row, or a row
// written "r<row>".
bool ParsePosition(const std::string& text, int32_t& row) {
  // "r16" gives row 16 and "r-3" gives row -3. A bare "r" is too short for this branch and then
  // fails as a beat.
  if (text.size() > 1 && text[0] == 'r') {
    const char* begin = text.data() + 1;
    auto [ptr, ec] = std::from_chars(begin, text.data() + text.size(), row);
    return ec == std::errc() && ptr == text.data() + text.size();
  }
  double beat = 0;
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  // The fixed format stops at an exponent, so "1e3" leaves text behind and is refused.
  auto [ptr, ec] = std::from_chars(begin, end, beat, std::chars_format::fixed);
  if (ec != std::errc() || ptr != end) return false;
  // Beat 12.5 gives 100 rows. Beat 0.1 gives 0.8, which is not whole and is refused. The range
  // test comes before the cast, so the cast never overflows.
  const double rows = beat * kRowsPerBeat;
  if (rows != std::floor(rows) || rows < std::numeric_limits<int32_t>::min() ||
      rows > std::numeric_limits<int32_t>::max())
    return false;
  row = static_cast<int32_t>(rows);
  return true;
}

int ParseType(const std::string& text) {
  for (int t = 0; t < 4; ++t)
    if (text == kTypeNames[t]) return t;
  return -1;
}

// A text as wide as the column or wider still gets one trailing space, so columns never run
// together.
std::string Pad(const std::string& text, size_t width) {
  return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

// Least significant byte first, the inverse of GetLE32.
void PutLE32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

uint32_t GetLE32(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

const char* TypeName(uint8_t type) { return type < 4 ? kTypeNames[type] : "?"; }

std::string TrackFileName(const std::string& track_name) { return "_" + track_name + ".track"; }

std::string FormatBeat(int32_t row) {
  // Rows are eighths of a beat, so three decimals always hold a beat exactly.
  const int64_t r = row;
  // Division truncates toward zero, so row -3 gives whole 0 and eighths -3. Its sign would be lost
  // in "0", hence the "-0" case. Row -3 prints "-0.375", and row 20 gives 2 and 4, which prints
  // "2.5".
  const int64_t whole = r / kRowsPerBeat;
  const int64_t eighths = r % kRowsPerBeat;
  std::string text = (r < 0 && whole == 0) ? "-0" : std::to_string(whole);
  if (eighths == 0) return text;
  // An eighth is 0.125, so the thousandths run from 125 to 875 and always fit three digits.
  // Trailing zeros are then dropped, so 500 becomes "5".
  int64_t thousandths = (eighths < 0 ? -eighths : eighths) * 125;
  char digits[4];
  std::snprintf(digits, sizeof digits, "%03d", static_cast<int>(thousandths));
  std::string fraction(digits);
  while (fraction.back() == '0') fraction.pop_back();
  return text + "." + fraction;
}

std::string FormatValue(float value) {
  char buffer[64];
  // Without a format argument, to_chars writes the shortest text that reads back to the same
  // float. 64 bytes holds any float, so ec is not checked.
  auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;
  return std::string(buffer, ptr);
}

Choreography Parse(const std::string& text, const std::string& origin) {
  Choreography result;
  // Pending lines go to the header before the first track, to a track's leading lines at its
  // "track" line, or into the current body when a key follows. Whatever is left at the end becomes
  // the trailer.
  std::vector<std::string> pending;  // comments and blanks not yet given to a track
  std::set<std::string> names;
  // Points into result.tracks. It is reset after every push_back, because the push can move the
  // elements.
  Track* current = nullptr;
  std::string last_position;  // of the current track's last key, as written
  std::istringstream in(text);
  size_t number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    // Drops the carriage return of CRLF text, so it never ends up in a word or in a stored line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (IsCommentOrBlank(line)) {
      pending.push_back(line);
      continue;
    }
    std::vector<std::string> words = Words(line);
    // words is not empty here, because the line has a first character that is neither blank nor
    // '#'.
    if (words[0] == "track") {
      if (words.size() < 2 || words.size() > 3)
        Fail(origin, number, "expected: track <name> [<default value>]");
      const std::string& name = words[1];
      // The limit and the ban on '/' keep TrackFileName inside the player's buffer and inside the
      // track folder.
      if (name.size() > kMaxNameLength || name.find('/') != std::string::npos)
        Fail(origin, number, "track name \"" + name + "\" cannot name a track file");
      if (!names.insert(name).second) Fail(origin, number, "track \"" + name + "\" again");
      Track track;
      track.name = name;
      if (words.size() == 3) {
        float value = 0;
        if (!ParseFloat(words[2], value))
          Fail(origin, number, "default \"" + words[2] + "\" is not a number");
        track.default_value = value;
      }
      if (result.tracks.empty()) {
        result.header = std::move(pending);
      } else {
        track.leading = std::move(pending);
      }
      pending.clear();
      track.body.push_back(line);
      result.tracks.push_back(std::move(track));
      current = &result.tracks.back();
      continue;
    }
    Key key;
    // A line that starts with neither "track" nor a position is a keyword we do not know
    // (a typing error such as "trak"), not a malformed key.
    const std::string& first = words[0];
    // "r12" and "r-3" are positions, while "rate" or a lone "r" count as keywords. Lines that
    // start with a digit, '-' or '+' go on to be parsed as keys.
    const bool row_form = first.size() > 1 && first[0] == 'r' &&
                          (std::isdigit(static_cast<unsigned char>(first[1])) || first[1] == '-');
    if (std::isalpha(static_cast<unsigned char>(first[0])) && !row_form)
      Fail(origin, number, "unknown keyword \"" + words[0] + "\" (a line is \"track <name> [<default>]\" or a key)");
    if (!current) Fail(origin, number, "a key before the first \"track\" line");
    if (words.size() != 3)
      Fail(origin, number, "expected: <beat or r<row>> <value> <hold|linear|smoothstep|quadratic>");
    if (!ParsePosition(words[0], key.row))
      Fail(origin, number, "position \"" + words[0] + "\" is neither a beat on a row (a multiple of 1/8) nor r<row>");
    if (!ParseFloat(words[1], key.value))
      Fail(origin, number, "value \"" + words[1] + "\" is not a finite number");
    const int type = ParseType(words[2]);
    if (type < 0) Fail(origin, number, "interpolation \"" + words[2] + "\" is not hold, linear, smoothstep or quadratic");
    key.type = static_cast<uint8_t>(type);
    // Positions are reported as the user wrote them (beats, or r<row>).
    if (!current->keys.empty() && key.row <= current->keys.back().row)
      Fail(origin, number, "key at " + words[0] + " of track " + current->name +
                               " does not come after the key at " + last_position);
    last_position = words[0];
    // Comments between keys move into the body so that they are written back where they stood.
    for (std::string& p : pending) current->body.push_back(std::move(p));
    pending.clear();
    current->body.push_back(line);
    current->keys.push_back(key);
  }
  if (result.tracks.empty()) {
    result.header = std::move(pending);
  } else {
    result.trailer = std::move(pending);
  }
  // This snapshot is what Format compares keys against to decide whether the original lines can be
  // reused.
  for (Track& t : result.tracks) t.parsed_keys = t.keys;
  return result;
}

std::vector<std::string> FormatTrack(const Track& track) {
  std::vector<std::string> lines;
  std::string head = "track " + track.name;
  if (track.default_value) head += " " + FormatValue(*track.default_value);
  lines.push_back(head);
  for (const Key& key : track.keys) {
    // A key at row 20 with value 0.75 and type 1 becomes "  2.5" padded to 10 columns, "0.75"
    // padded to 12, then "linear".
    lines.push_back("  " + Pad(FormatBeat(key.row), 10) + Pad(FormatValue(key.value), 12) +
                    TypeName(key.type));
  }
  return lines;
}

std::string Format(const Choreography& choreography) {
  std::string out;
  auto emit = [&out](const std::vector<std::string>& lines) {
    for (const std::string& l : lines) out += l + "\n";
  };
  emit(choreography.header);
  for (const Track& track : choreography.tracks) {
    emit(track.leading);
    if (!track.body.empty() && track.keys == track.parsed_keys)
      emit(track.body);
    else
      emit(FormatTrack(track));
  }
  emit(choreography.trailer);
  return out;
}

std::string EncodeTrackFile(const std::vector<Key>& keys) {
  std::string out;
  out.reserve(4 + kKeyBytes * keys.size());
  // One key gives 4 + 9 = 13 bytes. A negative row keeps its two's-complement bits through the
  // cast.
  PutLE32(out, static_cast<uint32_t>(keys.size()));
  for (const Key& key : keys) {
    PutLE32(out, static_cast<uint32_t>(key.row));
    uint32_t bits = 0;
    // memcpy moves the float's bit pattern into an integer without breaking aliasing rules.
    std::memcpy(&bits, &key.value, 4);
    PutLE32(out, bits);
    out.push_back(static_cast<char>(key.type));
  }
  return out;
}

std::vector<Key> DecodeTrackFile(const std::string& bytes, const std::string& origin) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() < 4) throw std::runtime_error(origin + ": too short for a key count");
  const auto count = static_cast<int32_t>(GetLE32(data));
  if (count < 0) throw std::runtime_error(origin + ": negative key count");
  // The product is taken in 64 bits, so a huge count cannot wrap around and match a short file.
  if (bytes.size() != 4 + kKeyBytes * static_cast<uint64_t>(count))
    throw std::runtime_error(origin + ": " + std::to_string(bytes.size()) +
                             " bytes do not hold " + std::to_string(count) + " keys");
  // The size check has already passed, so the count cannot be larger than the file can hold.
  std::vector<Key> keys(static_cast<size_t>(count));
  for (size_t k = 0; k < keys.size(); ++k) {
    const unsigned char* p = data + 4 + kKeyBytes * k;
    keys[k].row = static_cast<int32_t>(GetLE32(p));
    const uint32_t bits = GetLE32(p + 4);
    std::memcpy(&keys[k].value, &bits, 4);
    keys[k].type = p[8];
    // The checks repeat Parse's rules: a finite value, a type of 0 to 3, and rows that strictly
    // increase.
    if (!std::isfinite(keys[k].value))
      throw std::runtime_error(origin + ": key " + std::to_string(k) +
                               " has a value that is not a finite number");
    if (keys[k].type > 3)
      throw std::runtime_error(origin + ": key " + std::to_string(k) + " has type " +
                               std::to_string(keys[k].type));
    if (k > 0 && keys[k].row <= keys[k - 1].row)
      throw std::runtime_error(origin + ": key " + std::to_string(k) + " on row " +
                               std::to_string(keys[k].row) + " is not after row " +
                               std::to_string(keys[k - 1].row));
  }
  return keys;
}

}  // namespace choreo
