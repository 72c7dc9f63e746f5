// Entry points that feed one input to one reader of outside input, the way the player
// would meet it. libFuzzer programs call them, and the unit tests replay seeds and
// regression inputs through the same functions. A clean refusal (a fatal error, which
// throws while a harness runs, or the data-file service's exceptions) is no finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace oxfuzz {

using HarnessFunction = int (*)(const uint8_t* data, size_t size);

struct Harness {
  const char* name;  // also the folder of its seeds and regression inputs
  HarnessFunction run;
};

int FuzzPack(const uint8_t* data, size_t size);              // data.zdr read from disk
int FuzzGzip(const uint8_t* data, size_t size);              // a gzip file from disk
int FuzzTrackFile(const uint8_t* data, size_t size);         // opened by the music object
int FuzzMidi(const uint8_t* data, size_t size);              // note data from a MIDI file
int FuzzLiveSet(const uint8_t* data, size_t size);           // a Live set's XML, from the pack
int FuzzMusicDescription(const uint8_t* data, size_t size);  // description, NUL, template
int FuzzSvg(const uint8_t* data, size_t size);               // read and tessellated
int FuzzRawPicture(const uint8_t* data, size_t size);        // width, height, then pixels
int FuzzImage(const uint8_t* data, size_t size);             // decoded for a texture
int FuzzEditorProtocol(const uint8_t* data, size_t size);    // editor bytes over loopback

std::span<const Harness> AllHarnesses();

}  // namespace oxfuzz
