// The caption tables of the two caption scenes and the track value that picks a row.
// A row is a title line and a subtitle line; indices outside a table give the
// placeholder pair.
#pragma once

#include <cstdint>

class Music;

struct CaptionPair {
  const char* line1;
  const char* line2;
};

// "textScene" truncated toward zero through the saturating conversion (NaN gives 0).
int32_t CaptionIndex(float text_scene);

// Productions 0 and 8: places, probes, planets and the credits (8 to 11).
CaptionPair Gh22Caption(int32_t index);
// Production 10: a two-line quotation, the title and the names.
CaptionPair Convolve23Caption(int32_t index);
// Production 9: the material-filled line and its glowing partner.
CaptionPair GlowTextCaption(int32_t index);

// Opens the tracks both caption scenes read: "textScene", the two fades, the two
// positions, size, horizontal scale and the HSL colour.
void OpenCaptionTracks(Music& music);
