#include "Rendering/Textures/ColorMap.h"

#include "Sim/Rules/ColorMapValues.h"

#include <algorithm>
#include <deque>

namespace {
/// Stable addresses: maps are handed out as pointers and never freed.
std::deque<CColorMap>& Store()
{
	static std::deque<CColorMap> store;
	return store;
}

std::vector<float4> ParseColors(const std::string& def)
{
	const std::vector<float> numbers = ColorMapValues::Parse(def);
	std::vector<float4> colors;
	for (size_t i = 0; i + 4 <= numbers.size(); i += 4)
		colors.emplace_back(numbers[i], numbers[i + 1], numbers[i + 2], numbers[i + 3]);
	return colors;
}
} // namespace

CColorMap* CColorMap::Stored(const std::vector<float4>& colors)
{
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

CColorMap* CColorMap::LoadFromDefString(const std::string& def)
{
	return Stored(ParseColors(def));
}

CColorMap* CColorMap::LoadFromRawVector(const float* data, std::size_t count)
{
	std::vector<float4> colors;
	for (std::size_t i = 0; i + 4 <= count; i += 4)
		colors.emplace_back(data[i], data[i + 1], data[i + 2], data[i + 3]);
	return Stored(colors);
}

void CColorMap::GetColor(unsigned char* rgba, float x) const
{
	if (colors.empty()) {
		rgba[0] = rgba[1] = rgba[2] = 128;
		rgba[3] = 255;
		return;
	}
	const std::size_t last = colors.size() - 1;
	float4 c = colors[last];
	// Also catches NaN: it reads as the start.
	const float pos = (x > 0.0f) ? x : 0.0f;
	if (pos < 1.0f) {
		const float f = pos * static_cast<float>(last);
		const std::size_t i = static_cast<std::size_t>(f);
		const float t = f - static_cast<float>(i);
		const float4& a = colors[i];
		const float4& b = colors[std::min(i + 1, last)];
		c = float4(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t);
	}
	const float channels[4] = {c.x, c.y, c.z, c.w};
	for (int k = 0; k < 4; ++k) {
		const float v = channels[k] * 255.0f;
		rgba[k] = !(v > 0.0f) ? 0 : (v >= 255.0f) ? 255 : static_cast<unsigned char>(v);
	}
}
