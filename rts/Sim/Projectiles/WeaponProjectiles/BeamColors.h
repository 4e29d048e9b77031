// The colours of the instant-hit shots (beams, large beams, lightning) as the
// weapons compute them: channels truncated and cut to 8 bits, so that NaN and
// huge values stay defined. Synced code computes them; the drawer reads them.
#pragma once

#include "System/Color.h"
#include "System/TarnelMath.h"
#include "System/float3.h"

#include <cstdint>

namespace beams {
/// A channel as an unsigned number cut to 8 bits; NaN and huge values stay defined.
inline std::uint8_t Cut8(float v)
{
	return static_cast<std::uint8_t>(static_cast<unsigned>(TarnelMath::SaturatingInt(v)));
}

/// scale × rgb with alpha 1, as the beam colours are made.
inline SColor ScaledColor(const float3& rgb, float scale)
{
	SColor c;
	c.r = Cut8(scale * rgb.x);
	c.g = Cut8(scale * rgb.y);
	c.b = Cut8(scale * rgb.z);
	c.a = 1;
	return c;
}

/// The red, green and blue channels times f, truncated; alpha stays.
inline void DecayRGB(SColor& c, float f)
{
	c.r = Cut8(static_cast<float>(c.r) * f);
	c.g = Cut8(static_cast<float>(c.g) * f);
	c.b = Cut8(static_cast<float>(c.b) * f);
}
} // namespace beams
