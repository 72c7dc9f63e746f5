#include "scenes/scene.h"

#include <GL/glew.h>

void Scene::Reshape2D(int width, int height) {
  _width = width;
  _height = height;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glViewport(0, 0, _width, _height);
  glScissor(0, 0, _width, _height);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}
