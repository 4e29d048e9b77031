/*
 * Answers a skirmish AI's questions about itself by turning its id into one of two records: the
 * roster record, which holds its options, or the catalogue info, which is found through the roster
 * by library key. Info and option queries give an empty, zero or null answer when that lookup
 * fails. Logging and the AI's own directories build on the same info, and a writable directory
 * that cannot be made is reported through the exception log, which can also flag the AI to be
 * stopped. The state kept here is the list of writable directories by AI id.
 */
#include "ExternalAI/SkirmishAICallbackInfo.h"

#include "ExternalAI/AICallbackThread.h"
#include "ExternalAI/AIInterfaceCallback.h"
#include "ExternalAI/AILibraryManager.h"
#include "ExternalAI/SkirmishAICallback.h"
#include "ExternalAI/SkirmishAIHandler.h"
#include "ExternalAI/SkirmishAILibraryInfo.h"
#include "System/Log/ILog.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {
/// By AI id: the writable directory once it was made.
std::vector<std::string> aiWriteableDirs;

// Reports a bad id to the log under the caller's name, whereas RosterRecord refuses one silently.
// It tests the range alone, so true does not mean that an AI holds the id.
bool CheckSkirmishAIId(int skirmishAIId, const char* caller)
{
	AssertAICallbackThread();
	// The cast folds both bounds into one test: -1 becomes 4294967295 and fails just like an id
	// that is too large.
	if (static_cast<unsigned>(skirmishAIId) < CSkirmishAIHandler::MaxSkirmishAIs)
		return true;
	char message[512];
	std::snprintf(message, sizeof(message), "[%s][caller=%s] illegal skirmish-AI ID %i", "CheckSkirmishAIId", caller,
	              skirmishAIId);
	LOG_L(L_ERROR, "%s", message);
	return false;
}

// Callers must test for null even after CheckSkirmishAIId has passed, as an id in range may have
// no record.
const SkirmishAIData* RosterRecord(int skirmishAIId)
{
	AssertAICallbackThread();
	if (static_cast<unsigned>(skirmishAIId) >= CSkirmishAIHandler::MaxSkirmishAIs)
		return nullptr;
	return skirmishAIHandler.GetSkirmishAI(static_cast<size_t>(skirmishAIId));
}

/// The name the AI's lines carry: its human-readable name, else its short name.
const std::string& LogName(const CSkirmishAILibraryInfo& info)
{
	const std::string* name = info.FindInfo("name");
	return (name != nullptr && !name->empty()) ? *name : info.GetShortName();
}
} // namespace

const CSkirmishAILibraryInfo* getSkirmishAILibraryInfo(int skirmishAIId)
{
	// The record is checked first, so the library key is asked for only when the id has one.
	if (RosterRecord(skirmishAIId) == nullptr)
		return nullptr;
	const SkirmishAIKey key = skirmishAIHandler.GetLocalSkirmishAILibraryKey(static_cast<size_t>(skirmishAIId));
	const auto& infos = AILibraryManager::GetInstance(true)->GetSkirmishAIInfos();
	const auto it = infos.find(key);
	// The result points at the catalogue's entry itself. An AI whose key is not in the catalogue
	// gives null, though it has a roster record.
	return (it != infos.end()) ? &it->second : nullptr;
}

extern "C" {
int skirmishAiCallback_SkirmishAI_getTeamId(int skirmishAIId)
{
	// the slot's binding, not the roster: a released AI plays no team, whatever its record says
	return skirmishAiCallback_Game_getMyTeam(skirmishAIId);
}

int skirmishAiCallback_SkirmishAI_Info_getSize(int skirmishAIId)
{
	const CSkirmishAILibraryInfo* info = getSkirmishAILibraryInfo(skirmishAIId);
	return (info != nullptr) ? static_cast<int>(info->size()) : 0;
}

const char* skirmishAiCallback_SkirmishAI_Info_getKey(int skirmishAIId, int infoIndex)
{
	const CSkirmishAILibraryInfo* info = getSkirmishAILibraryInfo(skirmishAIId);
	// A negative index has to stop here, because the cast would turn it into a huge one. The upper
	// bound is left to GetKeyAt.
	return (info != nullptr && infoIndex >= 0) ? info->GetKeyAt(static_cast<size_t>(infoIndex)).c_str() : "";
}

const char* skirmishAiCallback_SkirmishAI_Info_getValue(int skirmishAIId, int infoIndex)
{
	const CSkirmishAILibraryInfo* info = getSkirmishAILibraryInfo(skirmishAIId);
	return (info != nullptr && infoIndex >= 0) ? info->GetValueAt(static_cast<size_t>(infoIndex)).c_str() : "";
}

const char* skirmishAiCallback_SkirmishAI_Info_getDescription(int skirmishAIId, int infoIndex)
{
	const CSkirmishAILibraryInfo* info = getSkirmishAILibraryInfo(skirmishAIId);
	return (info != nullptr && infoIndex >= 0) ? info->GetDescriptionAt(static_cast<size_t>(infoIndex)).c_str() : "";
}

const char* skirmishAiCallback_SkirmishAI_Info_getValueByKey(int skirmishAIId, const char* key)
{
	const CSkirmishAILibraryInfo* info = getSkirmishAILibraryInfo(skirmishAIId);
	// A null key is answered with "" before GetInfo is reached.
	return (info != nullptr && key != nullptr) ? info->GetInfo(key).c_str() : "";
}

int skirmishAiCallback_SkirmishAI_OptionValues_getSize(int skirmishAIId)
{
	const SkirmishAIData* record = RosterRecord(skirmishAIId);
	return (record != nullptr) ? static_cast<int>(record->optionKeys.size()) : 0;
}

const char* skirmishAiCallback_SkirmishAI_OptionValues_getKey(int skirmishAIId, int optionIndex)
{
	const SkirmishAIData* record = RosterRecord(skirmishAIId);
	// The sign is tested before the cast, so the size comparison sees only real positions: with
	// two options, 0 and 1 pass while -1 and 2 give null.
	if (record == nullptr || optionIndex < 0 || static_cast<size_t>(optionIndex) >= record->optionKeys.size())
		return nullptr;
	return record->optionKeys[static_cast<size_t>(optionIndex)].c_str();
}

const char* skirmishAiCallback_SkirmishAI_OptionValues_getValue(int skirmishAIId, int optionIndex)
{
	// Goes from index to key to value, because the order lives in optionKeys while the values are
	// looked up in options. The key lookup also does the id and index checks.
	const char* key = skirmishAiCallback_SkirmishAI_OptionValues_getKey(skirmishAIId, optionIndex);
	return (key != nullptr) ? skirmishAiCallback_SkirmishAI_OptionValues_getValueByKey(skirmishAIId, key) : nullptr;
}

const char* skirmishAiCallback_SkirmishAI_OptionValues_getValueByKey(int skirmishAIId, const char* key)
{
	const SkirmishAIData* record = RosterRecord(skirmishAIId);
	if (record == nullptr || key == nullptr)
		return nullptr;
	const auto it = record->options.find(key);
	return (it != record->options.end()) ? it->second.c_str() : nullptr;
}

void skirmishAiCallback_Log_log(int skirmishAIId, const char* msg)
{
	if (!CheckSkirmishAIId(skirmishAIId, "skirmishAiCallback_Log_log"))
		return;
	const CSkirmishAILibraryInfo* info = getSkirmishAILibraryInfo(skirmishAIId);
	if (info == nullptr)
		return;
	// A null message is logged as empty text, since passing null for %s is undefined.
	LOG_L(L_NOTICE, "Skirmish AI <%s-%s>: %s", LogName(*info).c_str(), info->GetVersion().c_str(),
	      (msg != nullptr) ? msg : "");
}

void skirmishAiCallback_Log_exception(int skirmishAIId, const char* msg, int severity, bool die)
{
	if (!CheckSkirmishAIId(skirmishAIId, "skirmishAiCallback_Log_exception"))
		return;
	const CSkirmishAILibraryInfo* info = getSkirmishAILibraryInfo(skirmishAIId);
	if (info != nullptr) {
		LOG_L(L_ERROR, "Skirmish AI <%s-%s>: severity %i: [%s] %s", LogName(*info).c_str(), info->GetVersion().c_str(),
		      severity, die ? "AI shutting down" : "AI still running", (msg != nullptr) ? msg : "");
	}
	// The stop request stands apart from the logging above: an AI with a roster record is flagged
	// even when the catalogue has no info to name it in a log line.
	if (die && RosterRecord(skirmishAIId) != nullptr)
		skirmishAIHandler.SetLocalKillFlag(static_cast<size_t>(skirmishAIId), 4);
}

int skirmishAiCallback_getNumSkirmishAIs(int)
{
	// The caller's id is not used, so the answer does not depend on which AI asks.
	return aiInterfaceCallback_getNumSkirmishAIs(-1);
}

int skirmishAiCallback_getMaxSkirmishAIs(int)
{
	return aiInterfaceCallback_getMaxSkirmishAIs(-1);
}

char skirmishAiCallback_DataDirs_getPathSeparator(int)
{
	return aiInterfaceCallback_DataDirs_getPathSeparator(-1);
}

const char* skirmishAiCallback_DataDirs_getConfigDir(int skirmishAIId)
{
	if (!CheckSkirmishAIId(skirmishAIId, "skirmishAiCallback_DataDirs_getConfigDir"))
		return nullptr;
	const CSkirmishAILibraryInfo* info = getSkirmishAILibraryInfo(skirmishAIId);
	return (info != nullptr) ? info->GetDataDir().c_str() : nullptr;
}

bool skirmishAiCallback_DataDirs_locatePath(int skirmishAIId, char* path, int pathMaxSize, const char* relPath,
                                            bool writeable, bool create, bool dir, bool common)
{
	const CSkirmishAILibraryInfo* info = getSkirmishAILibraryInfo(skirmishAIId);
	if (info == nullptr || relPath == nullptr)
		return false;
	// both come from the AI's own info file, which the catalogue refused when they held
	// blanks; a separator or ".." in them is refused by the root locator below
	const std::string aiPath = "AI/Skirmish/" + info->GetShortName() + "/" +
	                           (common ? std::string("common") : info->GetVersion()) + "/" + relPath;
	// With short name "Foo", version "1.2" and relPath "log.txt" the path is
	// "AI/Skirmish/Foo/1.2/log.txt"; with common set it is "AI/Skirmish/Foo/common/log.txt".
	return aiInterfaceCallback_DataDirs_Roots_locatePath(-1, path, pathMaxSize, aiPath.c_str(), writeable, create, dir);
}

const char* skirmishAiCallback_DataDirs_getWriteableDir(int skirmishAIId)
{
	if (!CheckSkirmishAIId(skirmishAIId, "skirmishAiCallback_DataDirs_getWriteableDir"))
		return nullptr;
	// The list only grows, and only after the id check above, since a negative id cast to size_t
	// would ask for an enormous size. Id 3 on an empty list makes four entries, and an empty
	// string means not made yet.
	if (aiWriteableDirs.size() <= static_cast<size_t>(skirmishAIId))
		aiWriteableDirs.resize(static_cast<size_t>(skirmishAIId) + 1);
	std::string& cached = aiWriteableDirs[static_cast<size_t>(skirmishAIId)];
	if (!cached.empty())
		return cached.c_str();

	char located[1024] = "";
	// The empty relative path names the AI's versioned directory itself, to be writable and
	// created if need be.
	if (skirmishAiCallback_DataDirs_locatePath(skirmishAIId, located, sizeof(located), "", true, true, true, false)) {
		cached = located;
		return cached.c_str();
	}
	char message[1093];
	std::snprintf(message, sizeof(message), "Unable to create writable data-dir for Skirmish AI (ID:%i): %s",
	              skirmishAIId, located);
	// The cached entry is still empty here, so the next call tries again. The true argument means
	// that this failure also asks for the AI to be stopped.
	skirmishAiCallback_Log_exception(skirmishAIId, message, 1, true);
	return nullptr;
}

int skirmishAiCallback_DataDirs_Roots_getSize(int)
{
	return aiInterfaceCallback_DataDirs_Roots_getSize(-1);
}

bool skirmishAiCallback_DataDirs_Roots_getDir(int, char* path, int pathMaxSize, int dirIndex)
{
	return aiInterfaceCallback_DataDirs_Roots_getDir(-1, path, pathMaxSize, dirIndex);
}

bool skirmishAiCallback_DataDirs_Roots_locatePath(int, char* path, int pathMaxSize, const char* relPath, bool writeable,
                                                  bool create, bool dir)
{
	// The path goes on as given, relative to the data roots and without the "AI/Skirmish" prefix
	// that the AI's own locatePath adds.
	return aiInterfaceCallback_DataDirs_Roots_locatePath(-1, path, pathMaxSize, relPath, writeable, create, dir);
}
}
