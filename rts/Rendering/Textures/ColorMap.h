// Colour maps: a sequence of RGBA colours that effects fade through over their
// lifetime. The maps live in a static store for the whole process; callers
// only keep pointers. Loading-thread or main-thread use, one at a time.
#pragma once

#include "System/float4.h"

#include <string>
#include <vector>

class CColorMap {
public:
	/// The map of a definition string of numbers in groups of r, g, b, a (at most 4096
	/// numbers), reusing an identical stored map. A string without numbers names a bitmap
	/// under "bitmaps/", which gives an empty map until images can be read.
	static CColorMap* LoadFromDefString(const std::string& def);

	const std::vector<float4>& GetColors() const { return colors; }

private:
	std::vector<float4> colors;
};
