// Test helper: temporary data directories installed in the process's data-
// directory locater for the life of the object, first listed first. The first
// one is the writable data directory. The environment variables the locater
// reads are cleared meanwhile and restored afterwards. Main test thread only.
#pragma once

#include "System/FileSystem/DataDirLocater.h"
#include "ScopedEnvironment.h"
#include "TestTempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CScopedDataDirs {
public:
	explicit CScopedDataDirs(size_t count)
	{
		std::string joined;
		for (size_t i = 0; i < count; ++i) {
			dirs.push_back(std::make_unique<CTempDir>());
			joined += (i == 0 ? "" : ":") + dirs.back()->Dir();
		}
		Install(joined);
	}
	~CScopedDataDirs() { DataDirLocater::FreeInstance(); }
	CScopedDataDirs(const CScopedDataDirs&) = delete;
	CScopedDataDirs& operator=(const CScopedDataDirs&) = delete;

	/// The i-th data directory, ending in "/".
	std::string Dir(size_t i) const { return dirs.at(i)->Dir(); }

	/// Writes a file below the i-th data directory, creating its parents.
	std::string Write(size_t i, const std::string& relPath, const std::string& text = "x") const
	{
		const std::filesystem::path path = Dir(i) + relPath;
		std::filesystem::create_directories(path.parent_path());
		std::ofstream(path, std::ios::binary) << text;
		return path.string();
	}
	std::string MakeDir(size_t i, const std::string& relPath) const
	{
		std::filesystem::create_directories(Dir(i) + relPath);
		return Dir(i) + relPath;
	}

	/// Replaces the locater's list with the ":"-separated directories.
	static void Install(const std::string& joined)
	{
		DataDirLocater::FreeInstance();
		DataDirLocater::GetInstance()->SetIsolationModeDir(joined);
		DataDirLocater::GetInstance()->LocateDataDirs();
	}

private:
	const CScopedEnvironment environment{"TARNEL_WRITEDIR", "TARNEL_DATADIR", "TARNEL_ISOLATED"};
	std::vector<std::unique_ptr<CTempDir>> dirs;
};
