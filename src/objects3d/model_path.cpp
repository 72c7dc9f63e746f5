/*
 * Splits a model file name at its last '/' or '\\' and at its last dot to give its stem and its
 * extension.
 */
#include "objects3d/model_path.h"

std::string ModelFileStem(const std::string& file) {
  const size_t slash = file.find_last_of("/\\");
  std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  // Only the last extension goes: "scene.v2.glb" gives "scene.v2".
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

std::string ModelFileExtension(const std::string& file) {
  const size_t slash = file.find_last_of("/\\");
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = file.find_last_of('.');
  // A dot before the last separator, as in "dir.v2/model", belongs to a directory, so there is no
  // extension.
  if (dot == std::string::npos || dot < start) return "";
  return file.substr(dot);
}
