/*
 * Reads PSF console fonts of version 1 or 2, gzip-compressed or not, into a PsfFont holding raw
 * glyph bitmaps and a map from Unicode character to glyph index. LoadPsfFont reads the whole file
 * through zlib. ParsePsfFont then recognises the header, copies the glyph bytes with ReadGlyphs
 * and walks the Unicode table after them, giving each listed character its glyph and skipping
 * combining sequences. Ink reads single pixels from the stored bitmaps, and every error throws
 * std::runtime_error naming the font.
 */
#include "psf_font.h"

#include <zlib.h>

#include <stdexcept>

namespace {

// Marked noreturn so it can end ParsePsfFont and DecodeUtf8's else branch without producing a
// value.
[[noreturn]] void Fail(const std::string& name, const std::string& what) {
  throw std::runtime_error("font " + name + ": " + what);
}

// Little-endian: bytes 01 02 00 00 give 0x201 = 513. The caller must keep at + 3 in range; the
// version 2 header reads at most offset 28 after checking for 32 bytes.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// One UTF-8 character starting at `at`; advances `at`. Fails on malformed input rather
// than guessing, since a wrong table silently puts wrong glyphs in the chart.
char32_t DecodeUtf8(const std::vector<uint8_t>& b, size_t& at, size_t end,
                    const std::string& name) {
  // The lead byte's high bits give the count of continuation bytes, and its low bits start the
  // value.
  const uint8_t lead = b[at];
  int extra;
  char32_t c;
  if (lead < 0x80) {
    extra = 0;
    c = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    c = lead & 0x07;
  } else {
    Fail(name, "bad UTF-8 in the Unicode table");
  }
  if (at + 1 + static_cast<size_t>(extra) > end) Fail(name, "truncated Unicode table");
  for (int i = 1; i <= extra; ++i) {
    const uint8_t cont = b[at + static_cast<size_t>(i)];
    if ((cont & 0xC0) != 0x80) Fail(name, "bad UTF-8 in the Unicode table");
    // Each continuation adds six bits: E2 98 BA gives 0x2, then 0x98, then 0x263A.
    c = (c << 6) | (cont & 0x3F);
  }
  at += 1 + static_cast<size_t>(extra);
  return c;
}

void ReadGlyphs(PsfFont& font, const std::vector<uint8_t>& b, size_t offset, size_t count,
                size_t glyph_bytes, const std::string& name) {
  // Ink indexes a glyph at y * bytesPerRow + x / 8, so each glyph must hold exactly that many
  // bytes.
  if (glyph_bytes != static_cast<size_t>(font.bytesPerRow) * static_cast<size_t>(font.height)) {
    Fail(name, "glyph size does not match its width and height");
  }
  // offset is tested first so that b.size() - offset cannot wrap; the header limits and the check
  // above keep count * glyph_bytes small.
  if (offset > b.size() || count * glyph_bytes > b.size() - offset) Fail(name, "truncated glyphs");
  for (size_t i = 0; i < count; ++i) {
    const auto first = b.begin() + static_cast<std::ptrdiff_t>(offset + i * glyph_bytes);
    // Each glyph is copied into its own vector, so its index in glyphs is its position in the
    // file.
    font.glyphs.emplace_back(first, first + static_cast<std::ptrdiff_t>(glyph_bytes));
  }
}

}  // namespace

bool PsfFont::Ink(int glyph, int x, int y) const {
  // Out-of-range glyphs and pixels read as blank rather than throwing.
  if (glyph < 0 || static_cast<size_t>(glyph) >= glyphs.size()) return false;
  if (x < 0 || x >= width || y < 0 || y >= height) return false;
  const uint8_t byte =
      glyphs[static_cast<size_t>(glyph)][static_cast<size_t>(y * bytesPerRow + x / 8)];
  // For a 12-pixel-wide font bytesPerRow is 2, so pixel (10, 3) is bit 0x80 >> 2 of byte 7.
  return (byte & (0x80 >> (x % 8))) != 0;
}

PsfFont ParsePsfFont(const std::vector<uint8_t>& b, const std::string& name) {
  PsfFont font;
  if (b.size() >= 4 && b[0] == 0x36 && b[1] == 0x04) {
    // Version 1: 8 pixels wide, 256 or 512 glyphs; table entries are UCS-2, 0xFFFE starts
    // a combining sequence and 0xFFFF ends a glyph's list.
    const uint8_t mode = b[2];
    // Mode bit 0 selects 512 glyphs; bit 1 says a Unicode table follows the glyphs.
    const size_t count = (mode & 0x01) ? 512 : 256;
    font.width = 8;
    font.height = b[3];
    font.bytesPerRow = 1;
    if (font.height == 0) Fail(name, "zero glyph height");
    // With one byte per row a glyph is height bytes long, starting right after the 4-byte header.
    ReadGlyphs(font, b, 4, count, static_cast<size_t>(font.height), name);
    if (!(mode & 0x02)) Fail(name, "no Unicode table");
    size_t at = 4 + count * static_cast<size_t>(font.height);
    bool in_sequence = false;
    // glyph advances only on each 0xFFFF, so reading stops once every glyph's list has ended.
    for (size_t glyph = 0; glyph < count;) {
      if (at + 2 > b.size()) Fail(name, "truncated Unicode table");
      const char32_t u = static_cast<char32_t>(b[at] | b[at + 1] << 8);
      at += 2;
      if (u == 0xFFFF) {
        ++glyph;
        in_sequence = false;
      } else if (u == 0xFFFE) {
        in_sequence = true;
      } else if (!in_sequence) {
        // emplace keeps the first glyph listed for a character, and later ones are ignored.
        font.glyphOf.emplace(u, static_cast<int>(glyph));
      }
    }
    return font;
  }

  if (b.size() >= 32 && Le32(b, 0) == 0x864AB572u) {
    // Version 2: any width, rows padded to whole bytes; the table is UTF-8 with 0xFE
    // before a sequence and 0xFF at the end of each glyph's list.
    const uint32_t header_size = Le32(b, 8);
    const uint32_t flags = Le32(b, 12);
    const uint32_t count = Le32(b, 16);
    const uint32_t glyph_bytes = Le32(b, 20);
    font.height = static_cast<int>(Le32(b, 24));
    font.width = static_cast<int>(Le32(b, 28));
    // These limits keep the later size arithmetic small and reject headers that would make it
    // overflow.
    if (font.width <= 0 || font.height <= 0 || font.width > 64 || font.height > 64 ||
        count > 65536) {
      Fail(name, "implausible header");
    }
    font.bytesPerRow = (font.width + 7) / 8;
    // Glyphs start at the header size the file states, not at a fixed offset.
    ReadGlyphs(font, b, header_size, count, glyph_bytes, name);
    if (!(flags & 0x01)) Fail(name, "no Unicode table");
    size_t at = header_size + static_cast<size_t>(count) * glyph_bytes;
    bool in_sequence = false;
    for (uint32_t glyph = 0; glyph < count;) {
      if (at >= b.size()) Fail(name, "truncated Unicode table");
      // 0xFF and 0xFE never occur in UTF-8, so testing them before decoding cannot misread a
      // character.
      if (b[at] == 0xFF) {
        ++at;
        ++glyph;
        in_sequence = false;
      } else if (b[at] == 0xFE) {
        ++at;
        in_sequence = true;
      } else {
        const char32_t u = DecodeUtf8(b, at, b.size(), name);
        if (!in_sequence) font.glyphOf.emplace(u, static_cast<int>(glyph));
      }
    }
    return font;
  }
  Fail(name, "not a PSF font");
}

PsfFont LoadPsfFont(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");  // reads uncompressed files unchanged too
  if (!file) throw std::runtime_error("cannot open font " + path);
  std::vector<uint8_t> bytes;
  // gzread returns the bytes read, 0 at the end and a negative count on error.
  uint8_t buffer[65536];
  for (;;) {
    const int n = gzread(file, buffer, sizeof buffer);
    if (n < 0) {
      gzclose(file);
      throw std::runtime_error("cannot decompress font " + path);
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
    // Checked after each chunk, so reading stops once more than 64 MiB has arrived.
    if (bytes.size() > (64u << 20)) {
      gzclose(file);
      throw std::runtime_error("font " + path + " is implausibly large");
    }
  }
  gzclose(file);
  // The path serves as the font's name in error messages.
  return ParsePsfFont(bytes, path);
}
