// SColor: a colour packed into four bytes r, g, b, a, overlaid by the 32-bit
// value `i`. A plain value type: no owner, any thread; unsynced (drawing only).
#pragma once

#include "System/creg/Creg.h"

#include <cstdint>

struct SColor {
	CR_DECLARE_STRUCT(SColor)

	union {
		struct {
			std::uint8_t r, g, b, a;
		};
		std::uint32_t i = 0;
	};

	constexpr SColor() = default;
	/// Channels in [0, 1]; each is stored as value * 255, truncated. Values outside
	/// saturate, NaN gives 0.
	SColor(float r, float g, float b, float a);
};
