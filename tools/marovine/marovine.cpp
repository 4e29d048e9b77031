// The lobby library's lifecycle: what it sets up while it loads, Init and
// UnInit with their clean-up, the pending error, the version texts, the
// machine hashes and the library's own setting with the observer that caches
// it. The library is driven only through its exported functions, from one
// calling thread at a time.
//
// While the library loads, its static initialisation registers the log
// section "marovine" and its two settings and switches the engine code it
// shares into the library's way:
// - the data directories are found beside the library's own file, so a lobby
//   that loads it from an engine's installation sees that installation's
//   content;
// - the file system is set up, and archive checksums are computed, on the
//   calling thread: a lobby does not expect the library to start threads, and
//   must not be surprised by a hang watchdog;
// - a failure while the file system is set up, and the engine's fatal-error
//   box, re-throw to the exported function's guard.
//
// Init can be called any number of times; each call after a successful one
// tears the file system down and builds it again with a fresh archive scan.
// Handles, catalogue lists and the counters survive UnInit, so a client may
// keep using what it already listed once the library is initialised again.
#include "marovine.h"

#include "LuaParserAPI.h"
#include "MarovineCore.h"

#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Exceptions.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/DataDirLocater.h"
#include "System/FileSystem/DataDirsAccess.h"
#include "System/FileSystem/FileHandler.h"
#include "System/FileSystem/FileSystem.h"
#include "System/FileSystem/FileSystemInitializer.h"
#include "System/FileSystem/VFSHandler.h"
#include "System/GameVersion/TarnelVersion.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/ILog.h"
#include "System/LogOutput.h"
#include "System/Misc/TarnelTime.h"
#include "System/Platform/ErrorHandler.h"
#include "System/Platform/Misc.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace {
// The engine code this library shares behaves the library's way from the start:
// before any exported function can run.
[[maybe_unused]] const bool libraryWayInstalled = [] {
	DataDirLocater::SetBesideModule(true);
	FileSystemInitializer::SetOnCallingThread(true);
	CArchiveScanner::SetChecksumsOnCallingThread(true);
	ErrorHandler::SetRethrowFatalErrors(true);
	return true;
}();

// The base archives every Init requires, in the order they are checked.
constexpr std::array<const char*, 4> RequiredBaseFiles = {
    "base/tarnelcontent.qdz",
    "base/maphelper.qdz",
    "base/tarnel/bitmaps.qdz",
    "base/cursors.qdz",
};
} // namespace

LOG_REGISTER_SECTION_GLOBAL(marovine::LogSection)

// Only the first is read, by the observer; the second tells a lobby that this library knows the first.
// clang-format off
CONFIG(bool, MarovineAutoUnLoadMaps).defaultValue(true).description("Automaticly load and unload the required map for some marovine functions.");
CONFIG(bool, MarovineAutoUnLoadMapsIsSupported).defaultValue(true).readOnly(true).description("Check for support of MarovineAutoUnLoadMaps");
// clang-format on

namespace marovine {
namespace {
/// Keeps autoUnLoadmap in step with the setting whenever the settings store
/// delivers its queued change notices.
class MarovineConfigObserver {
public:
	void ConfigNotify(const std::string& key, const std::string& value)
	{
		(void)key, (void)value;
		autoUnLoadmap = configHandler->Get("MarovineAutoUnLoadMaps");
	}
};

MarovineConfigObserver* marovineConfigObserver = nullptr;
/// Init calls so far, successful or not.
int numCalls = 0;
std::array<char, 16384> infoHashBuf{};
std::array<char, 16384> macAddrBuf{};

void _Cleanup()
{
	MarovineConfigObserver* observer = marovineConfigObserver;
	marovineConfigObserver = nullptr;
	if (observer != nullptr) {
		if (configHandler != nullptr)
			configHandler->RemoveObserver(observer);
		delete observer;
	}
	ClearMapInfos();
	lpClose();
	LOG_SL(LogSection, L_NOTICE, "deinitialized");
}

void CheckRequiredBaseFiles()
{
	// The archives themselves, as the scanner finds them: a base archive linked into the data
	// directory from elsewhere (a shared install) is the library's own to open, not content's.
	for (const char* path : RequiredBaseFiles) {
		if (!FileSystem::FileExists(dataDirsAccess.LocateFile(path)))
			throw content_error(std::string("Required base file '") + path + "' does not exist.");
	}
}

void RegisterConfigObserver()
{
	auto* observer = new MarovineConfigObserver();
	configHandler->AddObserver(
	    [observer](const std::string& key, const std::string& value) { observer->ConfigNotify(key, value); },
	    observer, {"MarovineAutoUnLoadMaps"});
	marovineConfigObserver = observer;
}

int InitSteps()
{
	if (numCalls == 0) {
		tarnel_clock::PushTickRate(false);
		tarnel_time::xs = tarnel_clock::GetTicks();
	}
	_Cleanup();
	CLogOutput::LogSystemInfo();
	log_filter_section_setMinLevel(L_INFO, LogSection);

	// A repeated Init builds everything anew, and the settings store goes with it.
	if (archiveScanner != nullptr && CVFSHandler::GetGlobalInstance() != nullptr)
		FileSystemInitializer::Cleanup(true);

	DataDirLocater::GetInstance()->UpdateIsolationModeByEnvVar();
	const std::string configFile = (configHandler != nullptr) ? configHandler->GetConfigFile() : std::string();
	const std::string& version = TarnelVersion::GetFull();

	FileSystemInitializer::PreInitializeConfigHandler(configFile, "", false);
	FileSystemInitializer::InitializeLogOutput("marovine.log");
	(void)FileSystemInitializer::Initialize();
	CheckRequiredBaseFiles();
	// A client mounts what it wants to read: straight after Init nothing is
	// mapped, as after RemoveAllArchives.
	CVFSHandler::GetGlobalInstance()->ReserveArchives(false);

	configHandler->Set("MarovineAutoUnLoadMaps", true);
	RegisterConfigObserver();
	LOG_SL(LogSection, L_NOTICE, "[MaroVine::%s] initialized %s (call %d)", "Init", version.c_str(), numCalls);
	return 1;
}

/// Copies the text into the buffer, always terminated.
const char* FillHashBuffer(std::array<char, 16384>& buffer, const std::string& text)
{
	buffer.fill('\0');
	std::memcpy(buffer.data(), text.data(), std::min(text.size(), buffer.size() - 1));
	return buffer.data();
}
} // namespace
} // namespace marovine

using namespace marovine;

extern "C" {
MAROVINE_API int Init(bool isServer, int id)
{
	(void)isServer, (void)id;
	const int result = Guarded("Init", 0, [] { return InitSteps(); });
	++numCalls;
	return result;
}

MAROVINE_API void UnInit(void)
{
	GuardedVoid("UnInit", [] {
		_Cleanup();
		FileSystemInitializer::Cleanup(true);
		DataDirLocater::FreeInstance();
	});
}

MAROVINE_API const char* GetNextError(void)
{
	return TakeLastError();
}

MAROVINE_API const char* GetTarnelVersion(void)
{
	return GetStr(TarnelVersion::GetSync());
}

MAROVINE_API const char* GetTarnelVersionPatchset(void)
{
	return GetStr(TarnelVersion::GetPatchSet());
}

MAROVINE_API bool IsTarnelReleaseVersion(void)
{
	return TarnelVersion::IsRelease();
}

MAROVINE_API const char* GetSysInfoHash(void)
{
	return FillHashBuffer(infoHashBuf, Platform::GetSysInfoHash());
}

MAROVINE_API const char* GetMacAddrHash(void)
{
	return FillHashBuffer(macAddrBuf, Platform::GetMacAddrHash());
}
} // extern "C"
