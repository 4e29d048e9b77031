// Builds quad-tree layers from arbitrary bytes: the map's finder constants (node
// sizes, depth, speed bins and their range, search limits), a small map of
// heights (water, hills and cliffs, hence speeds), structures and exit-only
// yards, and one or two move definitions. Then a structure goes up and the
// blocks it touches are re-tessellated, and searches run between byte-chosen
// squares. Nothing may crash or read out of bounds; counters must add up, the
// re-tessellated layers must equal layers built afresh, and every waypoint of a
// found path must be a finite point on the map.
#include "Map/MapInfo.h"
#include "Sim/Path/QTPFS/NodeLayer.h"
#include "Sim/Path/QTPFS/QtpfsSearchUtil.h"
#include "Sim/Path/QTPFS/QtpfsTestWorld.h"
#include "Sim/Path/QTPFS/Registry.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/VFSHandler.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/Level.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
/// Reads the input a byte at a time; zeros past its end.
struct SBytes {
	const uint8_t* data;
	size_t size;
	size_t at = 0;
	int Next() { return (at < size) ? data[at++] : 0; }
};

/// The map information the constants live in: a map archive of one "mapinfo.lua",
/// made once in a temporary directory and removed at exit.
CMapInfo& MapInfoOnce()
{
	static CMapInfo* info = [] {
		static const std::string dir =
		    (std::filesystem::temp_directory_path() / ("qtpfs-fuzz-" + std::to_string(getpid()))).string();
		std::atexit([] { std::filesystem::remove_all(dir); });
		std::filesystem::create_directories(dir + "/fuzz.qdd");
		std::ofstream(dir + "/fuzz.qdd/mapinfo.lua") << "return {}";
		static CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
		CArchiveScanner::ArchiveInfo& a = scanner.GetAddArchiveInfo("fuzz.qdd");
		a.path = dir + "/";
		a.origName = "fuzz.qdd";
		a.archiveData.SetInfoItemValueString("name", "Fuzz Map");
		a.archiveData.SetInfoItemValueInteger("modtype", CArchiveScanner::ModTypeMap);
		archiveScanner = &scanner;
		static CVFSHandler vfs;
		vfs.AddArchive("Fuzz Map", false);
		CVFSHandler::SetGlobalInstance(&vfs);
		static CMapInfo made("maps/fuzz.qmf", "Fuzz Map");
		return &made;
	}();
	mapInfo = info;
	return *info;
}

void ReadConstants(SBytes& in, CMapInfo& info)
{
	CMapInfo::pfs_t::qtpfs_constants_t& c = info.pfs.qtpfs_constants;
	c.minNodeSizeX = in.Next() % 20 - 2;
	c.minNodeSizeZ = in.Next() % 20 - 2;
	c.maxNodeDepth = in.Next() % 20 - 2;
	c.numSpeedModBins = int(int8_t(in.Next())) * 3;
	c.minSpeedModVal = float(in.Next()) / 64.0f - 1.0f;
	c.maxSpeedModVal = float(in.Next()) / 24.0f - 0.5f;
	c.maxNodesSearched = in.Next() * 64 - 1024;
	c.maxRelativeNodesSearched = float(int8_t(in.Next())) / 16.0f;
}

qtpfs_test::SWorldSpec ReadWorld(SBytes& in)
{
	qtpfs_test::SWorldSpec spec;
	spec.mapx = 16 * (1 + in.Next() % 6);
	spec.mapy = 16 * (1 + in.Next() % 6);
	// corner heights on a 4 x 4 grid of cells, each cell flat or sloping by its byte
	std::vector<float> cells(16);
	for (float& h : cells)
		h = float(in.Next()) - 60.0f;
	const int cw = spec.mapx / 4 + 1, ch = spec.mapy / 4 + 1;
	spec.height = [cells, cw, ch](int x, int z) {
		const int cx = std::min(x / cw, 3), cz = std::min(z / ch, 3);
		return cells[std::size_t(cx + cz * 4)] + float((x + z) % 3);
	};
	const auto rect = [&](int maxSide) {
		const int x = in.Next() % spec.mapx, z = in.Next() % spec.mapy;
		const int w = 1 + in.Next() % maxSide, d = 1 + in.Next() % maxSide;
		return SRectangle(x, z, std::min(x + w, spec.mapx), std::min(z + d, spec.mapy));
	};
	const int structures = in.Next() % 5;
	for (int i = 0; i < structures; ++i)
		spec.structures.push_back(rect(12));
	const int yards = in.Next() % 3;
	for (int i = 0; i < yards; ++i)
		spec.exitOnly.push_back(rect(10));
	const std::vector<std::string> all = qtpfs_test::EightMoveDefs();
	spec.moveDefs = {all[std::size_t(in.Next() % 8)]};
	if ((in.Next() & 1) != 0)
		spec.moveDefs.push_back(all[std::size_t(in.Next() % 8)]);
	return spec;
}

void CheckCounters(const QTPFS::NodeLayer& layer)
{
	if (layer.GetNumOpenNodes() < 0 || layer.GetNumClosedNodes() < 0 ||
	    layer.GetNumOpenNodes() + layer.GetNumClosedNodes() > layer.GetNumLeafNodes())
		std::abort();
}

void Search(SBytes& in, QTPFS::PathManager& manager, const qtpfs_test::SWorldSpec& spec)
{
	const unsigned layer = unsigned(in.Next()) % unsigned(manager.layers.size());
	const float3 from = qtpfs_test::SquareCentre(in.Next() % spec.mapx, in.Next() % spec.mapy);
	const float3 to = qtpfs_test::SquareCentre(in.Next() % spec.mapx, in.Next() % spec.mapy);
	const int mode = in.Next();
	const qtpfs_test::SSearchSetup setup{float(mode % 64) * 4.0f, nullptr, (mode & 64) != 0, true, false};
	QTPFS::PathSearch s = qtpfs_test::MakeSearch(manager.GetNodeLayer(layer), from, to, setup);
	QTPFS::IPath path;
	if (!qtpfs_test::RunSearch(s, manager.searchThreads[0], path))
		return;
	const float maxx = float(spec.mapx * 8), maxz = float(spec.mapy * 8);
	for (const float3& p : path.points) {
		if (!std::isfinite(p.x) || !std::isfinite(p.z) || p.x < 0.0f || p.z < 0.0f || p.x > maxx || p.z > maxz)
			std::abort();
	}
	if (path.points.size() < 2)
		std::abort();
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
	CMapInfo& info = MapInfoOnce();
	ReadConstants(in, info);
	const qtpfs_test::SWorldSpec spec = ReadWorld(in);

	qtpfs_test::CWorld world;
	world.Build(spec);
	std::unique_ptr<QTPFS::PathManager> manager = qtpfs_test::BuildManager();
	for (const QTPFS::NodeLayer& layer : manager->layers)
		CheckCounters(layer);

	// a structure goes up: the touched blocks re-tessellated must equal a fresh build
	const int x = in.Next() % spec.mapx, z = in.Next() % spec.mapy;
	const SRectangle building(x, z, std::min(x + 1 + in.Next() % 8, spec.mapx),
	                          std::min(z + 1 + in.Next() % 8, spec.mapy));
	world.AddStructure(building);
	qtpfs_test::QueueChangedBlocks(*manager, building);
	qtpfs_test::ProcessQueuedBlocks(*manager);
	{
		std::unique_ptr<QTPFS::PathManager> fresh = qtpfs_test::BuildManager();
		for (std::size_t l = 0; l < manager->layers.size(); ++l) {
			CheckCounters(manager->layers[l]);
			if (qtpfs_test::LeafShapes(manager->layers[l]) != qtpfs_test::LeafShapes(fresh->layers[l]))
				std::abort();
		}
		qtpfs_test::DropManager(fresh);
		pathManager = manager.get();
	}

	const int searches = 1 + in.Next() % 4;
	for (int i = 0; i < searches; ++i)
		Search(in, *manager, spec);

	qtpfs_test::DropManager(manager);
	QTPFS::registry.Clear();
	return 0;
}
