// Test fixture: two temporary data directories (the first one writable) in
// which a test installs AI interfaces and skirmish AIs, a record file that the
// test libraries append their calls to, and a catalogue that is forgotten after
// each test. Interfaces that fail to load stay failed for the whole program, so
// each test that breaks one gives it a key of its own. Main test thread only.
#pragma once

#include "ExternalAI/AILibraryManager.h"
#include "Lua/LuaHostTestUtil.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "System/FileSystem/ScopedEnvironment.h"
#include "TestTempDir.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

/// Whether the process still has the library at that path loaded.
inline bool IsLoaded(const std::string& path)
{
	void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
	if (handle == nullptr)
		return false;
	dlclose(handle);
	return true;
}

class CAICatalogueFixture : public CPooledLuaTest {
protected:
	void SetUp() override
	{
		CPooledLuaTest::SetUp();
		setenv("TARNEL_TEST_AI_RECORD", recordFile.c_str(), 1);
	}
	void TearDown() override
	{
		AILibraryManager::GetInstance(false)->Kill();
		CPooledLuaTest::TearDown();
	}

	/// Writes "InterfaceInfo.lua" below AI/Interfaces/<dirName>/<version> of data directory
	/// dataDir (the key given by the file is shortName and version) and copies the library
	/// module there under the interface library's fixed name; no module, no library.
	std::string InstallInterface(size_t dataDir, const std::string& shortName, const std::string& version,
	                             const std::string& module = "", const std::string& extraInfo = "")
	{
		const std::string rel = "AI/Interfaces/" + shortName + "/" + version + "/";
		const std::string info = dirs.Write(dataDir, rel + "InterfaceInfo.lua",
		                                    "return {\n  {key = 'shortName', value = '" + shortName +
		                                        "'},\n"
		                                        "  {key = 'version', value = '" +
		                                        version +
		                                        "'},\n"
		                                        "  {key = 'name', value = 'Test " +
		                                        shortName + "'},\n" + extraInfo + "}\n");
		if (!module.empty())
			std::filesystem::copy_file(module, dirs.Dir(dataDir) + rel + "libAIInterface.so");
		return info;
	}
	/// Writes "AIInfo.lua" below AI/Skirmish/<shortName>/<version> of data directory dataDir.
	std::string InstallAI(size_t dataDir, const std::string& shortName, const std::string& version,
	                      const std::string& interfaceName, const std::string& interfaceVersion)
	{
		return dirs.Write(dataDir, "AI/Skirmish/" + shortName + "/" + version + "/AIInfo.lua",
		                  "return {\n  {key = 'shortName', value = '" + shortName +
		                      "'},\n"
		                      "  {key = 'version', value = '" +
		                      version +
		                      "'},\n"
		                      "  {key = 'interfaceShortName', value = '" +
		                      interfaceName +
		                      "'},\n"
		                      "  {key = 'interfaceVersion', value = '" +
		                      interfaceVersion + "'},\n}\n");
	}

	/// The calls the test libraries recorded since the last look, one per line.
	std::vector<std::string> TakeRecords()
	{
		std::vector<std::string> lines;
		std::istringstream in(ReadFileText(recordFile));
		for (std::string line; std::getline(in, line);)
			lines.push_back(line);
		std::filesystem::remove(recordFile);
		return lines;
	}

	AILibraryManager& Catalogue() { return *AILibraryManager::GetInstance(true); }

	CScopedDataDirs dirs{2};
	CTempDir recordDir;
	const std::string recordFile = recordDir.Path("record.txt");

private:
	const CScopedEnvironment environment{"TARNEL_TEST_AI_RECORD"};
};
