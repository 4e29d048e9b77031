// What the build-square preview computes before it draws: the recent footprint
// test results it reuses while the cursor rests, the colour of each tested
// square and the outline geometry of the footprint grid. The cache belongs to
// the unit drawer family (reset with it). Main thread. Unsynced.
#pragma once

#include "System/GL/VertexArrayTypes.h"
#include "System/Color.h"
#include "System/float3.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

struct BuildInfo;
struct UnitDef;

class CBuildSquareCache {
public:
	/// An entry made this many frames ago is still used; one frame older it is tested again.
	static constexpr int MaxAgeFrames = 5;
	/// A paused game keeps its frame number: the oldest entries go past this many.
	static constexpr std::size_t MaxEntries = 64;

	struct SEntry {
		const UnitDef* def = nullptr;
		float3 pos;
		int facing = 0;
		int frameNum = 0;
		bool canBuild = false;
		std::vector<std::uint8_t> statuses;
	};

	/// Drops the entries made more than MaxAgeFrames before `frameNum`.
	void Age(int frameNum);
	/// The entry of the same definition, position and facing.
	std::optional<SEntry> Find(const BuildInfo& info) const;
	void Add(SEntry entry);
	void Reset() { entries.clear(); }
	std::size_t Size() const { return entries.size(); }

private:
	std::deque<SEntry> entries;
};

/// The outline colour of a footprint square of test status `status` (0 blocked, 1 mobile
/// unit, 2 feature, 3 free) when the whole building can (or cannot) be placed.
SColor BuildSquareColor(std::uint8_t status, bool canBuild);

struct SBuildSquareGrid {
	std::vector<VA_TYPE_C> verts;
	/// Line segments, relative to the first vertex.
	std::vector<std::uint32_t> indices;
};

/// The outlines of an xs by zs footprint of squares at `pos`, height y, coloured by status.
SBuildSquareGrid MakeBuildSquareGrid(const float3& pos, int xs, int zs, float y,
                                     const std::vector<std::uint8_t>& statuses, bool canBuild);
