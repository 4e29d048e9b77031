#include "System/Color.h"

CR_BIND(SColor)
CR_REG_METADATA(SColor, (CR_MEMBER(i)))

namespace {
std::uint8_t ToByte(float channel)
{
	// Colours come from content and scripts: a value outside [0, 1] saturates and NaN
	// gives 0, where the float-to-integer conversion would be undefined.
	if (!(channel > 0.0f))
		return 0;
	if (channel >= 1.0f)
		return 255;
	return static_cast<std::uint8_t>(channel * 255.0f);
}
} // namespace

SColor::SColor(float r, float g, float b, float a)
{
	this->r = ToByte(r);
	this->g = ToByte(g);
	this->b = ToByte(b);
	this->a = ToByte(a);
}
