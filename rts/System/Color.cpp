#include "System/Color.h"

CR_BIND(SColor)
CR_REG_METADATA(SColor, (CR_MEMBER(i)))

namespace {
std::uint8_t ToByte(float channel)
{
	// Truncation, then the low 8 bits: 1.0 gives 255 exactly.
	return static_cast<std::uint8_t>(static_cast<std::uint32_t>(channel * 255.0f));
}
} // namespace

SColor::SColor(float r, float g, float b, float a)
{
	this->r = ToByte(r);
	this->g = ToByte(g);
	this->b = ToByte(b);
	this->a = ToByte(a);
}
