#include "scenes/um20text/um20text.h"

#include "scenes/artist_title_text.h"
#include "scenes/scene_classes.h"

std::pair<const char*, const char*> UM20Caption(float text_scene) {
  // Asked in this order, so that a value that is not a number falls through to the last.
  if (text_scene < 0.5f) return {"vorstel", "pexa11"};
  if (text_scene < 1.5f) return {"additional graphics:", "tindra - pell - varg"};
  return {"Zendrift Recycling System", "Ulvmark 2020"};
}

std::unique_ptr<Scene> CreateUM20Text() { return std::make_unique<ArtistTitleText>(UM20Caption); }
