// Archive downloads from the Lua menu and user interface: VFS.DownloadArchive
// queues a map, game or engine by name, VFS.AbortDownload drops or stops one,
// VFS.ScanAllDirs scans the data directories again. Downloads run one at a time, in queue order, on a
// worker thread; what the worker learns is queued and delivered on the main
// thread through the event bus ("Update" of the one LuaVFSDownload client), a
// finished download after a rescan.
// Lua calls, Init, Free and Update: main thread. Unsynced.
#pragma once

#include "Downloader/DownloadEnum.h"
#include "LuaHosting/EventClient.h"
#include "dovrel.h"

#include <string>

struct lua_State;

/// The downloader's C interface as the download queue calls it. The defaults are the
/// downloader's own functions; tests put a double in their place while no download runs.
struct SLuaDownloaderCalls {
	void (*init)() = DownloadInit;
	void (*shutdown)() = DownloadShutdown;
	bool (*setConfig)(CONFIG key, const void* value) = DownloadSetConfig;
	void (*setListener)(IDownloaderProcessUpdateListener listener) = SetDownloadListener;
	int (*search)(DownloadEnum::Category category, const char* name) = DownloadSearch;
	bool (*add)(unsigned int id) = DownloadAdd;
	bool (*getInfo)(int id, downloadInfo& info) = DownloadGetInfo;
	int (*start)() = DownloadStart;
	void (*setAbort)(bool value) = SetAbortDownloads;
};

extern SLuaDownloaderCalls luaDownloaderCalls;

class LuaVFSDownload : public CEventClient {
public:
	/// Creates the client on first use and subscribes it to the event bus.
	static void Init();
	/// Unsubscribes the client; with abort, also stops the running download and waits for the
	/// worker. Queued downloads stay queued.
	static void Free(bool abort);
	/// Adds DownloadArchive, AbortDownload and ScanAllDirs to the table on top of the stack.
	static bool PushEntries(lua_State* L);

	bool WantsEvent(const std::string& eventName) override { return eventName == "Update"; }
	/// Delivers the worker's events in the order it produced them.
	void Update() override;

	~LuaVFSDownload() override;

private:
	LuaVFSDownload();
	static LuaVFSDownload& GetInstance();
};
