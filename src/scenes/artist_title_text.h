// Two lines of text in a thin font, printed straight into the frame: the artist and title
// captions of the music videos and the credits of the recycling train. Place, size,
// colour and fade of each line come from the shared caption tracks; which pair of lines
// shows is a rule of each scene class on "textScene".
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "scenes/scene.h"
#include "util/music/track_table.h"

class Text;

// The pair of lines a caption rule picks for a value of "textScene".
using CaptionRule = std::pair<const char*, const char*> (*)(float text_scene);

// The face size "textSize" asks for: its integer part, at least 1, at most 1024.
unsigned CaptionFaceSize(float text_size);

// The caption tracks in the order they are opened, with the defaults the scenes give them.
const std::vector<TrackDefault>& ArtistTitleTracks();

class ArtistTitleText : public Scene {
 public:
  explicit ArtistTitleText(CaptionRule rule);
  ~ArtistTitleText() override;

  void Init() override;
  void Draw() override;
  void Reshape(int width, int height) override;

 private:
  std::unique_ptr<Text> _text;
  CaptionRule _rule;
};
