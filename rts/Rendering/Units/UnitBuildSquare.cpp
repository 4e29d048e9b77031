/*
 * Keeps recent footprint test results and turns such a result into coloured square outlines. A
 * caller ages the cache, looks a placement up and adds an entry on a miss; the entry's statuses
 * and verdict are what the grid builder takes. The grid builder colours square by square and does
 * not touch the cache.
 */
#include "Rendering/Units/UnitBuildSquare.h"

#include "Sim/Units/CommandAI/BuildInfo.h"

#include <algorithm>

namespace {
SColor BuildSquareRgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
	SColor c;
	c.r = r;
	c.g = g;
	c.b = b;
	c.a = a;
	return c;
}

const SColor IllegalColor = BuildSquareRgba(229, 0, 0, 178);
// The same colour as BuildColorF, so a square holding a feature looks like a free one whose
// building cannot be placed.
const SColor FeatureColor = BuildSquareRgba(229, 204, 0, 178);
const SColor BuildColorT = BuildSquareRgba(0, 229, 0, 178);
const SColor BuildColorF = BuildSquareRgba(229, 204, 0, 178);
constexpr float BuildSquareSize = 8.0f;
} // namespace

void CBuildSquareCache::Age(int frameNum)
{
	// An entry of frame 100 survives at frame 105 and goes at 106. If the frame number falls back,
	// the difference is negative and entries stay, so a new game needs Reset.
	std::erase_if(entries, [frameNum](const SEntry& e) { return frameNum - e.frameNum > MaxAgeFrames; });
}

std::optional<CBuildSquareCache::SEntry> CBuildSquareCache::Find(const BuildInfo& info) const
{
	const auto it = std::find_if(entries.begin(), entries.end(), [&info](const SEntry& e) {
		return e.def == info.def && e.pos == info.pos && e.facing == info.buildFacing;
	});
	if (it == entries.end())
		return std::nullopt;
	// A copy, so it stays valid when a later Add or Age removes the entry.
	return *it;
}

void CBuildSquareCache::Add(SEntry entry)
{
	// Entries are appended, so the front is the oldest.
	if (entries.size() >= MaxEntries)
		entries.pop_front();
	entries.push_back(std::move(entry));
}

SColor BuildSquareColor(std::uint8_t status, bool canBuild)
{
	switch (status) {
	case 1:
	case 2:
		return FeatureColor;
	case 3:
		return canBuild ? BuildColorT : BuildColorF;
	default:
		return IllegalColor;
	}
}

SBuildSquareGrid MakeBuildSquareGrid(const float3& pos, int xs, int zs, float y,
                                     const std::vector<std::uint8_t>& statuses, bool canBuild)
{
	SBuildSquareGrid grid;
	// The corner snaps to the 8-unit grid: x = 100 with xs = 3 gives 12 - 1 = 11, so the grid runs
	// from 88 to 112.
	const float gx = static_cast<float>(static_cast<int>(pos.x * 0.125f) - xs / 2) * BuildSquareSize;
	const float gz = static_cast<float>(static_cast<int>(pos.z * 0.125f) - zs / 2) * BuildSquareSize;
	grid.verts.reserve(static_cast<std::size_t>(std::max(xs * zs, 0)) * 4u);
	for (int r = 0; r < zs; ++r) {
		for (int c = 0; c < xs; ++c) {
			// Statuses are stored row by row along x.
			const std::size_t i = static_cast<std::size_t>(r * xs + c);
			// a status list shorter than the footprint (a test that stopped early) leaves the
			// rest blocked rather than reading past it
			const SColor color = BuildSquareColor((i < statuses.size()) ? statuses[i] : 0, canBuild);
			const float x = gx + BuildSquareSize * static_cast<float>(c);
			const float z = gz + BuildSquareSize * static_cast<float>(r);
			const auto base = static_cast<std::uint32_t>(grid.verts.size());
			grid.verts.push_back({{x, y, z}, color});
			grid.verts.push_back({{x + BuildSquareSize, y, z}, color});
			grid.verts.push_back({{x + BuildSquareSize, y, z + BuildSquareSize}, color});
			grid.verts.push_back({{x, y, z + BuildSquareSize}, color});
			// Four segments close the square. Neighbours share no vertices, because each square
			// has its own colour.
			for (std::uint32_t k : {0u, 1u, 1u, 2u, 2u, 3u, 3u, 0u})
				grid.indices.push_back(base + k);
		}
	}
	return grid;
}
