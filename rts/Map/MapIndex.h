// The one conversion from float coordinates to map indices. Positions reach
// the map from orders, Lua and AIs, so any float may arrive: NaN counts as 0,
// the value is clamped while still a float (a float-to-int conversion outside
// the int range is undefined), and only then truncated. Any thread; synced.
#pragma once

#include <algorithm>

namespace MapIndex {
/// trunc(clamp(v, lo, hi)) with NaN taken as 0; lo <= hi.
inline int FromFloat(float v, int lo, int hi)
{
	if (v != v)
		v = 0.0f;
	v = std::clamp(v, static_cast<float>(lo), static_cast<float>(hi));
	return std::clamp(static_cast<int>(v), lo, hi);
}
} // namespace MapIndex
