/*
 * Shows one picture, placed each Draw by FitPicture from the texture's and the frame's aspect
 * ratios.
 */
#include "scenes/imagedisplay/imagedisplay.h"

#include <GL/glew.h>

#include "scenes/scene_classes.h"
#include "util/easydraw/easydraw.h"

PictureRect FitPicture(float picture_aspect, float frame_aspect) {
  const float w = picture_aspect / frame_aspect;
  const float h = frame_aspect / picture_aspect;
  // Example: a square picture in a 2:1 frame gives w 0.5 and h 2, so it is drawn at x 0.25, width
  // 0.5, full height; equal aspects give h 1 and fill the frame.
  if (h > 1.0f) return {(1.0f - w) * 0.5f, 0.0f, w, 1.0f};
  return {0.0f, (1.0f - h) * 0.5f, 1.0f, h};
}

void ImageDisplay::Init() {
  _picture.load("data/scenes/qrt20/kyr_maane.png", false, false, GL_NEAREST, GL_NEAREST);
}

void ImageDisplay::Draw() {
  use_texture_default_shader();
  const PictureRect r = FitPicture(_picture.get_aspect_ratio(), _aspect);
  glPushAttrib(GL_DEPTH_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, _picture.id);
  DrawQuad(r.x, r.y, r.w, r.h);
  glPopAttrib();
}

std::unique_ptr<Scene> CreateImageDisplay() { return std::make_unique<ImageDisplay>(); }
