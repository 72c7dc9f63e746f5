/*
 * Records the new size, resets both matrices to identity and sets the viewport and scissor to the
 * full size; the text variant then resizes its renderer.
 */
#include "scenes/scene.h"

#include <GL/glew.h>

#include "util/text/text.h"

void Scene::Reshape2D(int width, int height) {
  _width = width;
  _height = height;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glViewport(0, 0, _width, _height);
  glScissor(0, 0, _width, _height);
  // GL_MODELVIEW is selected last, so matrix calls made after a reshape act on the modelview.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void Scene::ReshapeText(Text& text, int width, int height) {
  Reshape2D(width, height);
  if (static_cast<unsigned>(width) >= 2u && static_cast<unsigned>(height) >= 2u) text.Reshape(width, height);
}
