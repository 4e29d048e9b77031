// The catalogue of the installed AI interfaces and skirmish AIs, and the only
// way their libraries are loaded and unloaded. Both are found by their info
// files in the directories two levels below "AI/Interfaces" and "AI/Skirmish"
// of each data directory, never in an archive; names from a start script or a
// message are resolved against this catalogue and never become paths. One
// instance; main thread, or the game-load thread while AIs load. Unsynced.
#pragma once

#include "ExternalAI/AIInterfaceKey.h"
#include "ExternalAI/AIInterfaceLibrary.h"
#include "ExternalAI/AIInterfaceLibraryInfo.h"
#include "ExternalAI/SkirmishAIKey.h"
#include "ExternalAI/SkirmishAILibraryInfo.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CSkirmishAILibrary;

class AILibraryManager {
public:
	using T_interfaceSpecs = std::set<AIInterfaceKey>;
	using T_skirmishAIKeys = std::set<SkirmishAIKey>;
	using T_interfaceInfos = std::map<AIInterfaceKey, CAIInterfaceLibraryInfo>;
	using T_skirmishAIInfos = std::map<SkirmishAIKey, CSkirmishAILibraryInfo>;
	using T_dupInt = std::map<AIInterfaceKey, std::set<std::string>>;
	using T_dupSkirm = std::map<SkirmishAIKey, std::set<std::string>>;

	/// Gathers the catalogue first when gather is set and it is not gathered yet. Content errors
	/// of an info file reach the caller.
	static AILibraryManager* GetInstance(bool gather = true);
	/// Write the listings of --list-ai-interfaces and --list-skirmish-ais to standard output.
	static void OutputAIInterfacesInfo();
	static void OutputSkirmishAIInfo();

	/// 1 when a is the newer version, -1 the older, 0 equal; pieces between dots compare as text.
	static int VersionCompare(const std::string& a, const std::string& b);
	/// The installed interface of that short name whose version equals the one asked for, else the
	/// first newer one; the unspecified key when none fits.
	static AIInterfaceKey FindFittingInterfaceKey(const std::string& shortName, const std::string& version,
	                                              const T_interfaceSpecs& keys);

	~AILibraryManager();

	void Init();
	/// Releases every loaded library and forgets the catalogue; the next GetInstance(true)
	/// gathers it again.
	void Kill();
	void ReleaseAll();

	const T_interfaceSpecs& GetInterfaceKeys() const { return interfaceKeys; }
	const T_skirmishAIKeys& GetSkirmishAIKeys() const { return skirmishAIKeys; }
	const T_interfaceInfos& GetInterfaceInfos() const { return interfaceInfos; }
	const T_skirmishAIInfos& GetSkirmishAIInfos() const { return skirmishAIInfos; }
	const T_dupInt& GetDuplicateInterfaceInfos() const { return duplicateInterfaceInfos; }
	const T_dupSkirm& GetDuplicateSkirmishAIInfos() const { return duplicateSkirmishAIInfos; }

	/// The loaded interface, loading it on first demand; null for an unknown one and, without a
	/// second try, for one whose library failed.
	CAIInterfaceLibrary* FetchInterface(const AIInterfaceKey& interfaceKey);
	/// Unloads the interface once no AI library is loaded through it.
	void ReleaseInterface(const AIInterfaceKey& interfaceKey);
	/// Loads the AI's library through its interface and counts one load; null when the AI is not
	/// installed or its interface cannot be loaded.
	const CSkirmishAILibrary* FetchSkirmishAILibrary(const SkirmishAIKey& skirmishAIKey);
	void ReleaseSkirmishAILibrary(const SkirmishAIKey& skirmishAIKey);

	/// The installed AIs of the key's short name (and version, when given), in key order.
	std::vector<SkirmishAIKey> FittingSkirmishAIKeys(const SkirmishAIKey& skirmishAIKey) const;
	/// The newest fitting installed AI with its interface; the empty key when none fits.
	SkirmishAIKey ResolveSkirmishAIKey(const SkirmishAIKey& skirmishAIKey) const;

private:
	void ClearAll();
	void GatherInterfaceLibInfo();
	void GatherSkirmishAILibInfo();
	void GatherSkirmishAILibInfoFromLuaFiles(T_dupSkirm& duplicates);
	void GatherSkirmishAILibInfoFromInterfaceLib(T_dupSkirm& duplicates);
	void StoreSkirmishAILibInfo(T_dupSkirm& duplicates, CSkirmishAILibraryInfo& info, const std::string& sourceName);
	void FilterDuplicateSkirmishAILibInfo(const T_dupSkirm& duplicates);

	std::map<AIInterfaceKey, std::unique_ptr<CAIInterfaceLibrary>> loadedAIInterfaceLibs;
	T_interfaceSpecs interfaceKeys;
	T_skirmishAIKeys skirmishAIKeys;
	T_interfaceInfos interfaceInfos;
	T_skirmishAIInfos skirmishAIInfos;
	T_dupInt duplicateInterfaceInfos;
	T_dupSkirm duplicateSkirmishAIInfos;
	bool initialized = false;
};
