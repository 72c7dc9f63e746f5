// Image decoding against files written by outside encoders, cube-face naming, and the
// pure rules behind multisample counts and framebuffer resizing. No GL context here.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <zlib.h>

#include "support/test_images.h"
#include "support/test_support.h"
#include "util/data/datafile.h"
#include "util/fbo/fbo.h"
#include "util/texture/decode_ahead.h"
#include "util/texture/image_loader.h"
#include "util/texture/texture.h"
#include "util/texture/texturecube.h"

namespace {

using testimages::Pixels;

class TextureFiles : public ::testing::Test {
 protected:
  // Each test starts from a reset data-file service in loose mode. TearDown resets the service
  // again, so nothing crosses into the next test.
  void SetUp() override {
    setenv("OXTRELLE_UNATTENDED", "1", 1);
    ResetDataFileService();
    SetDataFileMode(DataFileModeLoose);
  }
  void TearDown() override { ResetDataFileService(); }


  // For the fixture's life, fatal errors arrive as exceptions, which FatalMessage catches and
  // returns as text.
  testsupport::ThrowOnFatal fatal_;
  testsupport::TempDir dir_{true};
};

// w x h pixels whose every byte differs, so a swapped row or channel shows.
Pixels Ramp(int w, int h, int channels) {
  // Byte i is 10 + 7i modulo 256: 10, 17, 24 and so on. Since 7 and 256 share no factor, any 256
  // consecutive bytes all differ.
  Pixels p(static_cast<size_t>(w) * h * channels);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(10 + i * 7);
  return p;
}

// Row y of the output is row h − 1 − y of the input. Rows are w × channels bytes with no padding.
Pixels FlipRows(const Pixels& p, int w, int h, int channels) {
  Pixels out(p.size());
  const size_t row = static_cast<size_t>(w) * channels;
  for (int y = 0; y < h; ++y) {
    std::copy_n(p.begin() + static_cast<long>((h - 1 - y) * row), row,
                out.begin() + static_cast<long>(y * row));
  }
  return out;
}

TEST_F(TextureFiles, DecodesEightBitImagesWithRowsInTheRequestedOrder) {
  // Odd width: rows are not a multiple of four bytes.
  constexpr int w = 3, h = 2;
  struct Case {
    const char* file;
    int channels;
    bool flip;
  };
  // With flip true the decoded rows must come out in reverse order. The as-stored PNG is loaded
  // unflipped and must equal the written bytes.
  const Case cases[] = {
      {"rgb.png", 3, true},  {"rgba.png", 4, true}, {"rgb_as_stored.png", 3, false},
      {"rgb.bmp", 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Pixels raw = Ramp(w, h, c.channels);
    const std::string name = c.file;
    // WriteBmp takes no channel count, so the only BMP case has three channels.
    if (name.ends_with(".png")) {
      ASSERT_TRUE(testimages::WritePng(c.file, w, h, c.channels, 8, raw));
    } else {
      ASSERT_TRUE(testimages::WriteBmp(c.file, w, h, raw));
    }
    Texture t;
    ASSERT_TRUE(load_image(t, c.file, c.flip));
    EXPECT_EQ(t.width, 3u);
    EXPECT_EQ(t.height, 2u);
    EXPECT_EQ(t.bpp, c.channels * 8u);
    EXPECT_EQ(t.format, c.channels == 3 ? GLenum(GL_RGB) : GLenum(GL_RGBA));
    EXPECT_EQ(t.internalFormat, c.channels == 3 ? GLenum(GL_RGB8) : GLenum(GL_RGBA8));
    EXPECT_EQ(t.imageData, c.flip ? FlipRows(raw, w, h, c.channels) : raw);
    EXPECT_EQ(t.id, 0u) << "decoding creates no GL object";
  }
}

TEST_F(TextureFiles, JpegFromCjpegIsStoredBottomRowFirst) {
  // Top half red, bottom half blue, in whole 8x8 blocks so the colours survive encoding.
  constexpr int w = 16, h = 16;
  Pixels raw = testimages::Solid(w, h / 2, {255, 0, 0});
  const Pixels blue = testimages::Solid(w, h / 2, {0, 0, 255});
  raw.insert(raw.end(), blue.begin(), blue.end());
  // Baseline; progressive, with Huffman tables between its scans; restart markers inside
  // the scan data: the segment walk before decoding lets each through.
  for (const char* options : {"", "-progressive", "-restart 1B -optimize"}) {
    SCOPED_TRACE(options);
    ASSERT_TRUE(testimages::WriteJpeg("picture.jpg", w, h, raw, options));
    Texture t;
    ASSERT_TRUE(load_image(t, "picture.jpg", true));
    ASSERT_EQ(t.bpp, 24u);
    ASSERT_EQ(t.imageData.size(), static_cast<size_t>(w * h * 3));
    // Lossy encoding moves the colours a little, so each channel may be up to 12 off.
    auto near = [](uint8_t v, int expected) { return std::abs(v - expected) <= 12; };
    const uint8_t* first = &t.imageData[0];
    // With flipping, the first stored row is the picture's bottom (blue). The last row, (16 − 1) ×
    // 16 × 3 = 720 bytes in, is the top (red).
    const uint8_t* last = &t.imageData[(h - 1) * w * 3];
    EXPECT_TRUE(near(first[0], 0) && near(first[2], 255)) << int(first[0]) << "," << int(first[2]);
    EXPECT_TRUE(near(last[0], 255) && near(last[2], 0)) << int(last[0]) << "," << int(last[2]);
  }
}

TEST_F(TextureFiles, RadianceHdrIsBroughtToEightBitsAndKeptTopRowFirst) {
  // RGBE: value = mantissa x 2^(exponent - 136). Top row (1.0, 0.5, 0.25), bottom row 0.
  const Pixels rgbe = {128, 64, 32, 129, 128, 64, 32, 129, 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_TRUE(testimages::WriteHdr("sky.hdr", 2, 2, rgbe));

  Texture t;
  ASSERT_TRUE(load_image(t, "sky.hdr", false));
  EXPECT_EQ(t.bpp, 24u);
  EXPECT_EQ(t.format, GLenum(GL_RGB));
  ASSERT_EQ(t.imageData.size(), 12u);
  // stb's default tone curve: 255 x value^(1/2.2).
  const float linear[3] = {1.0f, 0.5f, 0.25f};
  for (int c = 0; c < 3; ++c) {
    // 0.5 gives 0.5^(1/2.2) × 255 ≈ 186.1, which the + 0.5 rounds to 186. 0.25 gives 136 and 1.0
    // gives 255. One step of slack allows for rounding.
    const int expected = static_cast<int>(std::pow(linear[c], 1.0f / 2.2f) * 255.0f + 0.5f);
    EXPECT_NEAR(t.imageData[c], expected, 1) << "channel " << c;
    // The bottom row starts at byte 2 × 3 = 6.
    EXPECT_EQ(t.imageData[6 + c], 0) << "bottom row stays last";
  }
}

TEST_F(TextureFiles, RefusesWhatTheEngineCannotUseNamingTheFile) {
  ASSERT_TRUE(testimages::WritePng("grey.png", 2, 2, 1, 8, Ramp(2, 2, 1)));
  ASSERT_TRUE(testimages::WritePng("grey_alpha.png", 2, 2, 2, 8, Ramp(2, 2, 2)));
  ASSERT_TRUE(testimages::WritePng("deep.png", 2, 2, 3, 16, Ramp(2, 2, 6)));
  ASSERT_TRUE(testimages::WritePng("whole.png", 8, 8, 3, 8, Ramp(8, 8, 3)));
  const Pixels whole = testsupport::ReadAll("whole.png");
  // The first half of a valid PNG, cut off mid-stream.
  const Pixels truncated(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2));
  testsupport::WriteAll("truncated.png", truncated.data(), truncated.size());
  testsupport::WriteAll("junk.png", std::string("this is not an image"));

  struct Case {
    const char* file;
    std::string expected;  // the message starts with this
  };
  const Case cases[] = {
      {"grey.png", "Unexpected number of channels (1) in file grey.png"},
      {"grey_alpha.png", "Unexpected number of channels (2) in file grey_alpha.png"},
      {"deep.png", "HDR 16 bit image not supported yet (deep.png)"},
      {"junk.png", "Failed to load image junk.png\nFailure reason: "},
      {"truncated.png", "Failed to load image truncated.png\nFailure reason: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Texture t;
    const std::string message = testsupport::FatalMessage([&] { load_image(t, c.file, true); });
    // rfind at position 0 tests only for a prefix, so text after the expected start is allowed.
    EXPECT_EQ(message.rfind(c.expected, 0), 0u) << message;
  }
  // stb's reason follows the name.
  Texture t;
  const std::string junk = testsupport::FatalMessage([&] { load_image(t, "junk.png", true); });
  // The reason after the prefix must not be empty.
  EXPECT_GT(junk.size(), std::string("Failed to load image junk.png\nFailure reason: ").size());

  // An empty buffer fails with the same prefix rather than some other error.
  const std::string empty =
      testsupport::FatalMessage([&] { load_image_from_memory(t, "nothing.png", {}, true); });
  EXPECT_EQ(empty.rfind("Failed to load image nothing.png\nFailure reason: ", 0), 0u) << empty;
}

TEST_F(TextureFiles, DecodeAheadHandsOverThePacksPicturesOnceAndLeavesTheRestToTheLoading) {
  ASSERT_TRUE(testimages::WritePng("rgb.png", 3, 2, 3, 8, Ramp(3, 2, 3)));
  ASSERT_TRUE(testimages::WritePng("rgba.png", 2, 2, 4, 8, Ramp(2, 2, 4)));
  ASSERT_TRUE(testimages::WritePng("late.png", 2, 1, 3, 8, Ramp(2, 1, 3)));
  ASSERT_TRUE(testimages::WritePng("grey.png", 2, 2, 1, 8, Ramp(2, 2, 1)));
  const Pixels whole = testsupport::ReadAll("rgb.png");
  // What the helper cannot decode (or is no picture at all) stays with the loading.
  std::vector<DataFileEntry> entries;
  for (const char* name : {"rgb.png", "grey.png", "rgba.png", "late.png"}) {
    // Entries hold copies of the files' bytes; the helper is handed no file names to open.
    entries.push_back(DataFileEntry{name, testsupport::ReadAll(name), false});
  }
  // The first 40 bytes of a valid PNG.
  entries.push_back(DataFileEntry{"truncated.png", Pixels(whole.begin(), whole.begin() + 40), false});
  entries.push_back(DataFileEntry{"notes.txt", Pixels{'h', 'i'}, false});

  PictureDecodeAhead ahead;
  ahead.Start(entries, kImageMaxSideWithoutContext);
  // Waiting until idle means every picture the helper will decode is ready before anything is
  // taken.
  ahead.WaitUntilIdle();
  for (const char* name : {"rgb.png", "rgba.png"}) {
    SCOPED_TRACE(name);
    DecodedPicture picture;
    ASSERT_TRUE(TakeDecodedPicture(name, picture));
    Texture taken, decoded;
    // A handed-over picture must equal a direct decode of the same bytes with the same flip.
    StorePicture(taken, name, std::move(picture), true);
    ASSERT_TRUE(load_image_from_memory(decoded, name, testsupport::ReadAll(name), true));
    EXPECT_EQ(taken.width, decoded.width);
    EXPECT_EQ(taken.height, decoded.height);
    EXPECT_EQ(taken.bpp, decoded.bpp);
    EXPECT_EQ(taken.imageData, decoded.imageData);
    // Taking removes the picture, so a second take fails.
    EXPECT_FALSE(TakeDecodedPicture(name, picture)) << "handed over once";
  }
  DecodedPicture picture;
  // One-channel pictures, cut-short data, non-pictures and names never given all stay with the
  // loading.
  for (const char* name : {"grey.png", "truncated.png", "notes.txt", "absent.png"}) {
    EXPECT_FALSE(TakeDecodedPicture(name, picture)) << name;
  }
  // What nobody took goes with the helper.
  ahead.Stop();
  // late.png was decoded, but Stop discards it because nobody took it first.
  EXPECT_FALSE(TakeDecodedPicture("late.png", picture));
}

// A PNG that is only its signature and a header announcing the given size.
std::string PngHeaderOnly(uint32_t width, uint32_t height) {
  // Width and then height follow the chunk type, each big-endian.
  std::string chunk = "IHDR";
  for (const uint32_t v : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>((v >> shift) & 0xFF);
  }
  // These five bytes complete the 13 bytes that the length field announces.
  chunk += std::string("\x08\x06\x00\x00\x00", 5);
  // PNG's CRC covers the chunk type and data, so the header passes the checksum and decoding
  // reaches the size check.
  const uint32_t crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const unsigned char*>(chunk.data()), static_cast<unsigned>(chunk.size())));
  std::string out("\x89PNG\r\n\x1a\n\x00\x00\x00\x0d", 12);
  out += chunk;
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((crc >> shift) & 0xFF);
  // Signature 8, length 4, type and data 17, CRC 4: 33 bytes, which is why a chunk appended after
  // it starts at byte 33.
  return out;
}

TEST_F(TextureFiles, OnlyTheFourFormatsAreDecodedAndTheSizeIsCheckedFirst) {
  // 19 bytes that a decoder taking every format reads as a 62744 x 3568 TGA picture.
  const std::string tga("\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x18\xf5\xf0\x0d\x18\x00\x00", 19);
  const std::string gif = "GIF89a\x01\x00\x01\x00\x00\x00\x00;";
  const std::string pnm = "P6\n1 1\n255\n\x01\x02\x03";
  struct Case {
    std::string bytes;
    std::string reason;
  };
  // The largest side is 16384, so 16385 wide or 100000 tall is refused. 16384 × 16384 = 268435456
  // pixels passes the side check but exceeds 67108864.
  const Case cases[] = {
      {tga, "not a PNG, JPEG, BMP or Radiance HDR picture"},
      {gif, "not a PNG, JPEG, BMP or Radiance HDR picture"},
      {pnm, "not a PNG, JPEG, BMP or Radiance HDR picture"},
      {PngHeaderOnly(16385, 1), "16385 x 1 pixels is larger than the largest texture, 16384 x 16384"},
      {PngHeaderOnly(1, 100000), "1 x 100000 pixels is larger than the largest texture, 16384 x 16384"},
      {PngHeaderOnly(16384, 16384), "16384 x 16384 pixels is more than the 67108864 pixels a picture may have"},
      // Run-length data that ends after the first of four components: the decoder would
      // read zero-length runs for ever.
      {std::string("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 8\n\x02\x02\x00\x08\x88\x01", 51),
       "bad RLE data in HDR (the data ends inside a run)"},
  };
  for (const Case& c : cases) {
    Texture t;
    const Pixels bytes(c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(testsupport::FatalMessage([&] { load_image_from_memory(t, "big.png", bytes, true); }),
              "Failed to load image big.png\nFailure reason: " + c.reason);
    // A refused picture leaves no pixel data behind.
    EXPECT_TRUE(t.imageData.empty());
  }
  // Just under both limits the header is accepted and decoding goes on to fail on the
  // missing pixel data, not on the size.
  Texture t;
  // 8192 × 8192 = 67108864 exactly, so a picture at the pixel limit is accepted.
  const std::string fits = PngHeaderOnly(8192, 8192);
  const std::string message = testsupport::FatalMessage(
      [&] { load_image_from_memory(t, "fits.png", Pixels(fits.begin(), fits.end()), true); });
  EXPECT_EQ(message.rfind("Failed to load image fits.png\nFailure reason: ", 0), 0u) << message;
  // The message does not mention pixels, so the failure is not a size complaint.
  EXPECT_EQ(message.find("pixels"), std::string::npos) << message;
}

// A JPEG marker segment whose length covers `body`.
std::string Segment(unsigned char marker, const std::string& body) {
  // The length counts its own two bytes, so a 65-byte body gives 67, written big-endian.
  const size_t length = body.size() + 2;
  return std::string("\xFF", 1) + char(marker) + char(length >> 8) + char(length & 0xFF) + body;
}

// A JPEG stream: the start marker, then one marker segment.
std::string JpegWithSegment(unsigned char marker, const std::string& body) {
  // The start marker takes two bytes, so the segment's marker is at byte 2 and its body at byte 6,
  // the position the messages report.
  return std::string("\xFF\xD8", 2) + Segment(marker, body);
}

std::string Counts(std::initializer_list<int> first) {
  // Sixteen code-length counts, filled from the front with zeros after. Counts({0x81, 0x80})
  // announces 129 + 128 = 257 codes.
  std::string counts(16, '\0');
  size_t i = 0;
  for (int c : first) counts[i++] = char(c);
  return counts;
}

// A BMP header (54 bytes, BITMAPINFOHEADER) announcing width x height at `bits`, pixel
// data at byte 54, no pixels.
std::string BmpHeader(int32_t width, int32_t height, uint16_t bits) {
  std::string b(54, '\0');
  // Writes v little-endian into bytes at to at + bytes − 1, as BMP stores its fields.
  const auto put = [&](size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
  };
  b[0] = 'B';
  b[1] = 'M';
  // The values at offsets 2 and 10 make the file 54 bytes long with pixel data starting at byte
  // 54, so the file ends where the pixels would begin.
  put(2, 54, 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, uint32_t(width), 4);
  put(22, uint32_t(height), 4);
  put(26, 1, 2);
  put(28, bits, 2);
  return b;
}

TEST_F(TextureFiles, StructuresTheDecoderWouldTrustAreRefusedBeforeDecoding) {
  // One 8 x 8 grey block: quantisation table 0, a frame whose component uses it, Huffman
  // tables of both classes in slot 0, and a scan of that component with both.
  const std::string dqt = Segment(0xDB, '\0' + std::string(64, '\x01'));
  const std::string sof = Segment(0xC0, std::string("\x08\x00\x08\x00\x08\x01\x01\x11\x00", 9));
  const std::string dc = Segment(0xC4, '\0' + Counts({1}) + '\0');
  const std::string ac = Segment(0xC4, "\x10" + Counts({1}) + '\0');
  const std::string sos = Segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6)) + std::string("\x00\xFF\xD9", 3);
  const std::string soi("\xFF\xD8", 2);
  const std::string hdr_2x2 = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 2\n";
  const std::string hdr_8x1 = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 8\n";
  struct Case {
    const char* what;
    std::string bytes;
    std::string reason;
  };
  // Positions add up as follows. The start marker takes 2 bytes, the quantisation segment 69, the
  // frame 13 and each Huffman segment 22, so the scan begins at 2 + 69 + 13 + 22 = 106, or at 59
  // without the quantisation segment. The second Huffman table in its case starts at 6 + 1 + 16 +
  // 1 = 24.
  const Case cases[] = {
      {"9 bytes: a Huffman segment far longer than the file, whose counts add up to 362",
       std::string("\xFF\xD8\xFF\xC4\xF0\x00\x00\x8D\xDD", 9),
       "JPEG segment FFC4 at byte 2 is 61440 bytes long; only 5 are left"},
      {"257 codes in a segment of the right length", JpegWithSegment(0xC4, '\0' + Counts({0x81, 0x80})),
       "JPEG Huffman table at byte 6 has 257 codes, more than 256"},
      {"Huffman class 2", JpegWithSegment(0xC4, "\x20" + Counts({})),
       "JPEG Huffman table at byte 6 has class 2 and slot 0 (classes 0-1, slots 0-3)"},
      {"Huffman slot 4", JpegWithSegment(0xC4, "\x14" + Counts({})),
       "JPEG Huffman table at byte 6 has class 1 and slot 4 (classes 0-1, slots 0-3)"},
      {"more codes than symbols in the segment", JpegWithSegment(0xC4, '\0' + Counts({3}) + "\x01"),
       "JPEG Huffman table at byte 6 has 3 codes but its segment has room for 1 symbols"},
      {"a second Huffman table cut short", JpegWithSegment(0xC4, '\0' + Counts({1}) + "\x05" + "\x01\x00"),
       "JPEG Huffman table at byte 24 is cut short"},
      {"quantisation precision 2", JpegWithSegment(0xDB, "\x20" + std::string(64, '\x01')),
       "JPEG quantisation table at byte 6 has precision 2 and slot 0 (precisions 0-1, slots 0-3)"},
      {"quantisation slot 4", JpegWithSegment(0xDB, "\x04" + std::string(64, '\x01')),
       "JPEG quantisation table at byte 6 has precision 0 and slot 4 (precisions 0-1, slots 0-3)"},
      {"16-bit quantisation table in room for 8 bits", JpegWithSegment(0xDB, "\x10" + std::string(64, '\x01')),
       "JPEG quantisation table at byte 6 is cut short"},
      // The decoder's tables start as whatever its memory held.
      {"a scan with no DC table", soi + dqt + sof + ac + sos,
       "JPEG scan at byte 106 decodes with DC Huffman table 0, which no segment defines"},
      {"a scan with no AC table", soi + dqt + sof + dc + sos,
       "JPEG scan at byte 106 decodes with AC Huffman table 0, which no segment defines"},
      {"a scan whose component has no quantisation table", soi + sof + dc + ac + sos,
       "JPEG scan at byte 59 needs quantisation table 0, which no segment defines"},
      {"a segment length below its own two bytes", std::string("\xFF\xD8\xFF\xE0\x00\x01", 6),
       "JPEG segment FFE0 at byte 2 has a length of 1"},
      {"a bad segment after scan data holding stuffed bytes and a restart marker",
       std::string("\xFF\xD8\xFF\xDA\x00\x02\x12\xFF\x00\x34\xFF\xD0\x56\xFF\xC4\xF0\x00\x00\x8D\xDD", 20),
       "JPEG segment FFC4 at byte 13 is 61440 bytes long; only 5 are left"},
      {"an empty image data chunk before any data", PngHeaderOnly(2, 2) + std::string("\0\0\0\0IDAT\0\0\0\0", 12),
       "PNG chunk IDAT at byte 33 is empty"},
      {"54 bytes announcing 8192 x 8192 at 32 bits", BmpHeader(8192, 8192, 32),
       "BMP pixel data ends at byte 54; 8192 rows of 8192 pixels at 32 bits end at byte 268435510"},
      {"rows of 8 bits", BmpHeader(4, 3, 8) + std::string(11, '\0'),
       "BMP pixel data ends at byte 65; 3 rows of 4 pixels at 8 bits end at byte 66"},
      {"flat HDR pixels short of the picture", hdr_2x2 + std::string(12, '\x40'),
       "HDR pixel data is 12 bytes; 2 x 2 pixels stored flat need 16"},
      {"an HDR row without the run-length mark reads the whole picture flat", hdr_8x1 + "\x01\x01\x01\x01",
       "HDR pixel data is 4 bytes; 8 x 1 pixels stored flat need 32"},
  };
  // More worked numbers: 8192 rows of 8192 × 4 bytes end at 54 + 268435456 = 268435510, and three
  // 4-byte rows of 8-bit pixels need 66. The FFC4 after the scan data sits at byte 13 once the
  // stuffed FF 00 and the restart FF D0 are counted as scan bytes. Flat HDR needs 4 bytes per
  // pixel: 16 for 2 × 2 and 32 for 8 × 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Texture t;
    const Pixels bytes(c.bytes.begin(), c.bytes.end());
    // Every case must fail with exactly its own reason.
    EXPECT_EQ(testsupport::FatalMessage([&] { load_image_from_memory(t, "hostile.jpg", bytes, true); }),
              "Failed to load image hostile.jpg\nFailure reason: " + c.reason);
  }

  // With every table defined, the same stream passes and decodes, to the one grey channel
  // the engine does not take.
  Texture block;
  // With every table present the stream decodes, and only the channel-count check refuses it.
  const std::string whole_jpeg = soi + dqt + sof + dc + ac + sos;
  EXPECT_EQ(testsupport::FatalMessage([&] {
              load_image_from_memory(block, "block.jpg", Pixels(whole_jpeg.begin(), whole_jpeg.end()), true);
            }),
            "Unexpected number of channels (1) in file block.jpg");

  // A BMP's rows are its pixel data: a 3 x 2 picture of 24 bits has rows of 9 bytes padded
  // to 12. Without the last row's padding it still decodes; a byte less is refused.
  ASSERT_TRUE(testimages::WriteBmp("whole.bmp", 3, 2, Ramp(3, 2, 3)));
  const Pixels whole = testsupport::ReadAll("whole.bmp");
  // 54 header bytes, then two rows padded from 9 to 12 bytes.
  ASSERT_EQ(whole.size(), 54u + 2 * 12);
  Texture decoded;
  // Dropping the last row's 3 padding bytes leaves 75, exactly 54 + 12 + 9, and the file still
  // decodes to the flipped ramp.
  ASSERT_TRUE(load_image_from_memory(decoded, "padless.bmp", Pixels(whole.begin(), whole.end() - 3), true));
  EXPECT_EQ(decoded.imageData, FlipRows(Ramp(3, 2, 3), 3, 2, 3));
  Texture refused;
  // One byte fewer, 74, falls short of the 75 bytes the rows need.
  EXPECT_EQ(testsupport::FatalMessage(
                [&] { load_image_from_memory(refused, "short.bmp", Pixels(whole.begin(), whole.end() - 4), true); }),
            "Failed to load image short.bmp\nFailure reason: BMP pixel data ends at byte 74; 2 rows of 3 pixels at 24 "
            "bits end at byte 75");
}

TEST_F(TextureFiles, FlippedCopyAndAspectRatio) {
  Texture t;
  t.name = "strip";
  t.width = 2;
  t.height = 3;
  t.bpp = 24;
  t.imageData = Ramp(2, 3, 3);
  // Returns a flipped copy; the texture's own pixels are left alone.
  EXPECT_EQ(t.get_image_data_flipped_vertically(), FlipRows(t.imageData, 2, 3, 3));
  EXPECT_EQ(t.imageData, Ramp(2, 3, 3)) << "the texture's own pixels stay as they are";

  t.width = 1920;
  t.height = 1080;
  // 1920 / 1080 = 1.7777778.
  EXPECT_FLOAT_EQ(t.get_aspect_ratio(), 1.7777778f);
  t.height = 0;
  EXPECT_EQ(testsupport::FatalMessage([&] { t.get_aspect_ratio(); }), "Invalid texture!");

  Texture empty;
  empty.name = "blank";
  EXPECT_EQ(testsupport::FatalMessage([&] { empty.get_image_data_flipped_vertically(); }),
            "Image data for blank is empty when calling get_image_data_flipped_vertically(). "
            "Probably a bug.");
  // Fields set by hand that disagree with the pixels must not be read past.
  t.width = 4;
  t.height = 4;
  EXPECT_EQ(testsupport::FatalMessage([&] { t.get_image_data_flipped_vertically(); }), "Assert failed");
}

TEST_F(TextureFiles, CubeFaceSchemesAreTriedInOrder) {
  auto touch = [](const std::string& dir, const std::vector<std::string>& words) {
    std::filesystem::create_directories(dir);
    for (const auto& w : words) testsupport::WriteAll(dir + "/sky_" + w + ".png", std::string());
  };
  touch("both", {"negx", "posx", "negy", "posy", "negz", "posz"});
  // The "both" directory now holds two complete schemes; the negx-posx scheme comes first and
  // wins.
  touch("both", {"left", "right", "down", "up", "back", "front"});
  // "up" is missing here, so the left-right-down-up scheme is incomplete and the bottom-top scheme
  // is found.
  touch("bottom_top", {"left", "right", "down", "bottom", "top", "back", "front"});
  touch("short", {"nx", "px", "ny", "py", "nz", "pz"});
  touch("zero", {"left_0", "right_0", "bottom_0", "top_0", "back_0", "front_0"});
  // posz is missing, so no scheme is complete.
  touch("five", {"negx", "posx", "negy", "posy", "negz"});

  struct Case {
    const char* dir;
    std::array<const char*, 6> words;
  };
  const Case found[] = {
      {"both", {"negx", "posx", "negy", "posy", "negz", "posz"}},
      {"bottom_top", {"left", "right", "bottom", "top", "back", "front"}},
      {"short", {"nx", "px", "ny", "py", "nz", "pz"}},
      {"zero", {"left_0", "right_0", "bottom_0", "top_0", "back_0", "front_0"}},
  };
  for (const Case& c : found) {
    SCOPED_TRACE(c.dir);
    // The faces come back in the scheme's own listed order.
    const auto files = find_cube_face_files(std::string(c.dir) + "/sky_", "png");
    ASSERT_TRUE(files.has_value());
    for (size_t i = 0; i < 6; ++i) {
      EXPECT_EQ((*files)[i], std::string(c.dir) + "/sky_" + c.words[i] + ".png");
    }
  }
  EXPECT_FALSE(find_cube_face_files("five/sky_", "png").has_value());
  // Only files with the requested extension count.
  EXPECT_FALSE(find_cube_face_files("both/sky_", "jpg").has_value());

  try {
    TextureCube cube("five/sky_", "png", true, false);
    ADD_FAILURE() << "expected a runtime error";
  } catch (const std::runtime_error& e) {
    // The message names the first word of each of the first two schemes.
    EXPECT_STREQ(e.what(), "Could not find cubemap files with path five/sky_[negx|left].png");
  }
}

TEST(SampleCount, LargestSupportedUpToTheRequestElseSmallestAbove) {
  struct Case {
    uint32_t requested;
    std::vector<std::vector<int>> supported;
    int max_samples;
    uint32_t expected;
  };
  // Worked cases: asking for 3 from {8, 4, 2} gives 2, the largest not above the request. Asking
  // for 2 from {4} gives 4, the smallest above it. With {8, 4, 2} and {4, 2} only counts every
  // attachment supports qualify, so 8 becomes 4. A max of 8 caps {16, 8} at 8, and a max of 0
  // gives 0.
  const Case cases[] = {
      {2, {{4}}, 4, 4},                   // llvmpipe offers only 4
      {8, {{4}}, 4, 4},
      {4, {{16, 8, 4, 2}}, 16, 4},
      {3, {{8, 4, 2}}, 8, 2},             // never more than asked when a count fits
      {8, {{8, 4, 2}, {4, 2}}, 8, 4},     // one count for every attachment
      {2, {{}, {4}}, 4, 4},               // a format without a list has no say
      {16, {{16, 8}}, 8, 8},              // GL_MAX_SAMPLES caps the list
      {8, {{}}, 4, 4},                    // nothing listed: capped request
      {0, {{4}}, 4, 0},
      {4, {{4}}, 0, 0},                   // no multisampling at all
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pick_sample_count(c.requested, c.supported, c.max_samples), c.expected)
        << "request " << c.requested << ", max " << c.max_samples;
  }
}

TEST(FBOResize, PowerOfTwoFallbackIsHalfTheNextPowerOfTheWidth) {
  struct Case {
    int32_t w, h;
    bool npot;
    std::pair<int32_t, int32_t> expected;
  };
  // Without npot, both sides become half the next power of two at or above the width: 1920 → 2048
  // → 1024, 1024 → 512, 1025 → 1024 and 2 → 1. The height plays no part. With npot the size stays
  // as it is.
  const Case cases[] = {
      {1920, 1080, false, {1024, 1024}}, {1024, 1024, false, {512, 512}},
      {1025, 10, false, {1024, 1024}},   {2, 900, false, {1, 1}},
      {1920, 1080, true, {1920, 1080}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fbo_resize_target(c.w, c.h, c.npot), c.expected) << c.w << "x" << c.h;
  }
}

}  // namespace
