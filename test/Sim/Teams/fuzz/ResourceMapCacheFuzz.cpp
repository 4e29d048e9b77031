// The resource-spot cache file from bytes: the first two bytes give the map's
// width and height in squares, the rest is the file. An accepted file must hold
// finite spots on the map, no more than its bytes carry.
#include "Sim/Teams/ResourceMapAnalyzer.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 2)
		return 0;
	const int width = data[0];
	const int height = data[1];
	const std::span<const uint8_t> file(data + 2, size - 2);
	const auto contents = CResourceMapAnalyzer::ParseCache(file, width, height);
	if (!contents)
		return 0;
	if (8 + 12 * contents->spots.size() > file.size() || !std::isfinite(contents->averageIncome))
		std::abort();
	for (const float3& s : contents->spots) {
		if (!(s.x >= 0.0f && s.x < width * 16.0f && s.z >= 0.0f && s.z < height * 16.0f) || !std::isfinite(s.y))
			std::abort();
	}
	CResourceMapAnalyzer analyzer;
	analyzer.spots = contents->spots;
	const float3 best = analyzer.GetNearestSpot(float3(width * 8.0f, 0.0f, height * 8.0f), 0);
	if (best.x != -1.0f && !std::isfinite(best.y))
		std::abort();
	return 0;
}
