/*
 * Finds the map quads a view may see and answers terrain queries over the heights shown to the
 * local player. CullingView supplies a view with ground lines in squares, and GridVisibility walks
 * it row by row, handing each quad to the drawer. The remaining methods forward to CGround with a
 * final false, which selects the shown heights instead of the synced ones.
 */
#include "Rendering/Map/ViewGround.h"

#include "Map/Ground.h"
#include "Map/ReadMap.h"
#include "Records/GlobalConstants.h"
#include "System/InstalledHooks.h"

#include <algorithm>

std::optional<STerrainView> ViewGround::CullingView()
{
	if (readMap == nullptr)
		return std::nullopt;
	// The height range is padded by 100 at both ends, so the ground lines are computed for
	// slightly more than the current terrain.
	return InstalledHooks<STerrainViewHooks>().cullingGroundLines(
	    readMap->GetCurrMinHeight() - 100.0f, readMap->GetCurrMaxHeight() + 100.0f, float(SQUARE_SIZE));
}

void ViewGround::GridVisibility(const STerrainView& view, IQuadDrawer* qd, float maxDist, int quadSize, int extraSize)
{
	if (qd == nullptr || quadSize <= 0)
		return;
	const float q = float(quadSize * SQUARE_SIZE);
	const int nx = mapDims.mapx / quadSize;
	const int nz = mapDims.mapy / quadSize;
	if (nx <= 0 || nz <= 0)
		return;
	// The reach is rounded up to whole quads: 1000 units over quads of 128 give 7 + 1 = 8 on each
	// side. An eye far off the map still leaves the nearest edge row and column after clamping.
	const int r = int(maxDist / q) + 1;
	const int cx = int(view.pos.x / q);
	const int cz = int(view.pos.z / q);

	const int sy = std::min(std::max(cz - r, 0), nz - 1);
	const int ey = std::min(std::max(cz + r, 0), nz - 1);
	const int sxi = std::min(std::max(cx - r, 0), nx - 1);
	const int exi = std::min(std::max(cx + r, 0), nx - 1);
	const float lo = -1.0f;
	const float hi = float(nx + 1);

	for (int z = sy; z <= ey; ++z) {
		int sx = sxi;
		int ex = exi;
		const float z0 = float(z * quadSize);
		const float z1 = float((z + 1) * quadSize);
		for (const STerrainView::SGroundLine& l : view.lowerXLines) {
			// Taking the smaller x of the row's two edges keeps quads the line only cuts. With
			// base 40, dir 0.5, quadSize 16 and z = 2, the edges give 56 and 64, so v = 3.5 and
			// the row starts at 3. Clamping comes before the int conversion, which a nearly level
			// line could overflow.
			const float v = std::clamp(std::min(l.base + l.dir * z0, l.base + l.dir * z1) / quadSize, lo, hi);
			if (v - extraSize > sx)
				sx = int(v) - extraSize;
		}
		for (const STerrainView::SGroundLine& l : view.upperXLines) {
			const float v = std::clamp(std::max(l.base + l.dir * z0, l.base + l.dir * z1) / quadSize, lo, hi);
			if (v + extraSize < ex)
				ex = int(v) + extraSize;
		}
		// The bounds only ever narrow from the clamped range, so extraSize cannot push a quad off
		// the map; a row whose bounds cross draws nothing.
		for (int x = sx; x <= ex; ++x)
			qd->DrawQuad(x, z);
	}
}

float ViewGround::GetHeightReal(float x, float z)
{
	return CGround::GetHeightReal(x, z, false);
}

float ViewGround::GetHeightAboveWater(float x, float z)
{
	return CGround::GetHeightAboveWater(x, z, false);
}

float ViewGround::GetApproximateHeight(float x, float z)
{
	return CGround::GetApproximateHeight(x, z, false);
}

float ViewGround::GetApproximateHeightUnsafe(int xs, int zs)
{
	return CGround::GetApproximateHeightUnsafe(xs, zs, false);
}

const float3& ViewGround::GetNormal(float x, float z)
{
	return CGround::GetNormal(x, z, false);
}

float3 ViewGround::GetSmoothNormal(float x, float z)
{
	return CGround::GetSmoothNormal(x, z, false);
}

float ViewGround::GetSlope(float x, float z)
{
	return CGround::GetSlope(x, z, false);
}

float ViewGround::LineGroundCol(const float3& from, const float3& to)
{
	return CGround::LineGroundCol(from, to, false);
}

float ViewGround::LineGroundCol(const float3& from, const float3& dir, float length)
{
	return CGround::LineGroundCol(from, dir, length, false);
}

float ViewGround::LineGroundWaterCol(const float3& from, const float3& dir, float length, bool testWater)
{
	// Two bools stand side by side here: testWater comes first, and the last one selects the shown
	// heights.
	return CGround::LineGroundWaterCol(from, dir, length, testWater, false);
}
