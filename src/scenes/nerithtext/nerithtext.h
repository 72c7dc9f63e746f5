// NerithText: the artist line and the title line of a music video, in a thin font, with
// place, size, colour and fade of each line keyed on the shared caption tracks.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "scenes/scene.h"
#include "scenes/track_table.h"

class Text;

// The caption pair textScene picks: below 0.5 the first, else the second.
std::pair<const char*, const char*> NerithCaption(float text_scene);

// The face size textSize asks for: its integer part, at least 1, at most 1024.
unsigned NerithFaceSize(float text_size);

class NerithText : public Scene {
 public:
  NerithText();
  ~NerithText() override;

  void Init() override;
  void Draw() override;
  void Reshape(int width, int height) override;

 private:
  std::unique_ptr<Text> _text;
};

const std::vector<TrackDefault>& NerithTextTracks();
