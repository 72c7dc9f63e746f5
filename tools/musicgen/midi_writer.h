// Standard MIDI files from a score: the note data a production's scenes read. Only what
// the player's reader accepts goes in: tempo, time signature, short texts, track names,
// notes and controller changes; never program changes, system-exclusive data or markers.
#pragma once

#include <string>
#include <vector>

#include "score.h"

namespace musicgen {

// Format 1: a first track with the tempo, the time signature and the title, then one
// track per part, in score order.
std::vector<unsigned char> WriteMidi(const Score& score);

// One line per event of the note data, sorted so that any reader's view can be compared
// with it: "<track> on <beat> <key> <velocity>", "<track> off <beat> <key>",
// "<track> cc <beat> <controller> <value>"; beats with six decimals. Tracks are numbered
// from 0 among the tracks that hold notes, after a line "track <number> <name>" each.
std::string NoteListing(const Score& score);

}  // namespace musicgen
