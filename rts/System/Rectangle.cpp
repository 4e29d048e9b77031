/*
 * Registers the rectangle's corners with creg and intersects two rectangles in 64 bits.
 */
#include "System/Rectangle.h"

#include <algorithm>

CR_BIND(SRectangle)
CR_REG_METADATA(SRectangle, (CR_MEMBER(x1), CR_MEMBER(y1), CR_MEMBER(x2), CR_MEMBER(y2)))

std::int64_t SRectangle::OverlapArea(const SRectangle& other) const
{
	const std::int64_t w = static_cast<std::int64_t>(std::min(x2, other.x2)) - std::max(x1, other.x1);
	const std::int64_t h = static_cast<std::int64_t>(std::min(y2, other.y2)) - std::max(y1, other.y1);
	// Without this, two negative spans would multiply to a positive area.
	if (w < 0 || h < 0)
		return 0;
	return w * h;
}
