/*
 * Reads an SVG drawing into styled paths and turns them into point lists. LoadSVG loads the bytes
 * and makes sure they end in a NUL. It counts element nesting before tinyxml2 parses the text,
 * derives the canvas size from width, height and aspect, then walks the tree with ParseElement.
 * ParseElement sends polygons to ParsePolygon and path data to ParsePathData; ParseStyle styles
 * each path and hands it the engine's shared point budget. GetPoints later checks the summed
 * minimum point count of all paths against that budget before it tessellates them and concatenates
 * the results.
 */
#include "util/vectorengine/vectorengine.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string_view>

#include <tinyxml2.h>

#include "util/data/datafile.h"
#include "util/log.h"

// Every fault of the drawing names the file: the fixed text first, then where.
#define SVG_FAIL(text) OX_EXITF("{} (in {})", (text), _file)
#define SVG_FAILF(...) OX_EXITF("{} (in {})", fmt::format(__VA_ARGS__), _file)

namespace {

// Numbers in a drawing are written with a dot whatever locale the toolkit has set.
locale_t CLocale() {
  // Made once, on the first call, and kept for the program's life; every number read in this file
  // goes through this one C locale.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c_locale;
}

// strtof from the start of text, white space skipped as scanf's %f does. Underflow is a
// reading like any other (0 or a denormal); overflow gives an infinity.
bool ReadLeadingFloat(const char* text, float& value) {
  char* end = nullptr;
  value = strtof_l(text, &end, CLocale());
  // Nothing was read when strtof leaves `end` at the start, so an empty text or "px" fails while
  // "12px" succeeds with 12.
  return end != text;
}

// scanf's "#%x": a '#', then hexadecimal digits (after optional space, sign and 0x).
bool ReadHexColour(const std::string& text, glm::vec3& colour) {
  if (text.empty() || text[0] != '#') return false;
  const char* digits = text.c_str() + 1;
  char* end = nullptr;
  // strtoul reads hex digits up to the first other character, so "#FF8000" gives 0xFF8000 and
  // "#fff" gives 0xFFF.
  const unsigned long value = std::strtoul(digits, &end, 16);
  if (end == digits) return false;
  // Each byte is scaled by 1/255: for 0xFF8000, red 255 gives 1.0, green 128 gives about 0.502 and
  // blue gives 0; for 0xFFF, red is 0, green 15/255 and blue 1.0.
  const auto byte = [&](int shift) { return static_cast<float>((value >> shift) & 0xFF) * 0.003921569f; };
  colour = glm::vec3(byte(16), byte(8), byte(0));
  return true;
}

std::string AttributeOrEmpty(const tinyxml2::XMLElement* element, const char* name) {
  const char* value = element->Attribute(name);
  return value != nullptr ? value : "";
}

// Returns the index just past the terminator, or the text's length when there is none, so the
// caller's scan stops there. For "<!--a-->b" searched from 4, "-->" is found at 5 and 8 is
// returned.
size_t SkipPast(const char* text, size_t from, const char* terminator) {
  const char* found = std::strstr(text + from, terminator);
  return found == nullptr ? std::strlen(text) : static_cast<size_t>(found - text) + std::strlen(terminator);
}

// How deep elements nest, counted from the raw text before the XML parser sees it: the
// parser recurses once per level and a few thousand levels would overflow the stack.
// Unclosed tags count as open, so the count never falls short of the parser's.
int ElementDepth(const char* text) {
  int depth = 0;
  int deepest = 0;
  size_t i = 0;
  while (text[i] != '\0') {
    if (text[i] != '<') {
      ++i;
      continue;
    }
    const char* at = text + i;
    // Comments and CDATA are skipped whole, so a '<' inside them is never taken for a tag.
    if (std::strncmp(at, "<!--", 4) == 0) {
      i = SkipPast(text, i + 4, "-->");
    } else if (std::strncmp(at, "<![CDATA[", 9) == 0) {
      i = SkipPast(text, i + 9, "]]>");
    } else if (at[1] == '?' || at[1] == '!') {
      // Declarations and processing instructions do not nest and leave the depth unchanged.
      i = SkipPast(text, i + 1, ">");
    } else if (at[1] == '/') {
      --depth;
      i = SkipPast(text, i + 2, ">");
    } else {
      // An opening tag: find its end outside quoted attribute values.
      size_t j = i + 1;
      char quote = 0;
      // Quote tracking keeps a '>' inside an attribute value, as in title="a>b", from ending the
      // tag early.
      while (text[j] != '\0' && (quote != 0 || text[j] != '>')) {
        if (quote != 0) {
          if (text[j] == quote) quote = 0;
        } else if (text[j] == '"' || text[j] == '\'') {
          quote = text[j];
        }
        ++j;
      }
      // A tag cut off by the end of the text does not end in "/>", so it counts as open. text[j -
      // 1] is always inside the tag, since j starts at i + 1.
      const bool self_closing = text[j] == '>' && text[j - 1] == '/';
      if (!self_closing) deepest = std::max(deepest, ++depth);
      // At the end of the text `i` stays on the NUL, so the outer loop ends.
      i = text[j] == '\0' ? j : j + 1;
    }
  }
  return deepest;
}

}  // namespace

namespace Vectors {

std::vector<float> ParseFloats(const std::string& text) {
  std::vector<float> numbers;
  size_t i = 0;
  // Runs of commas and white space are all skipped, so "1,,2" gives two numbers and no empty
  // piece.
  const auto separator = [](char c) { return c == ',' || std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (i < text.size()) {
    if (separator(text[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < text.size() && !separator(text[j])) ++j;
    const std::string piece = text.substr(i, j - i);
    i = j;
    float value = 0.0f;
    // errno is cleared before each piece so that ERANGE reflects only this reading.
    errno = 0;
    if (!ReadLeadingFloat(piece.c_str(), value)) {
      throw NumberError("Could not read a number from '" + piece + "'");
    }
    // ERANGE together with an infinity means overflow. ERANGE with a tiny result is underflow and
    // is kept as read.
    if (errno == ERANGE && std::isinf(value)) {
      throw NumberError("Number '" + piece + "' lies outside the float range");
    }
    // Text such as "inf" or "nan" reads as a number but is refused here.
    if (!std::isfinite(value)) throw NumberError("Number '" + piece + "' is not finite");
    numbers.push_back(value);
  }
  return numbers;
}

std::string GetStyleValue(const std::string& style, const std::string& key) {
  const std::string needle = key + ":";
  // Every occurrence of the key is tried, but only one at the start or right after ';' counts. For
  // the key "width", the match inside "stroke-width:2" follows a '-' and is passed over.
  for (size_t at = style.find(needle); at != std::string::npos; at = style.find(needle, at + 1)) {
    if (at == 0 || style[at - 1] == ';') {
      const size_t from = at + needle.size();
      const size_t to = style.find(';', from);
      // The value runs to the next ';' or to the end, with any spaces kept as written.
      return style.substr(from, to == std::string::npos ? std::string::npos : to - from);
    }
  }
  return {};
}

}  // namespace Vectors

VectorEngine::VectorEngine(const std::string& file_name, float aspect) { LoadSVG(file_name, aspect); }

void VectorEngine::LoadSVG(const std::string& file_name, float aspect) {
  LogVerbose("Loading SVG file {}", file_name);
  // Set before anything else, so every failure below names this file.
  _file = file_name;
  // Every path of the engine draws on one budget of points, however it is tessellated.
  if (!_budget) _budget = std::make_shared<Vectors::DrawingPointBudget>();
  _budget->source = file_name;

  std::vector<unsigned char> bytes;
  try {
    bytes = LoadFile(file_name, "rb", true);
  } catch (const FatalException&) {
    // A FatalException passes through unchanged; any other failure to load becomes a fatal exit
    // naming the file.
    throw;
  } catch (const std::exception& e) {
    OX_EXITF("Could not load {}. Error='{}'. Exiting.", file_name, e.what());
  }
  // A file from the pack comes as it was stored, which need not end in the NUL that a load
  // from disk appends; the nesting count below reads up to one.
  if (bytes.empty() || bytes.back() != '\0') bytes.push_back('\0');
  const char* text = reinterpret_cast<const char*>(bytes.data());
  // The parser is handed the text's length and stops there, whatever the last bytes are.
  const size_t length = bytes.size() - 1;
  // This check runs before Parse, so a deeply nested file is refused before the recursing parser
  // ever sees it.
  if (ElementDepth(text) > Vectors::kMaxElementDepth) {
    OX_EXITF("Could not load {}. Error='{}'. Exiting.", file_name,
             fmt::format("elements nest deeper than {} levels", Vectors::kMaxElementDepth));
  }
  // Entities are processed, and runs of white space in text are collapsed.
  tinyxml2::XMLDocument document(true, tinyxml2::COLLAPSE_WHITESPACE);
  document.Parse(text, length);
  if (document.Error()) {
    OX_EXITF("Could not load {}. Error='{}'. Exiting.", file_name, document.ErrorStr());
  }

  // Only a top-level svg element counts as the root.
  const tinyxml2::XMLElement* root = document.FirstChildElement("svg");
  if (root == nullptr) SVG_FAIL("Assert failed: no \"svg\" element");

  float size[2] = {0.0f, 0.0f};
  const char* names[2] = {"width", "height"};
  for (int k = 0; k < 2; ++k) {
    const char* value = root->Attribute(names[k]);
    // Only the leading number is read, so "100px" gives 100; a missing or unreadable attribute is
    // fatal.
    if (value == nullptr || !ReadLeadingFloat(value, size[k])) {
      SVG_FAILF("Assert failed: \"{}\" is missing or not a number", names[k]);
    }
    if (!std::isfinite(size[k])) SVG_FAILF("Assert failed: \"{}\" '{}' is not a finite number", names[k], value);
  }
  const float width = size[0];
  const float height = size[1];
  LogVerbose("Width {}, height {}", width, height);

  // A zero or negative width or height keeps the default 200 x 200 canvas.
  if (width > 0.0f && height > 0.0f) {
    float canvas_w, canvas_h;
    // The canvas keeps the drawing's wider side and grows the other to fit `aspect`. Example: 400
    // x 300 at aspect 16/9 (about 1.778) exceeds 4/3, giving about 533 x 300; at aspect 1 it gives
    // 400 x 400.
    if (aspect <= width / height) {
      canvas_w = width;
      canvas_h = width / aspect;
    } else {
      canvas_w = height * aspect;
      canvas_h = height;
    }
    // Truncation to int is only defined for values an int holds.
    const auto fits = [](float v) { return std::isfinite(v) && std::fabs(v) < 2147483520.0f; };
    if (!fits(canvas_w) || !fits(canvas_h)) {
      SVG_FAILF("Canvas {} x {} for aspect {} does not fit an int", canvas_w, canvas_h, aspect);
    }
    canvas_width = static_cast<int>(canvas_w);
    canvas_height = static_cast<int>(canvas_h);
  }

  try {
    ParseElement(root);
  } catch (const Vectors::NumberError& e) {
    // A NumberError is thrown again with the file name added.
    throw Vectors::NumberError(fmt::format("{} (in {})", e.what(), file_name));
  }

  // The bounds only ever widen, so with no segments they keep their starting values, min above
  // max, and a second load widens the first load's box.
  for (const auto& path : paths) {
    for (const auto& segment : path->given_segments) segment->ExtendBounds(min_x, min_y, max_x, max_y);
  }
}

void VectorEngine::CheckTransform(const tinyxml2::XMLElement* element) const {
  const char* transform = element->Attribute("transform");
  if (transform == nullptr) return;
  const std::string_view value(transform);
  // Accepted but not applied: the drawings this reads keep their coordinates as written.
  if (value.starts_with("matrix") || value.starts_with("translate")) return;
  SVG_FAILF("Could not understand SVG transform type {}", value);
}

void VectorEngine::CheckCoordinate(const glm::vec3& point) const {
  for (float v : {point.x, point.y}) {
    // Written negated so that NaN, for which every comparison is false, is refused too; z is not
    // checked.
    if (!(std::fabs(v) <= Vectors::kMaxCoordinate)) {
      SVG_FAILF("Coordinate {} lies outside -{} to {}", v, Vectors::kMaxCoordinate, Vectors::kMaxCoordinate);
    }
  }
}

// Children are handled by kind rather than in document order: groups, then switches, then
// polygons, then paths, which sets the order of `paths`. Elements of any other kind are ignored.
void VectorEngine::ParseElement(const tinyxml2::XMLElement* element) {
  CheckTransform(element);
  for (const char* kind : {"g", "switch"}) {
    for (const tinyxml2::XMLElement* child = element->FirstChildElement(kind); child != nullptr;
         child = child->NextSiblingElement(kind)) {
      ParseElement(child);
    }
  }
  for (const tinyxml2::XMLElement* child = element->FirstChildElement("polygon"); child != nullptr;
       child = child->NextSiblingElement("polygon")) {
    ParsePolygon(child);
  }
  for (const tinyxml2::XMLElement* child = element->FirstChildElement("path"); child != nullptr;
       child = child->NextSiblingElement("path")) {
    // A path's own transform is checked here, while a group's or polygon's is checked on entry to
    // ParseElement or ParsePolygon.
    CheckTransform(child);
    std::unique_ptr<Vectors::Path> path = ParseStyle(child);
    // A missing "d" reads as empty, and the path is still kept with no segments.
    ParsePathData(*path, AttributeOrEmpty(child, "d"));
    paths.push_back(std::move(path));
  }
}

void VectorEngine::ParsePolygon(const tinyxml2::XMLElement* element) {
  CheckTransform(element);
  std::unique_ptr<Vectors::Path> path = ParseStyle(element);
  const std::vector<float> numbers = Vectors::ParseFloats(AttributeOrEmpty(element, "points"));
  if (numbers.size() % 2 != 0) {
    SVG_FAILF("Assert failed: polygon \"points\" holds an odd count of numbers, {}", numbers.size());
  }
  for (size_t i = 0; i < numbers.size(); i += 2) {
    const glm::vec3 point(numbers[i], numbers[i + 1], 0.0f);
    CheckCoordinate(point);
    // The first pair starts the outline with a move; every later pair adds a line.
    if (i == 0) {
      path->AddSegment(std::make_unique<Vectors::SegmentMove>(point));
    } else {
      path->AddSegment(std::make_unique<Vectors::SegmentLine>(point));
    }
  }
  paths.push_back(std::move(path));
}

std::unique_ptr<Vectors::Path> VectorEngine::ParseStyle(const tinyxml2::XMLElement* element) const {
  std::string fill = AttributeOrEmpty(element, "fill");
  std::string stroke = AttributeOrEmpty(element, "stroke");
  std::string stroke_width = AttributeOrEmpty(element, "stroke-width");
  const std::string style = AttributeOrEmpty(element, "style");
  // A style attribute replaces all three values, so a key it lacks becomes empty even when the
  // attribute had it.
  if (!style.empty()) {
    fill = Vectors::GetStyleValue(style, "fill");
    stroke = Vectors::GetStyleValue(style, "stroke");
    stroke_width = Vectors::GetStyleValue(style, "stroke-width");
  }

  auto path = std::make_unique<Vectors::Path>(_file);
  path->budget = _budget;
  // An empty fill or "none" leaves the path unfilled.
  path->fill_enabled = !fill.empty() && fill != "none";
  if (path->fill_enabled && !ReadHexColour(fill, path->fill_color)) {
    // Gradients and named colours get one recognisable blue.
    path->fill_color = glm::vec3(0x11, 0x99, 0xFF) * 0.003921569f;
  }
  path->stroke_enabled = !stroke.empty() && stroke != "none";
  if (path->stroke_enabled) {
    // Unlike fill, a stroke colour that does not read is fatal.
    if (!ReadHexColour(stroke, path->stroke_color)) {
      SVG_FAILF("Assert failed: stroke colour '{}' is not '#' and hex digits", stroke);
    }
    // An empty stroke-width reads nothing, so a stroke with no width is fatal.
    if (!ReadLeadingFloat(stroke_width.c_str(), path->stroke_width)) {
      SVG_FAILF("Assert failed: stroke width '{}' is not a number", stroke_width);
    }
    if (!std::isfinite(path->stroke_width)) {
      SVG_FAILF("Assert failed: stroke width '{}' is not a finite number", stroke_width);
    }
  }
  return path;
}

void VectorEngine::ParsePathData(Vectors::Path& path, const std::string& data) const {
  constexpr std::string_view kCommands = "ACHLMSVachlmsv";
  constexpr std::string_view kUnsupported = "QTqt";
  // A run of numbers ends at any command letter, including Z and the unsupported ones, so each run
  // belongs to one command. 'e' is not listed, so "1e5" stays one number.
  constexpr std::string_view kRunEnds = "mMcClLvVhHzZsSqQtTaA";
  // Tolerance and minimum depth are passed to every cubic segment for its later tessellation.
  constexpr float kTolerance = 0.2f;
  constexpr int kMinDepth = 3;

  glm::vec3 cur(0.0f);
  glm::vec3 start(0.0f);
  char command = 0;
  // Points wait here until the command has enough of them: three for C or c, two for S or s.
  std::vector<glm::vec3> pipeline;
  std::vector<float> arc;  // an arc's seven numbers, gathered one by one

  // A new command or a close fails while numbers are left over. For example, "C 1 2 3 4 L" leaves
  // two waiting points.
  const auto check_pipeline_empty = [&] {
    if (!pipeline.empty() || !arc.empty()) {
      SVG_FAIL("Malformed svg, unused coords in the pipeline when moving to new command!");
    }
  };
  // A line that would end on the subpath start is left to the close that follows.
  const auto line_to = [&](const glm::vec3& q) {
    CheckCoordinate(q);
    // The current point still moves even when the line is skipped.
    if (!(q.x == start.x && q.y == start.y)) path.AddSegment(std::make_unique<Vectors::SegmentLine>(q));
    cur = q;
    pipeline.clear();
  };
  const auto cubic_to = [&](int type, const glm::vec3& c1, const glm::vec3& c2, const glm::vec3& end) {
    CheckCoordinate(c1);
    CheckCoordinate(c2);
    CheckCoordinate(end);
    path.AddSegment(std::make_unique<Vectors::SegmentCubic>(type, c1, c2, end, kTolerance, kMinDepth));
    cur = end;
    pipeline.clear();
  };

  size_t i = 0;
  while (i < data.size()) {
    const char c = data[i];
    if (c == ',' || std::isspace(static_cast<unsigned char>(c)) != 0) {
      ++i;
      continue;
    }
    // A command letter only switches the command; its numbers come in the runs that follow.
    if (kCommands.find(c) != std::string_view::npos) {
      check_pipeline_empty();
      command = c;
      ++i;
      continue;
    }
    // A close takes the current point back to the subpath start before checking for leftover
    // numbers.
    if (c == 'Z' || c == 'z') {
      cur = start;
      check_pipeline_empty();
      path.AddSegment(std::make_unique<Vectors::SegmentClose>());
      command = c;
      ++i;
      continue;
    }
    if (kUnsupported.find(c) != std::string_view::npos) {
      SVG_FAILF("Support for command {} not implemented yet!", data.substr(i));
    }
    if (command == 0) SVG_FAIL("Got coords in path before command!");

    // For "M10,20 30,40L5 5", the run "10,20 30,40" is read in one go and the scan resumes at 'L'.
    size_t run_end = data.find_first_of(kRunEnds.data(), i, kRunEnds.size());
    if (run_end == std::string::npos) run_end = data.size();
    const std::vector<float> numbers = Vectors::ParseFloats(data.substr(i, run_end - i));
    i = run_end;

    // Only the first pair after M or m moves. Later pairs in the same run are lines, so "m 1 1 2
    // 2" moves to (1,1) and then draws a line to (3,3).
    bool first_pair = true;
    size_t k = 0;
    while (k < numbers.size()) {
      // Only the arc's end point, its sixth and seventh numbers, is used, and it is drawn as a
      // straight line; for 'a' it is taken relative to the current point.
      if (command == 'A' || command == 'a') {
        arc.push_back(numbers[k++]);
        if (arc.size() == 7) {
          const glm::vec3 end(arc[5], arc[6], 0.0f);
          arc.clear();
          line_to(command == 'a' ? cur + end : end);
        }
        continue;
      }
      glm::vec3 p(0.0f);
      switch (command) {
        // The relative forms put 0 on the other axis, so cur + p moves along one axis only, while
        // V and H keep the current point's other coordinate.
        case 'v': p = glm::vec3(0.0f, numbers[k++], 0.0f); break;
        case 'V': p = glm::vec3(cur.x, numbers[k++], 0.0f); break;
        case 'h': p = glm::vec3(numbers[k++], 0.0f, 0.0f); break;
        case 'H': p = glm::vec3(numbers[k++], cur.y, 0.0f); break;
        default: {
          const float a = numbers[k++];
          // A last lone number is paired with 0.
          const float b = k < numbers.size() ? numbers[k++] : 0.0f;
          p = glm::vec3(a, b, 0.0f);
        }
      }
      pipeline.push_back(p);
      switch (command) {
        case 'M':
        case 'm':
          if (first_pair) {
            const glm::vec3 q = command == 'm' ? cur + p : p;
            CheckCoordinate(q);
            path.AddSegment(std::make_unique<Vectors::SegmentMove>(q));
            cur = start = q;
            pipeline.clear();
          } else {
            line_to(command == 'm' ? cur + p : p);
          }
          break;
        case 'L':
        case 'H':
        case 'V':
          line_to(p);
          break;
        case 'l':
        case 'h':
        case 'v':
          line_to(cur + p);
          break;
        case 'C':
          if (pipeline.size() == 3) cubic_to(Vectors::SegmentTypeCubic, pipeline[0], pipeline[1], pipeline[2]);
          break;
        case 'c':
          if (pipeline.size() == 3) {
            // All three points of a relative cubic are offset from the same current point, the one
            // before the segment.
            cubic_to(Vectors::SegmentTypeCubic, cur + pipeline[0], cur + pipeline[1], cur + pipeline[2]);
          }
          break;
        case 'S':
          // The first control point is filled in from the current point when tessellating.
          if (pipeline.size() == 2) cubic_to(Vectors::SegmentTypeSmoothCubic, cur, pipeline[0], pipeline[1]);
          break;
        case 's':
          if (pipeline.size() == 2) {
            cubic_to(Vectors::SegmentTypeSmoothCubic, cur, cur + pipeline[0], cur + pipeline[1]);
          }
          break;
        // Those numbers then make the next command letter fail in check_pipeline_empty.
        default:  // numbers after a close wait in the pipeline
          break;
      }
      first_pair = false;
    }
  }
}

std::vector<glm::vec3> VectorEngine::GetPoints(float spacing) {
  // Every path is tessellated anew, so the whole cost is known before any point is made.
  if (_budget) {
    double total = 0.0;
    // The sum is kept in a double so that many large counts cannot overflow it.
    for (const auto& path : paths) total += path->MinimumPoints(spacing);
    // When the total exceeds the limit, RefuseDrawingPoints is called before any point is made.
    if (total > static_cast<double>(_budget->limit)) Vectors::RefuseDrawingPoints(_file, spacing, _budget->limit);
  }
  std::vector<glm::vec3> points;
  for (const auto& path : paths) {
    // Each call tessellates again at the given spacing; no result is kept between calls.
    const std::vector<glm::vec3> part = path->Tessellate(spacing);
    points.insert(points.end(), part.begin(), part.end());
  }
  return points;
}
