/*
 * Registers float4's components, the inherited three included, and compares and prints all four.
 */
#include "System/float4.h"

#include <fmt/format.h>

CR_BIND(float4)
CR_REG_METADATA(float4, (CR_MEMBER(x), CR_MEMBER(y), CR_MEMBER(z), CR_MEMBER(w)))

bool float4::operator==(const float4& o) const
{
	constexpr float Eps = 1e-4f;
	// The tolerance grows with size: 1000 matches 1000.05, as 0.05 is below about 0.1.
	return ApproxEqual(x, o.x, Eps) && ApproxEqual(y, o.y, Eps) && ApproxEqual(z, o.z, Eps) && ApproxEqual(w, o.w, Eps);
}

std::string float4::str() const
{
	return fmt::format("float4({:.3f}, {:.3f}, {:.3f}, {:.3f})", x, y, z, w);
}
