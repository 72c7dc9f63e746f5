// LAME encoder wrapper.
#include "mp3_encoder.h"

#include <lame/lame.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "synth.h"

namespace musicgen {

namespace {

struct LameDeleter {
  void operator()(lame_global_flags* gf) const { lame_close(gf); }
};

}  // namespace

std::vector<unsigned char> EncodeMp3(const std::vector<int16_t>& stereo) {
  std::unique_ptr<lame_global_flags, LameDeleter> gf(lame_init());
  if (!gf) throw std::runtime_error("LAME could not start");
  lame_set_in_samplerate(gf.get(), kSampleRate);
  lame_set_out_samplerate(gf.get(), kSampleRate);
  lame_set_num_channels(gf.get(), 2);
  lame_set_mode(gf.get(), JOINT_STEREO);
  lame_set_VBR(gf.get(), vbr_off);
  lame_set_brate(gf.get(), kMp3Kbps);
  lame_set_quality(gf.get(), 5);
  // The Info frame carries the encoder delay and padding, which lets decoders return
  // exactly the samples we rendered; no ID3 tag, whose contents would only vary.
  lame_set_bWriteVbrTag(gf.get(), 1);
  lame_set_write_id3tag_automatic(gf.get(), 0);
  if (lame_init_params(gf.get()) < 0) throw std::runtime_error("LAME refused its settings");

  std::vector<unsigned char> mp3;
  const size_t frames = stereo.size() / 2;
  constexpr size_t kChunk = 1152 * 64;
  std::vector<unsigned char> buffer(kChunk * 5 / 4 + 7200);
  for (size_t done = 0; done < frames; done += kChunk) {
    const size_t n = std::min(kChunk, frames - done);
    // LAME takes the samples as non-const but does not change them.
    short* pcm = const_cast<short*>(stereo.data() + 2 * done);
    const int got = lame_encode_buffer_interleaved(gf.get(), pcm, static_cast<int>(n),
                                                   buffer.data(), static_cast<int>(buffer.size()));
    if (got < 0) throw std::runtime_error("LAME failed to encode");
    mp3.insert(mp3.end(), buffer.begin(), buffer.begin() + got);
  }
  const int tail = lame_encode_flush(gf.get(), buffer.data(), static_cast<int>(buffer.size()));
  if (tail < 0) throw std::runtime_error("LAME failed to flush");
  mp3.insert(mp3.end(), buffer.begin(), buffer.begin() + tail);

  // The Info frame is written last, over the placeholder at the start of the stream.
  std::vector<unsigned char> tag(8192);
  const size_t tag_size = lame_get_lametag_frame(gf.get(), tag.data(), tag.size());
  if (tag_size == 0 || tag_size > tag.size() || tag_size > mp3.size())
    throw std::runtime_error("LAME wrote no Info frame");
  std::copy(tag.begin(), tag.begin() + static_cast<long>(tag_size), mp3.begin());
  return mp3;
}

}  // namespace musicgen
