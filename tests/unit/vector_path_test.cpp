// Vector path segments: tessellation with and without resampling, the distinctness of
// points, curve subdivision and its bounds, and the segment editing operations.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "util/vectorengine/path.h"

using namespace Vectors;

namespace {

// Helpers build segments in the z = 0 plane; Cubic passes a fixed 0.2 and a minimum depth of 3
// unless one is given.
std::unique_ptr<Segment> Move(float x, float y) { return std::make_unique<SegmentMove>(glm::vec3(x, y, 0)); }
std::unique_ptr<Segment> Line(float x, float y) { return std::make_unique<SegmentLine>(glm::vec3(x, y, 0)); }
std::unique_ptr<Segment> Cubic(glm::vec2 c1, glm::vec2 c2, glm::vec2 e, int type = SegmentTypeCubic,
                               int min_depth = 3) {
  return std::make_unique<SegmentCubic>(type, glm::vec3(c1, 0), glm::vec3(c2, 0), glm::vec3(e, 0), 0.2f,
                                        min_depth);
}
std::unique_ptr<Segment> Close() { return std::make_unique<SegmentClose>(); }

Path MakePath(std::vector<std::unique_ptr<Segment>> segments) {
  // The name "test.svg" is what the fatal message in AbsurdGapsAreRefusedInsteadOfFilled quotes.
  Path path("test.svg");
  for (auto& s : segments) path.AddSegment(std::move(s));
  return path;
}

// The fold expression moves the segments into the list in argument order, so the path keeps the
// order written.
template <typename... S>
Path P(S... segments) {
  std::vector<std::unique_ptr<Segment>> list;
  (list.push_back(std::move(segments)), ...);
  return MakePath(std::move(list));
}

// Also checks that every point stays in the z = 0 plane before dropping z.
std::vector<glm::vec2> XY(const std::vector<glm::vec3>& points) {
  std::vector<glm::vec2> out;
  for (const glm::vec3& p : points) {
    EXPECT_EQ(p.z, 0.0f);
    out.emplace_back(p.x, p.y);
  }
  return out;
}

std::string Describe(const std::vector<glm::vec2>& points) {
  std::string s;
  for (const glm::vec2& p : points) s += "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") ";
  return s;
}

void ExpectPoints(const std::vector<glm::vec2>& got, const std::vector<glm::vec2>& want) {
  // Asserting the count first keeps the loop below from indexing past either list.
  ASSERT_EQ(got.size(), want.size()) << Describe(got);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_FLOAT_EQ(got[i].x, want[i].x) << "point " << i << ": " << Describe(got);
    EXPECT_FLOAT_EQ(got[i].y, want[i].y) << "point " << i << ": " << Describe(got);
  }
}

// While the ThrowOnFatal guard is in scope a fatal error throws FatalException; its message is
// returned, or "(no fatal error)" if fn finished normally.
std::string FatalOf(const std::function<void()>& fn) {
  testsupport::ThrowOnFatal fatal;
  try {
    fn();
  } catch (const FatalException& e) {
    return e.error.message;
  }
  return "(no fatal error)";
}

TEST(VectorPath, TessellationCases) {
  struct Case {
    std::string name;
    Path path;
    float spacing;
    std::vector<glm::vec2> want;
  };
  // A straight cubic with x = 3t and depth 3 splits into 8 leaves, giving midpoints at t = 1/16,
  // 3/16, … and so x = 0.1875, 0.5625, …, with no point at x = 3. At spacing 0.3 a gap point lands
  // 0.3 past each midpoint: 0.1875 + 0.3 = 0.4875. In the last case the close runs from (1, 0) to
  // (1e-7, 1e-7), and its gap point halfway is about (0.50000005, 5e-8).
  Case cases[] = {
      {"line onto its own move point is nudged", P(Move(1, 1), Line(1, 1)), 0.0f, {{1, 1}, {1.001f, 1.001f}}},
      {"gap points at whole multiples of the spacing, end point once",
       P(Move(0, 0), Line(1, 0)), 0.25f, {{0, 0}, {0.25f, 0}, {0.5f, 0}, {0.75f, 0}, {1, 0}}},
      {"a move draws no gap points", P(Move(0, 0), Move(1, 0)), 0.25f, {{0, 0}, {1, 0}}},
      {"no resampling at spacing zero or below", P(Move(0, 0), Line(1, 0)), -1.0f, {{0, 0}, {1, 0}}},
      {"a leading line gets a move to the origin", P(Line(2, 0)), 0.0f, {{0, 0}, {2, 0}}},
      {"straight cubic: the midpoints of eight equal pieces, not its end point",
       P(Move(0, 0), Cubic({1, 0}, {2, 0}, {3, 0})), 0.0f,
       {{0, 0}, {0.1875f, 0}, {0.5625f, 0}, {0.9375f, 0}, {1.3125f, 0}, {1.6875f, 0}, {2.0625f, 0},
        {2.4375f, 0}, {2.8125f, 0}}},
      {"with resampling the curve's start comes again, nudged, and gaps fill up",
       P(Move(0, 0), Cubic({1, 0}, {2, 0}, {3, 0})), 0.3f,
       {{0, 0}, {0.001f, 0.001f}, {0.1875f, 0}, {0.4875f, 0}, {0.5625f, 0}, {0.8625f, 0}, {0.9375f, 0},
        {1.2375f, 0}, {1.3125f, 0}, {1.6125f, 0}, {1.6875f, 0}, {1.9875f, 0}, {2.0625f, 0}, {2.3625f, 0},
        {2.4375f, 0}, {2.7375f, 0}, {2.8125f, 0}}},
      {"close ends just off the start of the current subpath",
       P(Move(5, 5), Line(6, 5), Move(0, 0), Line(1, 0), Line(1, 1), Close()), 0.0f,
       {{5, 5}, {6, 5}, {0, 0}, {1, 0}, {1, 1}, {1e-7f, 1e-7f}}},
      {"close fills its gap as a line does", P(Move(0, 0), Line(1, 0), Close()), 0.5f,
       {{0, 0}, {0.5f, 0}, {1, 0}, {0.5f, 0.00000005f}, {1e-7f, 1e-7f}}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectPoints(XY(c.path.Tessellate(c.spacing)), c.want);
  }
}

TEST(VectorPath, ClosingPointIsOffsetInDoublePrecision) {
  Path square = P(Move(2, 3), Line(4, 3), Line(4, 5), Line(2, 5), Close());
  ASSERT_EQ(square.Tessellate(0.0f).size(), 5u);
  // The offset is the float 1e-7, added in double precision; the final rounding to float
  // may swallow it away from the origin.
  const std::vector<double>& values = square.points.values();
  // The fifth point starts at index 4 * 3 = 12, so 12 and 13 are its x and y.
  EXPECT_EQ(values[12], 2.0 + 1.0000000116860974e-7);
  EXPECT_EQ(values[13], 3.0 + 1.0000000116860974e-7);
}

TEST(VectorPath, RepeatedPointWalksTheJitterTableOnce) {
  Path path = P(Move(1, 1), Line(1, 1), Line(1, 1), Line(1, 1), Line(1, 1), Line(1, 1), Line(1, 1),
                Line(1, 1), Line(1, 1), Line(1, 1));
  const float d = 0.001f;
  // After the first point, the nine repeats take offsets from a table of eight in order and then
  // wrap back to (+d, +d).
  ExpectPoints(XY(path.Tessellate(0.0f)),
               {{1, 1}, {1 + d, 1 + d}, {1 + d, 1}, {1 + d, 1 - d}, {1, 1 - d}, {1 - d, 1 - d}, {1 - d, 1},
                {1 - d, 1 + d}, {1, 1 + d}, {1 + d, 1 + d}});
}

TEST(VectorPath, AnEndOnAnEarlierGapPointIsMovedLikeAnyRepeatedPoint) {
  // (2, 0) is a gap point of the first line; the second line ends there.
  Path path = P(Move(0, 0), Line(4, 0), Line(2, 0));
  const std::vector<glm::vec3> points = path.Tessellate(1.0f);
  ASSERT_EQ(points.size(), 7u);
  EXPECT_EQ(points[2], glm::vec3(2, 0, 0));
  EXPECT_NEAR(points.back().x, 2.001, 1e-6);
  EXPECT_NEAR(points.back().y, 0.001, 1e-6);
}

// A path starting with a Line gets a Move inserted into segments only; given_segments keeps the
// four added, and a second Tessellate inserts nothing more.
TEST(VectorPath, TessellatingAgainGivesTheSameListAndKeepsOneInsertedMove) {
  Path path = P(Line(3, 4), Cubic({4, 6}, {6, 6}, {7, 4}), Line(3, 4), Close());
  const std::vector<glm::vec3> first = path.Tessellate(0.1f);
  EXPECT_EQ(path.segments.size(), 5u);
  EXPECT_EQ(path.segments.front()->type, SegmentTypeMove);
  EXPECT_EQ(path.given_segments.size(), 4u);
  EXPECT_EQ(path.Tessellate(0.1f), first);
  EXPECT_EQ(path.segments.size(), 5u);
  EXPECT_TRUE(P().Tessellate(0.1f).empty());
}

TEST(VectorPath, ResampledPointsAreDistinctAndNoFurtherApartThanTheSpacing) {
  Path path = P(Move(0, 0), Line(10, 0), Cubic({12, 0}, {12, 4}, {10, 4}), Line(0, 4),
                Cubic({-2, 4}, {-2, 0}, {0, 0}, SegmentTypeSmoothCubic), Close());
  const float spacing = 0.3f;
  const std::vector<glm::vec3> points = path.Tessellate(spacing);
  ASSERT_GT(points.size(), 100u);
  // Consecutive points may be up to the spacing apart, plus 1e-4 for rounding.
  for (size_t i = 1; i < points.size(); ++i) {
    EXPECT_LE(glm::distance(points[i - 1], points[i]), spacing + 1e-4f) << i;
  }
  // Checks every pair of stored double points for an exact repeat, the case the jitter offsets are
  // there to remove.
  const std::vector<double>& values = path.points.values();
  for (size_t i = 0; i < values.size(); i += 3) {
    for (size_t j = 0; j < i; j += 3) {
      ASSERT_FALSE(values[i] == values[j] && values[i + 1] == values[j + 1]) << i / 3 << " repeats " << j / 3;
    }
  }
}

TEST(VectorPath, SmoothCubicTakesItsFirstControlPointFromTheCurrentPoint) {
  Path path = P(Move(0, 0), Line(2, 1), Cubic({9, 9}, {3, 3}, {4, 1}, SegmentTypeSmoothCubic));
  path.Tessellate(0.0f);
  const auto* cubic = dynamic_cast<const SegmentCubic*>(path.segments.back().get());
  ASSERT_NE(cubic, nullptr);
  // The working copy's first control point becomes the current point (2, 1), the end of the
  // preceding line.
  EXPECT_EQ(cubic->control1, glm::vec3(2, 1, 0));
  // The given segment stays as it was added.
  EXPECT_EQ(dynamic_cast<const SegmentCubic&>(*path.given_segments.back()).control1, glm::vec3(9, 9, 0));
}

TEST(VectorPath, SegmentsOnAnEmptyListStartFromTheOrigin) {
  PointList list;
  std::vector<size_t> starts;
  int jitter = 0;
  SegmentClose().Tessellate(list, starts, jitter, 1.0f);
  EXPECT_TRUE(list.empty());
  SegmentCubic(SegmentTypeCubic, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}).Tessellate(list, starts, jitter, 0.0f);
  // One origin point plus eight leaf midpoints, three doubles each: 9 * 3 = 27.
  ASSERT_EQ(list.size(), 27u);  // the origin and eight leaf midpoints
  EXPECT_EQ(list.PointAt(0), glm::dvec3(0, 0, 0));
  EXPECT_EQ(list.PointAt(3), glm::dvec3(0.1875, 0, 0));
}

TEST(VectorPath, GapPoints) {
  struct Case {
    float spacing;
    glm::dvec3 target;
    std::vector<double> want_x;
  };
  // Gap points sit at whole multiples of the spacing from the last point and stop before the
  // target, in either direction; spacing at or below zero adds none.
  const Case cases[] = {
      {0.0f, {5, 0, 0}, {}},
      {-1.0f, {5, 0, 0}, {}},
      {1.0f, {1, 0, 0}, {}},  // exactly one spacing away: nothing between
      {2.0f, {5, 0, 0}, {2, 4}},
      {1.0f, {-3, 0, 0}, {-1, -2}},
  };
  for (const Case& c : cases) {
    PointList list;
    list.Append(0, 0, 0);
    AddGapPoints(list, c.target, c.spacing);
    std::vector<double> xs;
    for (size_t i = 3; i < list.size(); i += 3) xs.push_back(list.values()[i]);
    EXPECT_EQ(xs, c.want_x) << "spacing " << c.spacing << " to " << c.target.x;
  }
  PointList empty;
  // With no last point to start from, nothing is added.
  AddGapPoints(empty, {5, 0, 0}, 1.0f);
  EXPECT_TRUE(empty.empty());
}

TEST(VectorPath, SubdivisionStopsWhenFlatAndAtTheDepthBound) {
  std::vector<double> out;
  SubdivideCubic(out, 3, 0.2f, {0, 0}, {0, 100}, {100, 100}, {100, 0});
  // Eight pieces of this curve bend by about one unit, well past the tolerance.
  EXPECT_GT(out.size() / 3, 8u);
  // Every leaf midpoint lies on the curve.
  for (size_t i = 0; i < out.size(); i += 3) {
    const double x = out[i], y = out[i + 1];
    // Here x(t) = 300t^2 - 200t^3 rises on [0, 1]: find t by bisection, then compare y(t).
    double lo = 0, hi = 1;
    for (int k = 0; k < 60; ++k) {
      const double t = (lo + hi) / 2;
      (300 * t * t - 200 * t * t * t < x ? lo : hi) = t;
    }
    EXPECT_NEAR(y, 300 * lo * (1 - lo), 1e-3) << "x " << x;
  }
  const size_t curved = out.size() / 3;
  out.clear();
  SubdivideCubic(out, 3, 0.2f, {0, 0}, {0, 1000}, {1000, 1000}, {1000, 0});
  EXPECT_GT(out.size() / 3, curved);

  // A minimum depth beyond the bound, and a curve that is never flat, both stop there.
  out.clear();
  // A minimum depth of 40 is capped at kMaxSubdivisionDepth, giving 2^depth leaves.
  SubdivideCubic(out, 40, 0.2f, {0, 0}, {1, 0}, {2, 0}, {3, 0});
  EXPECT_EQ(out.size() / 3, size_t{1} << kMaxSubdivisionDepth);
  out.clear();
  // A NaN control point makes the flatness test never pass, so only the depth cap ends the split.
  SubdivideCubic(out, 0, 0.2f, {0, 0}, {NAN, 1}, {2, 0}, {3, 0});
  EXPECT_EQ(out.size() / 3, size_t{1} << kMaxSubdivisionDepth);
}

TEST(VectorPath, AbsurdGapsAreRefusedInsteadOfFilled) {
  Path far = P(Move(0, 0), Line(100000, 0));
  // 100000 / 0.001 is 1e8 points, above the limit of 16777216 in the message, so tessellation
  // stops with a fatal error.
  EXPECT_EQ(FatalOf([&] { far.Tessellate(0.001f); }),
            "Tessellating the path from test.svg at spacing 0.001 would make more than 16777216 points");
  // The same path at a sane spacing is fine.
  EXPECT_EQ(far.Tessellate(1000.0f).size(), 101u);
}

TEST(VectorPath, AddSegmentKeepsTheGivenSegmentAndWorksOnACopy) {
  Path path = P(Move(0, 0), Line(1, 0));
  *path.given_segments[1]->GetPoints()[0] = glm::vec3(7, 7, 0);
  ExpectPoints(XY(path.Tessellate(0.0f)), {{0, 0}, {1, 0}});
  *path.segments[1]->GetPoints()[0] = glm::vec3(2, 0, 0);
  ExpectPoints(XY(path.Tessellate(0.0f)), {{0, 0}, {2, 0}});

  struct Stranger : Segment {
    explicit Stranger(int t) : Segment(t) {}
    void Tessellate(PointList&, std::vector<size_t>&, int&, float) override {}
    void Lerp(const Segment&, const Segment&, float) override {}
    void ExtendBounds(float&, float&, float&, float&) const override {}
    void Flatten(float, float, float) override {}
    std::vector<glm::vec3*> GetPoints() override { return {}; }
  };
  // Types 7 and -1 are unknown, and Line and Close types on a class that is neither still fail the
  // copy, so the type and the class must match.
  for (int type : {7, -1, int{SegmentTypeLine}, int{SegmentTypeClose}}) {
    Path p;
    EXPECT_EQ(FatalOf([&] { p.AddSegment(std::make_unique<Stranger>(type)); }),
              "Invalid segment type for copy constructor!")
        << type;
  }
}

TEST(VectorPath, LerpFlattenBoundsAndPoints) {
  SegmentLine line({0, 0, 0});
  // Each coordinate moves a quarter of the way: (0 + 0.25 * 10, 0 + 0.25 * 20, 0 + 0.25 * 4).
  line.Lerp(SegmentLine({0, 0, 0}), SegmentLine({10, 20, 4}), 0.25f);
  EXPECT_EQ(line.point, glm::vec3(2.5f, 5, 1));

  SegmentCubic cubic(SegmentTypeCubic, {}, {}, {});
  // A Cubic and a SmoothCubic share the class, so they interpolate; different classes are refused
  // below.
  cubic.Lerp(SegmentCubic(SegmentTypeCubic, {0, 0, 0}, {2, 2, 0}, {4, 0, 0}),
             SegmentCubic(SegmentTypeSmoothCubic, {10, 0, 0}, {4, 4, 0}, {8, 8, 0}), 0.5f);
  EXPECT_EQ(cubic.control1, glm::vec3(5, 0, 0));
  EXPECT_EQ(cubic.control2, glm::vec3(3, 3, 0));
  EXPECT_EQ(cubic.end, glm::vec3(6, 4, 0));
  EXPECT_EQ(cubic.GetPoints(), (std::vector<glm::vec3*>{&cubic.control1, &cubic.control2, &cubic.end}));
  EXPECT_TRUE(SegmentClose().GetPoints().empty());

  EXPECT_EQ(FatalOf([&] { line.Lerp(SegmentMove({}), SegmentLine({}), 0.5f); }),
            "Lerp between segments of different classes");

  // Flatten: weight 0 before `from`, 1 past `to`, linear between, in either direction.
  struct Case {
    float x, from, to, want_y;
  };
  // At full weight y becomes the second argument, 2, so y = 10 + w * (2 − 10): x = 3 over 2→6
  // gives w = 0.25 and y = 8, as does x = 5 over 6→2.
  const Case flatten[] = {
      {0, 2, 6, 10}, {2, 2, 6, 10}, {3, 2, 6, 8}, {6, 2, 6, 2}, {9, 2, 6, 2},
      {9, 6, 2, 10}, {6, 6, 2, 10}, {5, 6, 2, 8}, {2, 6, 2, 2}, {0, 6, 2, 2},
  };
  for (const Case& c : flatten) {
    glm::vec3 p(c.x, 10, 0);
    FlattenPoint(p, 2.0f, c.from, c.to);
    EXPECT_FLOAT_EQ(p.y, c.want_y) << c.x << " " << c.from << " " << c.to;
    EXPECT_EQ(p.x, c.x);
  }
  SegmentCubic curve(SegmentTypeCubic, {0, 10, 0}, {3, 10, 0}, {9, 10, 0});
  // Each stored point is flattened by its own x: 0 keeps 10, 3 gives 8 and 9 gives 2.
  curve.Flatten(2, 2, 6);
  EXPECT_EQ(curve.control1.y, 10);
  EXPECT_FLOAT_EQ(curve.control2.y, 8);
  EXPECT_EQ(curve.end.y, 2);

  // Bounds take end points only.
  float min_x = 99999, min_y = 99999, max_x = -99999, max_y = -99999;
  // The ±50 control points leave the bounds alone; only the end (3, −4) and the move point (−1, 6)
  // count, and Close adds nothing.
  SegmentCubic(SegmentTypeCubic, {-50, -50, 0}, {50, 50, 0}, {3, -4, 0}).ExtendBounds(min_x, min_y, max_x, max_y);
  SegmentMove({-1, 6, 0}).ExtendBounds(min_x, min_y, max_x, max_y);
  SegmentClose().ExtendBounds(min_x, min_y, max_x, max_y);
  EXPECT_EQ(glm::vec4(min_x, min_y, max_x, max_y), glm::vec4(-1, -4, 3, 6));
}

}  // namespace
