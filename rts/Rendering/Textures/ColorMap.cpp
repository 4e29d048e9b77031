/*
 * Keeps colour ramps in a fixed array of slots and samples them by a position from 0 to 1. Maps
 * come from a string of numbers, a raw float array or a bitmap file; equal raw colours and
 * repeated file names lead back to a slot already filled. Callers get pointers into the array,
 * which never moves its elements. InitStatic empties the store, and once it is full new requests
 * share the overflow slot. Saving writes the slots first and then the names that point to them.
 */
#include "Rendering/Textures/ColorMap.h"

#include "Rendering/GL/myGL.h"
#include "Rendering/Textures/Bitmap.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"
#include "System/creg/ISerializer.h"
#include "System/creg/Type.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

CR_BIND(CColorMap)
CR_REG_METADATA(CColorMap, (CR_MEMBER(xsize), CR_IGNORED(nxsize), CR_MEMBER(ysize), CR_IGNORED(map),
                            CR_SERIALIZER(Serialize), CR_POSTLOAD(PostLoad)))

std::array<CColorMap, CColorMap::MaxColorMaps + 2> CColorMap::colorMapsCache;
std::size_t CColorMap::numColorMaps = 0;
std::unordered_map<std::string, CColorMap*> CColorMap::namedColorMaps;

namespace {
// Work space for LoadFromRawVector. It lies past the counted slots, so the search for equal
// colours does not see it.
constexpr std::size_t ScratchSlot = CColorMap::MaxColorMaps + 1;
/// Colours a map read from a saved game may hold: the largest bitmap a map is made from.
constexpr std::uint64_t MaxSavedColors = std::uint64_t(1) << 26;

/// value * 255 truncated toward zero into 32 bits, of which the low byte stays: 1.5
/// gives 126. Negative and NaN products give 0, products past the range all ones.
std::uint8_t ChannelByte(float value)
{
	const float v = value * 255.0f;
	if (!(v > 0.0f))
		return 0;
	// The test must come before the cast, since converting a float too large for the integer type
	// is undefined.
	if (v >= 4294967295.0f)
		return 0xFF;
	return std::uint8_t(std::uint32_t(v) & 0xFFu);
}

std::string LowerCase(const std::string& s)
{
	std::string out = s;
	for (char& c : out)
		c = char(std::tolower(static_cast<unsigned char>(c)));
	return out;
}

bool SameColors(const std::vector<SColor>& a, const std::vector<SColor>& b)
{
	// Sizes are compared first because memcmp reads the same length from both; empty vectors skip
	// it, as their data pointer may be null.
	return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(SColor)) == 0);
}
} // namespace

// Loads a file as 8-bit RGBA. A file that fails to load gives a 2x2 map and a warning, while one
// that loads in an unusable form, such as a compressed DDS image or a width of 1, throws.
CColorMap::CColorMap(const std::string& fileName)
{
	CBitmap bitmap;
	if (!bitmap.Load(fileName, 1.0f, 4, GL_UNSIGNED_BYTE, false)) {
		LOG_L(L_WARNING, "[ColorMap] could not load texture from file \"%s\"", fileName.c_str());
		// A failed DDS load leaves the bitmap marked compressed, so the fallback starts from a
		// fresh one.
		bitmap = CBitmap();
		bitmap.Alloc(2, 2, 4, GL_UNSIGNED_BYTE);
	}
	if (bitmap.compressed || bitmap.channels != 4 || bitmap.width < 2 || bitmap.dataType != GL_UNSIGNED_BYTE)
		throw content_error("[ColorMap] unsupported bitmap format in file " + fileName);
	xsize = bitmap.width;
	nxsize = xsize - 1;
	ysize = bitmap.height;
	LoadMap(bitmap.GetRawMem(), std::size_t(xsize) * std::size_t(ysize));
}

void CColorMap::InitStatic()
{
	namedColorMaps.clear();
	namedColorMaps.reserve(MaxColorMaps);
	for (CColorMap& slot : colorMapsCache)
		slot.Reset();
	numColorMaps = 0;
}

// Reads numbers from the start of the string until one fails to parse: "1 0 0 1 0 0 1 1" gives
// eight floats, a ramp from red to blue. A string that yields no number is taken as a file name
// under bitmaps.
CColorMap* CColorMap::LoadFromDefString(const std::string& def)
{
	std::vector<float> values;
	values.reserve(MaxRawColors);
	const char* pos = def.c_str();
	while (values.size() < MaxRawColors) {
		char* end = nullptr;
		const float v = std::strtof(pos, &end);
		// strtof leaves end at pos when it finds no number, which also ends the loop at the end of
		// the string.
		if (end == pos)
			break;
		values.push_back(v);
		pos = end;
	}
	if (values.empty())
		return LoadFromBitmapFile("bitmaps\\" + def);
	return LoadFromRawVector(values.data(), values.size());
}

CColorMap* CColorMap::LoadFromRawVector(const float* data, std::size_t count)
{
	if (count > MaxRawColors * 4) {
		LOG_L(L_WARNING, "[ColorMap] %zu colors given, only the first %zu are used", count / 4, MaxRawColors);
		count = MaxRawColors * 4;
	}
	CColorMap& scratch = colorMapsCache[ScratchSlot];
	scratch.Reset();
	// Throws on fewer than eight floats, before any counted slot is touched.
	scratch.Load(data, count);
	for (std::size_t i = 0; i < numColorMaps; ++i) {
		if (SameColors(colorMapsCache[i].map, scratch.map))
			return &colorMapsCache[i];
	}
	if (numColorMaps >= MaxColorMaps)
		return &colorMapsCache[OverflowSlot];
	CColorMap& slot = colorMapsCache[numColorMaps++];
	// The scratch slot is reset after the move, so it keeps nothing of the map just stored.
	slot = std::move(scratch);
	scratch.Reset();
	return &slot;
}

// The lower-cased name is the key, so names that differ only in case share one map. When the store
// is full the name is not recorded.
CColorMap* CColorMap::LoadFromBitmapFile(const std::string& fileName)
{
	const std::string lowerName = LowerCase(fileName);
	if (const auto it = namedColorMaps.find(lowerName); it != namedColorMaps.end())
		return it->second;
	if (numColorMaps >= MaxColorMaps)
		return &colorMapsCache[OverflowSlot];
	// constructed before the slot is taken: a throw leaves the store as it was
	CColorMap loaded(fileName);
	CColorMap& slot = colorMapsCache[numColorMaps++];
	slot = std::move(loaded);
	namedColorMaps[lowerName] = &slot;
	return &slot;
}

void CColorMap::Load(const float* data, std::size_t count)
{
	// Eight floats are two RGBA colours, the least that can be interpolated. A trailing partial
	// colour is dropped: 10 floats give 2 colours.
	if (count < 8)
		throw content_error("[ColorMap] less than two RGBA colors specified");
	const std::size_t colors = std::min(count / 4, MaxRawColors);
	xsize = int(colors);
	nxsize = xsize - 1;
	ysize = 1;
	map.resize(colors);
	for (std::size_t i = 0; i < colors; ++i) {
		map[i].r = ChannelByte(data[i * 4 + 0]);
		map[i].g = ChannelByte(data[i * 4 + 1]);
		map[i].b = ChannelByte(data[i * 4 + 2]);
		map[i].a = ChannelByte(data[i * 4 + 3]);
	}
}

void CColorMap::LoadMap(const std::uint8_t* data, std::size_t count)
{
	map.resize(count);
	if (count > 0)
		std::memcpy(map.data(), data, count * sizeof(SColor));
}

// Gives the two neighbouring entries to blend for a position; an empty map gives the largest index
// twice, which must not be used to read.
std::pair<std::size_t, std::size_t> CColorMap::GetIndices(float pos) const
{
	if (map.empty())
		return {~std::size_t(0), ~std::size_t(0)};
	const std::size_t last = map.size() - 1;
	if (pos >= 1.0f)
		return {last, last};
	// below 0, and NaN, read as the start
	const float p = (pos > 0.0f) ? pos : 0.0f;
	const std::size_t i = std::min(std::size_t(float(nxsize) * p), last);
	return {i, std::min(i + 1, last)};
}

// Blends two neighbours in 8-bit fixed point. With four colours and pos 0.5, p is 1.5, so entries
// 1 and 2 mix at t = 128; channels 0 and 255 give 255 * 128 >> 8 = 127. An empty map gives opaque
// grey.
void CColorMap::GetColor(std::uint8_t* color, float pos) const
{
	if (map.empty()) {
		color[0] = color[1] = color[2] = 128;
		color[3] = 255;
		return;
	}
	if (pos >= 1.0f) {
		std::memcpy(color, &map.back(), 4);
		return;
	}
	// Written as a negation so that NaN also takes the first colour.
	if (!(pos >= 0.0f)) {
		std::memcpy(color, &map.front(), 4);
		return;
	}
	const auto [i, j] = GetIndices(pos);
	const float p = float(nxsize) * pos;
	const unsigned t = std::min(unsigned((p - float(i)) * 256.0f), 255u);
	const std::uint8_t* a = &map[i].r;
	const std::uint8_t* b = &map[j].r;
	for (int c = 0; c < 4; ++c)
		color[c] = std::uint8_t((unsigned(a[c]) * (256u - t) + unsigned(b[c]) * t) >> 8);
}

void CColorMap::Serialize(creg::ISerializer* s)
{
	// the colour count goes first: the overflow map has sizes but no colours
	std::uint64_t count = map.size();
	s->SerializeInt(&count, sizeof(count));
	if (!s->IsWriting()) {
		// Negative sizes are clamped before the multiplication, so they cannot wrap to a huge
		// count. The cell limit also keeps the byte count below within an int: 2^26 colours are
		// 2^28 bytes.
		const std::uint64_t cells = std::uint64_t(std::max(xsize, 0)) * std::uint64_t(std::max(ysize, 0));
		if (xsize < 0 || ysize < 0 || cells > MaxSavedColors || (count != 0 && count != cells))
			throw content_error("[ColorMap] saved map of " + std::to_string(xsize) + "x" + std::to_string(ysize) +
			                    " with " + std::to_string(count) + " colors is out of range");
		s->CheckElementCount(count * sizeof(SColor));
		map.resize(std::size_t(count));
	}
	if (!map.empty())
		s->Serialize(map.data(), int(map.size() * sizeof(SColor)));
}

void CColorMap::PostLoad()
{
	// nxsize is not saved, so it is derived again from xsize.
	nxsize = xsize - 1;
}

void CColorMap::SerializeColorMaps(creg::ISerializer* s)
{
	// Emptied before reading, so slots beyond the saved count do not keep maps from the earlier
	// state.
	if (!s->IsWriting()) {
		for (CColorMap& slot : colorMapsCache)
			slot.Reset();
	}
	std::uint64_t count = numColorMaps;
	s->SerializeInt(&count, sizeof(count));
	// Checked before it becomes numColorMaps, which bounds the indexing of the array.
	if (count > MaxColorMaps)
		throw content_error("[ColorMap] saved store holds " + std::to_string(count) + " maps, at most " +
		                    std::to_string(MaxColorMaps) + " fit");
	numColorMaps = std::size_t(count);
	// the overflow map goes too, so that pointers to it come back to its slot
	for (std::size_t i = 0; i < numColorMaps; ++i)
		s->SerializeObjectInstance(&colorMapsCache[i], &CColorMap::creg_class);
	s->SerializeObjectInstance(&colorMapsCache[OverflowSlot], &CColorMap::creg_class);

	// by name, so that the same store always writes the same bytes
	static std::vector<std::pair<std::string, CColorMap*>> named;
	named.assign(namedColorMaps.begin(), namedColorMaps.end());
	std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
	std::uint32_t namedCount = std::uint32_t(named.size());
	s->SerializeInt(&namedCount, sizeof(namedCount));
	if (!s->IsWriting()) {
		s->CheckElementCount(namedCount);
		// Sized once and not grown afterwards: the serializer is given the address of each
		// pointer, and a reallocation would leave those addresses dangling.
		named.assign(namedCount, {});
	}
	const std::unique_ptr<creg::IType> stringType = creg::IType::CreateStringType();
	// reading fills the pointers only once the whole package is read, so they are
	// kept where they stay until then and entered into the name map afterwards
	for (auto& [name, map] : named) {
		stringType->Serialize(s, &name);
		s->SerializeObjectPtr(reinterpret_cast<void**>(&map), &CColorMap::creg_class);
	}
	if (!s->IsWriting()) {
		namedColorMaps.clear();
		s->AddPostLoadCallback(
		    [](void*) {
			    namedColorMaps.reserve(MaxColorMaps);
			    for (const auto& [name, map] : named)
				    namedColorMaps[name] = map;
			    named.clear();
		    },
		    nullptr);
	}
}
