/*
 * Picks the NerithText caption pair from the textScene value and registers an ArtistTitleText
 * scene that uses it.
 */
#include "scenes/nerithtext/nerithtext.h"

#include "scenes/scene_classes.h"

std::pair<const char*, const char*> NerithCaption(float text_scene) {
  if (text_scene >= 0.5f) return {"quenfel", "quirn"};
  return {"murrow", "copper rain vale"};
}

std::unique_ptr<Scene> CreateNerithText() { return std::make_unique<ArtistTitleText>(NerithCaption); }
