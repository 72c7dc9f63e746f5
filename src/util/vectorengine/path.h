// Vector paths as lists of segments (move, line, cubic Bezier, close) and their
// tessellation into flat point lists, resampled to a spacing, with every point kept
// distinct from the points before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

namespace Vectors {

enum SegmentType : int {
  SegmentTypeMove = 0,
  SegmentTypeLine = 1,
  SegmentTypeCubic = 2,
  SegmentTypeSmoothCubic = 3,  // first control point taken from the current point
  SegmentTypeClose = 4,
};

// Nudges for a point that already stands in the list, as (dx, dy) pairs; the jitter
// index counts in numbers (0, 2, ..., 14) and wraps.
inline constexpr float JitterOffsets[16] = {0.001f,  0.001f,  0.001f, 0.0f,   0.001f, -0.001f,
                                            0.0f,    -0.001f, -0.001f, -0.001f, -0.001f, 0.0f,
                                            -0.001f, 0.001f,  0.0f,   0.001f};

// A cubic splits at most this deep, whatever its minimum depth asks: 65536 points per curve.
inline constexpr int kMaxSubdivisionDepth = 16;
// One tessellation of one path stops with a fatal error beyond this many points; only
// absurd coordinates or spacings get there.
inline constexpr size_t kMaxPathPoints = size_t{1} << 24;
// All paths of one drawing together hold at most this many points at a time (each path
// keeps the points of its last tessellation). A point costs about 100 bytes and 1-3 us
// while a path is tessellated, so this stays near 100 MB and a few seconds at worst; the
// drawings the productions use make a few hundred thousand points at their finest spacing.
inline constexpr size_t kMaxDrawingPoints = size_t{1} << 20;

// The points that the paths of one drawing hold, shared by those paths.
struct DrawingPointBudget {
  std::string source;  // the drawing, for messages
  size_t limit = kMaxDrawingPoints;
  size_t held = 0;
};

// Ends the process: the drawing would make more than `limit` points at `spacing`.
[[noreturn]] void RefuseDrawingPoints(const std::string& source, float spacing, size_t limit);
// The growing point list of a tessellation: x, y, z per point in double precision, plus
// an index of the (x, y) pairs so that "is this point already there" stays cheap on
// long lists.
class PointList {
 public:
  // source and spacing name the tessellation in the error raised when the list would
  // outgrow kMaxPathPoints.
  explicit PointList(std::string source = {}, float spacing = 0.0f)
      : _source(std::move(source)), _spacing(spacing) {}
  // A list that may hold at most `limit` points, the rest of a drawing's budget; going
  // past it names the drawing.
  PointList(std::string source, float spacing, size_t limit, size_t drawing_limit)
      : _source(std::move(source)), _spacing(spacing), _limit(limit), _drawing_limit(drawing_limit) {}

  void Append(double x, double y, double z);
  // Some point has exactly this x and this y (0 and -0 count as equal).
  bool Contains(double x, double y) const;
  // Ends the process unless `more` further points fit under the list's limit
  // (kMaxPathPoints, or what the drawing has left).
  void CheckRoom(double more) const;

  size_t size() const { return _values.size(); }  // in numbers, three per point
  bool empty() const { return _values.empty(); }
  const std::vector<double>& values() const { return _values; }
  // The point whose x is at index `first` of values().
  glm::dvec3 PointAt(size_t first) const { return {_values[first], _values[first + 1], _values[first + 2]}; }
  glm::dvec3 Last() const { return PointAt(_values.size() - 3); }
  void Clear();

 private:
  // The x and y of the points, for Contains: an open-addressing table (linear probing,
  // at most half full) of plain pairs, so that a point costs no allocation of its own.
  // Empty slots hold NaN, which no key is. Points enter it only when Contains is asked:
  // most points are gap points that no later question reaches (the last gap of a path,
  // a path of one long line), and each point is still indexed at most once.
  struct Key {
    double x, y;
    bool operator==(const Key& o) const { return x == o.x && y == o.y; }
  };
  class PointIndex {
   public:
    void Insert(const Key& key);
    bool Contains(const Key& key) const;
    void Clear();

   private:
    static size_t Hash(const Key& key);
    void Grow();
    std::vector<Key> _slots;
    size_t _count = 0;
  };
  std::vector<double> _values;
  mutable PointIndex _index;
  mutable size_t _indexed = 0;  // numbers of _values already in _index
  std::string _source;
  float _spacing;
  size_t _limit = kMaxPathPoints;
  size_t _drawing_limit = 0;  // 0: the list stands alone
};

// Appends (x, y, 0) after gap points toward it (spacing > 0); a point whose x and y are
// already in the list is first moved by the next JitterOffsets pair.
void AddPoint(PointList& list, double x, double y, int& jitter, float spacing);
// Appends points at whole multiples of spacing from the last point toward target,
// strictly short of it.
void AddGapPoints(PointList& list, const glm::dvec3& target, float spacing);
// Appends the midpoint of every flat leaf of the curve (single precision, x and y only):
// at least 2^depth points, at most 2^kMaxSubdivisionDepth.
void SubdivideCubic(std::vector<double>& out, int depth, float tolerance, glm::vec2 start,
                    glm::vec2 control1, glm::vec2 control2, glm::vec2 end);
// Pulls point.y toward target by how far point.x lies past `from` toward `to`.
void FlattenPoint(glm::vec3& point, float target, float from, float to);

class Segment {
 public:
  explicit Segment(int segment_type) : type(segment_type) {}
  virtual ~Segment() = default;

  // Appends this segment's points; subpath_starts holds the value index of each
  // subpath's first point.
  virtual void Tessellate(PointList& points, std::vector<size_t>& subpath_starts, int& jitter,
                          float spacing) = 0;
  // Control points become (1 - t) a + t b; a and b must be of this segment's class.
  virtual void Lerp(const Segment& a, const Segment& b, float t) = 0;
  // Widens the rectangle by the segment's end point.
  virtual void ExtendBounds(float& min_x, float& min_y, float& max_x, float& max_y) const = 0;
  virtual void Flatten(float target, float from, float to) = 0;
  // The control points, for callers that edit them in place.
  virtual std::vector<glm::vec3*> GetPoints() = 0;

  int type;
};

// Move and Line share everything but what they draw.
class SegmentPoint : public Segment {
 public:
  SegmentPoint(int segment_type, glm::vec3 p) : Segment(segment_type), point(p) {}
  void Lerp(const Segment& a, const Segment& b, float t) override;
  void ExtendBounds(float& min_x, float& min_y, float& max_x, float& max_y) const override;
  void Flatten(float target, float from, float to) override;
  std::vector<glm::vec3*> GetPoints() override { return {&point}; }

  glm::vec3 point;
};

class SegmentMove : public SegmentPoint {
 public:
  explicit SegmentMove(glm::vec3 p) : SegmentPoint(SegmentTypeMove, p) {}
  void Tessellate(PointList& points, std::vector<size_t>& subpath_starts, int& jitter,
                  float spacing) override;
};

class SegmentLine : public SegmentPoint {
 public:
  explicit SegmentLine(glm::vec3 p) : SegmentPoint(SegmentTypeLine, p) {}
  void Tessellate(PointList& points, std::vector<size_t>& subpath_starts, int& jitter,
                  float spacing) override;
};

class SegmentCubic : public Segment {
 public:
  // segment_type is SegmentTypeCubic or SegmentTypeSmoothCubic.
  SegmentCubic(int segment_type, glm::vec3 c1, glm::vec3 c2, glm::vec3 end_point,
               float flatness_tolerance = 0.2f, int minimum_depth = 3)
      : Segment(segment_type), control1(c1), control2(c2), end(end_point),
        tolerance(flatness_tolerance), min_depth(minimum_depth) {}
  void Tessellate(PointList& points, std::vector<size_t>& subpath_starts, int& jitter,
                  float spacing) override;
  void Lerp(const Segment& a, const Segment& b, float t) override;
  void ExtendBounds(float& min_x, float& min_y, float& max_x, float& max_y) const override;
  void Flatten(float target, float from, float to) override;
  std::vector<glm::vec3*> GetPoints() override { return {&control1, &control2, &end}; }

  glm::vec3 control1, control2, end;
  float tolerance;
  int min_depth;
};

class SegmentClose : public Segment {
 public:
  SegmentClose() : Segment(SegmentTypeClose) {}
  void Tessellate(PointList& points, std::vector<size_t>& subpath_starts, int& jitter,
                  float spacing) override;
  void Lerp(const Segment&, const Segment&, float) override {}
  void ExtendBounds(float&, float&, float&, float&) const override {}
  void Flatten(float, float, float) override {}
  std::vector<glm::vec3*> GetPoints() override { return {}; }
};

// One SVG path or polygon: its style, the segments as given and the working copies that
// tessellation reads (and may amend: a leading Move, smooth-curve control points).
class Path {
 public:
  explicit Path(std::string source_name = {}) : source(std::move(source_name)) {}

  // Keeps the segment and adds a copy of it to the working list.
  void AddSegment(std::unique_ptr<Segment> segment);
  // Points (x, y, 0) of the whole path; spacing <= 0 means no resampling.
  std::vector<glm::vec3> Tessellate(float spacing);
  // A count that Tessellate(spacing) cannot stay under, from the distances between the
  // segments' end points: the cost of a tessellation, known before any point is made.
  double MinimumPoints(float spacing) const;

  bool stroke_enabled = false;
  bool fill_enabled = false;
  glm::vec3 stroke_color{0.0f};
  glm::vec3 fill_color{0.0f};
  float stroke_width = 10.0f;
  std::vector<std::unique_ptr<Segment>> segments;        // working copies
  std::vector<std::unique_ptr<Segment>> given_segments;  // exactly as added
  PointList points;                                      // of the last tessellation
  std::string source;                                    // the drawing it came from, for messages
  // Shared by the paths of one drawing (set by the reader); null for a path on its own.
  std::shared_ptr<DrawingPointBudget> budget;

 private:
  size_t _held = 0;  // points of the last tessellation counted in the budget
};

}  // namespace Vectors
