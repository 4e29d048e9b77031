/*
 * Builds the catalogue of AI interfaces and skirmish AIs from their info files, and loads and
 * unloads the libraries behind it on demand. Interfaces are gathered first, because each AI is
 * stored under a key that names the installed interface chosen for it. A fetch goes from the AI's
 * key to its info, then to the interface, which loads the AI; a release goes the same way and
 * drops the interface once it holds no loads. Loaded interfaces refer to their catalogue entries,
 * so libraries are released before the catalogue is cleared.
 */
#include "ExternalAI/AILibraryManager.h"

#include "System/FileSystem/DataDirsAccess.h"
#include "System/FileSystem/FileSystem.h"
#include "System/FileSystem/SimpleParser.h"
#include "System/Log/ILog.h"

#include <climits>
#include <cstdio>
#include <filesystem>

namespace {
// Starts out empty; the gathering waits for the first GetInstance(true), so no info file is read
// during static initialisation.
AILibraryManager aiLibraryManager;

/// The file of that name in an examined directory; empty when there is none. Only a regular
/// file on disk counts: nothing of an archive, nothing the VFS maps.
std::string FindInfoFile(const std::string& dir, const char* fileName)
{
	// No separator is added, so dir must end with one.
	const std::string path = dir + fileName;
	std::error_code error;
	// The overload with an error code does not throw; a path that cannot be examined counts as no
	// file.
	return std::filesystem::is_regular_file(path, error) ? path : std::string();
}

void SetDataDirs(std::string& dataDir, std::string& dataDirCommon, const std::string& dir)
{
	// For dir /d/AI/Skirmish/X/1.0/ the results are /d/AI/Skirmish/X/1.0 and
	// /d/AI/Skirmish/X/common, so the versions of one AI share a common directory. The name is
	// appended directly, which relies on GetParent keeping the trailing separator.
	dataDir = FileSystem::EnsureNoPathSepAtEnd(dir);
	dataDirCommon = FileSystem::GetParent(dir) + "common";
}

// A template because interface and AI keys are unrelated types that share only the two getters
// used here. The level is a parameter: interfaces report as errors, AIs as warnings.
template <typename Key>
void LogDuplicates(int level, const char* heading, const char* function, const char* kind, const Key& key,
                   const std::set<std::string>& sources)
{
	log_frontend_record(level, LOG_SECTION_DEFAULT, "[%s] %s", function, heading);
	log_frontend_record(level, LOG_SECTION_DEFAULT, "\tfor %s %s %s", kind, key.GetShortName().c_str(),
	                    key.GetVersion().c_str());
	log_frontend_record(level, LOG_SECTION_DEFAULT, "\tin files");
	for (const std::string& source : sources)
		log_frontend_record(level, LOG_SECTION_DEFAULT, "\t%s", source.c_str());
	log_frontend_record(level, LOG_SECTION_DEFAULT, "\tusing dir %s",
	                    sources.empty() ? "n/a" : sources.rbegin()->c_str());
}
} // namespace

AILibraryManager::~AILibraryManager() = default;

AILibraryManager* AILibraryManager::GetInstance(bool gather)
{
	// With gather false the caller may get an empty catalogue, which lets it reach the manager
	// without reading info files.
	if (gather && !aiLibraryManager.initialized)
		aiLibraryManager.Init();
	return &aiLibraryManager;
}

void AILibraryManager::Init()
{
	// a loaded interface refers to its catalogue entry, which a new gathering replaces
	ReleaseAll();
	ClearAll();
	GatherInterfaceLibInfo();
	GatherSkirmishAILibInfo();
	// Set last: when an info file throws, this stays false and the next GetInstance(true) starts
	// again from a cleared catalogue.
	initialized = true;
}

void AILibraryManager::Kill()
{
	// Must precede ClearAll, which destroys the infos that loaded interfaces refer to.
	ReleaseAll();
	ClearAll();
	initialized = false;
}

// Leaves loadedAIInterfaceLibs alone; both callers run ReleaseAll first.
void AILibraryManager::ClearAll()
{
	interfaceInfos.clear();
	skirmishAIInfos.clear();
	interfaceKeys.clear();
	skirmishAIKeys.clear();
	duplicateInterfaceInfos.clear();
	duplicateSkirmishAIInfos.clear();
}

void AILibraryManager::ReleaseAll()
{
	for (auto it = loadedAIInterfaceLibs.begin(); it != loadedAIInterfaceLibs.end();) {
		const AIInterfaceKey key = it->first;
		CAIInterfaceLibrary* lib = it->second.get();
		// Advanced before the release, because ReleaseInterface erases the current entry and so
		// ends its iterator.
		++it;
		if (lib == nullptr || !lib->IsInitialized())
			continue;
		// This clears the load counts; otherwise ReleaseInterface would find loads still held and
		// keep the interface.
		lib->ReleaseAllSkirmishAILibraries();
		ReleaseInterface(key);
	}
}

void AILibraryManager::GatherInterfaceLibInfo()
{
	T_dupInt infoFiles;
	for (const std::string& dir : dataDirsAccess.FindDirsInDirectSubDirs("AI/Interfaces")) {
		const std::string infoFile = FindInfoFile(dir, "InterfaceInfo.lua");
		if (infoFile.empty())
			continue;
		CAIInterfaceLibraryInfo info(infoFile);
		std::string dataDir, dataDirCommon;
		SetDataDirs(dataDir, dataDirCommon, dir);
		// The directories are set before the info is stored, since the map receives a copy.
		info.SetDataDir(dataDir);
		info.SetDataDirCommon(dataDirCommon);
		const AIInterfaceKey key = info.GetKey();
		interfaceKeys.insert(key);
		// The key comes from the file's contents, not from the directory name, so two directories
		// can yield the same one. The info read last wins, while infoFiles keeps both paths.
		interfaceInfos.insert_or_assign(key, info);
		infoFiles[key].insert(infoFile);
	}
	for (const auto& [key, files] : infoFiles) {
		if (files.size() < 2)
			continue;
		// Recorded whether or not the log level is enabled, so GetDuplicateInterfaceInfos does not
		// depend on log settings.
		duplicateInterfaceInfos[key] = files;
		if (log_frontend_isEnabled(L_ERROR, LOG_SECTION_DEFAULT))
			LogDuplicates(L_ERROR, "duplicate AI Interface Info found", "GatherInterfaceLibInfo", "interface", key,
			              files);
	}
}

void AILibraryManager::GatherSkirmishAILibInfo()
{
	T_dupSkirm duplicates;
	// Files come before interfaces: for equal keys the later store replaces the info, so an
	// interface's own description wins over a file's.
	GatherSkirmishAILibInfoFromLuaFiles(duplicates);
	GatherSkirmishAILibInfoFromInterfaceLib(duplicates);
	FilterDuplicateSkirmishAILibInfo(duplicates);
}

void AILibraryManager::GatherSkirmishAILibInfoFromLuaFiles(T_dupSkirm& duplicates)
{
	for (const std::string& dir : dataDirsAccess.FindDirsInDirectSubDirs("AI/Skirmish")) {
		const std::string infoFile = FindInfoFile(dir, "AIInfo.lua");
		if (infoFile.empty())
			continue;
		CSkirmishAILibraryInfo info(infoFile, FindInfoFile(dir, "AIOptions.lua"));
		std::string dataDir, dataDirCommon;
		SetDataDirs(dataDir, dataDirCommon, dir);
		info.SetDataDir(dataDir);
		info.SetDataDirCommon(dataDirCommon);
		StoreSkirmishAILibInfo(duplicates, info, infoFile);
	}
}

void AILibraryManager::GatherSkirmishAILibInfoFromInterfaceLib(T_dupSkirm& duplicates)
{
	std::vector<AIInterfaceKey> lookupKeys;
	for (const auto& [key, info] : interfaceInfos) {
		if (info.IsLookupSupported())
			lookupKeys.push_back(key);
	}
	for (const AIInterfaceKey& key : lookupKeys) {
		// Loads the interface's library during gathering. It is not released here and stays loaded
		// until a later release removes it.
		CAIInterfaceLibrary* lib = FetchInterface(key);
		if (lib == nullptr)
			continue;
		for (int index = 0; index < lib->GetSkirmishAICount(); ++index) {
			CSkirmishAILibraryInfo info(lib->GetSkirmishAIInfos(index), lib->GetSkirmishAIOptions(index));
			// There is no file to name, so the interface's name and version stand as the source in
			// duplicate reports.
			StoreSkirmishAILibInfo(duplicates, info, key.ToString());
		}
	}
}

void AILibraryManager::StoreSkirmishAILibInfo(T_dupSkirm& duplicates, CSkirmishAILibraryInfo& info,
                                              const std::string& sourceName)
{
	info.SetLuaAI(false);
	const SkirmishAIKey aiKey = info.GetKey();
	// The info states the interface version it wants, the key gets the one installed. An AI asking
	// for 0.1 where only 0.2 exists is stored with 0.2, which FetchSkirmishAILibrary later loads.
	// Without a fit the AI stays out of the catalogue.
	const AIInterfaceKey interfaceKey =
	    FindFittingInterfaceKey(info.GetInterfaceShortName(), info.GetInterfaceVersion(), interfaceKeys);
	if (interfaceKey.IsUnspecified()) {
		LOG_L(L_ERROR, "[%s] required AI Interface for Skirmish AI %s %s not found", "StoreSkirmishAILibInfo",
		      aiKey.GetShortName().c_str(), aiKey.GetVersion().c_str());
		return;
	}
	const SkirmishAIKey fullKey(aiKey, interfaceKey);
	skirmishAIKeys.insert(fullKey);
	// an equal key keeps its first interface in the map's key, the info is the one stored last
	skirmishAIInfos.insert_or_assign(fullKey, info);
	// Sources form a set, so the same source stored twice counts once and is no duplicate.
	duplicates[fullKey].insert(sourceName);
}

// Removes nothing from the catalogue: it records and logs the keys that came from two or more
// sources.
void AILibraryManager::FilterDuplicateSkirmishAILibInfo(const T_dupSkirm& duplicates)
{
	for (const auto& [key, sources] : duplicates) {
		if (sources.size() < 2)
			continue;
		duplicateSkirmishAIInfos[key] = sources;
		if (log_frontend_isEnabled(L_WARNING, LOG_SECTION_DEFAULT))
			LogDuplicates(L_WARNING, "duplicate Skirmish AI Info found", "FilterDuplicateSkirmishAILibInfo",
			              "Skirmish AI", key, sources);
	}
}

// The first differing piece decides, and a missing piece counts as "0", so 1 equals 1.0. Pieces
// compare as text: for 0.10 and 0.9 the first pieces match, then "10" sorts before "9", so the
// result is -1 and 0.9 counts as newer. Results are exactly 1, 0 or -1; ResolveSkirmishAIKey tests
// for 1.
int AILibraryManager::VersionCompare(const std::string& a, const std::string& b)
{
	const std::vector<std::string> piecesA = CSimpleParser::Split(a, ".");
	const std::vector<std::string> piecesB = CSimpleParser::Split(b, ".");
	const size_t count = std::max(piecesA.size(), piecesB.size());
	static const std::string Zero = "0";
	for (size_t i = 0; i < count; ++i) {
		const std::string& pieceA = (i < piecesA.size()) ? piecesA[i] : Zero;
		const std::string& pieceB = (i < piecesB.size()) ? piecesB[i] : Zero;
		const int order = pieceA.compare(pieceB);
		if (order != 0)
			return (order > 0) ? 1 : -1;
	}
	return 0;
}

AIInterfaceKey AILibraryManager::FindFittingInterfaceKey(const std::string& shortName, const std::string& version,
                                                         const T_interfaceSpecs& keys)
{
	AIInterfaceKey best;
	int bestResult = INT_MAX;
	for (const AIInterfaceKey& key : keys) {
		if (key.GetShortName() != shortName)
			continue;
		const int result = VersionCompare(key.GetVersion(), version);
		if (result < 0)
			continue;
		// Only 0 and 1 get this far, so an equal version beats a newer one and the first of
		// several newer ones stays. Asked for 0.2 with 0.1, 0.3 and 0.4 installed: 0.1 is skipped,
		// 0.3 is taken with 1, and 0.4 with 1 does not replace it.
		if (result < bestResult) {
			best = key;
			bestResult = result;
		}
	}
	return best;
}

std::vector<SkirmishAIKey> AILibraryManager::FittingSkirmishAIKeys(const SkirmishAIKey& skirmishAIKey) const
{
	std::vector<SkirmishAIKey> fitting;
	if (skirmishAIKey.GetShortName().empty())
		return fitting;
	// An empty version matches every version. A given one must match as exact text, so 1 does not
	// find 1.0 here although VersionCompare calls them equal. The interface in the argument is not
	// looked at.
	const bool anyVersion = skirmishAIKey.GetVersion().empty();
	for (const SkirmishAIKey& key : skirmishAIKeys) {
		if (key.GetShortName() == skirmishAIKey.GetShortName() &&
		    (anyVersion || key.GetVersion() == skirmishAIKey.GetVersion()))
			fitting.push_back(key);
	}
	return fitting;
}

SkirmishAIKey AILibraryManager::ResolveSkirmishAIKey(const SkirmishAIKey& skirmishAIKey) const
{
	const std::vector<SkirmishAIKey> fitting = FittingSkirmishAIKeys(skirmishAIKey);
	if (fitting.empty())
		return {};
	const SkirmishAIKey* chosen = &fitting.front();
	for (const SkirmishAIKey& key : fitting) {
		// Only a strictly newer version replaces the choice, so among equal ones the first in key
		// order stays. With 0.1 and 0.2 fitting, 0.2 is chosen.
		if (VersionCompare(key.GetVersion(), chosen->GetVersion()) == 1)
			chosen = &key;
	}
	return *chosen;
}

CAIInterfaceLibrary* AILibraryManager::FetchInterface(const AIInterfaceKey& interfaceKey)
{
	// A found entry may hold null, the mark of an earlier failed load; it is returned as it is.
	const auto loaded = loadedAIInterfaceLibs.find(interfaceKey);
	if (loaded != loadedAIInterfaceLibs.end())
		return loaded->second.get();
	const auto info = interfaceInfos.find(interfaceKey);
	if (info == interfaceInfos.end())
		return nullptr;

	// The null entry is made before the load, so a failure is remembered. An unknown key returned
	// earlier and leaves no entry.
	std::unique_ptr<CAIInterfaceLibrary>& entry = loadedAIInterfaceLibs[interfaceKey];
	auto lib = std::make_unique<CAIInterfaceLibrary>(info->second);
	// A library that did not initialise is not moved into the map; it is destroyed on return and
	// the entry stays null.
	if (lib->IsInitialized())
		entry = std::move(lib);
	return entry.get();
}

void AILibraryManager::ReleaseInterface(const AIInterfaceKey& interfaceKey)
{
	// The null mark of a failed load is kept, and so is an interface that still has loads. Erasing
	// the entry destroys the library object, which unloads the shared library.
	const auto it = loadedAIInterfaceLibs.find(interfaceKey);
	if (it == loadedAIInterfaceLibs.end() || it->second == nullptr || it->second->GetLoadCount() != 0)
		return;
	loadedAIInterfaceLibs.erase(it);
}

const CSkirmishAILibrary* AILibraryManager::FetchSkirmishAILibrary(const SkirmishAIKey& skirmishAIKey)
{
	const auto info = skirmishAIInfos.find(skirmishAIKey);
	if (info == skirmishAIInfos.end()) {
		LOG_L(L_ERROR, "[%s] unknown skirmish AI %s %s specified", "FetchSkirmishAILibrary",
		      skirmishAIKey.GetShortName().c_str(), skirmishAIKey.GetVersion().c_str());
		return nullptr;
	}
	// The interface is taken from the caller's key, not from the catalogue's, so pass a key as
	// ResolveSkirmishAIKey returns it.
	CAIInterfaceLibrary* lib = FetchInterface(skirmishAIKey.GetInterface());
	if (lib == nullptr || !lib->IsInitialized())
		return nullptr;
	return lib->FetchSkirmishAILibrary(info->second);
}

void AILibraryManager::ReleaseSkirmishAILibrary(const SkirmishAIKey& skirmishAIKey)
{
	CAIInterfaceLibrary* lib = FetchInterface(skirmishAIKey.GetInterface());
	if (lib == nullptr || !lib->IsInitialized())
		return;
	lib->ReleaseSkirmishAILibrary(skirmishAIKey);
	// The last load takes the interface with it. With two AIs loaded once each, the first release
	// leaves a total of 1 and the interface stays; the second brings it to 0 and unloads it.
	ReleaseInterface(skirmishAIKey.GetInterface());
}

void AILibraryManager::OutputAIInterfacesInfo()
{
	const AILibraryManager* manager = GetInstance(true);
	std::printf("#\n");
	std::printf("# Available AI Interfaces\n");
	std::printf("# -----------------------------\n");
	// Columns are padded to 20 characters but not cut, so a longer name pushes the rest of its row
	// to the right.
	std::printf("# %-20s %s\n", "[Name]", "[Version]");
	for (const AIInterfaceKey& key : manager->GetInterfaceKeys())
		std::printf("  %-20s %s\n", key.GetShortName().c_str(), key.GetVersion().c_str());
	std::printf("#\n");
	std::fflush(stdout);
}

void AILibraryManager::OutputSkirmishAIInfo()
{
	const AILibraryManager* manager = GetInstance(true);
	std::printf("# Available Tarnel Skirmish AIs\n");
	std::printf("# -----------------------------\n");
	std::printf("# %-20s %-20s %-20s %s\n", "[Name]", "[Version]", "[Interface-name]", "[Interface-version]");
	for (const SkirmishAIKey& key : manager->GetSkirmishAIKeys()) {
		// The interface columns show the installed interface chosen while gathering, which can be
		// newer than the one the AI's info asks for.
		std::printf("# %-20s %-20s %-20s %s\n", key.GetShortName().c_str(), key.GetVersion().c_str(),
		            key.GetInterface().GetShortName().c_str(), key.GetInterface().GetVersion().c_str());
	}
	// Duplicates are listed from the catalogue, so they appear here even when the log level hides
	// the warnings.
	for (const auto& [key, sources] : manager->GetDuplicateSkirmishAIInfos()) {
		std::printf("# WARNING: Duplicate Skirmish AI Info found:\n");
		std::printf("# \tfor Skirmish AI: %s %s\n", key.GetShortName().c_str(), key.GetVersion().c_str());
		std::printf("# \tin files:\n");
		for (const std::string& source : sources)
			std::printf("# \t%s\n", source.c_str());
	}
	std::printf("#\n");
	std::fflush(stdout);
}
