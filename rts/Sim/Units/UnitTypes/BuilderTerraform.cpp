// The builder's terraform jobs: levelling the ground of a new building,
// restoring the heights the map was loaded with, and assisting another
// builder's job. Each step moves the synced corner heights of the rectangle
// towards their targets by the same share, blends a three-square ramp around
// it, and leaves the recalculation of the changed area to the slow update.
#include "LuaHosting/EventHandler.h"
#include "Map/MapDamage.h"
#include "Map/ReadMap.h"
#include "Sim/Units/CommandAI/BuildInfo.h"
#include "Records/Command.h"
#include "Sim/Units/UnitTypes/Builder.h"
#include "streflop/streflop_math.h"

#include <algorithm>

namespace {
/// The vertex index of a world coordinate, within [lo, hi]: clamped as a float first, so
/// that no coordinate converts out of the int range.
int VertexOf(float worldCoord, float lo, float hi)
{
	return static_cast<int>(std::clamp(worldCoord / SQUARE_SIZE, lo, hi));
}

int VertexIndex(int x, int z)
{
	return z * mapDims.mapxp1 + x;
}

/// Moves the synced height of vertex i towards target by scale.
void MoveHeight(int i, float target, float scale)
{
	const float h = readMap->GetCornerHeightMapSynced()[i];
	readMap->SetCornerHeightSynced(i, h + (target - h) * scale);
}

/// The ramp target of the a-th vertex outside an edge: a thirds of the way from the edge
/// height to the height three vertices out.
float RampTarget(int a, float outer, float edge)
{
	return (static_cast<float>(a) * outer + static_cast<float>(3 - a) * edge) / 3.0f;
}
} // namespace

void CBuilder::SetLevellingArea(const CUnit* u)
{
	const float mapx = static_cast<float>(mapDims.mapx);
	const float mapy = static_cast<float>(mapDims.mapy);
	tx1 = VertexOf(u->pos.x - static_cast<float>(u->xsize) * 4.0f, 0.0f, mapx);
	tz1 = VertexOf(u->pos.z - static_cast<float>(u->zsize) * 4.0f, 0.0f, mapy);
	tx2 = std::min(mapDims.mapx, tx1 + u->xsize);
	tz2 = std::min(mapDims.mapy, tz1 + u->zsize);
	terraformCenter = u->pos;
	terraformRadius = static_cast<float>(tx2 - tx1) * SQUARE_SIZE;
}

float CBuilder::CalculateBuildTerraformCost(const BuildInfo& buildInfo) const
{
	const float* heights = readMap->GetCornerHeightMapSynced();
	const float* loaded = readMap->GetOriginalHeightMapSynced();
	float cost = 0.0f;
	for (int z = tz1; z <= tz2; ++z) {
		for (int x = tx1; x <= tx2; ++x) {
			const int i = VertexIndex(x, z);
			const float h = heights[i];
			const float o = loaded[i];
			const float d = buildInfo.pos.y - h;
			// Moving ground further from its loaded height costs more than undoing a change.
			if (d > 0.0f)
				cost += math::fabs(d) * std::max(3.0f, (h - o) + d * 0.5f);
			else
				cost += math::fabs(d) * std::max(3.0f, (o - h) - d * 0.5f);
		}
	}
	return cost;
}

void CBuilder::StartRestore(float3 centre, float radius)
{
	if (!math::isfinite(centre.x) || !math::isfinite(centre.z) || !math::isfinite(radius))
		return;
	StopBuild(false);
	TempHoldFire(CMD_RESTORE);

	terraforming = true;
	terraformType = 1;
	terraformRadius = radius;
	terraformCenter = centre;
	// One past the map on either side keeps a rectangle wholly outside it empty.
	const float mapx = static_cast<float>(mapDims.mapx);
	const float mapy = static_cast<float>(mapDims.mapy);
	tx1 = VertexOf(std::max(0.0f, centre.x - radius), 0.0f, mapx + 1.0f);
	tx2 = VertexOf(std::min(mapx * SQUARE_SIZE, centre.x + radius), -1.0f, mapx);
	tz1 = VertexOf(std::max(0.0f, centre.z - radius), 0.0f, mapy + 1.0f);
	tz2 = VertexOf(std::min(mapy * SQUARE_SIZE, centre.z + radius), -1.0f, mapy);

	const float* heights = readMap->GetCornerHeightMapSynced();
	const float* loaded = readMap->GetOriginalHeightMapSynced();
	myTerraformLeft = 0.0f;
	for (int z = tz1; z <= tz2; ++z) {
		for (int x = tx1; x <= tx2; ++x)
			myTerraformLeft += math::fabs(loaded[VertexIndex(x, z)] - heights[VertexIndex(x, z)]);
	}
	ScriptStartBuilding(centre, false);
}

void CBuilder::HelpTerraform(CBuilder* helpTarget)
{
	if (helpTerraform == helpTarget)
		return;
	StopBuild(false);
	helpTerraform = helpTarget;
	AddDeathDependence(helpTerraform, DependenceType::TerraformTarget);
	ScriptStartBuilding(helpTerraform->terraformCenter, false);
}

void CBuilder::RecalcTerraformArea() const
{
	const int x1 = std::clamp(tx1 - 3, 0, mapDims.mapx);
	const int x2 = std::clamp(tx2 + 3, 0, mapDims.mapx);
	const int z1 = std::clamp(tz1 - 3, 0, mapDims.mapy);
	const int z2 = std::clamp(tz2 + 3, 0, mapDims.mapy);
	mapDamage->RecalcArea(x1, x2, z1, z2);
}

void CBuilder::SmoothTerraformEdges(float scale) const
{
	const float* h = readMap->GetCornerHeightMapSynced();
	// Rows first (the x edges), then columns: the order of the writes is synced state.
	for (int z = tz1; z <= tz2; ++z) {
		for (int a = 1; a <= 3; ++a) {
			if (tx1 > 2) {
				const float target = RampTarget(a, h[VertexIndex(tx1 - 3, z)], h[VertexIndex(tx1, z)]);
				MoveHeight(VertexIndex(tx1 - a, z), target, scale);
			}
			if (tx2 + 3 < mapDims.mapx) {
				const float target = RampTarget(a, h[VertexIndex(tx2 + 3, z)], h[VertexIndex(tx2, z)]);
				MoveHeight(VertexIndex(tx2 + a, z), target, scale);
			}
		}
	}
	for (int a = 1; a <= 3; ++a) {
		for (int x = tx1; x <= tx2; ++x) {
			if (tz1 > 2) {
				const float target = RampTarget(a, h[VertexIndex(x, tz1 - 3)], h[VertexIndex(x, tz1)]);
				MoveHeight(VertexIndex(x, tz1 - a), target, scale);
			}
			if (tz2 + 3 < mapDims.mapy) {
				const float target = RampTarget(a, h[VertexIndex(x, tz2 + 3)], h[VertexIndex(x, tz2)]);
				MoveHeight(VertexIndex(x, tz2 + a), target, scale);
			}
		}
	}
}

bool CBuilder::UpdateTerraform(const Command& fCommand)
{
	(void)fCommand;
	if (!terraforming || !inBuildStance)
		return false;

	const float power = terraformSpeed + terraformHelp;
	if (terraformType == 0) {
		if (CUnit* b = curBuild; b != nullptr) {
			const float scale = (b->terraformLeft <= 0.0f) ? 0.0f : std::min(1.0f, power / b->terraformLeft);
			b->terraformLeft -= power;
			terraformHelp = 0.0f;
			// keeps the nanoframe from decaying while its ground is prepared
			b->AddBuildPower(this, 0.0f);
			for (int z = tz1; z <= tz2; ++z) {
				for (int x = tx1; x <= tx2; ++x)
					MoveHeight(VertexIndex(x, z), b->pos.y, scale);
			}
			SmoothTerraformEdges(scale);
			if (b->terraformLeft <= 0.0f) {
				// The last step's heights need their derived data too; no slow update
				// recalculates them once the job is over.
				RecalcTerraformArea();
				terraforming = false;
				b->groundLevelled = true;
				if (eventHandler.TerraformComplete(this, b))
					StopBuild(true);
			}
		}
	} else {
		const float scale = (myTerraformLeft <= 0.0f) ? 0.0f : std::min(1.0f, power / myTerraformLeft);
		terraformHelp = 0.0f;
		myTerraformLeft -= power;
		const float* loaded = readMap->GetOriginalHeightMapSynced();
		for (int z = tz1; z <= tz2; ++z) {
			for (int x = tx1; x <= tx2; ++x)
				MoveHeight(VertexIndex(x, z), loaded[VertexIndex(x, z)], scale);
		}
		SmoothTerraformEdges(scale);
		if (myTerraformLeft <= 0.0f) {
			RecalcTerraformArea();
			terraforming = false;
			StopBuild(true);
		}
	}

	ScriptDecloak(curBuild, nullptr);
	CreateNanoParticle(terraformCenter, terraformRadius * 0.5f, false);
	return true;
}

bool CBuilder::AssistTerraform(const Command& fCommand)
{
	(void)fCommand;
	CBuilder* owner = helpTerraform;
	if (owner == nullptr || !inBuildStance)
		return false;
	if (!owner->terraforming) {
		StopBuild(true);
		return true;
	}
	ScriptDecloak(owner, nullptr);
	owner->terraformHelp += terraformSpeed;
	CreateNanoParticle(owner->terraformCenter, owner->terraformRadius * 0.5f, false);
	return true;
}
