/*
 * Gives AI interface plug-ins a table of C functions for version, info, log and data directory
 * queries, and gives each registered interface the id it passes back.
 * aiInterfaceCallback_getInstanceFor fills the table and stores the info pointer; calls that
 * concern one interface resolve their id through CHECK_INTERFACE_ID until
 * aiInterfaceCallback_release empties the slot. Calls about the engine as a whole ignore the id.
 * The two vectors are shared by these calls without a lock, which is why the callback thread is
 * asserted.
 */
#include "ExternalAI/AIInterfaceCallback.h"

#include "ExternalAI/AICallbackThread.h"
#include "ExternalAI/AIInterfaceLibraryInfo.h"
#include "ExternalAI/AILibraryManager.h"
#include "ExternalAI/SkirmishAIHandler.h"
#include "Sim/Teams/TeamHandler.h"
#include "System/FileSystem/DataDirLocater.h"
#include "System/FileSystem/DataDirsAccess.h"
#include "System/FileSystem/FileSystem.h"
#include "System/GameVersion/TarnelVersion.h"
#include "System/Log/ILog.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
/// By id; a released id keeps its place as null, so no other id moves.
std::vector<const CAIInterfaceLibraryInfo*> interfaceInfos;
/// By id: the writable directory found by the first successful lookup.
std::vector<std::string> writeableDirs;

/// The info of a valid id; null after one Error line for any other.
const CAIInterfaceLibraryInfo* CHECK_INTERFACE_ID(int interfaceId)
{
	// Asserted here, so callers that resolve their id first need no assertion of their own.
	AssertAICallbackThread();
	if (interfaceId >= 0 && static_cast<size_t>(interfaceId) < interfaceInfos.size() &&
	    interfaceInfos[interfaceId] != nullptr)
		return interfaceInfos[interfaceId];
	LOG_L(L_ERROR, "Bad AI Interface ID supplied by an interface.\nIs %i, but should be between min 0 and max %u.",
	      interfaceId, static_cast<unsigned>(interfaceInfos.size()));
	return nullptr;
}

// A literal has static storage, so the pointer stays valid for a plug-in that keeps it.
const char* EmptyText()
{
	return "";
}

extern "C" {
// The functions of this block are reached by plug-ins through the table's pointers; the unnamed
// namespace keeps their names out of other translation units, while the C linkage gives them the
// type a C caller expects.
int ABIVersion_getFailPart(int)
{
	return 675379;
}
int ABIVersion_getWarningPart(int)
{
	return 0;
}

int Info_getSize(int interfaceId)
{
	const CAIInterfaceLibraryInfo* info = CHECK_INTERFACE_ID(interfaceId);
	return (info != nullptr) ? static_cast<int>(info->size()) : 0;
}
const char* Info_getKey(int interfaceId, int index)
{
	const CAIInterfaceLibraryInfo* info = CHECK_INTERFACE_ID(interfaceId);
	// A negative index is refused before the cast, which would turn -1 into the largest size_t.
	// The same holds for the value and description getters.
	return (info != nullptr && index >= 0) ? info->GetKeyAt(static_cast<size_t>(index)).c_str() : EmptyText();
}
const char* Info_getValue(int interfaceId, int index)
{
	const CAIInterfaceLibraryInfo* info = CHECK_INTERFACE_ID(interfaceId);
	return (info != nullptr && index >= 0) ? info->GetValueAt(static_cast<size_t>(index)).c_str() : EmptyText();
}
const char* Info_getDescription(int interfaceId, int index)
{
	const CAIInterfaceLibraryInfo* info = CHECK_INTERFACE_ID(interfaceId);
	return (info != nullptr && index >= 0) ? info->GetDescriptionAt(static_cast<size_t>(index)).c_str() : EmptyText();
}
const char* Info_getValueByKey(int interfaceId, const char* key)
{
	const CAIInterfaceLibraryInfo* info = CHECK_INTERFACE_ID(interfaceId);
	return (info != nullptr && key != nullptr) ? info->GetInfo(key).c_str() : EmptyText();
}

const char* SkirmishAI_Info_getValueByKey(int, const char* shortName, const char* version, const char* key)
{
	// The interface id is ignored here, so CHECK_INTERFACE_ID does not run and the thread has to
	// be asserted directly.
	AssertAICallbackThread();
	if (shortName == nullptr || version == nullptr || key == nullptr)
		return EmptyText();
	const auto& infos = AILibraryManager::GetInstance(true)->GetSkirmishAIInfos();
	// the catalogue orders by short name and version alone, so the interface is no part of the match
	const auto it = infos.find(SkirmishAIKey(shortName, version));
	if (it == infos.end())
		return EmptyText();
	return it->second.GetInfo(key).c_str();
}

void Log_log(int interfaceId, const char* msg)
{
	const CAIInterfaceLibraryInfo* info = CHECK_INTERFACE_ID(interfaceId);
	if (info == nullptr)
		return;
	LOG_L(L_NOTICE, "AI Interface <%s-%s>: %s", info->GetName().c_str(), info->GetVersion().c_str(),
	      (msg != nullptr) ? msg : "");
}
void Log_logsl(int interfaceId, const char* section, int level, const char* msg)
{
	if (CHECK_INTERFACE_ID(interfaceId) == nullptr)
		return;
	// the section name must outlive the program: only the default section is safe for a plug-in's text
	(void)section;
	// The text goes in as an argument of "%s", so a percent sign in a plug-in's message is printed
	// and not read as a conversion.
	log_frontend_record(level, LOG_SECTION_DEFAULT, "%s", (msg != nullptr) ? msg : "");
}
// Writes a log line and nothing more: `die` picks the wording, and neither the interface nor its
// id is touched.
void Log_exception(int interfaceId, const char* msg, int severity, bool die)
{
	const CAIInterfaceLibraryInfo* info = CHECK_INTERFACE_ID(interfaceId);
	if (info == nullptr)
		return;
	LOG_L(L_ERROR, "AI Interface <%s-%s>: severety %i: [%s] %s", info->GetName().c_str(), info->GetVersion().c_str(),
	      severity, die ? "AI Interface shutting down" : "AI Interface still running", (msg != nullptr) ? msg : "");
}

const char* DataDirs_getConfigDir(int interfaceId)
{
	const CAIInterfaceLibraryInfo* info = CHECK_INTERFACE_ID(interfaceId);
	return (info != nullptr) ? info->GetDataDir().c_str() : nullptr;
}

bool DataDirs_locatePath(int interfaceId, char* path, int pathMaxSize, const char* relPath, bool writeable, bool create,
                         bool dir, bool common)
{
	const CAIInterfaceLibraryInfo* info = CHECK_INTERFACE_ID(interfaceId);
	if (info == nullptr || relPath == nullptr)
		return false;
	// Builds the path below the data directories: short name "Foo", version "1" and relPath
	// "log.txt" give "AI/Interfaces/Foo/1/log.txt", or "AI/Interfaces/Foo/common/log.txt" with
	// `common`.
	const std::string shortName = info->GetInfo("shortName");
	const std::string versionPart = common ? std::string("common") : info->GetInfo("version");
	const std::string interfacePath = "AI/Interfaces/" + shortName + "/" + versionPart + "/" + relPath;
	return aiInterfaceCallback_DataDirs_Roots_locatePath(interfaceId, path, pathMaxSize, interfacePath.c_str(),
	                                                     writeable, create, dir);
}

const char* DataDirs_getWriteableDir(int interfaceId)
{
	if (CHECK_INTERFACE_ID(interfaceId) == nullptr)
		return nullptr;
	// Grown on demand, as registration adds no entry here: id 2 on an empty list makes three
	// entries. The reference below is taken after the resize, which could move the strings.
	if (writeableDirs.size() <= static_cast<size_t>(interfaceId))
		writeableDirs.resize(interfaceId + 1);
	std::string& cached = writeableDirs[interfaceId];
	if (!cached.empty())
		return cached.c_str();

	char located[1024];
	if (DataDirs_locatePath(interfaceId, located, sizeof(located), "", true, true, true, false)) {
		// only a directory that exists is kept: a failed creation is tried again on the next call
		cached = located;
		return cached.c_str();
	}
	char message[1086];
	// `located` is readable here even after a failure, because the lookup copies its result out
	// before it decides on success; snprintf cuts a message that is too long.
	std::snprintf(message, sizeof(message), "Unable to create writable data-dir for interface %i: %s", interfaceId,
	              located);
	Log_exception(interfaceId, message, 1, true);
	return nullptr;
}
} // extern "C"
} // namespace

extern "C" {
// From here on the functions have external linkage and can also be called by name, as
// DataDirs_locatePath does. The version getters ignore the id and assert no thread.
const char* aiInterfaceCallback_Engine_Version_getMajor(int)
{
	return TarnelVersion::GetMajor().c_str();
}
const char* aiInterfaceCallback_Engine_Version_getMinor(int)
{
	return TarnelVersion::GetMinor().c_str();
}
const char* aiInterfaceCallback_Engine_Version_getPatchset(int)
{
	return TarnelVersion::GetPatchSet().c_str();
}
const char* aiInterfaceCallback_Engine_Version_getCommits(int)
{
	return TarnelVersion::GetCommits().c_str();
}
const char* aiInterfaceCallback_Engine_Version_getHash(int)
{
	return TarnelVersion::GetHash().c_str();
}
const char* aiInterfaceCallback_Engine_Version_getBranch(int)
{
	return TarnelVersion::GetBranch().c_str();
}
const char* aiInterfaceCallback_Engine_Version_getAdditional(int)
{
	return TarnelVersion::GetAdditional().c_str();
}
const char* aiInterfaceCallback_Engine_Version_getBuildTime(int)
{
	return "";
}
bool aiInterfaceCallback_Engine_Version_isRelease(int)
{
	return TarnelVersion::IsRelease();
}
const char* aiInterfaceCallback_Engine_Version_getNormal(int)
{
	return TarnelVersion::Get().c_str();
}
const char* aiInterfaceCallback_Engine_Version_getSync(int)
{
	return TarnelVersion::GetSync().c_str();
}
const char* aiInterfaceCallback_Engine_Version_getFull(int)
{
	return TarnelVersion::GetFull().c_str();
}
int aiInterfaceCallback_getNumTeams(int)
{
	AssertAICallbackThread();
	return teamHandler.TeamCount();
}
int aiInterfaceCallback_getNumSkirmishAIs(int)
{
	AssertAICallbackThread();
	return static_cast<int>(skirmishAIHandler.NumSkirmishAIs());
}
int aiInterfaceCallback_getMaxSkirmishAIs(int)
{
	return static_cast<int>(CSkirmishAIHandler::MaxSkirmishAIs);
}
char aiInterfaceCallback_DataDirs_getPathSeparator(int)
{
	return '/';
}
int aiInterfaceCallback_DataDirs_Roots_getSize(int)
{
	AssertAICallbackThread();
	return static_cast<int>(DataDirLocater::GetInstance()->GetDataDirs().size());
}
bool aiInterfaceCallback_DataDirs_Roots_getDir(int, char* path, int pathMaxSize, int dirIndex)
{
	AssertAICallbackThread();
	const auto& dirs = DataDirLocater::GetInstance()->GetDataDirs();
	// On a bad index `path` is left unwritten, so the caller may read it only after true.
	if (dirIndex < 0 || static_cast<size_t>(dirIndex) >= dirs.size())
		return false;
	aiCallback_copyString(path, pathMaxSize, dirs[dirIndex].path.c_str());
	return true;
}
bool aiInterfaceCallback_DataDirs_Roots_locatePath(int, char* path, int pathMaxSize, const char* relPath,
                                                   bool writeable, bool create, bool dir)
{
	AssertAICallbackThread();
	if (relPath == nullptr)
		return false;
	int flags = 0;
	if (writeable)
		flags |= DataDirsAccess::LOCATE_WRITE;
	// `create` counts only together with `writeable`; on its own it sets no flag, and the
	// directory check below is then skipped too.
	if (writeable && create)
		flags |= DataDirsAccess::LOCATE_CREATE_DIRS;
	const std::string wanted = relPath;
	const std::string located =
	    dir ? dataDirsAccess.LocateDir(wanted, flags) : dataDirsAccess.LocateFile(wanted, flags);
	// Copied before the checks below, so the buffer holds the result even when the answer is
	// false; DataDirs_getWriteableDir prints it in that case.
	aiCallback_copyString(path, pathMaxSize, located.c_str());
	// a refused path is no success, nor is a directory that could not be made
	if (located.empty())
		return false;
	if ((flags & DataDirsAccess::LOCATE_CREATE_DIRS) != 0) {
		// For a file, the directory that holds it must exist, not the file itself, so a caller can
		// go on to create the file.
		const std::string madeDir = dir ? located : FileSystem::GetDirectory(located);
		if (!madeDir.empty() && !FileSystem::DirExists(madeDir))
			return false;
	}
	// A result equal to the request counts as not located, although the buffer has been filled
	// with it.
	return located != wanted;
}
}

// Copies as much of the text as fits and terminates it; a null text counts as length 0, and a null
// buffer or a capacity below 1 leaves everything untouched.
void aiCallback_copyString(char* out, int capacity, const char* text)
{
	if (out == nullptr || capacity < 1)
		return;
	const size_t length = (text != nullptr) ? std::strlen(text) : 0;
	// One byte is kept for the terminator: "abcdef" with capacity 4 copies 3 characters and puts
	// the zero at index 3; capacity 1 copies none.
	const size_t copied = (length < static_cast<size_t>(capacity - 1)) ? length : static_cast<size_t>(capacity - 1);
	// Keeps a null `text` away from memcpy, which may not take one even for zero bytes.
	if (copied > 0)
		std::memcpy(out, text, copied);
	out[copied] = '\0';
	// Writes the buffer's last byte even for a short text, so `capacity` must not exceed the real
	// size: "ab" with capacity 8 sets indices 2 and 7 to zero.
	out[capacity - 1] = '\0';
}

// Fills the whole table on each call and answers the interface's id. The table is initialised by
// position, so its entries must stay in the order of the record's fields. `info` is kept as a bare
// pointer and has to live until the id is released.
int aiInterfaceCallback_getInstanceFor(const CAIInterfaceLibraryInfo* info, SAIInterfaceCallback* callback)
{
	AssertAICallbackThread();
	*callback = {
	    ABIVersion_getFailPart,
	    ABIVersion_getWarningPart,
	    aiInterfaceCallback_Engine_Version_getMajor,
	    aiInterfaceCallback_Engine_Version_getMinor,
	    aiInterfaceCallback_Engine_Version_getPatchset,
	    aiInterfaceCallback_Engine_Version_getCommits,
	    aiInterfaceCallback_Engine_Version_getHash,
	    aiInterfaceCallback_Engine_Version_getBranch,
	    aiInterfaceCallback_Engine_Version_getAdditional,
	    aiInterfaceCallback_Engine_Version_getBuildTime,
	    aiInterfaceCallback_Engine_Version_isRelease,
	    aiInterfaceCallback_Engine_Version_getNormal,
	    aiInterfaceCallback_Engine_Version_getSync,
	    aiInterfaceCallback_Engine_Version_getFull,
	    Info_getSize,
	    Info_getKey,
	    Info_getValue,
	    Info_getDescription,
	    Info_getValueByKey,
	    aiInterfaceCallback_getNumTeams,
	    aiInterfaceCallback_getNumSkirmishAIs,
	    aiInterfaceCallback_getMaxSkirmishAIs,
	    SkirmishAI_Info_getValueByKey,
	    Log_log,
	    Log_logsl,
	    Log_exception,
	    aiInterfaceCallback_DataDirs_getPathSeparator,
	    DataDirs_getConfigDir,
	    DataDirs_getWriteableDir,
	    DataDirs_locatePath,
	    aiInterfaceCallback_DataDirs_Roots_getSize,
	    aiInterfaceCallback_DataDirs_Roots_getDir,
	    aiInterfaceCallback_DataDirs_Roots_locatePath,
	};
	// Registering the same info again answers its existing id. Released slots are not refilled:
	// with ids 0 to 2 and 1 released, that info comes back as 3, so a stale id 1 still fails the
	// check.
	for (size_t id = 0; id < interfaceInfos.size(); ++id) {
		if (interfaceInfos[id] == info)
			return static_cast<int>(id);
	}
	interfaceInfos.push_back(info);
	return static_cast<int>(interfaceInfos.size() - 1);
}

// Ends the id's use without deleting the info. A second release of the same id finds null, logs
// the error and returns.
void aiInterfaceCallback_release(int interfaceId)
{
	if (CHECK_INTERFACE_ID(interfaceId) == nullptr)
		return;
	interfaceInfos[interfaceId] = nullptr;
	// The list may be shorter than the id when no writable directory was ever asked for. Clearing
	// also ends the use of the pointer DataDirs_getWriteableDir handed out.
	if (static_cast<size_t>(interfaceId) < writeableDirs.size())
		writeableDirs[interfaceId].clear();
}
