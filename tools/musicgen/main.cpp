// oxtrelle-musicgen: renders one of our soundtracks from its score.
//
//   oxtrelle-musicgen <piece> [--mp3 FILE] [--midi FILE] [--wav FILE] [--notes FILE]
//   oxtrelle-musicgen <piece> --info     prints "<bpm> <beats> <frames>"
//   oxtrelle-musicgen --list             prints the pieces
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "midi_writer.h"
#include "mp3_encoder.h"
#include "score.h"
#include "synth.h"

namespace fs = std::filesystem;
using namespace musicgen;

namespace {

// Written beside the target and renamed onto it, so an interrupted build never leaves a
// half-written file that looks finished.
void WriteFile(const fs::path& path, const void* data, size_t size) {
  // Creates any missing folders, so an output path inside a fresh build tree works.
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  const fs::path temp = path.string() + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // The stream state is checked after the write, so a failed open or a short write throws before
    // the rename and the target is left untouched.
    if (!out) throw std::runtime_error("cannot write " + temp.string());
  }
  // Renaming replaces an existing target, so the finished file appears in one step.
  fs::rename(temp, path);
}

std::vector<unsigned char> Wav(const std::vector<int16_t>& pcm) {
  std::vector<unsigned char> out;
  // Writes v in little-endian order using `bytes` bytes, the byte order that RIFF uses.
  auto put = [&out](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
  };
  // Two bytes per sample. The samples are interleaved stereo, as the channel count below and the
  // length main reports (size / 2 / rate) show.
  const uint32_t data_bytes = static_cast<uint32_t>(pcm.size() * 2);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size counts everything after this field: 4 for "WAVE", 24 for the fmt chunk and 8 for
  // the data header, which makes 36 plus the sample bytes.
  put(36 + data_bytes, 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put(16, 4);
  // Format 1 (PCM) and 2 channels, then the byte rate (rate x 4, since one stereo frame is 4
  // bytes), the block align of 4 and 16 bits per sample.
  put(1, 2);
  put(2, 2);
  put(kSampleRate, 4);
  put(kSampleRate * 4, 4);
  put(4, 2);
  put(16, 2);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put(data_bytes, 4);
  // The cast through uint16_t writes negative samples as their two's-complement bytes.
  for (int16_t s : pcm) put(static_cast<uint16_t>(s), 2);
  return out;
}

const Piece& FindPiece(const std::string& id) {
  for (const Piece& p : Pieces())
    if (p.id == id) return p;
  throw std::runtime_error("no piece named " + id + " (--list shows them)");
}

// On misuse the text goes to stderr with exit code 2; --help sends it to stdout and returns 0.
int Usage(std::FILE* to = stderr, int code = 2) {
  std::fprintf(to,
               "usage: oxtrelle-musicgen <piece> [--mp3 FILE] [--midi FILE] [--wav FILE] [--notes FILE]\n"
               "       oxtrelle-musicgen <piece> --info\n"
               "       oxtrelle-musicgen --list\n");
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h"))
      return Usage(stdout, 0);
    if (argc == 2 && std::string(argv[1]) == "--list") {
      for (const Piece& p : Pieces()) std::cout << p.id << "\n";
      return 0;
    }
    // Apart from --help and --list, the first argument must name a piece and at least one option
    // must follow it.
    if (argc < 3) return Usage();
    std::string mp3, midi, wav, notes;
    bool info = false;
    for (int i = 2; i < argc; ++i) {
      const std::string arg = argv[i];
      // Takes the next argument as this option's file name and advances i, so the loop skips it.
      auto value = [&]() -> std::string {
        if (i + 1 >= argc) throw std::runtime_error(arg + " needs a file name");
        return argv[++i];
      };
      if (arg == "--mp3") mp3 = value();
      else if (arg == "--midi") midi = value();
      else if (arg == "--wav") wav = value();
      else if (arg == "--notes") notes = value();
      else if (arg == "--info") info = true;
      else return Usage();
    }

    Score score = FindPiece(argv[1]).build();
    // --info is answered only after Finalise, so it reports on the same score that the outputs are
    // made from.
    Finalise(score);
    if (info) {
      // %.17g prints a double with enough digits to read back exactly the same value.
      std::printf("%.17g %.17g %u\n", score.bpm, score.length_beats, SongFrames(score));
      return 0;
    }
    if (!midi.empty()) {
      const std::vector<unsigned char> bytes = WriteMidi(score);
      WriteFile(midi, bytes.data(), bytes.size());
    }
    if (!notes.empty()) {
      const std::string text = NoteListing(score);
      WriteFile(notes, text.data(), text.size());
    }
    // The PCM is rendered once and shared by both audio outputs; MIDI and the note listing need no
    // rendering.
    if (!mp3.empty() || !wav.empty()) {
      const auto t0 = std::chrono::steady_clock::now();
      const std::vector<int16_t> pcm = Render(score);
      const auto t1 = std::chrono::steady_clock::now();
      if (!wav.empty()) {
        const std::vector<unsigned char> bytes = Wav(pcm);
        WriteFile(wav, bytes.data(), bytes.size());
      }
      if (!mp3.empty()) {
        const std::vector<unsigned char> bytes = EncodeMp3(pcm);
        WriteFile(mp3, bytes.data(), bytes.size());
      }
      const auto t2 = std::chrono::steady_clock::now();
      // Timings go to stderr, which leaves stdout for the --info and --list output.
      std::fprintf(stderr, "%s: %.1f s of music, rendered in %.2f s, encoded in %.2f s\n", argv[1],
                   pcm.size() / 2.0 / kSampleRate,
                   std::chrono::duration<double>(t1 - t0).count(),
                   std::chrono::duration<double>(t2 - t1).count());
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "oxtrelle-musicgen: %s\n", e.what());
    return 1;
  }
}
