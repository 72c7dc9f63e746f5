// The AVI writer, checked against ffprobe and ffmpeg: what they read from our files must
// be what was written.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/avi.h"
#include "support/test_support.h"
#include "system/avi_writer.h"

namespace {

namespace fs = std::filesystem;
using testsupport::HaveProgram;
using testsupport::ReadAll;
using testsupport::RunCommand;
using testsupport::TempDir;
using testsupport::WriteAll;

// Sixteen-bit PCM, two channels at 44100 Hz, so each sample frame takes 4 bytes; the split test
// relies on those 4 bytes when it sizes a frame's sound.
constexpr platform::WaveFormat kStereo = platform::Pcm16Format(2, 44100);
// 44100 / 30 = 1470 sample frames of sound for each video frame at 30 fps; the division is exact.
constexpr int kSamplesPerFrame = 44100 / 30;

// Single quotes keep paths with spaces, such as the temporary files here, as one shell word.
std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// Rows of a 24-bit picture as OpenGL reads them back with its default pack alignment of 4.
int64_t Stride(int width) { return (width * 3 + 3) & ~3; }

// A frame as the framebuffer read-back delivers it: bottom row first, rows padded to
// 4 bytes. Every row and column differs, so a flip, a shear or a lost pad byte shows.
std::vector<uint8_t> MakeFrame(int width, int height, int number) {
  // With 3 bytes per pixel and rows rounded up to 4 bytes, a width of 1366 gives 4098 bytes per
  // row, stored as 4100; a width of 30 gives 90, stored as 92; a width of 5 gives 15, stored as
  // 16.
  const int64_t stride = Stride(width);
  // Pad bytes start as 0xEE and nothing overwrites them. TopDown drops them, so if the writer kept
  // the padding as pixel bytes, every later row would shift and the decoded picture would differ.
  std::vector<uint8_t> frame(static_cast<size_t>(stride * height), 0xEE);
  for (int row = 0; row < height; ++row) {
    // Storage goes bottom row first, but the pattern is worked out from y counted from the top, so
    // TopDown can rebuild the same picture in ffmpeg's row order.
    const int y = height - 1 - row;  // counted from the top
    uint8_t* p = frame.data() + row * stride;
    for (int x = 0; x < width; ++x) {
      // Each channel mixes x, y and the frame number in a different way, and the cast keeps only
      // the low 8 bits. Neighbouring pixels and consecutive frames therefore almost never share
      // bytes.
      p[3 * x + 0] = static_cast<uint8_t>(x + 3 * number);
      p[3 * x + 1] = static_cast<uint8_t>(y * 37 + x / 7);
      p[3 * x + 2] = static_cast<uint8_t>(x * (y + 1) + 29 * number);
    }
  }
  return frame;
}

// The same picture as ffmpeg's bgr24 output holds it: top row first, no padding.
std::vector<uint8_t> TopDown(const std::vector<uint8_t>& frame, int width, int height) {
  const int64_t stride = Stride(width);
  std::vector<uint8_t> out;
  for (int y = 0; y < height; ++y) {
    // Picture row y, counted from the top, is stored at row height-1-y. Only 3*width bytes are
    // copied, which leaves out the pad bytes.
    const uint8_t* row = frame.data() + (height - 1 - y) * stride;
    out.insert(out.end(), row, row + 3 * width);
  }
  return out;
}

// Interleaved stereo, two int16 values per sample frame. The cast keeps the low 16 bits, so values
// run on through each slice and differ from frame to frame.
std::vector<int16_t> MakeSound(int sample_frames, int number) {
  std::vector<int16_t> s(static_cast<size_t>(sample_frames) * 2);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(i * 97 + number * 1013);
  return s;
}

// What the scene manager does for one frame: the picture, then its slice of the
// soundtrack at the writer's sample counter, under the writer's lock.
bool WriteFrameAndSound(AVIWriter& writer, const std::vector<uint8_t>& frame,
                        const std::vector<int16_t>& sound) {
  // The picture goes in before its sound, as in the scene manager. A refused picture returns
  // early, so no sound is written for that frame.
  if (!writer.write_frame(frame.data())) return false;
  // The audio stream, the sample counter and the byte total are all read and changed under
  // writer.lock.
  std::lock_guard guard(writer.lock);
  // This runs for every slice: whenever the writer has no audio stream, one is added from
  // audio_format before any sound is written.
  if (!writer.audio_stream && !writer.add_audio_stream(writer.audio_format)) return false;
  // The slice holds interleaved stereo, so 2940 values give 1470 sample frames.
  const auto sample_frames = static_cast<int32_t>(sound.size() / 2);
  // The write starts at the running sample counter, and its byte count is sample frames times
  // block align, for example 1470 * 4 = 5880. A return of 0 means the stream refused the write.
  const int32_t bytes = writer.audio_stream->Write(writer.audio_sample_counter, sample_frames,
                                                   sound.data(),
                                                   sample_frames * writer.audio_block_align);
  if (bytes == 0) return false;
  // The counter moves to the end of this slice. Streams refuse writes that leave a gap, so the
  // next slice has to start exactly here.
  writer.audio_sample_counter += sample_frames;
  writer.bytes_written += bytes;
  return true;
}

// ffprobe's fields of every stream, keyed "<stream index>.<field>".
std::map<std::string, std::string> Probe(const fs::path& file) {
  // -count_frames makes ffprobe decode the streams so that nb_read_frames is filled in. -of flat
  // prints lines such as streams.stream.0.codec_name="rawvideo".
  const auto r = RunCommand("ffprobe -v error -count_frames -show_streams -of flat " + Quote(file));
  EXPECT_EQ(r.exit_code, 0) << r.out;
  std::map<std::string, std::string> fields;
  std::istringstream in(r.out);
  const std::string prefix = "streams.stream.";
  for (std::string line; std::getline(in, line);) {
    const size_t eq = line.find('=');
    // Only stream fields that contain an '=' are kept; format and other sections are skipped.
    if (line.rfind(prefix, 0) != 0 || eq == std::string::npos) continue;
    std::string value = line.substr(eq + 1);
    // Quoted values such as "rawvideo" lose their quotes; bare numbers stay as they are.
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    // The key is the text between the prefix and '=', for example "0.codec_name" or "1.nb_frames".
    fields[line.substr(prefix.size(), eq - prefix.size())] = value;
  }
  return fields;
}

// The decoded bytes of one stream ("v" or "a") of a file, as ffmpeg outputs them.
std::vector<uint8_t> Decode(const fs::path& file, const std::string& stream, const fs::path& out) {
  // Pictures come out as packed top-down bgr24, the layout TopDown builds; sound comes out as raw
  // 16-bit little-endian samples.
  const std::string format =
      stream == "v" ? "-f rawvideo -pix_fmt bgr24" : "-f s16le -acodec pcm_s16le";
  const auto r = RunCommand("ffmpeg -v error -y -i " + Quote(file) + " -map 0:" + stream + " " +
                            format + " " + Quote(out));
  EXPECT_EQ(r.exit_code, 0) << r.out;
  // When ffmpeg fails, an empty vector is returned so the comparison fails, rather than reading an
  // output file left behind by an earlier case.
  return r.exit_code == 0 ? ReadAll(out) : std::vector<uint8_t>{};
}

std::vector<uint8_t> Concat(const std::vector<std::vector<uint8_t>>& parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::vector<uint8_t> Bytes(const std::vector<int16_t>& samples) {
  // The samples are read as host-order bytes, two bytes per int16.
  const auto* p = reinterpret_cast<const uint8_t*>(samples.data());
  return std::vector<uint8_t>(p, p + samples.size() * 2);
}

class AviWriterFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test in this fixture runs the external tools, so it is skipped when either tool is
    // absent.
    if (!HaveProgram("ffprobe") || !HaveProgram("ffmpeg")) GTEST_SKIP() << "needs ffprobe and ffmpeg";
  }
  TempDir dir{true};
};

// A short show: frames of a width whose rows need padding, an odd height, a sound slice
// per frame and a shorter last slice, as at the end of a song.
struct Recording {
  // Rows of 1366 pixels need 2 pad bytes each, and the height of 7 is odd. There are 5 frames, and
  // the last one carries 500 sample frames instead of 1470.
  static constexpr int kWidth = 1366, kHeight = 7, kFrames = 5, kLastSlice = 500;
  std::vector<std::vector<uint8_t>> frames;
  std::vector<std::vector<int16_t>> sound;

  Recording() {
    for (int n = 0; n < kFrames; ++n) {
      frames.push_back(MakeFrame(kWidth, kHeight, n));
      sound.push_back(MakeSound(n + 1 == kFrames ? kLastSlice : kSamplesPerFrame, n));
    }
  }
  // 4 * 1470 + 500 = 6380 sample frames in all.
  int total_samples() const { return (kFrames - 1) * kSamplesPerFrame + kLastSlice; }

  void Write(const std::string& name) const {
    AVIWriter writer;
    // The order matters: init, then the size, then open, then audio_format. The sound format is
    // only needed once WriteFrameAndSound adds the audio stream.
    writer.init(name, 30.0f);
    writer.width = kWidth;
    writer.height = kHeight;
    ASSERT_TRUE(writer.open());
    writer.audio_format = kStereo;
    for (int n = 0; n < kFrames; ++n) ASSERT_TRUE(WriteFrameAndSound(writer, frames[n], sound[n]));
    writer.cleanup();
    writer.cleanup();  // the second one must leave the finished file alone
  }
};

}  // namespace

// The base drops only a trailing ".avi". Dots inside folder names or inside the base stay,
// backslashes are kept as ordinary characters, and the part number is printed with at least two
// digits.
TEST(AviWriterNames, BaseNameAndPartGiveTheFileName) {
  TempDir dir(true);
  // The folder must exist so that open() can create takes.v2/show.01.avi inside it.
  fs::create_directory("takes.v2");
  struct Case {
    std::string name;
    int part;
    std::string base, file;
  } cases[] = {
      {"Zendrift Star System.avi", 1, "Zendrift Star System", "Zendrift Star System.01.avi"},
      {"show.avi", 100, "show", "show.100.avi"},
      {"show", 12, "show", "show.12.avi"},
      {"show.final.avi", 2, "show.final", "show.final.02.avi"},
      {"takes.v2/show", 1, "takes.v2/show", "takes.v2/show.01.avi"},
      {"takes.v2/show.avi", 3, "takes.v2/show", "takes.v2/show.03.avi"},
      {"x.y\\show", 1, "x.y\\show", "x.y\\show.01.avi"},
      {"x\\y.avi", 1, "x\\y", "x\\y.01.avi"},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // Parts 1 to 9 all get a leading zero.
  for (int part = 1; part <= 9; ++part) {
    all.push_back({"digits.avi", part, "digits", "digits.0" + std::to_string(part) + ".avi"});
  }
  for (const Case& c : all) {
    SCOPED_TRACE(c.name + " part " + std::to_string(c.part));
    AVIWriter writer;
    writer.init(c.name, 30.0f);
    writer.part = c.part;
    EXPECT_EQ(std::string(writer.base_name), c.base);
    EXPECT_EQ(writer.file_name(), c.file);
    ASSERT_TRUE(writer.open());
    writer.cleanup();
    // The file that exists after cleanup is exactly the one file_name() named.
    EXPECT_TRUE(fs::is_regular_file(c.file));
  }
}

TEST(AviWriterNames, LongNamesAreCutTo259Characters) {
  AVIWriter writer;
  // The dot lies beyond the cut, so nothing is taken for an extension.
  writer.init(std::string(300, 'a') + ".avi", 30.0f);
  EXPECT_EQ(std::string(writer.base_name), std::string(259, 'a'));
  // At the 259-character cap, file_name returns the base alone, with no part number and no
  // extension.
  EXPECT_EQ(writer.file_name(), std::string(259, 'a'));

  writer.init(std::string(250, 'b') + ".avi", 30.0f);
  // 250 characters plus ".01.avi" makes 257, which is under the cap, so the suffix stays.
  EXPECT_EQ(writer.file_name(), std::string(250, 'b') + ".01.avi");
}

TEST_F(AviWriterFiles, FfprobeReadsTheStreamsAsWritten) {
  const Recording rec;
  rec.Write("probe.avi");
  // Part 1 adds ".01" to the base, so "probe.avi" is written as probe.01.avi.
  auto f = Probe("probe.01.avi");
  EXPECT_EQ(f["0.codec_type"], "video");
  EXPECT_EQ(f["0.codec_name"], "rawvideo");
  EXPECT_EQ(f["0.pix_fmt"], "bgr24");
  EXPECT_EQ(f["0.width"], std::to_string(Recording::kWidth));
  EXPECT_EQ(f["0.height"], std::to_string(Recording::kHeight));
  // The 30.0f given to init comes back as a frame rate of 30/1.
  EXPECT_EQ(f["0.r_frame_rate"], "30/1");
  EXPECT_EQ(f["0.avg_frame_rate"], "30/1");
  EXPECT_EQ(f["0.nb_frames"], std::to_string(Recording::kFrames));
  // nb_frames comes from the header, while nb_read_frames counts the frames actually decoded; both
  // must be 5.
  EXPECT_EQ(f["0.nb_read_frames"], std::to_string(Recording::kFrames));
  EXPECT_EQ(f["1.codec_type"], "audio");
  EXPECT_EQ(f["1.codec_name"], "pcm_s16le");
  EXPECT_EQ(f["1.sample_rate"], "44100");
  EXPECT_EQ(f["1.channels"], "2");
  // For sound the header counts sample frames.
  EXPECT_EQ(f["1.nb_frames"], std::to_string(rec.total_samples()));
}

TEST_F(AviWriterFiles, FfmpegDecodesThePicturesAndTheSound) {
  const Recording rec;
  rec.Write("decode.avi");

  // ffmpeg's hash of every decoded picture against md5sum of the picture we meant.
  std::string files;
  for (int n = 0; n < Recording::kFrames; ++n) {
    // framemd5 hashes top-down, unpadded bgr24, so each expected file is stored in that form.
    const auto expected = TopDown(rec.frames[n], Recording::kWidth, Recording::kHeight);
    const std::string name = "expected" + std::to_string(n) + ".raw";
    WriteAll(name, expected.data(), expected.size());
    files += " " + name;
  }
  // md5sum prints one line per file in argument order, each starting with a 32-character hash, so
  // the hashes come out in frame order.
  const auto sums = RunCommand("md5sum" + files);
  ASSERT_EQ(sums.exit_code, 0) << sums.out;
  std::vector<std::string> expected_md5;
  std::istringstream sums_in(sums.out);
  for (std::string line; std::getline(sums_in, line);) expected_md5.push_back(line.substr(0, 32));

  // framemd5 lines that start with '#' are headers; each data line ends with ", <hash>".
  const auto md5 = RunCommand(
      "ffmpeg -v error -i decode.01.avi -map 0:v -f framemd5 -pix_fmt bgr24 -");
  ASSERT_EQ(md5.exit_code, 0) << md5.out;
  std::vector<std::string> decoded_md5;
  std::istringstream md5_in(md5.out);
  for (std::string line; std::getline(md5_in, line);) {
    if (line.empty() || line[0] == '#') continue;
    // The hash is the text after the last comma, with its leading spaces removed on the next line.
    decoded_md5.push_back(line.substr(line.rfind(',') + 1));
    decoded_md5.back().erase(0, decoded_md5.back().find_first_not_of(' '));
  }
  EXPECT_EQ(decoded_md5, expected_md5);

  std::vector<std::vector<uint8_t>> sound;
  for (const auto& s : rec.sound) sound.push_back(Bytes(s));
  // The whole soundtrack must match, including the shorter last slice of 500 sample frames.
  EXPECT_EQ(Decode("decode.01.avi", "a", "sound.raw"), Concat(sound));
}

TEST_F(AviWriterFiles, SplitStartsTheNextFileBeforeTheFrameThatBeginsAtTheThreshold) {
  constexpr int kWidth = 30, kHeight = 8;  // rows of 90 bytes, stored as 92
  struct Case {
    int frames_before_threshold;  // bytes of this many frames and their sound
    int extra_bytes;
    int frames;
    std::vector<int> frames_per_file;
  } cases[] = {
      {3, 0, 5, {3, 2}},  // starting exactly at the threshold already moves on
      {3, 1, 5, {4, 1}},
      {3, 0, 3, {3}},     // reaching it with the last frame opens no empty file
  };
  for (const Case& c : cases) {
    const std::string name = "split" + std::to_string(c.extra_bytes) + "_" + std::to_string(c.frames);
    SCOPED_TRACE(name);
    std::vector<std::vector<uint8_t>> frames;
    std::vector<std::vector<int16_t>> sound;
    {
      AVIWriter writer;
      writer.init(name + ".avi", 30.0f);
      writer.width = kWidth;
      writer.height = kHeight;
      // One frame's share of the threshold is frame_bytes() plus 1470 * 4 = 5880 bytes of sound.
      const auto per_frame = static_cast<int32_t>(writer.frame_bytes() + kSamplesPerFrame * 4);
      // With {3, 0}, three frames end exactly at the threshold, so frame four opens file 2 and the
      // files hold {3, 2}. With one extra byte, only frame four crosses the threshold, so frame
      // five moves on and the files hold {4, 1}.
      writer.split_threshold = c.frames_before_threshold * per_frame + c.extra_bytes;
      ASSERT_TRUE(writer.open());
      writer.audio_format = kStereo;
      for (int n = 0; n < c.frames; ++n) {
        frames.push_back(MakeFrame(kWidth, kHeight, n));
        sound.push_back(MakeSound(kSamplesPerFrame, n));
        ASSERT_TRUE(WriteFrameAndSound(writer, frames.back(), sound.back())) << "frame " << n;
      }
      // After the loop, part equals the number of files that were opened.
      EXPECT_EQ(writer.part, static_cast<int>(c.frames_per_file.size()));
      // The choice made for the first file holds for the next ones.
      EXPECT_EQ(writer.handler, static_cast<int32_t>(platform::kAviHandlerUncompressed));
      // No cleanup: the destructor has to finish the last file.
    }
    int first = 0;
    for (size_t i = 0; i < c.frames_per_file.size(); ++i) {
      const int count = c.frames_per_file[i];
      // Names such as split0_5.01.avi are built with a literal ".0" prefix, which fits these cases
      // of at most two files.
      const std::string file = name + ".0" + std::to_string(i + 1) + ".avi";
      SCOPED_TRACE(file);
      auto f = Probe(file);
      EXPECT_EQ(f["0.nb_read_frames"], std::to_string(count));
      EXPECT_EQ(f["1.codec_name"], "pcm_s16le");
      // Each file holds exactly the sound of its own frames, count * 1470 sample frames.
      EXPECT_EQ(f["1.nb_frames"], std::to_string(count * kSamplesPerFrame));
      std::vector<std::vector<uint8_t>> pictures, samples;
      for (int n = first; n < first + count; ++n) {
        pictures.push_back(TopDown(frames[n], kWidth, kHeight));
        samples.push_back(Bytes(sound[n]));
      }
      EXPECT_EQ(Decode(file, "v", "video.raw"), Concat(pictures));
      EXPECT_EQ(Decode(file, "a", "sound.raw"), Concat(samples));
      // first is where the next file's frames begin in the full list.
      first += count;
    }
    // No extra file exists; for {3, 0, 3} this means split0_3.02.avi was never created.
    EXPECT_FALSE(fs::exists(name + ".0" + std::to_string(c.frames_per_file.size() + 1) + ".avi"));
  }
}

TEST(AviWriterState, WriteFrameNeedsAnOpenFileAndAFrameSize) {
  TempDir dir(true);
  const auto pixels = MakeFrame(16, 4, 0);
  struct Case {
    int width, height;
    bool open;
  } cases[] = {{0, 0, true}, {16, 0, true}, {0, 4, true}, {16, 4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.open ? " open" : ""));
    AVIWriter writer;
    writer.init("size.avi", 30.0f);
    if (c.open) {
      ASSERT_TRUE(writer.open());
    }
    // The size is set after open(), so write_frame itself has to refuse a zero size.
    writer.width = c.width;
    writer.height = c.height;
    EXPECT_FALSE(writer.write_frame(pixels.data()));
    EXPECT_EQ(writer.frame_counter, 0);
    // A refused frame sets no video format, which leaves the later valid frame free to set it.
    EXPECT_FALSE(writer.video_format_set);
    if (c.open) {
      // Refusing the frame did not close the file: with a size, frames go in.
      writer.width = 16;
      writer.height = 4;
      EXPECT_TRUE(writer.write_frame(pixels.data()));
      EXPECT_EQ(writer.frame_counter, 1);
    }
    writer.cleanup();
  }
}

TEST(AviWriterState, FailedOpenLeavesTheWriterClosed) {
  TempDir dir(true);
  // A regular file named "plain" makes any path that goes through it fail.
  WriteAll("plain", "not a folder");
  struct Case {
    const char* what;
    std::string name;
    float fps;
    // Each case must make open() fail: a path through a file, folders that do not exist, a handler
    // naming a codec that is not available, and a zero frame rate.
    int32_t handler;
  } cases[] = {
      {"folder is a file", "plain/movie.avi", 30.0f, -1},
      {"missing folder", "no/such/folder/movie.avi", 30.0f, 0},
      {"codec that is not there", "codec.avi", 30.0f, static_cast<int32_t>(platform::FourCC("MJPG"))},
      {"no frame rate", "rate.avi", 0.0f, -1},
  };
  const auto pixels = MakeFrame(16, 4, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AVIWriter writer;
    writer.init(c.name, c.fps);
    writer.handler = c.handler;
    writer.width = 16;
    writer.height = 4;
    EXPECT_FALSE(writer.open());
    // A failed open leaves nothing half made: the writer is not open, has no file and has no video
    // stream.
    EXPECT_FALSE(writer.is_open);
    EXPECT_EQ(writer.file, nullptr);
    EXPECT_EQ(writer.video_stream, nullptr);
    EXPECT_FALSE(writer.write_frame(pixels.data()));
    EXPECT_FALSE(writer.add_audio_stream(kStereo));
    // cleanup must also cope with a writer whose open failed.
    writer.cleanup();
  }
}

TEST_F(AviWriterFiles, RefusedWritesLeaveTheFileIntact) {
  std::string error;
  // AviFile is used here directly, without AVIWriter, so each refusal can be tested call by call.
  auto file = platform::AviFile::Create("raw.avi", &error);
  ASSERT_NE(file, nullptr) << error;

  platform::AviStreamInfo vinfo;
  vinfo.type = platform::kAviStreamVideo;
  // Scale 1 and rate 25 give 25 frames per second, which ffprobe reports later as 25/1.
  vinfo.scale = 1;
  vinfo.rate = 25;
  platform::AviStreamInfo ainfo;
  ainfo.type = platform::kAviStreamAudio;
  ainfo.scale = 1;
  ainfo.rate = kStereo.samples_per_sec;
  // One audio sample is one stereo sample frame of block_align bytes.
  ainfo.sample_size = kStereo.block_align;
  platform::AviStream* video = file->CreateStream(vinfo);
  platform::AviStream* audio = file->CreateStream(ainfo);
  ASSERT_TRUE(video && audio);

  constexpr int kWidth = 5, kHeight = 3;  // rows of 15 bytes, stored as 16
  const auto frame0 = MakeFrame(kWidth, kHeight, 0);
  const auto frame1 = MakeFrame(kWidth, kHeight, 1);
  const auto slice = MakeSound(100, 0);
  const auto frame_size = static_cast<int32_t>(frame0.size());
  // 100 sample frames * 2 values * 2 bytes = 400 bytes.
  const auto slice_size = static_cast<int32_t>(slice.size() * 2);

  // A video write before any format is set is refused with 0.
  EXPECT_EQ(video->Write(0, 1, frame0.data(), frame_size), 0) << "before a format";
  platform::AviBitmapHeader bitmap;
  bitmap.width = kWidth;
  bitmap.height = kHeight;
  bitmap.size_image = kWidth * 3 * kHeight;  // unpadded rows are not what gets stored
  // The size given here is 5 * 3 * 3 = 45, while a stored frame with padded rows is 16 * 3 = 48
  // bytes. The second call refuses an audio format on a video stream.
  EXPECT_FALSE(video->SetFormat(bitmap));
  EXPECT_FALSE(video->SetFormat(kStereo));
  // A size of 0 is accepted.
  bitmap.size_image = 0;
  ASSERT_TRUE(video->SetFormat(bitmap));
  ASSERT_TRUE(audio->SetFormat(kStereo));

  EXPECT_EQ(video->Write(0, 1, frame0.data(), frame_size), frame_size);
  EXPECT_EQ(audio->Write(0, 100, slice.data(), slice_size), slice_size);
  struct Refused {
    const char* what;
    platform::AviStream* stream;
    int32_t start, samples;
    const void* data;
    int32_t bytes;
  } refused[] = {
      {"gap", video, 2, 1, frame1.data(), frame_size},
      {"overwrite", video, 0, 1, frame1.data(), frame_size},
      {"short frame", video, 1, 1, frame1.data(), frame_size - 1},
      {"two frames in a chunk", video, 1, 2, frame1.data(), frame_size},
      {"no data", video, 1, 1, nullptr, frame_size},
      {"partial sample frame", audio, 100, 10, slice.data(), 39},
      {"sound gap", audio, 101, 10, slice.data(), 40},
  };
  // The refused cases are: a gap at frame 2, rewriting frame 0, 47 bytes instead of 48, two frames
  // in one chunk, no data, 39 bytes (not a multiple of 4), and sound starting at 101 instead of
  // 100. Each must return 0.
  for (const Refused& r : refused) {
    EXPECT_EQ(r.stream->Write(r.start, r.samples, r.data, r.bytes), 0) << r.what;
  }
  EXPECT_FALSE(video->SetFormat(bitmap)) << "format change after frames";
  // Refusals leave the positions unchanged, so frame 1 and sample 100 are still the next writes
  // accepted.
  EXPECT_EQ(video->Write(1, 1, frame1.data(), frame_size), frame_size);
  EXPECT_EQ(audio->Write(100, 10, slice.data(), 40), 40);
  // Close finishes the file, and the stream refuses writes after it.
  ASSERT_TRUE(file->Close()) << file->error();
  EXPECT_EQ(video->Write(2, 1, frame1.data(), frame_size), 0) << "after close";

  auto f = Probe("raw.avi");
  EXPECT_EQ(f["0.nb_read_frames"], "2");
  EXPECT_EQ(f["0.r_frame_rate"], "25/1");
  // 100 + 10 = 110 sample frames.
  EXPECT_EQ(f["1.nb_frames"], "110");
  EXPECT_EQ(Decode("raw.avi", "v", "video.raw"),
            Concat({TopDown(frame0, kWidth, kHeight), TopDown(frame1, kWidth, kHeight)}));
  auto sound = Bytes(slice);
  // The 10-frame write took the first 40 bytes of the slice, so the expected sound is the slice
  // followed by its own first 40 bytes.
  sound.insert(sound.end(), sound.begin(), sound.begin() + 40);
  EXPECT_EQ(Decode("raw.avi", "a", "sound.raw"), sound);
}

TEST(AviFile, AFullDiskIsReportedAtCreation) {
  // Every write to /dev/full fails for lack of space. A null result here shows that Create already
  // writes to the file, and the error names the path.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::string error;
  EXPECT_EQ(platform::AviFile::Create("/dev/full", &error), nullptr);
  EXPECT_NE(error.find("/dev/full"), std::string::npos) << error;
}
