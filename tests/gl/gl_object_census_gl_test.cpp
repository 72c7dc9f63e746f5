// The census of GL objects counts what GL holds, kind by kind.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include "support/gl_context.h"
#include "util/gl_object_census.h"

// Creates one object of each of seven kinds and expects each count to rise by one, then expects
// the total to return to its starting value once they are deleted.
TEST(GLObjectCensus, CountsEachKindAndForgetsDeletedObjects) {
  // Makes sure the shared context exists before the first census.
  testsupport::GLTestContext::Get();
  const GLObjectCensus before = TakeGLObjectCensus();
  GLuint texture = 0, buffer = 0, vertex_array = 0, framebuffer = 0, renderbuffer = 0;
  glGenTextures(1, &texture);
  // A generated name becomes a GL object only when it is first bound, so each kind is bound before
  // the count.
  glBindTexture(GL_TEXTURE_2D, texture);
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glGenVertexArrays(1, &vertex_array);
  glBindVertexArray(vertex_array);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glGenRenderbuffers(1, &renderbuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
  const GLuint program = glCreateProgram();
  const GLuint shader = glCreateShader(GL_VERTEX_SHADER);

  const GLObjectCensus during = TakeGLObjectCensus();
  EXPECT_EQ(during.textures, before.textures + 1);
  EXPECT_EQ(during.buffers, before.buffers + 1);
  EXPECT_EQ(during.vertex_arrays, before.vertex_arrays + 1);
  EXPECT_EQ(during.framebuffers, before.framebuffers + 1);
  EXPECT_EQ(during.renderbuffers, before.renderbuffers + 1);
  EXPECT_EQ(during.programs, before.programs + 1);
  EXPECT_EQ(during.shaders, before.shaders + 1);
  // Seven objects in all, one per kind.
  EXPECT_EQ(during.total(), before.total() + 7);

  // Bindings go back to 0 before the deletions, so the context is left as it was found.
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindVertexArray(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glDeleteTextures(1, &texture);
  glDeleteBuffers(1, &buffer);
  glDeleteVertexArrays(1, &vertex_array);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteRenderbuffers(1, &renderbuffer);
  glDeleteProgram(program);
  glDeleteShader(shader);
  // Deleted objects no longer count, so the total matches the first census.
  EXPECT_EQ(TakeGLObjectCensus().total(), before.total());
}
