// One loaded AI interface library: finds its file in the interface's own
// directory, binds the exported entry points, runs the static initialisation
// with the engine's callback table, and loads and counts the skirmish AI
// libraries asked for through it. The AI library manager creates, owns and
// deletes these objects. One thread at a time. Unsynced.
#pragma once

#include "ExternalAI/AIInterfaceKey.h"
#include "ExternalAI/Interface/SAIInterfaceCallback.h"
#include "ExternalAI/Interface/SAIInterfaceLibrary.h"
#include "ExternalAI/SkirmishAIKey.h"
#include "ExternalAI/SkirmishAILibrary.h"

#include <map>
#include <memory>
#include <string>

class CAIInterfaceLibraryInfo;
class CSkirmishAILibraryInfo;
class SharedLib;

class CAIInterfaceLibrary {
public:
	/// Never throws for a missing or broken library: it stays uninitialised. The info
	/// must outlive the object.
	explicit CAIInterfaceLibrary(const CAIInterfaceLibraryInfo& info);
	/// ReleaseStatic, then unloads the library.
	~CAIInterfaceLibrary();
	CAIInterfaceLibrary(const CAIInterfaceLibrary&) = delete;
	CAIInterfaceLibrary& operator=(const CAIInterfaceLibrary&) = delete;

	/// The interface's directory, "/", and the fixed file name of every interface library.
	std::string FindLibFile() const;
	AIInterfaceKey GetKey() const;
	bool IsInitialized() const { return initialized; }
	int GetInterfaceId() const { return interfaceId; }

	/// Loads the AI's library on first demand and counts one load; never null.
	const CSkirmishAILibrary* FetchSkirmishAILibrary(const CSkirmishAILibraryInfo& aiInfo);
	/// Releases one load; returns the loads that remain (0 and nothing done when none was held).
	int ReleaseSkirmishAILibrary(const SkirmishAIKey& key);
	/// Lets the library unload all its AIs at once; returns its answer.
	int ReleaseAllSkirmishAILibraries();
	int GetLoadCount() const;
	int GetSkirmishAILibraryLoadCount(const SkirmishAIKey& key) const;

	int GetLevelOfSupportFor(const std::string& engineVersion, int engineVersionNumber) const
	{
		(void)engineVersion, (void)engineVersionNumber;
		return 5;
	}
	/// An interface lists no skirmish AIs of its own.
	int GetSkirmishAICount() const { return 0; }
	std::map<std::string, std::string> GetSkirmishAIInfos(int aiIndex) const
	{
		(void)aiIndex;
		return {};
	}
	std::string GetSkirmishAIOptions(int aiIndex) const
	{
		(void)aiIndex;
		return {};
	}

	/// The table of an AI that does nothing: its events all answer 0.
	static SSkirmishAILibrary EmptyInterfaceLib();
	static void reportInterfaceFunctionError(const std::string& libFileName, const std::string& functionName);

private:
	/// 0, or -4, -5, -6 for a missing loadSkirmishAILibrary, unloadSkirmishAILibrary,
	/// unloadAllSkirmishAILibraries.
	int InitializeFromLib(const std::string& libFileName);
	void InitStatic();
	void ReleaseStatic();

	std::string libFilePath;
	int interfaceId = -1;
	bool initialized = false;
	std::unique_ptr<SharedLib> sharedLib;
	SAIInterfaceCallback callback{};
	initStatic_t initStatic = nullptr;
	releaseStatic_t releaseStatic = nullptr;
	loadSkirmishAILibrary_t loadSkirmishAILibrary = nullptr;
	unloadSkirmishAILibrary_t unloadSkirmishAILibrary = nullptr;
	unloadAllSkirmishAILibraries_t unloadAllSkirmishAILibraries = nullptr;
	const CAIInterfaceLibraryInfo& info;
	std::map<SkirmishAIKey, CSkirmishAILibrary> skirmishAILibraries;
	std::map<SkirmishAIKey, int> loadCounts;
};
