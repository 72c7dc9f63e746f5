// Reads an SVG drawing from the data file into vector paths (groups, polygons and path
// data with moves, lines and cubic curves) and hands out their tessellated point lists.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "util/vectorengine/path.h"

namespace tinyxml2 {
class XMLElement;
}

namespace Vectors {

// Coordinates the reader accepts, in either direction. Far beyond any drawing, and small
// enough that resampling a segment at the spacings the scenes use stays a bounded job.
inline constexpr float kMaxCoordinate = 100000.0f;
// Element nesting the reader accepts. The reader recurses per level, and the XML parser
// refuses more than 98 levels with a message of its own; this limit, just under it, is
// checked first so that the refusal names the limit.
inline constexpr int kMaxElementDepth = 96;

// A number in the drawing that does not read, does not fit a float or is not finite.
class NumberError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Numbers separated by white space or commas, each read from the leading characters of
// its piece as strtof does (in the C locale): "10px" gives 10, "10-5" gives 10 alone.
// Throws NumberError for a piece that does not begin with a number, overflows a float or
// is not finite.
std::vector<float> ParseFloats(const std::string& text);

// The value of `key` in a CSS-like "key:value;key:value" text; the key counts only at
// the start or right after a ';'. Empty when absent.
std::string GetStyleValue(const std::string& style, const std::string& key);

}  // namespace Vectors

class VectorEngine {
 public:
  VectorEngine() = default;
  // Loads the drawing at once; `aspect` shapes the canvas.
  VectorEngine(const std::string& file_name, float aspect);

  // Reads the drawing and appends its paths; any fault in the file is fatal.
  void LoadSVG(const std::string& file_name, float aspect);
  // One element and its children: groups, then switches, then polygons, then paths.
  void ParseElement(const tinyxml2::XMLElement* element);
  // A new, empty path styled from the element's fill, stroke, stroke-width and style.
  std::unique_ptr<Vectors::Path> ParseStyle(const tinyxml2::XMLElement* element) const;

  // Every path tessellated at `spacing`, concatenated in path order.
  std::vector<glm::vec3> GetPoints(float spacing);

  // The smallest box of the requested aspect that holds the drawing's width and height.
  int canvas_width = 200;
  int canvas_height = 200;
  // End points of every given segment.
  float min_x = 99999.0f;
  float min_y = 99999.0f;
  float max_x = -99999.0f;
  float max_y = -99999.0f;
  std::vector<std::unique_ptr<Vectors::Path>> paths;

 private:
  void ParsePolygon(const tinyxml2::XMLElement* element);
  void ParsePathData(Vectors::Path& path, const std::string& data) const;
  void CheckTransform(const tinyxml2::XMLElement* element) const;
  void CheckCoordinate(const glm::vec3& point) const;

  std::string _file;  // the drawing being read, named in every error
  std::shared_ptr<Vectors::DrawingPointBudget> _budget;  // shared by all paths
};
