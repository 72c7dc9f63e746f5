#include "util/texture/image_guard.h"

#include <algorithm>
#include <iterator>
#include <cstdint>
#include <cstring>
#include <string_view>

#include <fmt/format.h>

namespace {

uint32_t Get16Be(const unsigned char* p) { return uint32_t{p[0]} << 8 | p[1]; }
uint32_t Get16Le(const unsigned char* p) { return uint32_t{p[1]} << 8 | p[0]; }
uint32_t Get32Be(const unsigned char* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | Get16Be(p + 2); }
uint32_t Get32Le(const unsigned char* p) { return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | Get16Le(p); }

// What the segments so far have defined. The decoder keeps its tables in memory it does
// not clear, so a scan that uses a table no segment defined decodes with garbage (a code
// length of 32 bits, for one).
struct JpegState {
  bool huffman[2][4] = {};  // by class (0 DC, 1 AC) and slot
  bool quantisation[4] = {};
  bool progressive = false;
  int component_table[256];  // quantisation slot of each frame component, -1: none
  JpegState() { std::fill(std::begin(component_table), std::end(component_table), -1); }
};

// The tables of a DHT segment: a class/slot byte, sixteen code counts, then the symbols.
std::string HuffmanTablesFault(const unsigned char* p, size_t length, size_t at, JpegState& state) {
  size_t pos = 0;
  while (pos < length) {
    if (length - pos < 17) return fmt::format("JPEG Huffman table at byte {} is cut short", at + pos);
    const unsigned table_class = p[pos] >> 4, slot = p[pos] & 15;
    if (table_class > 1 || slot > 3) {
      return fmt::format("JPEG Huffman table at byte {} has class {} and slot {} (classes 0-1, slots 0-3)",
                         at + pos, table_class, slot);
    }
    size_t codes = 0;
    for (int i = 1; i <= 16; ++i) codes += p[pos + size_t(i)];
    if (codes > 256) {
      return fmt::format("JPEG Huffman table at byte {} has {} codes, more than 256", at + pos, codes);
    }
    pos += 17;
    if (length - pos < codes) {
      return fmt::format("JPEG Huffman table at byte {} has {} codes but its segment has room for {} symbols",
                         at + pos - 17, codes, length - pos);
    }
    pos += codes;
    state.huffman[table_class][slot] = true;
  }
  return {};
}

// The tables of a DQT segment: a precision/slot byte, then 64 values of 8 or 16 bits.
std::string QuantisationTablesFault(const unsigned char* p, size_t length, size_t at, JpegState& state) {
  size_t pos = 0;
  while (pos < length) {
    const unsigned precision = p[pos] >> 4, slot = p[pos] & 15;
    if (precision > 1 || slot > 3) {
      return fmt::format(
          "JPEG quantisation table at byte {} has precision {} and slot {} (precisions 0-1, slots 0-3)",
          at + pos, precision, slot);
    }
    const size_t table = 1 + 64 * (precision + 1);
    if (length - pos < table) {
      return fmt::format("JPEG quantisation table at byte {} is cut short", at + pos);
    }
    pos += table;
    state.quantisation[slot] = true;
  }
  return {};
}

// A frame header: precision, height, width, component count, then per component its id,
// sampling factors and quantisation slot. Headers the decoder refuses are left to it.
void ReadFrameHeader(const unsigned char* p, size_t length, unsigned marker, JpegState& state) {
  state.progressive = marker == 0xC2;
  if (length < 6) return;
  const size_t components = p[5];
  for (size_t i = 0; i < components && 6 + 3 * i + 3 <= length; ++i) {
    state.component_table[p[6 + 3 * i]] = p[8 + 3 * i];
  }
}

// A scan header: component count, per component its id and Huffman slots (DC, AC), then
// the spectral range and the approximation bits. Every table the scan decodes with must
// have been defined: a sequential scan uses both Huffman tables of each component; a
// progressive one the DC table in a first DC pass, the AC table in an AC pass.
std::string ScanFault(const unsigned char* p, size_t length, size_t at, const JpegState& state) {
  if (length < 1) return {};
  const size_t components = p[0];
  if (length < 1 + 2 * components + 3) return {};
  const unsigned spectral_start = p[1 + 2 * components];
  const unsigned high_bits = p[3 + 2 * components] >> 4;
  const bool uses_dc = !state.progressive || (spectral_start == 0 && high_bits == 0);
  const bool uses_ac = !state.progressive || spectral_start != 0;
  for (size_t i = 0; i < components; ++i) {
    const unsigned dc = p[2 + 2 * i] >> 4, ac = p[2 + 2 * i] & 15;
    if (dc > 3 || ac > 3) return {};  // refused by the decoder
    if (uses_dc && !state.huffman[0][dc]) {
      return fmt::format("JPEG scan at byte {} decodes with DC Huffman table {}, which no segment defines", at, dc);
    }
    if (uses_ac && !state.huffman[1][ac]) {
      return fmt::format("JPEG scan at byte {} decodes with AC Huffman table {}, which no segment defines", at, ac);
    }
    const int quantisation = state.component_table[p[1 + 2 * i]];
    if (quantisation >= 0 && quantisation < 4 && !state.quantisation[quantisation]) {
      return fmt::format("JPEG scan at byte {} needs quantisation table {}, which no segment defines", at,
                         quantisation);
    }
  }
  return {};
}

bool IsFrameHeader(unsigned marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool IsRestart(unsigned marker) { return marker >= 0xD0 && marker <= 0xD7; }

// Walks the marker segments the way the decoder finds them: bytes between segments that
// are not a marker are passed over, and after a scan's header its entropy-coded data runs
// to the next marker other than a restart (a 0xFF followed by 0 is a data byte).
std::string JpegFault(const unsigned char* b, size_t size) {
  JpegState state;
  size_t pos = 2;  // after the start-of-image marker
  for (;;) {
    while (pos < size && b[pos] != 0xFF) ++pos;
    while (pos < size && b[pos] == 0xFF) ++pos;  // fill bytes
    if (pos >= size) return {};                  // the decoder meets the end itself
    const size_t at = pos - 1;
    const unsigned marker = b[pos++];
    if (marker == 0xD9) return {};  // end of image
    if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || IsRestart(marker)) continue;  // no length
    if (size - pos < 2) return fmt::format("JPEG segment FF{:02X} at byte {} is cut short", marker, at);
    const size_t length = Get16Be(b + pos);
    if (length < 2) return fmt::format("JPEG segment FF{:02X} at byte {} has a length of {}", marker, at, length);
    if (length > size - pos) {
      return fmt::format("JPEG segment FF{:02X} at byte {} is {} bytes long; only {} are left", marker, at,
                         length, size - pos);
    }
    const unsigned char* body = b + pos + 2;
    const size_t body_length = length - 2;
    std::string fault;
    if (marker == 0xC4) fault = HuffmanTablesFault(body, body_length, pos + 2, state);
    if (marker == 0xDB) fault = QuantisationTablesFault(body, body_length, pos + 2, state);
    if (IsFrameHeader(marker)) ReadFrameHeader(body, body_length, marker, state);
    if (marker == 0xDA) fault = ScanFault(body, body_length, at, state);
    if (!fault.empty()) return fault;
    pos += length;
    if (marker == 0xDA) {
      while (pos + 1 < size &&
             !(b[pos] == 0xFF && b[pos + 1] != 0x00 && b[pos + 1] != 0xFF && !IsRestart(b[pos + 1]))) {
        ++pos;
      }
    }
  }
}

// PNG: the decoder adds the offset of each IDAT chunk's data to its buffer of image data,
// which does not exist before the first chunk with data: an empty IDAT chunk there makes it
// offset a null pointer. Such a chunk carries nothing, so it is refused.
std::string PngFault(const unsigned char* b, size_t size) {
  size_t pos = 8;
  bool data_seen = false;
  while (size - pos >= 8) {
    const uint32_t length = Get32Be(b + pos);
    const std::string_view type(reinterpret_cast<const char*>(b + pos + 4), 4);
    if (type == "IEND") break;
    if (type == "IDAT") {
      if (length == 0 && !data_seen) return fmt::format("PNG chunk IDAT at byte {} is empty", pos);
      data_seen = true;
    }
    if (length > size - pos - 8) break;  // the decoder meets the end itself
    pos += 12 + size_t(length);
    if (pos > size) break;
  }
  return {};
}

// Radiance: the header lines as the decoder reads them (up to a newline, at most 1023
// characters kept), up to and including the size line. The position after them.
size_t HdrDataStart(const unsigned char* bytes, size_t size) {
  size_t pos = 0;
  const auto line = [&] {
    size_t kept = 0;
    bool empty = true;
    while (pos < size) {
      const unsigned char c = bytes[pos++];
      if (c == '\n') break;
      if (kept == 0) empty = (c == '\0');
      if (++kept == 1023) {
        while (pos < size && bytes[pos++] != '\n') {
        }
        break;
      }
    }
    return kept == 0 || empty;
  };
  line();  // the signature
  while (!line()) {
  }
  line();  // the size
  return pos;
}

std::string HdrFault(const unsigned char* bytes, size_t size, int width, int height) {
  size_t pos = HdrDataStart(bytes, size);
  // Stored flat: four bytes a pixel. The decoder also falls back to reading the whole
  // picture flat, from the start of the row it is in, when a row lacks the run-length
  // mark.
  const auto flat_fault = [&](size_t from) -> std::string {
    const uint64_t need = uint64_t(width) * uint64_t(height) * 4;
    if (size - std::min(from, size) >= need) return {};
    return fmt::format("HDR pixel data is {} bytes; {} x {} pixels stored flat need {}", size - std::min(from, size),
                       width, height, need);
  };
  if (width < 8 || width >= 32768) return flat_fault(pos);
  const auto at_end = [&] { return pos >= size; };
  const auto get = [&]() -> int { return at_end() ? 0 : bytes[pos++]; };
  for (int row = 0; row < height; ++row) {
    const size_t row_start = pos;
    const int c1 = get(), c2 = get();
    int length = get();
    if (c1 != 2 || c2 != 2 || (length & 0x80) != 0) return flat_fault(row_start);
    length = (length << 8) | get();
    if (length != width) return {};  // refused by the decoder
    for (int component = 0; component < 4; ++component) {
      for (int x = 0; x < width;) {
        int count = get();
        if (count > 128) {
          get();
          count -= 128;
        } else if (count == 0 && at_end()) {
          return "bad RLE data in HDR (the data ends inside a run)";
        } else {
          for (int z = 0; z < count && z < width - x; ++z) get();
        }
        if (count > width - x) return {};  // refused by the decoder
        x += count;
      }
    }
  }
  return {};
}

// BMP: rows of width x bits, each padded to four bytes, from the pixel data offset on.
// Run-length compressed pictures are refused by the decoder itself.
std::string BmpFault(const unsigned char* bytes, size_t size, int width, int height) {
  if (size < 18) return "BMP header is cut short";
  const uint32_t header = Get32Le(bytes + 14);
  const bool core = header == 12;
  if (size < 14 + uint64_t(core ? 12 : 20)) return "BMP header is cut short";
  const uint32_t bits = Get16Le(bytes + (core ? 24 : 28));
  const uint32_t compression = core ? 0 : Get32Le(bytes + 30);
  if (compression == 1 || compression == 2) return {};
  const uint64_t start = std::max<uint64_t>(Get32Le(bytes + 10), 14 + uint64_t(header));
  const uint64_t row_bits = uint64_t(width) * bits;
  const uint64_t stride = (row_bits + 31) / 32 * 4;
  // The last row's padding may be missing.
  const uint64_t need = start + stride * (uint64_t(height) - 1) + (row_bits + 7) / 8;
  if (need <= size) return {};
  return fmt::format("BMP pixel data ends at byte {}; {} rows of {} pixels at {} bits end at byte {}", size, height,
                     width, bits, need);
}

}  // namespace

bool HasKnownImageSignature(const unsigned char* bytes, size_t size) {
  const std::string_view head(reinterpret_cast<const char*>(bytes), std::min<size_t>(size, 16));
  return head.starts_with("\x89PNG\r\n\x1a\n") || head.starts_with("\xFF\xD8\xFF") || head.starts_with("BM") ||
         head.starts_with("#?RADIANCE\n") || head.starts_with("#?RGBE\n");
}

std::string EncodedImageFault(const unsigned char* bytes, size_t size) {
  if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return JpegFault(bytes, size);
  if (size >= 8 && std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8) == 0) return PngFault(bytes, size);
  return {};
}

std::string ImageDataFault(const unsigned char* bytes, size_t size, int width, int height) {
  if (width <= 0 || height <= 0) return {};
  if (size >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return BmpFault(bytes, size, width, height);
  if (size >= 1 && bytes[0] == '#') return HdrFault(bytes, size, width, height);
  return {};
}
