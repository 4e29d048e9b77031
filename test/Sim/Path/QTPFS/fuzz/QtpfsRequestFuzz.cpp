// Drives the quad-tree manager from arbitrary bytes: a small map with
// byte-placed structures, loaded as the game loads it; then requests of every
// kind (unit, immediate synced, unsynced) with byte-made floats (NaN, infinity,
// huge values included), waypoint and unreachable queries and deletions with
// ids of any kind and version, terrain changes with any rectangle, and
// frames. Nothing may crash or read out of bounds; a waypoint asked for from a
// finite position is finite or the invalid one, and the manager's destruction
// leaves no entity behind.
#include "Sim/Path/QTPFS/Components.h"
#include "Sim/Path/QTPFS/PathManager.h"
#include "Sim/Path/QTPFS/QtpfsTestWorld.h"
#include "Sim/Path/QTPFS/Registry.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/SimWorldTestUtil.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/Level.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {
struct SBytes {
	const uint8_t* data;
	size_t size;
	size_t at = 0;
	int Next() { return (at < size) ? data[at++] : 0; }
	uint32_t Word()
	{
		uint32_t w = 0;
		for (int i = 0; i < 4; ++i)
			w |= uint32_t(Next()) << (8 * i);
		return w;
	}
	/// A coordinate: mostly on or near the map, sometimes any bit pattern.
	float Coord(float extent)
	{
		const int kind = Next();
		if (kind < 200)
			return float(Next() | (Next() << 8)) / 65535.0f * extent * 1.2f - extent * 0.1f;
		switch (kind & 3) {
		case 0:
			return std::numeric_limits<float>::quiet_NaN();
		case 1:
			return (kind & 4) ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
		case 2:
			return (kind & 4) ? 3.0e38f : -3.0e38f;
		default:
			return std::bit_cast<float>(Word());
		}
	}
};

bool FiniteOrInvalid(const float3& w)
{
	return (std::isfinite(w.x) && std::isfinite(w.y) && std::isfinite(w.z)) || (w.x == -1.0f && w.z == -1.0f);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	log_filter_global_setMinLevel(LOG_LEVEL_FATAL);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	SBytes in{data, size};
	qtpfs_test::SWorldSpec spec = qtpfs_test::FlatWorld(64 + 32 * (in.Next() % 2), 64);
	spec.moveDefs = {"{name = 'tank'}", "{name = 'big', footprintX = 4, footprintZ = 4}"};
	const int structures = in.Next() % 4;
	for (int i = 0; i < structures; ++i) {
		const int x = in.Next() % spec.mapx, z = in.Next() % spec.mapy;
		const int w = 1 + in.Next() % 16;
		const int d = 1 + in.Next() % 16;
		spec.structures.push_back(SRectangle(x, z, std::min(x + w, spec.mapx), std::min(z + d, spec.mapy)));
	}
	qtpfs_test::CWorld world;
	world.Build(spec);
	auto manager = std::make_unique<QTPFS::PathManager>();
	pathManager = manager.get();
	manager->Finalize();

	std::vector<std::unique_ptr<sim_world_test::CPlainSolidObject>> units;
	std::vector<unsigned> ids;
	const float ex = float(spec.mapx * 8), ez = float(spec.mapy * 8);
	const auto anyId = [&]() -> unsigned {
		const int k = in.Next();
		if (!ids.empty() && k < 160)
			return ids[std::size_t(in.Next()) % ids.size()] ^ ((k & 1) ? 0u : (uint32_t(in.Next()) << 20));
		return (k & 1) ? in.Word() : QTPFS::TagUnsynced(uint32_t(in.Next()));
	};

	for (int ops = 0; ops < 64 && in.at < in.size; ++ops) {
		switch (in.Next() % 6) {
		case 0: {
			// braces: the draws are made left to right
			const float3 start{in.Coord(ex), in.Coord(50), in.Coord(ez)};
			const float3 goal{in.Coord(ex), in.Coord(50), in.Coord(ez)};
			const float radius = in.Coord(64);
			const int kind = in.Next() % 3;
			const MoveDef* md = &moveDefHandler.moveDefs[std::size_t(in.Next() % 2)];
			CSolidObject* caller = nullptr;
			if (kind == 0 && std::isfinite(start.x) && std::isfinite(start.z)) {
				units.push_back(std::make_unique<sim_world_test::CPlainSolidObject>());
				units.back()->pos = start;
				caller = units.back().get();
			}
			const unsigned id = manager->RequestPath(caller, md, start, goal, radius, kind != 2, kind == 1);
			if (id != 0)
				ids.push_back(id);
			break;
		}
		case 1: {
			const unsigned id = anyId();
			const float3 pos{in.Coord(ex), 0.0f, in.Coord(ez)};
			const float3 w = manager->NextWayPoint(nullptr, id, 0, pos, 0.0f, (in.Next() & 1) != 0);
			if (std::isfinite(pos.x) && std::isfinite(pos.z) && !FiniteOrInvalid(w))
				std::abort();
			manager->CurrentWaypointIsUnreachable(id);
			manager->NextWayPointIsUnreachable(id);
			manager->PathUpdated(id);
			std::vector<float3> pts;
			std::vector<int> starts;
			manager->GetPathWayPoints(id, pts, starts);
			break;
		}
		case 2:
			manager->DeletePath(anyId(), (in.Next() & 1) != 0);
			break;
		case 3: {
			const unsigned x1 = in.Word() % 4096, z1 = in.Word() % 4096;
			const unsigned x2 = (in.Next() & 1) ? in.Word() : x1 + unsigned(in.Next());
			const unsigned z2 = (in.Next() & 1) ? in.Word() : z1 + unsigned(in.Next());
			manager->TerrainChange(x1, z1, x2, z2, unsigned(in.Next()));
			break;
		}
		default: {
			const int frames = 1 + in.Next() % 20;
			for (int f = 0; f < frames; ++f) {
				++gs->frameNum;
				manager->Update();
			}
			break;
		}
		}
	}
	// the units are gone before the paths: the manager must not need them on the way out
	for (unsigned id : ids)
		manager->DeletePath(id, true);
	units.clear();
	for (int f = 0; f < 16; ++f) {
		++gs->frameNum;
		manager->Update();
	}
	pathManager = &nullPathManager;
	manager.reset();
	if (!QTPFS::registry.Slots().empty()) {
		for (std::size_t i = 0; i < QTPFS::registry.Slots().size(); ++i) {
			if (QTPFS::registry.Valid(QTPFS::registry.Slots()[i]))
				std::abort();
		}
	}
	QTPFS::registry.Reset();
	QTPFS::unsyncedRegistry.Reset();
	QTPFS::systemUtils.ClearHooks();
	QTPFS::systemGlobals.systemEntity = QTPFS::NullEntity;
	return 0;
}
