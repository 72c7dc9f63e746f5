// NerithText: the artist line and the title line of a music video, in a thin font, with
// place, size, colour and fade of each line keyed on the shared caption tracks.
#pragma once

#include <utility>
#include <vector>

#include "scenes/artist_title_text.h"

// The caption pair textScene picks: below 0.5 the first, else the second.
std::pair<const char*, const char*> NerithCaption(float text_scene);

// The face size textSize asks for: its integer part, at least 1, at most 1024.
inline unsigned NerithFaceSize(float text_size) { return CaptionFaceSize(text_size); }

inline const std::vector<TrackDefault>& NerithTextTracks() { return ArtistTitleTracks(); }
