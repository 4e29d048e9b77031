// The map information of a benchmark's map: a temporary map archive holding only
// a "mapinfo.lua", mounted as "Bench Map" and read as the global map information.
// The directory is removed at exit. Called once per program, before any map reader.
#pragma once

#include "Map/MapInfo.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/VFSHandler.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

/// Mounts the archive in a fresh temporary directory named after `tag` and returns that
/// directory; `mapInfoLua` is the script the map information reads.
inline std::string LoadBenchMapInfo(const std::string& tag, const std::string& mapInfoLua = "return {}")
{
	static const std::string dir =
	    (std::filesystem::temp_directory_path() / (tag + "-bench-" + std::to_string(getpid()))).string();
	std::atexit([] { std::filesystem::remove_all(dir); });
	std::filesystem::create_directories(dir + "/bench.qdd");
	std::ofstream(dir + "/bench.qdd/mapinfo.lua") << mapInfoLua;

	static CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
	CArchiveScanner::ArchiveInfo& info = scanner.GetAddArchiveInfo("bench.qdd");
	info.path = dir + "/";
	info.origName = "bench.qdd";
	info.archiveData.SetInfoItemValueString("name", "Bench Map");
	info.archiveData.SetInfoItemValueInteger("modtype", CArchiveScanner::ModTypeMap);
	archiveScanner = &scanner;

	static CVFSHandler vfs;
	vfs.AddArchive("Bench Map", false);
	CVFSHandler::SetGlobalInstance(&vfs);

	static CMapInfo mapInfoInstance("maps/bench.qmf", "Bench Map");
	mapInfo = &mapInfoInstance;
	return dir;
}
