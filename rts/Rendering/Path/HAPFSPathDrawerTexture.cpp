// The hierarchical path overlay's information-texture fill: traversability
// (or, while the local player places a building, where it can stand), heat,
// flow and search costs, one texel per 2 x 2 squares, bytes blue, green, red,
// alpha.
#include "Map/ReadMap.h"
#include "Rendering/Path/ArmedBuild.h"
#include "Rendering/Path/HAPFSPathDrawer.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/MoveMath/MoveMath.h"
#include "Sim/Path/HAPFS/PathFinder.h"
#include "Sim/Path/HAPFS/PathFlowMap.h"
#include "Sim/Path/HAPFS/PathHeatMap.h"
#include "Sim/Path/HAPFS/PathManager.h"
#include "Sim/Path/HAPFS/PathingState.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Units/CommandAI/BuildInfo.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/GlobalSynced.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

namespace {
std::uint8_t Normalised(float value, float maxValue)
{
	// Written as a negated comparison so that NaN, like infinity or anything above the maximum,
	// becomes maxValue.
	if (!(value <= maxValue))
		value = maxValue;
	// The divisor is at least 1, which avoids dividing by zero when nothing was searched.
	// Fractions are cut off: 50 of 200 gives 63.
	return std::uint8_t(std::clamp(value / std::max(maxValue, 1.0f) * 255.0f, 0.0f, 255.0f));
}

float GCostAt(const HAPFS::PathNodeStateBuffer& b, std::size_t i)
{
	return i < b.NumNodes() ? b.GCost(i) : 0.0f;
}

/// The building the armed command places; null for a definition id out of range.
const UnitDef* ArmedBuildingDef(const SArmedBuild& armed)
{
	// Widened to 64 bits first, as negating the smallest int would overflow. Command -42 gives
	// definition 42; zero and positive commands give null.
	const std::int64_t id = -std::int64_t(armed.commandId);
	return (id > 0 && id <= INT_MAX) ? unitDefHandler->GetUnitDefByID(int(id)) : nullptr;
}

/// Blue, green, red: whether the building fits at the texel's centre, as the local ally team sees it.
std::array<std::uint8_t, 3> BuildSiteBytes(const UnitDef* def, int facing, int tx, int ty, int allyTeam)
{
	// A texel spans 16 units, and the 8 moves to its middle: texel (3, 5) tests the point (56,
	// 88).
	const float3 pos(float(tx * 16 + 8), 0.0f, float(ty * 16 + 8));
	// The site test comes after the sight test, so unseen ground stays grey and does not reveal
	// what stands there.
	if (losHandler == nullptr || !losHandler->InLos(pos, allyTeam))
		return {138, 138, 138};
	CFeature* feature = nullptr;
	switch (CGameHelper::TestUnitBuildSquare(BuildInfo(def, pos, facing), feature, allyTeam, false)) {
	case CGameHelper::SQUARE_BLOCKED:
		return {0, 0, 210};
	case CGameHelper::SQUARE_RECLAIMABLE:
		return {0, 180, 190};
	default:
		// units in the way move off when the building starts
		return {0, 210, 0};
	}
}

std::size_t BlockIndexOf(const HAPFS::PathingState& s, int sx, int sz)
{
	if (s.BLOCK_SIZE == 0)
		return 0;
	// Both divisions round down to the block holding the square: with blocks of 16 and 64 blocks
	// per row, square (37, 20) is in block 1 * 64 + 2 = 66.
	return std::size_t(sz / int(s.BLOCK_SIZE)) * std::size_t(s.blockGrid.x) + std::size_t(sx / int(s.BLOCK_SIZE));
}
} // namespace

void HAPFSPathDrawer::UpdateExtraTexture(int infoMode, int firstRow, int endRow, int byteOffset,
                                         std::uint8_t* texels) const
{
	if (texels == nullptr || manager == nullptr || infoMode < 4 || infoMode > 7)
		return;
	const MoveDef* md = GetSelectedMoveDef(view);
	const HAPFS::PathHeatMap* heat = manager->GetHeatMap();
	const ::PathFlowMap* flow = manager->GetFlowMap();
	const HAPFS::CPathFinder* finder = manager->GetMaxResPF();
	const HAPFS::PathingState* med = manager->GetMedResPS();
	const HAPFS::PathingState* low = manager->GetLowResPS();
	const bool seesAll =
	    gs->cheatEnabled || view.spectating || (losHandler != nullptr && losHandler->HasGlobalLOS(view.allyTeam));

	// The flow view shows nothing until some flow exists anywhere.
	if (infoMode == 6) {
		if (flow == nullptr)
			return;
		float maxFlow = 0.0f;
		// Scans the whole map even when only some rows are asked for, so partial updates agree on
		// whether there is flow. Steps of 2 visit the same squares that the fill samples.
		for (int z = 0; z < mapDims.mapy; z += 2)
			for (int x = 0; x < mapDims.mapx; x += 2)
				maxFlow = std::max(maxFlow, flow->GetFlowVec(unsigned(x), unsigned(z)).Length());
		if (!(maxFlow > 0.0f))
			return;
	}
	const SArmedBuild armed = (infoMode == 4) ? armedBuild : SArmedBuild{};
	const UnitDef* buildDef = armed.armed ? ArmedBuildingDef(armed) : nullptr;
	// Rows are as wide as the power-of-two texture, while only the first hmapx texels of each are
	// written; using hmapx as the stride would skew the image.
	const std::int64_t rowTexels = mapDims.pwr2mapx / 2;
	for (int ty = firstRow; ty < endRow; ++ty) {
		for (int tx = 0; tx < mapDims.hmapx; ++tx) {
			// The texels pointer stands for byte byteOffset of the full texture. With 512 texels
			// per row, texel (3, 4) lies at byte 8204, so an offset of 8192 puts it at texels +
			// 12.
			std::uint8_t* t = texels + ((std::int64_t(tx) + std::int64_t(ty) * rowTexels) * 4 - byteOffset);
			const int sx = tx * 2, sz = ty * 2;
			t[3] = 255;
			switch (infoMode) {
			case 4: {
				if (armed.armed) {
					const std::array<std::uint8_t, 3> b = BuildSiteBytes(buildDef, armed.facing, tx, ty, view.allyTeam);
					t[0] = b[0], t[1] = b[1], t[2] = b[2];
					break;
				}
				if (md == nullptr) {
					t[0] = 0, t[1] = 0, t[2] = 100;
					break;
				}
				const float3 worldPos(float(tx * 16), 0.0f, float(ty * 16));
				const bool visible = seesAll || (losHandler != nullptr && losHandler->InLos(worldPos, view.allyTeam));
				// Stays 1 for squares out of sight, so the colour there shows the speed modifier
				// alone and gives away no blocked squares.
				float w = 1.0f;
				if (visible) {
					int closed = 0;
					for (int i = 0; i < 4; ++i) {
						// The low bit of i steps in x and the high bit in z, covering the texel's
						// 2 x 2 squares: i = 2 is the square at (0, 1).
						const int x = sx + (i & 1), z = sz + (i >> 1);
						const bool blocked = (CMoveMath::IsBlockedNoSpeedModCheck(*md, x, z, nullptr, 0) & 8) != 0;
						closed += (CMoveMath::GetPosSpeedMod(*md, unsigned(x), unsigned(z)) <= 0.0f || blocked) ? 1 : 0;
					}
					// Each closed square takes off a quarter: two of four halve the speed
					// modifier, which is itself read from the first square only.
					w = 1.0f - 0.25f * float(closed);
				}
				const SColor c = GetSpeedModColor(w * CMoveMath::GetPosSpeedMod(*md, unsigned(sx), unsigned(sz)));
				t[0] = c.b, t[1] = c.g, t[2] = c.r;
				break;
			}
			case 5: {
				float h = 32.0f;
				if (heat != nullptr) {
					const unsigned idx = heat->GetHeatMapIndex(unsigned(sx), unsigned(sz));
					const unsigned value = idx < heat->GetNumCells() ? heat->GetCell(idx).value : 0u;
					const unsigned tick = heat->GetHeatTick();
					// Only the amount by which the cell's value exceeds the current tick counts as
					// heat. The comparison keeps older cells from wrapping around in unsigned
					// arithmetic. A value of 110 at tick 100 gives 80; an excess of 4 or less
					// stays at the background's 32.
					h = std::clamp(float(value > tick ? value - tick : 0u) * 8.0f, 32.0f, 255.0f);
				}
				t[0] = 32, t[1] = 32, t[2] = std::uint8_t(h);
				break;
			}
			case 6: {
				// A null flow map has already returned above for this mode.
				const float3& v = flow->GetFlowVec(unsigned(sx), unsigned(sz));
				// Maps -1 to 1 onto the byte range, so no sideways flow gives 127, half
				// brightness. The y part is not shifted, so negative values give 0.
				t[2] = std::uint8_t(std::clamp((v.x + 1.0f) * 0.5f * 255.0f, 0.0f, 255.0f));
				t[0] = std::uint8_t(std::clamp((v.z + 1.0f) * 0.5f * 255.0f, 0.0f, 255.0f));
				t[1] = std::uint8_t(std::clamp(v.y * 255.0f, 0.0f, 255.0f));
				break;
			}
			default: {
				if (finder != nullptr) {
					const HAPFS::PathNodeStateBuffer& b = finder->GetNodeStateBuffer();
					t[2] = Normalised(GCostAt(b, finder->NodeIndexOf(int2(sx, sz))), b.maxCosts.y);
				}
				// Each channel is scaled by its own search's highest cost, so equal brightness in
				// two channels does not mean equal cost.
				t[1] = Normalised(GCostAt(med->nodeStates, BlockIndexOf(*med, sx, sz)), med->nodeStates.maxCosts.y);
				t[0] = Normalised(GCostAt(low->nodeStates, BlockIndexOf(*low, sx, sz)), low->nodeStates.maxCosts.y);
				break;
			}
			}
		}
	}
}
