// The one conversion from a track value (float or double) to an integer count or index:
// NaN gives 0, values past the type's range give its limit. Callers clamp the result
// to what their code can hold.
#pragma once

#include <cmath>
#include <limits>
#include <type_traits>

template <typename Int, typename Real>
constexpr Int SaturatingCast(Real value) {
  static_assert(std::is_integral_v<Int> && std::is_floating_point_v<Real>);
  if (std::isnan(value)) return 0;
  constexpr long double lo = static_cast<long double>(std::numeric_limits<Int>::min());
  constexpr long double hi = static_cast<long double>(std::numeric_limits<Int>::max());
  const long double v = std::trunc(static_cast<long double>(value));
  if (v <= lo) return std::numeric_limits<Int>::min();
  if (v >= hi) return std::numeric_limits<Int>::max();
  return static_cast<Int>(v);
}

// Saturating conversion, then clamped to [lo, hi].
template <typename Int, typename Real>
constexpr Int SaturatingClamp(Real value, Int lo, Int hi) {
  const Int v = SaturatingCast<Int>(value);
  return v < lo ? lo : (v > hi ? hi : v);
}
