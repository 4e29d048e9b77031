#include "Rendering/Textures/ColorMap.h"

#include <deque>
#include <sstream>

namespace {
constexpr size_t MaxNumbers = 4096;

/// Stable addresses: maps are handed out as pointers and never freed.
std::deque<CColorMap>& Store()
{
	static std::deque<CColorMap> store;
	return store;
}

std::vector<float4> ParseColors(const std::string& def)
{
	std::istringstream in(def);
	in.imbue(std::locale::classic());
	std::vector<float> numbers;
	float v = 0.0f;
	while (numbers.size() < MaxNumbers && (in >> v))
		numbers.push_back(v);

	std::vector<float4> colors;
	for (size_t i = 0; i + 4 <= numbers.size(); i += 4)
		colors.emplace_back(numbers[i], numbers[i + 1], numbers[i + 2], numbers[i + 3]);
	return colors;
}
} // namespace

CColorMap* CColorMap::LoadFromDefString(const std::string& def)
{
	const std::vector<float4> colors = ParseColors(def);
	for (CColorMap& map : Store()) {
		if (map.colors.size() != colors.size())
			continue;
		bool same = true;
		for (size_t i = 0; same && i < colors.size(); ++i)
			same = colors[i].x == map.colors[i].x && colors[i].y == map.colors[i].y && colors[i].z == map.colors[i].z &&
			       colors[i].w == map.colors[i].w;
		if (same)
			return &map;
	}
	Store().emplace_back();
	Store().back().colors = colors;
	return &Store().back();
}
