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
	/// Rows from which one area's rows are computed on the pool.
	constexpr int RowSplitHeight = 64;
	/// Numbers (squares times directions, over every table) from which a refresh hands its
	/// tables to the pool: below it the pool's wake costs more than the numbers.
	constexpr std::size_t ParallelRefreshNumbers = 1024;

	/// The area's root: the lowest-numbered area it has joined.
	std::uint32_t RootOf(std::vector<std::uint32_t>& roots, std::uint32_t a)
	{
		while (roots[a] != a) {
			roots[a] = roots[roots[a]];
			a = roots[a];
		}
		return a;
	}
	void Join(std::vector<std::uint32_t>& roots, std::uint32_t a, std::uint32_t b)
	{
		a = RootOf(roots, a);
		b = RootOf(roots, b);
		if (a < b)
			roots[b] = a;
		else if (b < a)
			roots[a] = b;
	}
	/// Every area's entry names its root; joins only ever point at a lower number.
	void FlattenRoots(std::vector<std::uint32_t>& roots)
	{
		for (std::size_t i = 0; i < roots.size(); ++i)
			roots[i] = roots[roots[i]];
	}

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
	if (!ThreadPool::IsInMultiThreadedSection() && (area.z2 - area.z1) >= RowSplitHeight) {
		for_mt(area.z1, area.z2 + 1, row);
		return;
	}
	for (int z = area.z1; z <= area.z2; ++z)
		row(z);
}

bool CSquareSpeedTables::Enterable(const STable& t, std::size_t n)
{
	// as the search tests a speed: any other number, not-a-number too, lets a step in
	if (!t.directional)
		return t.speeds[n] != 0.0f;
	const float* const dirs = &t.speeds[n * Directions];
	for (unsigned d = 0; d < Directions; ++d) {
		if (dirs[d] != 0.0f)
			return true;
	}
	return false;
}

void CSquareSpeedTables::MakeAreas(STable& t) const
{
	const std::size_t rowNodes = static_cast<std::size_t>(mapX / 2);
	const std::size_t rows = static_cast<std::size_t>(mapZ / 2);
	const std::size_t classNodes = rowNodes * rows;
	// per node the node it has joined, or itself
	std::vector<std::uint32_t> links(classNodes * 4, 0);
	const auto linkClass = [&](int parityClass) {
		const std::size_t base = static_cast<std::size_t>(parityClass) * classNodes;
		std::uint32_t* const l = links.data();
		const auto root = [l](std::uint32_t a) {
			while (l[a] != a) {
				l[a] = l[l[a]];
				a = l[a];
			}
			return a;
		};
		for (std::size_t z = 0; z < rows; ++z) {
			for (std::size_t x = 0; x < rowNodes; ++x) {
				const std::size_t n = base + x + z * rowNodes;
				if (!Enterable(t, n))
					continue;
				l[n] = static_cast<std::uint32_t>(n);
				// the neighbours met before this node: west, and the three of the row before
				const auto join = [&](std::size_t m) {
					if (!Enterable(t, m))
						return;
					const std::uint32_t a = root(static_cast<std::uint32_t>(n));
					const std::uint32_t b = root(static_cast<std::uint32_t>(m));
					l[std::max(a, b)] = std::min(a, b);
				};
				if (x > 0)
					join(n - 1);
				if (z > 0) {
					if (x > 0)
						join(n - rowNodes - 1);
					join(n - rowNodes);
					if (x + 1 < rowNodes)
						join(n - rowNodes + 1);
				}
			}
		}
	};
	// the four parity classes share no node
	if (!ThreadPool::IsInMultiThreadedSection())
		for_mt(0, 4, linkClass);
	else
		for (int c = 0; c < 4; ++c)
			linkClass(c);

	// Areas numbered from 1 in node order; 0 for the nodes no step enters.
	t.nodeAreas.assign(links.size(), 0u);
	t.roots.assign(1, 0u);
	for (std::size_t n = 0; n < links.size(); ++n) {
		if (!Enterable(t, n))
			continue;
		std::uint32_t r = static_cast<std::uint32_t>(n);
		while (links[r] != r)
			r = links[r];
		if (r == n) {
			t.nodeAreas[n] = static_cast<std::uint32_t>(t.roots.size());
			t.roots.push_back(t.nodeAreas[n]);
		} else {
			// a root lies before every node it holds
			t.nodeAreas[n] = t.nodeAreas[r];
		}
	}
	t.areas = {t.nodeAreas.data(), t.roots.data()};
}

void CSquareSpeedTables::JoinAreas(STable& t, const SArea& area) const
{
	const auto areaOf = [&t](std::size_t n) {
		if (t.nodeAreas[n] == 0) {
			t.nodeAreas[n] = static_cast<std::uint32_t>(t.roots.size());
			t.roots.push_back(t.nodeAreas[n]);
		}
		return t.nodeAreas[n];
	};
	for (int z = area.z1; z <= area.z2; ++z) {
		for (int x = area.x1; x <= area.x2; ++x) {
			const std::size_t n = Index(static_cast<unsigned>(x), static_cast<unsigned>(z), mapX, mapZ);
			if (!Enterable(t, n))
				continue;
			const std::uint32_t a = areaOf(n);
			for (int dz = -2; dz <= 2; dz += 2) {
				for (int dx = -2; dx <= 2; dx += 2) {
					const int nx = x + dx, nz = z + dz;
					if ((dx == 0 && dz == 0) || nx < 0 || nz < 0 || nx >= mapX || nz >= mapZ)
						continue;
					const std::size_t m = Index(static_cast<unsigned>(nx), static_cast<unsigned>(nz), mapX, mapZ);
					if (Enterable(t, m))
						Join(t.roots, a, areaOf(m));
				}
			}
		}
	}
	FlattenRoots(t.roots);
	t.areas = {t.nodeAreas.data(), t.roots.data()};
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
	if (pending.empty())
		return;
	// Each table's numbers and areas are its own, so the tables may be brought up to date
	// side by side, each taking the changes in the order they came (an area's joins read
	// the numbers around it as the changes before it left them). A change as tall as the
	// rows' own split (a map made anew) keeps the tables in turn, each with its rows split.
	std::size_t squares = 0;
	bool tall = false;
	for (const SArea& area : pending) {
		squares += static_cast<std::size_t>(area.x2 - area.x1 + 1) * static_cast<std::size_t>(area.z2 - area.z1 + 1);
		tall = tall || (area.z2 - area.z1) >= RowSplitHeight;
	}
	std::size_t numbers = 0;
	int live = 0;
	for (const STable& t : tables) {
		if (t.md != nullptr) {
			numbers += squares * (t.directional ? Directions : 1);
			++live;
		}
	}
	const auto refresh = [this](STable& t) {
		if (t.md == nullptr)
			return;
		for (const SArea& area : pending) {
			Fill(t, area);
			JoinAreas(t, area);
		}
	};
	if (live > 1 && !tall && numbers >= ParallelRefreshNumbers && !ThreadPool::IsInMultiThreadedSection()) {
		for_mt(0, static_cast<int>(tables.size()), [&](int i) { refresh(tables[static_cast<std::size_t>(i)]); });
	} else {
		for (STable& t : tables)
			refresh(t);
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
	MakeAreas(t);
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

const CSquareSpeedTables::SAreas* CSquareSpeedTables::FindAreas(const MoveDef& md) const
{
	if (Find(md) == nullptr)
		return nullptr;
	const STable& t = tables[static_cast<std::size_t>(md.pathType)];
	return t.nodeAreas.empty() ? nullptr : &t.areas;
}

std::size_t CSquareSpeedTables::MemoryUse() const
{
	std::size_t bytes = 0;
	for (const STable& t : tables)
		bytes += t.speeds.size() * sizeof(float) + (t.nodeAreas.size() + t.roots.size()) * sizeof(std::uint32_t);
	return bytes;
}
} // namespace HAPFS
