// Colour maps: a sequence of RGBA colours that effects fade through over their
// lifetime. The maps live in a static store for the whole process; callers
// only keep pointers. Loading-thread or main-thread use, one at a time.
#pragma once

#include "System/float4.h"

#include <cstddef>
#include <string>
#include <vector>

class CColorMap {
public:
	/// The map of a definition string of numbers in groups of r, g, b, a (at most 4096
	/// numbers), reusing an identical stored map. A string without numbers names a bitmap
	/// under "bitmaps/", which gives an empty map until images can be read.
	static CColorMap* LoadFromDefString(const std::string& def);

	/// The map of raw RGBA floats (count of them; a trailing incomplete group is
	/// dropped), reusing an identical stored map.
	static CColorMap* LoadFromRawVector(const float* data, std::size_t count);

	/// The bytes at position x, interpolated between the two entries around it: x
	/// below 0 reads as 0, 1 or more gives the last entry; channels saturate to
	/// 0...255 (NaN as 0). An empty map gives (128, 128, 128, 255).
	void GetColor(unsigned char* rgba, float x) const;

	const std::vector<float4>& GetColors() const { return colors; }

private:
	static CColorMap* Stored(const std::vector<float4>& colors);

	std::vector<float4> colors;
};
