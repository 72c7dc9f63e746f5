// The SVG reader: path data, styles, canvas, traversal order, every refusal of a faulty
// drawing, and real icons from Debian checked against an independent SVG path library.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/test_support.h"
#include "util/data/datafile.h"
#include "util/vectorengine/vectorengine.h"

using namespace Vectors;
using testsupport::WriteAll;

namespace {

// Builds a one-line text form of a path's segments, joined by '|': "M x y" or "L x y" for point
// segments, "C" with both controls and the end for a full cubic, "S" with the second control and
// the end for any other cubic, and "Z" for anything else; fmt prints whole floats without a
// fraction, so 10.0f shows as "10".
std::string Describe(const Path& path) {
  std::string out;
  for (const auto& s : path.given_segments) {
    if (!out.empty()) out += "|";
    // Point segments are tried first and cubics second, so any segment that is neither is written
    // as a close.
    if (const auto* p = dynamic_cast<const SegmentPoint*>(s.get())) {
      out += fmt::format("{} {} {}", s->type == SegmentTypeMove ? "M" : "L", p->point.x, p->point.y);
    } else if (const auto* c = dynamic_cast<const SegmentCubic*>(s.get())) {
      if (c->type == SegmentTypeCubic) {
        out += fmt::format("C {} {} {} {} {} {}", c->control1.x, c->control1.y, c->control2.x, c->control2.y,
                           c->end.x, c->end.y);
      } else {
        // The first control of a smooth cubic is left out, so the expected strings hold only the
        // numbers the path data gave; "s 1 1 2 0" after a segment ending at (2,0) becomes "S 3 1 4
        // 0".
        out += fmt::format("S {} {} {} {}", c->control2.x, c->control2.y, c->end.x, c->end.y);
      }
    } else {
      out += "Z";
    }
  }
  return out;
}

// The size attributes are pasted in as given, so a test can drop, garble or resize width and
// height; by default the canvas is 100 by 100.
std::string Doc(const std::string& body, const std::string& size = R"~(width="100" height="100")~") {
  return "<svg " + size + ">" + body + "</svg>";
}

// The path data goes inside double quotes as it stands, so test strings must not contain a quote.
std::string PathDoc(const std::string& d) { return Doc("<path d=\"" + d + "\"/>"); }

class VectorSvg : public ::testing::Test {
 protected:
  // The data file service is reset before and after each test so that no state from one test
  // reaches the next.
  void SetUp() override {
    ResetDataFileService();
    SetDataFileMode(DataFileModeLoose);
  }
  void TearDown() override { ResetDataFileService(); }

  // Every document is written to the same name, f.svg, which is why each expected error message
  // ends with "(in f.svg)".
  static VectorEngine Load(const std::string& text, float aspect = 1.0f) {
    WriteAll("f.svg", text);
    return VectorEngine("f.svg", aspect);
  }

  // The fatal message, or the text of a runtime error marked as such.
  static std::string ErrorOf(const std::string& text, float aspect = 1.0f) {
    // A fatal error yields its message, a NumberError yields its text after "number error: ", and
    // a load that succeeds yields "(no error)", so one table can hold all three outcomes.
    try {
      Load(text, aspect);
    } catch (const FatalException& e) {
      return e.error.message;
    } catch (const NumberError& e) {
      return std::string("number error: ") + e.what();
    }
    return "(no error)";
  }

  testsupport::ThrowOnFatal fatal_;
  testsupport::TempDir dir_{true};
};

TEST_F(VectorSvg, PathDataBecomesSegments) {
  struct Case {
    std::string d, want;
  };
  // Traced examples: in "m 1 1 2 0 0 2" the extra pairs become relative lines, (1,1) to (3,1) to
  // (3,3); twelve numbers after C make two cubics, and "l 1 0" from (6,6) reaches (7,6); "a 5 5 0
  // 1 0 0 10" from (10,0) becomes a line to (10,10); an arc that ends on its start is dropped like
  // a line back to the start; empty data still gives one path with no segments.
  const Case cases[] = {
      {"M 0 0 10 0 10 10 Z", "M 0 0|L 10 0|L 10 10|Z"},
      {"M 0 0 L 10 0 L 0 0 l 5 5", "M 0 0|L 10 0|L 5 5"},  // no line back to the start
      {"M 0 0 10 10 M 20 20 30 30", "M 0 0|L 10 10|M 20 20|L 30 30"},
      {"m 10 10 c 0 10 10 10 10 0", "M 10 10|C 10 20 20 20 20 10"},
      {"M0,0L10,0", "M 0 0|L 10 0"},
      {"\n\tM 0,0\n\tL 1 1\n", "M 0 0|L 1 1"},
      {"M 1 2 h 3 v 4 H 0 V 1", "M 1 2|L 4 2|L 4 6|L 0 6|L 0 1"},
      {"M 0 0 S 1 1 2 0 s 1 1 2 0", "M 0 0|S 1 1 2 0|S 3 1 4 0"},
      {"M 5 5 L 6 5 z m 1 1 l 1 0", "M 5 5|L 6 5|Z|M 6 6|L 7 6"},
      {"m 1 1 2 0 0 2", "M 1 1|L 3 1|L 3 3"},
      {"M 0 0 C 1 1 2 2 3 3 4 4 5 5 6 6 l 1 0", "M 0 0|C 1 1 2 2 3 3|C 4 4 5 5 6 6|L 7 6"},
      {"M 3 L 7", "M 3 0|L 7 0"},                     // a lone number pairs with 0
      {"M 10-5 3", "M 10 3"},                        // numbers need separators
      {"M 1e1 10px 1e-50 2", "M 10 10|L 0 2"},       // exponents, units, underflow to 0
      {"M 0 0 L 1 0 Z 5 5", "M 0 0|L 1 0|Z"},        // leftovers at the end are dropped
      {"M 0 0 C 1 1 2 2", "M 0 0"},
      {"M 0 0 A 5 5 0 0 1 10 0 a 5 5 0 1 0 0 10", "M 0 0|L 10 0|L 10 10"},  // arcs end as lines
      {"M 0 0 L 5 0 A 3 3 0 0 1 0 0 l 1 1", "M 0 0|L 5 0|L 1 1"},
      {"", ""},
  };
  // Each case must give exactly one path; ASSERT stops the test at the first case that does not.
  for (const Case& c : cases) {
    const VectorEngine engine = Load(PathDoc(c.d));
    ASSERT_EQ(engine.paths.size(), 1u) << c.d;
    EXPECT_EQ(Describe(*engine.paths[0]), c.want) << c.d;
  }
}

TEST_F(VectorSvg, FaultsInPathDataAreRefusedNamingTheFile) {
  // Four cases share this message: coordinates left unused, such as two pairs after C, when the
  // next command or a close starts.
  const std::string pipeline = "Malformed svg, unused coords in the pipeline when moving to new command! (in f.svg)";
  struct Case {
    std::string d, message;
  };
  // The range check applies after relative coordinates are resolved: "l 60000" from x = 60000
  // reaches 120000 and is refused, although each written number lies inside the range.
  const Case cases[] = {
      {"M 0 0 C 1 1 2 2 L 5 5", pipeline},
      {"M 0 0 C 1 1 2 2 Z", pipeline},
      {"M 0 0 Z 1 1 L 2 2", pipeline},
      {"M 0 0 A 1 1 0 0 1 L 1 1", pipeline},
      {"10 10", "Got coords in path before command! (in f.svg)"},
      {"M 0 0 Q 1 1 2 2", "Support for command Q 1 1 2 2 not implemented yet! (in f.svg)"},
      {"M 0 0 t 1 1", "Support for command t 1 1 not implemented yet! (in f.svg)"},
      {"M 0 0 L 100001 0", "Coordinate 100001 lies outside -100000 to 100000 (in f.svg)"},
      {"m 60000 0 l 60000 0", "Coordinate 120000 lies outside -100000 to 100000 (in f.svg)"},
      {"M 0 0 L x 1", "number error: Could not read a number from 'x' (in f.svg)"},
      {"M 1e39 0", "number error: Number '1e39' lies outside the float range (in f.svg)"},
      {"M inf 0", "number error: Number 'inf' is not finite (in f.svg)"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(PathDoc(c.d)), c.message) << c.d;
}

TEST_F(VectorSvg, FaultsInTheDocumentAreRefusedNamingTheFile) {
  // 100000 unclosed groups and no svg element: the expected message shows that the depth limit is
  // reported before the missing end tags or the missing svg element.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<g>";
  struct Case {
    std::string text, message;
    float aspect = 1.0f;
  };
  // The two canvas cases show the int check: 3e9 by 3e9 overflows, and aspect 0 makes the height
  // infinite; a transform other than translate or matrix is refused on groups, on the svg element,
  // inside a switch and on a polygon, and an empty transform is refused as well.
  const Case cases[] = {
      {R"~(<html width="1" height="1"/>)~", "Assert failed: no \"svg\" element (in f.svg)"},
      {R"~(<svg height="1"/>)~", "Assert failed: \"width\" is missing or not a number (in f.svg)"},
      {R"~(<svg width="mm" height="1"/>)~", "Assert failed: \"width\" is missing or not a number (in f.svg)"},
      {R"~(<svg width="1" height="inf"/>)~", "Assert failed: \"height\" 'inf' is not a finite number (in f.svg)"},
      {R"~(<svg width="3e9" height="3e9"/>)~", "Canvas 3000000000 x 3000000000 for aspect 1 does not fit an int (in f.svg)"},
      {R"~(<svg width="10" height="10"/>)~", "Canvas 10 x inf for aspect 0 does not fit an int (in f.svg)", 0.0f},
      {Doc(R"~(<g transform="rotate(30)"/>)~"), "Could not understand SVG transform type rotate(30) (in f.svg)"},
      {R"~(<svg width="1" height="1" transform="scale(2)"/>)~",
       "Could not understand SVG transform type scale(2) (in f.svg)"},
      {Doc(R"~(<switch><path transform="skewX(3)" d=""/></switch>)~"),
       "Could not understand SVG transform type skewX(3) (in f.svg)"},
      {Doc(R"~(<polygon transform="" points=""/>)~"), "Could not understand SVG transform type  (in f.svg)"},
      {Doc(R"~(<polygon points="0 0 1"/>)~"),
       "Assert failed: polygon \"points\" holds an odd count of numbers, 3 (in f.svg)"},
      {Doc(R"~(<polygon points="0 0 nan 1"/>)~"), "number error: Number 'nan' is not finite (in f.svg)"},
      {Doc(R"~(<polygon points="0,0 0,200000"/>)~"), "Coordinate 200000 lies outside -100000 to 100000 (in f.svg)"},
      {Doc(R"~(<path stroke="red" stroke-width="1"/>)~"),
       "Assert failed: stroke colour 'red' is not '#' and hex digits (in f.svg)"},
      {Doc(R"~(<path stroke="#000"/>)~"), "Assert failed: stroke width '' is not a number (in f.svg)"},
      {Doc(R"~(<path style="stroke:#000;stroke-width:inf"/>)~"),
       "Assert failed: stroke width 'inf' is not a finite number (in f.svg)"},
      {deep, fmt::format("Could not load f.svg. Error='elements nest deeper than {} levels'. Exiting.", kMaxElementDepth)},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.text, c.aspect), c.message) << c.text.substr(0, 80);

  // The parser's wording for an unclosed group is not fixed here, so only the frame of the message
  // and a non-empty error text inside it are checked.
  const std::string broken = ErrorOf("<svg width='1' height='1'><g></svg>");
  EXPECT_TRUE(broken.starts_with("Could not load f.svg. Error='") && broken.ends_with("'. Exiting.")) << broken;
  EXPECT_GT(broken.size(), std::string("Could not load f.svg. Error=''. Exiting.").size()) << broken;

  // A missing file is reported through the same "Could not load" frame, carrying the open failure
  // as its error.
  try {
    VectorEngine engine("missing.svg", 1.0f);
    FAIL() << "no error";
  } catch (const FatalException& e) {
    EXPECT_EQ(e.error.message, "Could not load missing.svg. Error='Failed to open file missing.svg'. Exiting.");
  }
}

TEST_F(VectorSvg, NestingUpToTheLimitLoads) {
  std::string body = "<path d=\"M 1 2\"/>";
  for (int i = 1; i < kMaxElementDepth; ++i) body = "<g>" + body + "</g>";  // plus the svg element
  const VectorEngine engine = Load(Doc(body));
  ASSERT_EQ(engine.paths.size(), 1u);
  EXPECT_EQ(Describe(*engine.paths[0]), "M 1 2");
  EXPECT_EQ(ErrorOf(Doc("<g>" + body + "</g>")),
            fmt::format("Could not load f.svg. Error='elements nest deeper than {} levels'. Exiting.", kMaxElementDepth));
}

TEST_F(VectorSvg, ADrawingAsAWholeHasABudgetOfPoints) {
  const auto fatal = [](const std::function<void()>& fn) -> std::string {
    try {
      fn();
    } catch (const FatalException& e) {
      return e.error.message;
    }
    return "(no error)";
  };
  VectorEngine engine = Load(Doc(R"(<path d="M 0 0 L 400 0"/><path d="M 0 10 L 400 10"/><path d="M 0 20 L 400 20"/>)"));
  ASSERT_EQ(engine.paths.size(), 3u);
  // Every path of one drawing shares a single budget object, so points count against the drawing
  // and not against each path.
  ASSERT_TRUE(engine.paths[0]->budget && engine.paths[0]->budget == engine.paths[2]->budget);
  // Each 400-unit line at spacing 1 gives 401 points, so the limit of 1000 holds two lines but not
  // three.
  engine.paths[0]->budget->limit = 1000;  // lowered to reach it with small numbers

  // A path tessellated again gives its earlier points back first.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(engine.paths[0]->Tessellate(1.0f).size(), 401u);
  // Path 0 re-tessellated four times has charged its 401 points only once; adding path 1 brings
  // the total to 802, and path 2 would bring it to 1203, so it is refused.
  EXPECT_EQ(engine.paths[1]->Tessellate(1.0f).size(), 401u);
  EXPECT_EQ(fatal([&] { engine.paths[2]->Tessellate(1.0f); }),
            "Tessellating the drawing f.svg at spacing 1 would make more than 1000 points in all");
  EXPECT_EQ(fatal([&] { engine.GetPoints(1.0f); }),
            "Tessellating the drawing f.svg at spacing 1 would make more than 1000 points in all");
  // At spacing 2 each line gives 201 points, 603 in all, which stays under the limit.
  EXPECT_EQ(engine.GetPoints(2.0f).size(), 603u);

  // One line of 2.8 million points at spacing 0.1: under the per-path cap, over the
  // drawing's, and refused before any of its gap points is made.
  VectorEngine lines = Load(Doc(R"(<path d="M -99000 -99000 L 99000 99000"/>)"));
  EXPECT_EQ(fatal([&] { lines.GetPoints(0.1f); }),
            fmt::format("Tessellating the drawing f.svg at spacing 0.1 would make more than {} points in all",
                        kMaxDrawingPoints));

  // A curve's subdivision is checked before it is made.
  VectorEngine curve = Load(PathDoc("M 0 0 C 0 10 10 10 10 0"));
  // With a limit of 5 and spacing 0, the cubic's subdivision would exceed the budget, and it is
  // refused before it is built.
  curve.paths[0]->budget->limit = 5;
  EXPECT_EQ(fatal([&] { curve.GetPoints(0.0f); }),
            "Tessellating the drawing f.svg at spacing 0 would make more than 5 points in all");
}

TEST_F(VectorSvg, StyleComesFromAttributesOrTheStyleText) {
  // Roughly 1/255: colour channels are read as bytes and scaled into 0 to 1.
  const float k = 0.003921569f;
  struct Case {
    std::string attributes;
    bool fill;
    glm::vec3 fill_colour;
    bool stroke;
    glm::vec3 stroke_colour;
    float width;
  };
  // A style attribute, where present, decides alone: an attribute fill or stroke-width next to it
  // is ignored (cases 2 and 3); the width stays at 10 unless a stroke is on; a url() fill gets the
  // fixed colour 0x1199FF; a key counts only directly after ';' or at the start; "#fff" is read as
  // the number 0xfff, so red 0, green 0x0f, blue 0xff.
  const Case cases[] = {
      {R"~(fill="#ff0000")~", true, {1, 0, 0}, false, {}, 10},
      {R"~(style="fill:#ff0000;stroke:none" stroke-width="abc")~", true, {1, 0, 0}, false, {}, 10},
      {R"~(fill="#00ff00" style="stroke:#0000ff;stroke-width:2.5px")~", false, {}, true, {0, 0, 1}, 2.5f},
      {R"~(fill="url(#gradient)")~", true, glm::vec3(0x11, 0x99, 0xFF) * k, false, {}, 10},
      {R"~(fill="none" stroke="none")~", false, {}, false, {}, 10},
      {R"~(stroke="#102030" stroke-width="3")~", false, {}, true, glm::vec3(0x10, 0x20, 0x30) * k, 3},
      {R"~(style="stroke-width:4;fill:#808080")~", true, glm::vec3(128 * k), false, {}, 10},
      {R"~(style="a:1; fill:#ff0000")~", false, {}, false, {}, 10},  // the key must follow ';' directly
      {R"~(style="xfill:#ff0000")~", false, {}, false, {}, 10},
      {R"~(fill="#fff")~", true, glm::vec3(0, 0x0F, 0xFF) * k, false, {}, 10},  // read as the number 0xfff
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    const VectorEngine engine = Load(Doc("<path " + c.attributes + "/>"));
    ASSERT_EQ(engine.paths.size(), 1u);
    const Path& p = *engine.paths[0];
    EXPECT_EQ(p.fill_enabled, c.fill);
    EXPECT_EQ(p.stroke_enabled, c.stroke);
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(p.fill_color[i], c.fill_colour[i]);
      EXPECT_FLOAT_EQ(p.stroke_color[i], c.stroke_colour[i]);
    }
    // An exact comparison; the widths tested are exact in float.
    EXPECT_EQ(p.stroke_width, c.width);
  }
  EXPECT_EQ(GetStyleValue("fill:red;stroke:blue", "stroke"), "blue");
  EXPECT_EQ(GetStyleValue("fill:red;stroke:blue", "fill"), "red");
  // A key that is absent gives an empty string.
  EXPECT_EQ(GetStyleValue("fill:red", "stroke"), "");
}

TEST_F(VectorSvg, CanvasHoldsTheDrawingAtTheRequestedAspect) {
  struct Case {
    std::string width, height;
    float aspect;
    int canvas_w, canvas_h;
  };
  // "16px" by "16px" at aspect 2 gives 32 by 16, so the canvas widens to reach the aspect; 300 by
  // 100 at 16/9 gives a height of 168 (300 / 1.777... = 168.75, cut down); units are dropped; a
  // zero or negative width gives 200 by 200 here.
  const Case cases[] = {
      {"300", "100", 16.0f / 9.0f, 300, 168}, {"100", "300", 1, 300, 300}, {"210mm", "297mm", 1, 297, 297},
      {"16px", "16px", 2, 32, 16},            {"0", "100", 1, 200, 200},   {"-5", "100", 1, 200, 200},
  };
  for (const Case& c : cases) {
    const VectorEngine engine =
        Load(Doc("", "width=\"" + c.width + "\" height=\"" + c.height + "\""), c.aspect);
    EXPECT_EQ(engine.canvas_width, c.canvas_w) << c.width << " " << c.height << " " << c.aspect;
    EXPECT_EQ(engine.canvas_height, c.canvas_h) << c.width << " " << c.height << " " << c.aspect;
  }
}

TEST_F(VectorSvg, GroupsThenSwitchesThenPolygonsThenPaths) {
  const VectorEngine engine = Load(Doc(R"~(
      <path d="M 1 0"/>
      <polygon points="2 0 2 1"/>
      <switch><path d="M 3 0"/></switch>
      <g transform="translate(100,0)">
        <path d="M 4 0"/>
        <rect x="0" y="0" width="50" height="50"/><circle cx="1" cy="1" r="1"/>
        <g><path d="M 5 0"/></g>
        <polygon points="6 0"/>
      </g>
      <defs><path d="M 7 0 L 70 70"/></defs>
      <g transform="matrix(1 0 0 1 5 5)"><polygon points="8 0 8 8"/></g>
      <path d="M 9 0 L 9 9"/>)~"));
  std::vector<std::string> order;
  for (const auto& path : engine.paths) order.push_back(Describe(*path));
  // Within each level, groups come first (nested groups deepest first), then switches, polygons
  // and paths; content in defs, and rect and circle elements, give no paths.
  EXPECT_EQ(order, (std::vector<std::string>{"M 5 0", "M 6 0", "M 4 0", "M 8 0|L 8 8", "M 3 0", "M 2 0|L 2 1",
                                             "M 1 0", "M 9 0|L 9 9"}));
  // End points of what was read; transforms move nothing.
  EXPECT_EQ(glm::vec4(engine.min_x, engine.min_y, engine.max_x, engine.max_y), glm::vec4(1, 0, 9, 9));

  VectorEngine copy = Load(Doc(R"~(<path d="M 0 0 L 2 0"/><polygon points="5 5 5 6"/>)~"));
  std::vector<glm::vec3> each;
  for (const auto& path : copy.paths) {
    const std::vector<glm::vec3> part = path->Tessellate(0.5f);
    each.insert(each.end(), part.begin(), part.end());
  }
  // The 2-unit line at spacing 0.5 gives 5 points, and the 1-unit polygon side gives 3.
  EXPECT_EQ(each.size(), 5u + 3u);
  // GetPoints must equal every path's Tessellate output joined in path order.
  EXPECT_EQ(copy.GetPoints(0.5f), each);
}

// Real drawings: symbolic icons shipped by Debian. Their segment end points must agree
// with Debian's svg.path library, after dropping lines that end on their subpath's start
// (the reader leaves those to the close).
struct End {
  char kind;
  double x, y;
};

// Drops every line ending within 1e-4 of the last move's point, since the reader leaves those to
// the close; closes and cubics are kept.
std::vector<End> Canonical(const std::vector<End>& ends) {
  std::vector<End> out;
  double sx = 0, sy = 0;
  for (const End& e : ends) {
    if (e.kind == 'M') sx = e.x, sy = e.y;
    if (e.kind == 'L' && std::fabs(e.x - sx) < 1e-4 && std::fabs(e.y - sy) < 1e-4) continue;
    out.push_back(e);
  }
  return out;
}

std::vector<End> EndsOf(const Path& path) {
  std::vector<End> ends;
  double sx = 0, sy = 0;
  for (const auto& s : path.given_segments) {
    if (const auto* p = dynamic_cast<const SegmentPoint*>(s.get())) {
      ends.push_back({s->type == SegmentTypeMove ? 'M' : 'L', p->point.x, p->point.y});
      if (s->type == SegmentTypeMove) sx = p->point.x, sy = p->point.y;
    } else if (const auto* c = dynamic_cast<const SegmentCubic*>(s.get())) {
      ends.push_back({'C', c->end.x, c->end.y});
    } else {
      // A close is recorded at the start of its subpath, which is where svg.path puts a Close
      // segment's end.
      ends.push_back({'Z', sx, sy});
    }
  }
  return Canonical(ends);
}

// The script prints "P" for each path element, found with its namespace stripped, and then one
// line per segment with its kind and end point; arcs map to 'L' because the reader turns them into
// lines.
const char kSvgPathScript[] = R"~(import sys, xml.etree.ElementTree as ET
from svg.path import parse_path, Move, Line, CubicBezier, Close, Arc
kinds = {Move: 'M', Line: 'L', CubicBezier: 'C', Close: 'Z', Arc: 'L'}
for el in ET.parse(sys.argv[1]).getroot().iter():
    if el.tag.split('}')[-1] == 'path':
        print('P')
        for seg in parse_path(el.get('d', '')):
            print(kinds[type(seg)], repr(seg.end.real), repr(seg.end.imag))
)~";

TEST_F(VectorSvg, DebianIconsLoadTessellateAndAgreeWithSvgPath) {
  const std::filesystem::path icons = "/usr/share/icons/Adwaita/scalable";
  const char* names[] = {"places/user-trash-symbolic.svg", "legacy/system-users-symbolic.svg",
                         "status/battery-level-10-symbolic.svg", "actions/document-save-symbolic.svg",
                         "actions/go-home-symbolic.svg"};
  WriteAll("svgpath.py", kSvgPathScript);
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::string file = std::filesystem::path(name).filename().string();
    ASSERT_TRUE(std::filesystem::exists(icons / name)) << "adwaita-icon-theme is missing";
    // The icons are copied under their bare file names, so the battery icon can be loaded again by
    // name at the end of the test.
    std::filesystem::copy_file(icons / name, file);

    VectorEngine engine(file, 1.0f);
    EXPECT_EQ(engine.canvas_width, 16);
    EXPECT_EQ(engine.canvas_height, 16);
    ASSERT_FALSE(engine.paths.empty());
    for (const auto& path : engine.paths) {
      const std::vector<glm::vec3> points = path->Tessellate(0.1f);
      ASSERT_GT(points.size(), 20u);
      for (const glm::vec3& p : points) {
        // Each tessellated point must lie within half a unit of the 16 by 16 canvas.
        EXPECT_TRUE(p.x > -0.5f && p.x < 16.5f && p.y > -0.5f && p.y < 16.5f) << p.x << "," << p.y;
      }
      // Only a move may leave a gap wider than the spacing.
      size_t jumps = 0, moves = 0;
      // The 0.1001 threshold allows for float rounding in gaps of exactly the spacing; the first
      // move makes no gap before it, so there must be fewer jumps than moves.
      for (size_t i = 1; i < points.size(); ++i) jumps += glm::distance(points[i - 1], points[i]) > 0.1001f;
      for (const auto& s : path->given_segments) moves += s->type == SegmentTypeMove;
      EXPECT_LT(jumps, moves);
    }

    // Needs python3 with the svg.path package installed; a non-zero exit prints the script's
    // output.
    const testsupport::RunResult run = testsupport::RunCommand("/usr/bin/python3 svgpath.py " + file);
    ASSERT_EQ(run.exit_code, 0) << run.out;
    std::vector<std::vector<End>> reference;
    std::istringstream lines(run.out);
    std::string kind;
    while (lines >> kind) {
      if (kind == "P") {
        reference.emplace_back();
        continue;
      }
      End e{kind[0], 0, 0};
      lines >> e.x >> e.y;
      // A segment line before any "P" would mean the script output was malformed.
      ASSERT_FALSE(reference.empty());
      reference.back().push_back(e);
    }
    ASSERT_EQ(reference.size(), engine.paths.size());
    for (size_t i = 0; i < reference.size(); ++i) {
      const std::vector<End> ours = EndsOf(*engine.paths[i]);
      const std::vector<End> theirs = Canonical(reference[i]);
      ASSERT_EQ(ours.size(), theirs.size()) << "path " << i;
      // More than three ends per path, so that the comparison is never trivially short.
      ASSERT_GT(ours.size(), 3u);
      for (size_t k = 0; k < ours.size(); ++k) {
        EXPECT_EQ(ours[k].kind, theirs[k].kind) << "path " << i << " segment " << k;
        EXPECT_NEAR(ours[k].x, theirs[k].x, 1e-3) << "path " << i << " segment " << k;
        EXPECT_NEAR(ours[k].y, theirs[k].y, 1e-3) << "path " << i << " segment " << k;
      }
    }
  }

  // The battery's warning parts keep their own colours.
  VectorEngine battery("battery-level-10-symbolic.svg", 1.0f);
  ASSERT_EQ(battery.paths.size(), 3u);
  // Path 1 keeps its own red fill, in place of a shared icon colour.
  EXPECT_EQ(battery.paths[1]->fill_color, glm::vec3(0xed, 0x33, 0x3b) * 0.003921569f);
}

TEST_F(VectorSvg, DebianIconInCompactSyntaxIsRefusedClearly) {
  // Arc flags written without separators ("0 00-.159") leave part of an arc unread.
  const std::filesystem::path icon = "/usr/share/icons/Adwaita/scalable/apps/help-contents-symbolic.svg";
  ASSERT_TRUE(std::filesystem::exists(icon)) << "adwaita-icon-theme is missing";
  // The same fault as the "pipeline" cases in the path data table, reached through a real file.
  std::filesystem::copy_file(icon, "help-contents-symbolic.svg");
  try {
    VectorEngine engine("help-contents-symbolic.svg", 1.0f);
    FAIL() << "no error";
  } catch (const FatalException& e) {
    EXPECT_EQ(e.error.message,
              "Malformed svg, unused coords in the pipeline when moving to new command! "
              "(in help-contents-symbolic.svg)");
  }
}

}  // namespace
