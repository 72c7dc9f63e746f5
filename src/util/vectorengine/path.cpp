/*
 * Turns a path's segments into one flat list of double-precision points. Path::Tessellate puts a
 * Move at the origin in front when needed, checks a lower bound on the point count against the
 * drawing's shared budget, lets each segment append its points to a PointList in order, and then
 * narrows the result to float vectors. Lines and moves go through AddPoint, which nudges a point
 * whose x and y already stand in the list by a jitter offset and, at a positive spacing, first
 * fills the gap from the last point. Cubics are split into flat pieces, and a close heads back
 * near its subpath's first point. The jitter index and the subpath starts are threaded through
 * every segment of one tessellation.
 */
#include "util/vectorengine/path.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <typeinfo>

#include "util/log.h"

namespace Vectors {

namespace {

const float kCloseOffset = 1e-7f;  // keeps a closing point off its subpath's first point

// Both operands must be of the class of `self`; a mixed Lerp has no meaning.
template <typename T>
std::pair<const T&, const T&> SameClass(const T& self, const Segment& a, const Segment& b) {
  // typeid compares dynamic classes, so a SegmentLine handed to a SegmentMove's Lerp is refused
  // even though both are SegmentPoints; the static_cast below relies on this check.
  if (typeid(a) != typeid(self) || typeid(b) != typeid(self)) {
    OX_EXIT("Lerp between segments of different classes");
  }
  return {static_cast<const T&>(a), static_cast<const T&>(b)};
}

void ExtendBy(const glm::vec3& p, float& min_x, float& min_y, float& max_x, float& max_y) {
  if (!(p.x >= min_x)) min_x = p.x;
  if (!(p.y >= min_y)) min_y = p.y;
  if (p.x > max_x) max_x = p.x;
  if (p.y > max_y) max_y = p.y;
}

// Halves the curve at t = 0.5: the first half is recursed into and the second is carried on by the
// loop, so points come out in curve order. A piece is a leaf when levels_left runs out or, once
// the forced depth is spent, when it is flat; each leaf emits its own centre point.
void SubdivideBounded(std::vector<double>& out, int depth, int levels_left, float tolerance,
                      glm::vec2 s, glm::vec2 c1, glm::vec2 c2, glm::vec2 e) {
  for (;;) {
    const glm::vec2 s1 = (s + c1) * 0.5f;
    const glm::vec2 m = (c1 + c2) * 0.5f;
    const glm::vec2 e2 = (c2 + e) * 0.5f;
    const glm::vec2 a = (s1 + m) * 0.5f;
    const glm::vec2 b = (m + e2) * 0.5f;
    const glm::vec2 mid = (a + b) * 0.5f;
    bool done = levels_left <= 0;
    if (!done && depth <= 0) {
      const float dx = e.x - s.x;
      const float dy = e.y - s.y;
      const float d1 = (c1.x - e.x) * dy - (c1.y - e.y) * dx;
      const float d2 = (c2.x - e.x) * dy - (c2.y - e.y) * dx;
      const float deviation = std::fabs(d1) + std::fabs(d2);
      // d1 and d2 are cross products with the chord, each a control point's distance from the
      // chord line times the chord length, so the test means (h1 + h2)^2 <= tolerance. With the
      // default 0.2 the distances may sum to about 0.447; a zero-length chord passes at once.
      done = deviation * deviation <= tolerance * (dx * dx + dy * dy);
    }
    if (done) {
      out.insert(out.end(), {static_cast<double>(mid.x), static_cast<double>(mid.y), 0.0});
      return;
    }
    SubdivideBounded(out, depth - 1, levels_left - 1, tolerance, s, s1, a, mid);
    s = mid;
    c1 = b;
    c2 = e2;
    --depth;
    --levels_left;
  }
}

// Example: jitter 15 masks to 14, adds (0, 0.001) and leaves jitter at 0.
void Jitter(double& x, double& y, int& jitter) {
  const int j = jitter & 14;  // any index a caller hands in stays inside the table
  x += JitterOffsets[j];
  y += JitterOffsets[j + 1];
  jitter = (j + 2) % 16;
}

// Both the type number and the dynamic class must agree; a smooth cubic is copied as a
// SegmentCubic and keeps its type number.
std::unique_ptr<Segment> CopyByType(const Segment& segment) {
  switch (segment.type) {
    case SegmentTypeMove:
      if (const auto* move = dynamic_cast<const SegmentMove*>(&segment)) {
        return std::make_unique<SegmentMove>(*move);
      }
      break;
    case SegmentTypeLine:
      if (const auto* line = dynamic_cast<const SegmentLine*>(&segment)) {
        return std::make_unique<SegmentLine>(*line);
      }
      break;
    case SegmentTypeCubic:
    case SegmentTypeSmoothCubic:
      if (const auto* cubic = dynamic_cast<const SegmentCubic*>(&segment)) {
        return std::make_unique<SegmentCubic>(*cubic);
      }
      break;
    case SegmentTypeClose:
      if (dynamic_cast<const SegmentClose*>(&segment) != nullptr) return std::make_unique<SegmentClose>();
      break;
    default:
      break;
  }
  // Also a type number that does not match the segment's class: copying it as the number
  // says would read fields the object does not have.
  OX_EXIT("Invalid segment type for copy constructor!");
}

}  // namespace

size_t PointList::PointIndex::Hash(const Key& k) {
  // Adding 0.0 turns -0 into +0, so the two zeros that compare equal also hash equal.
  const uint64_t x = std::bit_cast<uint64_t>(k.x + 0.0);
  const uint64_t y = std::bit_cast<uint64_t>(k.y + 0.0);
  // The final shifts fold high bits into the low ones, which are the only bits the table mask
  // keeps.
  uint64_t h = x * 0x9E3779B97F4A7C15ull ^ (y + 0x632BE59BD9B4E019ull + (x << 6) + (x >> 2));
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  return static_cast<size_t>(h ^ (h >> 32));
}

void PointList::PointIndex::Grow() {
  // The table doubles, starting at 64, so its size stays a power of two for the masks; NaN keys
  // mark empty slots. The old keys fill at most a quarter of the new table, so reinserting them
  // cannot grow it again.
  std::vector<Key> old(std::max<size_t>(64, _slots.size() * 2), Key{std::nan(""), 0.0});
  old.swap(_slots);
  _count = 0;
  for (const Key& key : old) {
    if (!std::isnan(key.x)) Insert(key);
  }
}

void PointList::PointIndex::Insert(const Key& key) {
  // At most half full, so the probe loops here and in Contains always reach an empty slot and end;
  // a duplicate key is neither stored nor counted again.
  if ((_count + 1) * 2 > _slots.size()) Grow();
  const size_t mask = _slots.size() - 1;
  for (size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
    if (std::isnan(_slots[i].x)) {
      _slots[i] = key;
      ++_count;
      return;
    }
    if (_slots[i] == key) return;
  }
}

bool PointList::PointIndex::Contains(const Key& key) const {
  if (_slots.empty()) return false;
  const size_t mask = _slots.size() - 1;
  for (size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
    if (std::isnan(_slots[i].x)) return false;
    if (_slots[i] == key) return true;
  }
}

void PointList::PointIndex::Clear() {
  _slots.clear();
  _count = 0;
}

void PointList::Append(double x, double y, double z) {
  // Checked only once the list is full; CheckRoom(1) then ends the process.
  if (_values.size() / 3 >= _limit) CheckRoom(1);
  _values.insert(_values.end(), {x, y, z});
}

bool PointList::Contains(double x, double y) const {
  // Only points appended since the last call are indexed, tracked by _indexed, so each point is
  // hashed once; this is why a const method fills the mutable index.
  for (; _indexed < _values.size(); _indexed += 3) {
    // NaN equals nothing, not even itself, so it never enters the index.
    const Key key{_values[_indexed], _values[_indexed + 1]};
    if (!std::isnan(key.x) && !std::isnan(key.y)) _index.Insert(key);
  }
  return _index.Contains(Key{x, y});
}

void PointList::CheckRoom(double more) const {
  const double points = static_cast<double>(_values.size() / 3);
  if (points + more <= static_cast<double>(_limit)) return;
  // Within a drawing's budget the refusal names the drawing and its whole limit, and does not
  // return.
  if (_drawing_limit != 0) RefuseDrawingPoints(_source, _spacing, _drawing_limit);
  const std::string source = _source.empty() ? std::string("a drawing") : _source;
  OX_EXITF("Tessellating the path from {} at spacing {} would make more than {} points", source, _spacing,
           kMaxPathPoints);
}

void RefuseDrawingPoints(const std::string& source, float spacing, size_t limit) {
  OX_EXITF("Tessellating the drawing {} at spacing {} would make more than {} points in all",
           source.empty() ? std::string("a drawing") : source, spacing, limit);
}

void PointList::Clear() {
  _values.clear();
  _index.Clear();
  _indexed = 0;
}

void AddPoint(PointList& list, double x, double y, int& jitter, float spacing) {
  // The duplicate test runs on the requested point before the gap points, so the end point is what
  // gets nudged; gap points are never tested.
  if (list.Contains(x, y)) Jitter(x, y, jitter);
  if (spacing > 0.0f && !list.empty()) AddGapPoints(list, {x, y, 0.0}, spacing);
  list.Append(x, y, 0.0);
}

void AddGapPoints(PointList& list, const glm::dvec3& target, float spacing) {
  if (!(spacing > 0.0f) || list.empty()) return;
  const glm::dvec3 last = list.Last();
  const glm::dvec3 delta = target - last;
  const double d = std::sqrt(delta.x * delta.x + delta.y * delta.y + delta.z * delta.z);
  const double step = static_cast<double>(spacing);
  // Example: last (0, 0, 0), target (2.5, 0, 0), spacing 1 gives n = 2.5; the loop adds x = 1 and
  // x = 2, and CheckRoom asks for 3, covering the target the caller appends next. A NaN n also
  // returns here.
  const double n = d / step;
  if (!(n > 1.0)) return;
  // Checked before the loop: a gap of absurd length would otherwise run for ever.
  list.CheckRoom(std::ceil(n));
  for (double k = 1.0; k < n; k += 1.0) {
    const glm::dvec3 p = last + delta * (k * step / d);
    list.Append(p.x, p.y, p.z);
  }
}

void SubdivideCubic(std::vector<double>& out, int depth, float tolerance, glm::vec2 start,
                    glm::vec2 control1, glm::vec2 control2, glm::vec2 end) {
  // levels_left caps the recursion whatever depth asks, so no curve yields more than
  // 2^kMaxSubdivisionDepth points.
  SubdivideBounded(out, depth, kMaxSubdivisionDepth, tolerance, start, control1, control2, end);
}

void FlattenPoint(glm::vec3& point, float target, float from, float to) {
  const float x = point.x;
  float w;
  // Example: from 0, to 10, x 5 gives w 0.5, moving y halfway to target. When from == to the first
  // branch makes a step, with no division by zero.
  if (from >= to) {
    w = x >= from ? 0.0f : x >= to ? (from - x) / (from - to) : 1.0f;
  } else {
    w = x <= from ? 0.0f : x <= to ? (x - from) / (to - from) : 1.0f;
  }
  point.y = (1.0f - w) * point.y + w * target;
}

void SegmentPoint::Lerp(const Segment& a, const Segment& b, float t) {
  const auto [pa, pb] = SameClass<SegmentPoint>(*this, a, b);
  point = (1.0f - t) * pa.point + t * pb.point;
}

void SegmentPoint::ExtendBounds(float& min_x, float& min_y, float& max_x, float& max_y) const {
  ExtendBy(point, min_x, min_y, max_x, max_y);
}

void SegmentPoint::Flatten(float target, float from, float to) { FlattenPoint(point, target, from, to); }

void SegmentMove::Tessellate(PointList& points, std::vector<size_t>& subpath_starts, int& jitter,
                             float) {
  // The index is taken before the point is appended, so it is where the point lands even if jitter
  // nudges it.
  subpath_starts.push_back(points.size());
  AddPoint(points, point.x, point.y, jitter, -1.0f);  // a move draws nothing: no gap points
}

void SegmentLine::Tessellate(PointList& points, std::vector<size_t>&, int& jitter, float spacing) {
  AddPoint(points, point.x, point.y, jitter, spacing);
}

void SegmentCubic::Tessellate(PointList& points, std::vector<size_t>&, int& jitter, float spacing) {
  // With nothing before it, the curve starts at the origin, appended as a real point.
  if (points.empty()) points.Append(0.0, 0.0, 0.0);
  const glm::dvec3 last = points.Last();
  const glm::vec2 start(static_cast<float>(last.x), static_cast<float>(last.y));
  // Overwrites control1 in the working copy on every call; given_segments keeps the value as
  // added.
  if (type == SegmentTypeSmoothCubic) {
    control1.x = start.x;
    control1.y = start.y;
  }
  std::vector<double> curve;
  // Subdividing alone makes 2^depth points; refused before any is made if they do not fit.
  points.CheckRoom(std::ldexp(1.0, std::clamp(min_depth, 0, kMaxSubdivisionDepth)));
  if (spacing > 0.0f) {
    // The start point goes through AddPoint too; as a copy of the last point it comes
    // back nudged by a jitter offset.
    curve.insert(curve.end(), {static_cast<double>(start.x), static_cast<double>(start.y), 0.0});
    SubdivideCubic(curve, min_depth, tolerance, start, control1, control2, end);
    for (size_t i = 0; i < curve.size(); i += 3) AddPoint(points, curve[i], curve[i + 1], jitter, spacing);
    return;
  }
  SubdivideCubic(curve, min_depth, tolerance, start, control1, control2, end);
  // Without spacing every leaf but the last is appended with no duplicate test; only the final
  // point is tested and nudged.
  for (size_t i = 0; i + 3 < curve.size(); i += 3) points.Append(curve[i], curve[i + 1], curve[i + 2]);
  double x = curve[curve.size() - 3];
  double y = curve[curve.size() - 2];
  if (points.Contains(x, y)) Jitter(x, y, jitter);
  points.Append(x, y, curve.back());
}

// Only control points blend; tolerance and min_depth stay this segment's own.
void SegmentCubic::Lerp(const Segment& a, const Segment& b, float t) {
  const auto [ca, cb] = SameClass<SegmentCubic>(*this, a, b);
  control1 = (1.0f - t) * ca.control1 + t * cb.control1;
  control2 = (1.0f - t) * ca.control2 + t * cb.control2;
  end = (1.0f - t) * ca.end + t * cb.end;
}

void SegmentCubic::ExtendBounds(float& min_x, float& min_y, float& max_x, float& max_y) const {
  ExtendBy(end, min_x, min_y, max_x, max_y);
}

void SegmentCubic::Flatten(float target, float from, float to) {
  FlattenPoint(control1, target, from, to);
  FlattenPoint(control2, target, from, to);
  FlattenPoint(end, target, from, to);
}

void SegmentClose::Tessellate(PointList& points, std::vector<size_t>& subpath_starts, int&,
                              float spacing) {
  if (points.empty()) return;
  // With no move recorded, the subpath is taken to begin at the list's first point.
  const size_t first = subpath_starts.empty() ? 0 : subpath_starts.back();
  glm::dvec3 target = points.PointAt(first);
  target.x += kCloseOffset;
  target.y += kCloseOffset;
  AddGapPoints(points, target, spacing);
  // Appended without the duplicate test or jitter; kCloseOffset alone keeps it off the first
  // point.
  points.Append(target.x, target.y, target.z);
}

void Path::AddSegment(std::unique_ptr<Segment> segment) {
  // Copied before the original is moved away, so tessellation can amend the working copy while
  // given_segments stays as added.
  std::unique_ptr<Segment> copy = CopyByType(*segment);
  given_segments.push_back(std::move(segment));
  segments.push_back(std::move(copy));
}

double Path::MinimumPoints(float spacing) const {
  // Each segment adds its end point plus a gap point per spacing of the distance to it
  // (less one, and less a little for the jitter nudges); a curve is at least its chord
  // long and subdivides into 2^depth points at least.
  const double step = spacing > 0.0f ? static_cast<double>(spacing) : 0.0;
  // Example: spacing 1, a line from (0, 0) to (10, 0) counts (10 - 0.004) - 2 = 7.996, under the
  // 10 points actually made. Without spacing, or for a short or non-finite distance, a segment
  // counts 1.
  const auto along = [&](const glm::vec3& from, const glm::vec3& to) {
    if (step == 0.0) return 1.0;
    const double dx = static_cast<double>(to.x) - from.x, dy = static_cast<double>(to.y) - from.y;
    // Jitter moves either end by less than 0.0015.
    const double gaps = (std::sqrt(dx * dx + dy * dy) - 0.004) / step - 2.0;
    return std::isfinite(gaps) ? std::max(1.0, gaps) : 1.0;
  };
  // Counts the origin move that Tessellate inserts in front of a path that lacks one.
  double total = segments.empty() || segments.front()->type == SegmentTypeMove ? 0.0 : 1.0;
  glm::vec3 cur(0.0f), start(0.0f);
  for (const auto& segment : segments) {
    if (const auto* move = dynamic_cast<const SegmentMove*>(segment.get())) {
      total += 1.0;
      cur = start = move->point;
    } else if (const auto* line = dynamic_cast<const SegmentLine*>(segment.get())) {
      total += along(cur, line->point);
      cur = line->point;
    } else if (const auto* cubic = dynamic_cast<const SegmentCubic*>(segment.get())) {
      total += std::max(along(cur, cubic->end), std::ldexp(1.0, std::clamp(cubic->min_depth, 0, kMaxSubdivisionDepth)));
      cur = cubic->end;
    } else {
      total += along(cur, start);
      cur = start;
    }
  }
  return total;
}

std::vector<glm::vec3> Path::Tessellate(float spacing) {
  // The inserted move stays in the working segments, so later calls add none.
  if (!segments.empty() && segments.front()->type != SegmentTypeMove) {
    segments.insert(segments.begin(), std::make_unique<SegmentMove>(glm::vec3(0.0f)));
  }
  if (budget) {
    // The points of this path's previous tessellation are given back first; the cost is
    // checked before any point is made.
    budget->held -= std::min(budget->held, _held);
    _held = 0;
    const size_t room = budget->limit - budget->held;
    if (MinimumPoints(spacing) > static_cast<double>(room)) RefuseDrawingPoints(source, spacing, budget->limit);
    // The new list replaces the previous tessellation's points and index.
    points = PointList(source, spacing, std::min(kMaxPathPoints, room), budget->limit);
  } else {
    points = PointList(source, spacing);
  }
  std::vector<size_t> subpath_starts;
  // Restarting at 0 makes repeated calls with the same spacing give the same nudges.
  int jitter = 0;
  for (const auto& segment : segments) segment->Tessellate(points, subpath_starts, jitter, spacing);
  if (budget) {
    // The budget is charged with the points actually made, not the estimate.
    _held = points.size() / 3;
    budget->held += _held;
  }
  const std::vector<double>& values = points.values();
  if (values.size() % 3 != 0) OX_EXIT("Assert failed");
  std::vector<glm::vec3> result;
  result.reserve(values.size() / 3);
  for (size_t i = 0; i < values.size(); i += 3) {
    result.emplace_back(static_cast<float>(values[i]), static_cast<float>(values[i + 1]),
                        static_cast<float>(values[i + 2]));
  }
  return result;
}

}  // namespace Vectors
