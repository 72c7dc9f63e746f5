/*
 * Keeps the vertex data of one mesh in GL buffers, one per attribute slot plus an optional element
 * buffer, and lays them out in a single vertex array. SetAttribute, SetInstanceMatrices and
 * SetIndices upload at once and mark the layout dirty only when a slot's shape or the index count
 * changes. Draw then rebuilds the vertex array if it is dirty, checks the indices against the
 * vertex count and issues the draw. Upload checks every argument against the slot table and the
 * driver's location limit before it touches GL. Every GL call needs the context current, including
 * those in the destructor via Release.
 */
#include "util/easydraw/easydrawcustom.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "util/gl_capabilities.h"
#include "util/log.h"
#include "util/rehearsal.h"

VertexAttributeSet::VertexAttributeSet() = default;

VertexAttributeSet::~VertexAttributeSet() { Release(); }

// Takes the GL names and leaves the source with empty slots, no vertex array and the dirty flag
// set, so its destructor deletes nothing and any later use rebuilds from scratch.
VertexAttributeSet::VertexAttributeSet(VertexAttributeSet&& other) noexcept
    : _dirty(other._dirty),
      _vertexCount(other._vertexCount),
      _instanceCount(other._instanceCount),
      _vertexArray(std::exchange(other._vertexArray, 0)),
      _slots(std::exchange(other._slots, {})),
      _indices(std::exchange(other._indices, {})) {
  other._dirty = true;
  other._vertexCount = other._instanceCount = 0;
}

VertexAttributeSet& VertexAttributeSet::operator=(VertexAttributeSet&& other) noexcept {
  if (this != &other) {
    // Frees this set's own buffers and vertex array first; otherwise they would be lost when
    // overwritten by the other set's names.
    Release();
    _dirty = std::exchange(other._dirty, true);
    _vertexCount = std::exchange(other._vertexCount, 0);
    _instanceCount = std::exchange(other._instanceCount, 0);
    _vertexArray = std::exchange(other._vertexArray, 0);
    _slots = std::exchange(other._slots, {});
    _indices = std::exchange(other._indices, {});
  }
  return *this;
}

// Every slot goes back to its defaults (buffer 0, one location), so after Release, Rebuild and
// PerVertexCount treat each slot as empty.
void VertexAttributeSet::Release() {
  for (Slot& slot : _slots) {
    if (slot.buffer != 0) glDeleteBuffers(1, &slot.buffer);
    slot = Slot{};
  }
  if (_indices.buffer != 0) glDeleteBuffers(1, &_indices.buffer);
  _indices = Indices{};
  if (_vertexArray != 0) glDeleteVertexArrays(1, &_vertexArray);
  _vertexArray = 0;
}

namespace {

std::string SlotName(int slot) {
  // Only the first location of each attribute has a name; 9-11 and 13-15 are the
  // further columns of the two matrices.
  if (slot < 0 || slot >= VertexAttribMax) return fmt::format("{}", slot);
  switch (slot) {
    case 9: case 10: case 11: case 13: case 14: case 15:
      return fmt::format("{}", slot);
    default:
      return fmt::format("{} ({})", slot, GetVertexAttribString(static_cast<VertexAttrib>(slot)));
  }
}

}  // namespace

void VertexAttributeSet::SetAttribute(int slot, uint32_t components, uint32_t count,
                                      const float* data, int divisor) {
  if (slot < 0 || slot >= VertexAttribMax) OX_EXIT("Assert failed");
  if (divisor < 0) OX_EXITF("Vertex attribute slot {}: negative divisor {}", SlotName(slot), divisor);
  // Keeps the slot's current location count, so an attribute set at the matrix slot after
  // SetInstanceMatrices still spans four locations; a fresh slot has one.
  Upload(slot, components, count, data, static_cast<uint32_t>(divisor), _slots[slot].locations);
}

void VertexAttributeSet::SetInstanceMatrices(uint32_t count, const float* data) {
  if (count % 16 != 0) OX_EXIT("Assert failed");
  // Each matrix is four columns of four floats at consecutive locations with divisor 1; e.g. 32
  // floats make two matrices, which Rebuild counts as 32 / (4 * 4) = 2 instances.
  Upload(VertexAttribMatrix, 4, count, data, 1, 4);
}

void VertexAttributeSet::Upload(int slot, uint32_t components, uint32_t count,
                                const float* data, uint32_t divisor, uint32_t locations) {
  if (slot < 0 || slot >= VertexAttribMax) OX_EXIT("Assert failed");
  // glVertexAttribPointer takes 1 to 4 components; anything else would only show up as
  // a GL error and a broken picture later.
  if (components < 1 || components > 4) {
    OX_EXITF("Vertex attribute slot {}: {} components per element (1 to 4 allowed)",
             SlotName(slot), components);
  }
  // e.g. components 3 with count 9 gives three vertices; count 10 is fatal.
  if (count % components != 0) OX_EXIT("Assert failed");
  if (data == nullptr && count > 0) {
    OX_EXITF("Vertex attribute slot {}: no data for {} floats", SlotName(slot), count);
  }
  // e.g. slot 8 with 4 locations needs locations 8 to 11, so a driver offering 8 fails here before
  // any buffer is made.
  const int max_locations = MaxVertexAttribLocations();
  const int last_location = slot + static_cast<int>(locations) - 1;
  if (last_location >= max_locations) {
    OX_EXITF("Vertex attribute slot {} needs location {}, but this driver offers only {} "
             "(GL_MAX_VERTEX_ATTRIBS)",
             SlotName(slot), last_location, max_locations);
  }

  Slot& s = _slots[static_cast<size_t>(slot)];
  // Any change of shape, not only of length, changes the vertex-array layout.
  if (count != s.count || components != s.components || divisor != s.divisor ||
      locations != s.locations) {
    _dirty = true;
  }
  // Taken before s.count is overwritten: an equal float count means an equal byte size, so the
  // existing storage is rewritten in place rather than reallocated, even when the component count
  // changes.
  const bool same_size = s.buffer != 0 && count == s.count;
  if (s.buffer == 0) {
    glGenBuffers(1, &s.buffer);
    if (s.buffer == 0) OX_EXIT("Assert failed");
  }
  s.count = count;
  s.components = components;
  s.divisor = divisor;
  s.locations = locations;

  const auto bytes = static_cast<GLsizeiptr>(count) * static_cast<GLsizeiptr>(sizeof(float));
  glBindBuffer(GL_ARRAY_BUFFER, s.buffer);
  if (same_size) {
    glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, data);
  } else {
    glBufferData(GL_ARRAY_BUFFER, bytes, data, GL_DYNAMIC_DRAW);
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

std::optional<uint32_t> VertexAttributeSet::PerVertexCount() const {
  // Slots are searched in slot order, so the first per-vertex slot decides; a disagreement between
  // slots is left for Rebuild to find.
  for (const Slot& s : _slots) {
    if (s.buffer != 0 && s.divisor == 0) return s.count / s.components;
  }
  return std::nullopt;
}

void VertexAttributeSet::CheckIndices(uint32_t vertexCount) const {
  // With no indices there is nothing to check; e.g. indices {0, 1, 3} against 3 vertices give
  // maxIndex 3, which is fatal.
  if (_indices.count > 0 && _indices.maxIndex >= vertexCount) {
    OX_EXITF("Vertex index {} is out of range: the set has {} vertices", _indices.maxIndex,
             vertexCount);
  }
}

void VertexAttributeSet::SetIndices(uint32_t count, const uint32_t* data) {
  if (data == nullptr && count > 0) OX_EXITF("Vertex indices: no data for {} indices", count);
  uint32_t max_index = 0;
  // One pass over the data finds the largest index; zero indices leave it at 0.
  for (uint32_t i = 0; i < count; ++i) max_index = std::max(max_index, data[i]);

  // Only a change of count marks the layout dirty; a same-count upload reuses the element buffer
  // that the vertex array already records.
  if (count != _indices.count) _dirty = true;
  const bool same_size = _indices.buffer != 0 && count == _indices.count;
  _indices.count = count;
  _indices.maxIndex = max_index;
  // Caught here when the vertices are already known, so the fault points at this call;
  // Draw checks again for vertices set later.
  if (const auto vertices = PerVertexCount()) CheckIndices(*vertices);

  if (_indices.buffer == 0) {
    glGenBuffers(1, &_indices.buffer);
    if (_indices.buffer == 0) OX_EXIT("Assert failed");
  }
  // The element-array binding belongs to the bound vertex array; bind our own so that
  // nobody else's vertex array is changed.
  EnsureVertexArray();
  glBindVertexArray(_vertexArray);
  const auto bytes = static_cast<GLsizeiptr>(count) * static_cast<GLsizeiptr>(sizeof(uint32_t));
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indices.buffer);
  if (same_size) {
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, bytes, data);
  } else {
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, bytes, data, GL_STATIC_DRAW);
  }
  glBindVertexArray(0);
}

// Created on demand because SetIndices and Draw both need a vertex array to bind; repeated calls
// keep the same name.
void VertexAttributeSet::EnsureVertexArray() {
  if (_vertexArray != 0) return;
  glGenVertexArrays(1, &_vertexArray);
  if (_vertexArray == 0) OX_EXIT("Assert failed");
}

// Walks the slots in order. It checks that no slot starts inside the locations of an earlier
// multi-location slot, that all per-vertex slots agree on the vertex count and that all
// per-instance slots agree on the instance count. It then records each slot's pointers in the
// vertex array. Every fatal path first unbinds the vertex array.
void VertexAttributeSet::Rebuild() {
  glBindVertexArray(_vertexArray);
  uint32_t vertex_count = 0, instance_count = 0;
  bool have_vertices = false, have_instances = false;
  int covered_until = -1;  // last location taken by an earlier slot
  int covering_slot = -1;
  for (int slot = 0; slot < VertexAttribMax; ++slot) {
    const Slot& s = _slots[static_cast<size_t>(slot)];
    if (s.buffer == 0) continue;
    // e.g. matrices at slot 8 cover locations 8 to 11, so data also set at slot 9 is fatal here.
    if (slot <= covered_until) {
      glBindVertexArray(0);
      OX_EXITF("Vertex attribute slot {} lies inside the locations of slot {}", SlotName(slot),
               SlotName(covering_slot));
    }
    covered_until = slot + static_cast<int>(s.locations) - 1;
    covering_slot = slot;

    if (s.divisor == 0) {
      const uint32_t n = s.count / s.components;
      if (!have_vertices) {
        vertex_count = n;
        have_vertices = true;
      } else if (n != vertex_count) {
        glBindVertexArray(0);
        OX_EXITF("Count {} does not match att.count {} / att.stride {}", vertex_count, s.count,
                 s.components);
      }
    } else {
      // An instance element spans all of its locations: a matrix slot with 64 floats gives 64 / (4
      // * 4) = 4 instances.
      const uint32_t n = s.count / (s.components * s.locations);
      if (!have_instances) {
        instance_count = n;
        have_instances = true;
      } else if (n != instance_count) {
        glBindVertexArray(0);
        OX_EXIT("Assert failed");
      }
    }

    glBindBuffer(GL_ARRAY_BUFFER, s.buffer);
    // Per-vertex data is tightly packed (stride 0). Per-instance data steps over the whole
    // element, e.g. 64 bytes for a matrix, and each location's offset is one column further on,
    // e.g. location 10 of slot 8 starts at 32 bytes.
    const GLsizei stride =
        s.divisor == 0 ? 0 : static_cast<GLsizei>(sizeof(float) * s.components * s.locations);
    for (uint32_t l = 0; l < s.locations; ++l) {
      const GLuint location = static_cast<GLuint>(slot) + l;
      glEnableVertexAttribArray(location);
      glVertexAttribPointer(location, static_cast<GLint>(s.components), GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<const void*>(sizeof(float) * s.components * l));
      glVertexAttribDivisor(location, s.divisor);
    }
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // Binding while this vertex array is bound records the element buffer in it again, next to the
  // binding that SetIndices made.
  if (_indices.count > 0) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indices.buffer);
  glBindVertexArray(0);
  // The getters only see counts from this point on, which is why they read 0 before the first
  // Draw.
  _vertexCount = vertex_count;
  _instanceCount = instance_count;
  _dirty = false;
}

void VertexAttributeSet::Draw(GLenum mode) {
  // Rebuild binds the vertex array, so it must exist even when no indices were ever set.
  EnsureVertexArray();
  if (_dirty) Rebuild();
  // A set with no per-vertex slot has a vertex count of 0 and draws nothing.
  if (_vertexCount == 0) return;
  // Repeated here because vertices set after SetIndices were not checked at that time.
  CheckIndices(_vertexCount);

  // A sketch (a warm-up or rehearsal frame, thrown away) takes a few vertices and at most
  // two instances (still instanced) instead of the whole mesh: the same draw code is built,
  // and the vertex work of every mesh was most of the loading's rehearsal.
  const bool sketch = SketchingDraws();
  const auto clamp = [sketch](size_t count, GLsizei most) {
    const auto n = static_cast<GLsizei>(count);
    return sketch ? std::min(n, most) : n;
  };
  glBindVertexArray(_vertexArray);
  const GLsizei instances = clamp(_instanceCount, 2);
  if (_indices.count > 0) {
    // e.g. in a sketch, 3840 indices become 6 and 5 instances become 2; outside a sketch both pass
    // unchanged.
    const GLsizei n = clamp(_indices.count, 6);
    // One instance or none takes the plain call; attributes with divisor 1 then read their first
    // element.
    if (_instanceCount > 1) {
      glDrawElementsInstanced(mode, n, GL_UNSIGNED_INT, nullptr, instances);
    } else {
      glDrawElements(mode, n, GL_UNSIGNED_INT, nullptr);
    }
  } else {
    const GLsizei n = clamp(_vertexCount, 6);
    if (_instanceCount > 1) {
      glDrawArraysInstanced(mode, 0, n, instances);
    } else {
      glDrawArrays(mode, 0, n);
    }
  }
  glBindVertexArray(0);
}
