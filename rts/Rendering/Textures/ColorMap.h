// Colour gradients that effects sample by position (usually the fraction of
// their life that has passed): made from definition text of RGBA numbers or
// from a bitmap file, one colour per pixel. All maps live in one fixed store for
// the process, so callers keep plain pointers; saved games carry the whole
// store so those pointers survive. Main thread only, no locks. Unsynced: the
// simulation keeps its own parsed numbers.
#pragma once

#include "System/Color.h"
#include "System/creg/Creg.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace creg {
class ISerializer;
}

class CColorMap {
	CR_DECLARE_STRUCT(CColorMap)

public:
	/// Slots of the store that hold maps; one more is the overflow map, one more scratch.
	static constexpr std::size_t MaxColorMaps = 2048;
	static constexpr std::size_t OverflowSlot = MaxColorMaps;
	/// Colours one map made from numbers may have.
	static constexpr std::size_t MaxRawColors = 4096;

	CColorMap() = default;
	/// The pixels of a four-channel bitmap at least 2 wide; throws content_error for others.
	explicit CColorMap(const std::string& fileName);

	/// Empties the store; at each game start, before definitions make maps.
	static void InitStatic();
	/// Numbers read four at a time as RGBA in 0..1 (at most 4096 of them); text
	/// without a leading number names a file under "bitmaps\". Throws content_error
	/// for fewer than eight numbers.
	static CColorMap* LoadFromDefString(const std::string& def);
	/// An existing map of the same colours, else a new one; the overflow map when the
	/// store is full. Throws content_error for fewer than eight values.
	static CColorMap* LoadFromRawVector(const float* data, std::size_t count);
	/// Loaded once per lower-cased name.
	static CColorMap* LoadFromBitmapFile(const std::string& fileName);
	/// Saves or loads the whole store; pointers to maps come back as the same slots.
	static void SerializeColorMaps(creg::ISerializer* s);
	static std::size_t NumColorMaps() { return numColorMaps; }
	static CColorMap* GetSlot(std::size_t index) { return &colorMapsCache[index]; }

	/// Refills this map from RGBA values (trailing one to three ignored).
	void Load(const float* data, std::size_t count);
	/// Replaces the colours with `count` four-byte colours; the sizes stay.
	void LoadMap(const std::uint8_t* data, std::size_t count);

	/// The two colours around a position; (all ones, all ones) for a map without colours.
	std::pair<std::size_t, std::size_t> GetIndices(float pos) const;
	/// Writes red, green, blue, alpha; a map without colours gives opaque middle grey.
	void GetColor(std::uint8_t* color, float pos) const;

	void Serialize(creg::ISerializer* s);
	void PostLoad();

	const std::vector<SColor>& GetColors() const { return map; }
	int GetXSize() const { return xsize; }
	int GetYSize() const { return ysize; }

private:
	void Reset() { *this = CColorMap(); }

	int xsize = 2;
	int nxsize = 1;
	int ysize = 1;
	std::vector<SColor> map;

	static std::array<CColorMap, MaxColorMaps + 2> colorMapsCache;
	static std::size_t numColorMaps;
	static std::unordered_map<std::string, CColorMap*> namedColorMaps;
};
