// VertexAttributeSet: the toolkit's one way of feeding vertex data to OpenGL. Float
// arrays per attribute slot (numbered as VertexAttrib) and optional 32-bit indices are
// uploaded when set and bound into one vertex array that is rebuilt only when a length
// changes; Draw issues a plain or instanced call.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include <GL/glew.h>

#include "util/shaderprogram/shaderprogram.h"

class VertexAttributeSet {
 public:
  VertexAttributeSet();
  ~VertexAttributeSet();  // deletes its buffers and vertex array (needs the context)
  VertexAttributeSet(const VertexAttributeSet&) = delete;
  VertexAttributeSet& operator=(const VertexAttributeSet&) = delete;
  VertexAttributeSet(VertexAttributeSet&& other) noexcept;
  VertexAttributeSet& operator=(VertexAttributeSet&& other) noexcept;

  // Uploads `count` floats of `components` (1..4) each into the slot's buffer; divisor 0
  // is per vertex, otherwise per instance. Fatal: slot outside 0..31, components outside
  // 1..4, count not a multiple of components, a null pointer with a non-zero count, or
  // a location the driver does not have (GL_MAX_VERTEX_ATTRIBS).
  void SetAttribute(int slot, uint32_t components, uint32_t count, const float* data, int divisor);

  // 32-bit indices; a count of 0 draws the arrays directly. An index that is not below
  // the vertex count is fatal (checked here when vertex data is set, and at Draw).
  void SetIndices(uint32_t count, const uint32_t* data);

  // Per-instance 4x4 matrices (16 floats each, column by column) at VertexAttribMatrix,
  // locations 8 to 11, divisor 1.
  void SetInstanceMatrices(uint32_t count, const float* data);

  // Draws with the given primitive mode; a set without per-vertex data draws nothing.
  void Draw(GLenum mode);

  // Counts found by the last layout rebuild (0 before the first Draw).
  uint32_t GetVertexCount() const { return _vertexCount; }
  uint32_t GetInstanceCount() const { return _instanceCount; }
  bool IsDirty() const { return _dirty; }

 private:
  struct Slot {
    uint32_t components = 0;
    uint32_t count = 0;
    GLuint buffer = 0;  // 0 = slot empty
    uint32_t divisor = 0;
    uint32_t locations = 1;
  };
  struct Indices {
    uint32_t count = 0;
    uint32_t maxIndex = 0;
    GLuint buffer = 0;
  };

  void Upload(int slot, uint32_t components, uint32_t count, const float* data,
              uint32_t divisor, uint32_t locations);
  void Rebuild();
  void CheckIndices(uint32_t vertexCount) const;
  void EnsureVertexArray();
  // Vertices of the first per-vertex slot, if any slot holds per-vertex data.
  std::optional<uint32_t> PerVertexCount() const;
  void Release();

  bool _dirty = true;
  uint32_t _vertexCount = 0;
  uint32_t _instanceCount = 0;
  GLuint _vertexArray = 0;
  std::array<Slot, VertexAttribMax> _slots{};
  Indices _indices;
};
