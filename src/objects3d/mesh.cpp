/*
 * Appends a primitive with its scene-data index to a mesh, rejecting either one if the mesh
 * already holds it.
 */
#include "objects3d/mesh.h"

#include <algorithm>

#include "util/log.h"

void Mesh::AddPrimitive(uint32_t index, const std::shared_ptr<Primitive>& primitive) {
  if (std::find(primitiveIndexes.begin(), primitiveIndexes.end(), index) !=
      primitiveIndexes.end()) {
    OX_EXITF("Tried to add already existing primitive index {} to Mesh {}", index, name);
  }
  if (std::find(primitives.begin(), primitives.end(), primitive) != primitives.end()) {
    OX_EXITF("Tried to add already existing primitive to Mesh {}", name);
  }
  // Both pushes come after both checks, so the two lists grow together and pair by position.
  primitiveIndexes.push_back(index);
  primitives.push_back(primitive);
}
