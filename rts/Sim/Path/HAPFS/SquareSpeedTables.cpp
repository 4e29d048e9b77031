#include "Sim/Path/HAPFS/SquareSpeedTables.h"

#include "Map/ReadMap.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/MoveMath/MoveMath.h"
#include "Sim/MoveTypes/MoveMath/SquareSpeeds.h"
#include "System/Threading/ThreadPool.h"

#include <algorithm>

namespace HAPFS {
namespace {
	/// How far beyond a changed area the maps a speed reads may change: slopes and normals
	/// are made from the heights of the squares around.
	constexpr int ChangeMargin = 4;
} // namespace

void CSquareSpeedTables::Clear()
{
	tables.clear();
	pending.clear();
	mapX = 0;
	mapZ = 0;
}

bool CSquareSpeedTables::IsHandlerDef(const MoveDef& md)
{
	return md.pathType >= 0 && md.pathType < MoveDefHandler::MaxMoveDefs &&
	       &md == &moveDefHandler.moveDefs[static_cast<std::size_t>(md.pathType)];
}

void CSquareSpeedTables::MapChanged(int x1, int z1, int x2, int z2)
{
	if (tables.empty())
		return;
	const SArea area{std::max(std::min(x1, x2) - ChangeMargin, 0), std::max(std::min(z1, z2) - ChangeMargin, 0),
	                 std::min(std::max(x1, x2) + ChangeMargin, mapX - 1),
	                 std::min(std::max(z1, z2) + ChangeMargin, mapZ - 1)};
	if (area.x1 > area.x2 || area.z1 > area.z2)
		return;
	pending.push_back(area);
}

void CSquareSpeedTables::Fill(STable& t, const SArea& area) const
{
	const MoveDef& md = *t.md;
	// the square finder's own reader, so that a table answers what the search computes
	const CSquareSpeeds plain(md);
	float* const speeds = t.speeds.data();
	const auto row = [&](int z) {
		const unsigned zs = static_cast<unsigned>(z);
		for (int x = area.x1; x <= area.x2; ++x) {
			const unsigned xs = static_cast<unsigned>(x);
			const std::size_t sq = Index(xs, zs, mapX, mapZ);
			if (!t.directional) {
				speeds[sq] = plain(xs, zs);
				continue;
			}
			for (unsigned dir = 0; dir < Directions; ++dir)
				speeds[sq * Directions + dir] =
				    CMoveMath::GetPosSpeedMod(md, xs, zs, PF_DIRECTION_VECTORS_3D[DIR2OPT[dir]]);
		}
	};
	// Each square's number is its own, so the rows may be computed in any order.
	if (!ThreadPool::IsInMultiThreadedSection() && (area.z2 - area.z1) >= 64) {
		for_mt(area.z1, area.z2 + 1, row);
		return;
	}
	for (int z = area.z1; z <= area.z2; ++z)
		row(z);
}

void CSquareSpeedTables::Refresh()
{
	if (mapX != mapDims.mapx || mapZ != mapDims.mapy) {
		tables.clear();
		pending.clear();
		mapX = mapDims.mapx;
		mapZ = mapDims.mapy;
		return;
	}
	for (const SArea& area : pending) {
		for (STable& t : tables) {
			if (t.md != nullptr)
				Fill(t, area);
		}
	}
	pending.clear();
}

void CSquareSpeedTables::Prepare(const MoveDef& md)
{
	if (!IsHandlerDef(md) || mapDims.mapx <= 0 || mapDims.mapy <= 0)
		return;
	Refresh();
	const std::size_t type = static_cast<std::size_t>(md.pathType);
	if (tables.size() <= type)
		tables.resize(type + 1);
	STable& t = tables[type];
	if (t.md == &md && t.directional == md.allowDirectionalPathing)
		return;
	t.md = &md;
	t.directional = md.allowDirectionalPathing;
	const std::size_t squares = static_cast<std::size_t>(mapX) * static_cast<std::size_t>(mapZ);
	t.speeds.assign(squares * (t.directional ? Directions : 1), 0.0f);
	Fill(t, {0, 0, mapX - 1, mapZ - 1});
}

const float* CSquareSpeedTables::Find(const MoveDef& md) const
{
	if (!pending.empty() || mapX != mapDims.mapx || mapZ != mapDims.mapy || !IsHandlerDef(md))
		return nullptr;
	const std::size_t type = static_cast<std::size_t>(md.pathType);
	if (type >= tables.size())
		return nullptr;
	const STable& t = tables[type];
	if (t.md != &md || t.directional != md.allowDirectionalPathing || t.speeds.empty())
		return nullptr;
	return t.speeds.data();
}

std::size_t CSquareSpeedTables::MemoryUse() const
{
	std::size_t bytes = 0;
	for (const STable& t : tables)
		bytes += t.speeds.size() * sizeof(float);
	return bytes;
}
} // namespace HAPFS
