// A MIDI file from the pack, read into note data, with the queries scenes make on it.
#include "harness.h"
#include "harness_support.h"
#include "util/music/note_data.h"

namespace oxfuzz {

int FuzzMidi(const uint8_t* data, size_t size) {
  HarnessScope scope;
  ServeFromPack("song.mid", data, size);
  ExpectRefusalOrSuccess([&] {
    const auto notes = LoadMIDI("song.mid");
    if (notes) notes->PrintSummary();
  });
  return 0;
}

}  // namespace oxfuzz
