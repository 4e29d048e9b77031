#include "LuaSynced/LuaVFSDownload.h"

#include "LuaHosting/EventHandler.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/DataDirLocater.h"
#include "System/Threading/Threading.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

SLuaDownloaderCalls luaDownloaderCalls;

namespace {
struct DownloadItem {
	int id = 0;
	std::string name;
	DownloadEnum::Category category = DownloadEnum::CAT_NONE;
};

/// What the worker learns, delivered on the main thread.
class DLEvent {
public:
	virtual ~DLEvent() = default;
	virtual void Process() const = 0;
};

class DLStartedEvent : public DLEvent {
public:
	explicit DLStartedEvent(int downloadID) : id(downloadID) {}
	void Process() const override { eventHandler.DownloadStarted(id); }

private:
	int id;
};

class DLFinishedEvent : public DLEvent {
public:
	explicit DLFinishedEvent(int downloadID) : id(downloadID) {}
	void Process() const override
	{
		// the new archive is known before Lua hears of it
		if (archiveScanner != nullptr)
			archiveScanner->ScanAllDirs();
		eventHandler.DownloadFinished(id);
	}

private:
	int id;
};

class DLFailedEvent : public DLEvent {
public:
	DLFailedEvent(int downloadID, int error) : id(downloadID), errorID(error) {}
	void Process() const override { eventHandler.DownloadFailed(id, errorID); }

private:
	int id;
	int errorID;
};

class DLProgressEvent : public DLEvent {
public:
	DLProgressEvent(int downloadID, int64_t done, int64_t total) : id(downloadID), downloaded(done), total(total) {}
	void Process() const override { eventHandler.DownloadProgress(id, downloaded, total); }

private:
	int id;
	int64_t downloaded;
	int64_t total;
};

std::deque<std::shared_ptr<const DLEvent>> dlEventQueue;
std::mutex dlEventQueueMutex;

/// The last id handed out; ids count from 1 for the life of the process.
std::atomic<int> queueIDCount{0};
/// The download the worker runs; the progress callback may run on the downloader's threads.
std::atomic<int> currentDownloadID{0};

void AddQueueEvent(std::shared_ptr<const DLEvent> event)
{
	const std::scoped_lock lock(dlEventQueueMutex);
	dlEventQueue.push_back(std::move(event));
}

void UpdateProgress(int done, int total)
{
	AddQueueEvent(std::make_shared<DLProgressEvent>(currentDownloadID.load(), done, total));
}

void QueueDownloadFailed(int id, int errorID)
{
	AddQueueEvent(std::make_shared<DLFailedEvent>(id, errorID));
}

/// Runs one download on the worker; 0 when it completed, else the code for DownloadFailed.
int StartDownloadJob(int id, const std::string& name, DownloadEnum::Category category)
{
	currentDownloadID = id;
	luaDownloaderCalls.setListener(UpdateProgress);
	const int results = luaDownloaderCalls.search(category, name.c_str());
	if (results <= 0)
		return 2;
	for (int result = 0; result < results; ++result) {
		downloadInfo info{};
		luaDownloaderCalls.add(static_cast<unsigned int>(result));
		luaDownloaderCalls.getInfo(result, info);
	}
	AddQueueEvent(std::make_shared<DLStartedEvent>(id));
	return luaDownloaderCalls.start();
}

/// The downloads in order; the front one runs (or is about to) and is removed by the worker
/// once handled. Lock order: the queue's mutex is never held together with the event queue's.
class DownloadQueue {
public:
	~DownloadQueue() { Join(); }

	void Push(DownloadItem item)
	{
		std::unique_lock lock(mutex);
		if (items.empty()) {
			// no worker is busy: the last one has ended or is ending
			if (worker.joinable()) {
				lock.unlock();
				worker.join();
				lock.lock();
			}
			items.push_back(std::move(item));
			StartWorker();
			return;
		}
		items.push_back(std::move(item));
	}

	bool Remove(int id)
	{
		std::unique_lock lock(mutex);
		const auto it = std::find_if(items.begin(), items.end(), [id](const DownloadItem& i) { return i.id == id; });
		if (it == items.end())
			return false;
		if (it != items.begin()) {
			items.erase(it);
			return true;
		}
		// The running download: stop it and wait for its worker, which reports the failure
		// and removes the item before it ends.
		lock.unlock();
		luaDownloaderCalls.setAbort(true);
		Join();
		luaDownloaderCalls.setAbort(false);
		lock.lock();
		if (!items.empty())
			StartWorker();
		return true;
	}

	/// Keeps the worker from taking another item and waits for it.
	void Join()
	{
		stop = true;
		if (worker.joinable())
			worker.join();
		stop = false;
	}

private:
	/// Called with the mutex held and no worker running.
	void StartWorker()
	{
		worker = Threading::CreateNewThread("luavfs-dl", [this] { Pump(); });
	}

	void Pump()
	{
		while (!stop) {
			DownloadItem item;
			{
				const std::scoped_lock lock(mutex);
				if (items.empty())
					return;
				item = items.front();
			}
			if (!item.name.empty()) {
				const int result = StartDownloadJob(item.id, item.name, item.category);
				if (result != 0)
					QueueDownloadFailed(item.id, result);
				else
					AddQueueEvent(std::make_shared<DLFinishedEvent>(item.id));
			}
			const std::scoped_lock lock(mutex);
			items.pop_front();
			if (items.empty())
				return;
		}
	}

	std::deque<DownloadItem> items;
	std::mutex mutex;
	std::thread worker;
	std::atomic<bool> stop{false};
};

DownloadQueue downloadQueue;

int DownloadArchive(lua_State* L)
{
	const std::string name = luaL_checkstring(L, 1);
	const std::string categoryText = luaL_checkstring(L, 2);
	if (name.empty())
		luaL_error(L, "Missing download archive name.");

	DownloadEnum::Category category = DownloadEnum::CAT_NONE;
	if (categoryText == "map")
		category = DownloadEnum::CAT_MAP;
	else if (categoryText == "game")
		category = DownloadEnum::CAT_GAME;
	else if (categoryText == "engine")
		category = DownloadEnum::CAT_ENGINE;
	else
		luaL_error(L, "Category must be one of: map, game, engine.");

	const int id = ++queueIDCount;
	downloadQueue.Push({id, name, category});
	eventHandler.DownloadQueued(id, name, categoryText);
	return 0;
}

int AbortDownload(lua_State* L)
{
	lua_pushboolean(L, downloadQueue.Remove(luaL_checkinteger(L, 1)) ? 1 : 0);
	return 1;
}

int ScanAllDirs(lua_State*)
{
	if (archiveScanner != nullptr)
		archiveScanner->ScanAllDirs();
	return 0;
}
} // namespace

LuaVFSDownload::LuaVFSDownload() : CEventClient("[LuaVFSDownload]", 314161, false)
{
	luaDownloaderCalls.init();
	const std::string writeDir = DataDirLocater::GetInstance()->GetWriteDirPath();
	luaDownloaderCalls.setConfig(CONFIG_WRITE_PATH, writeDir.c_str());
}

LuaVFSDownload::~LuaVFSDownload()
{
	luaDownloaderCalls.shutdown();
}

LuaVFSDownload& LuaVFSDownload::GetInstance()
{
	static LuaVFSDownload instance;
	return instance;
}

void LuaVFSDownload::Init()
{
	eventHandler.AddClient(&GetInstance());
}

void LuaVFSDownload::Free(bool abort)
{
	eventHandler.RemoveClient(&GetInstance());
	if (!abort)
		return;
	luaDownloaderCalls.setAbort(true);
	downloadQueue.Join();
}

void LuaVFSDownload::Update()
{
	std::unique_lock lock(dlEventQueueMutex);
	while (!dlEventQueue.empty()) {
		const std::shared_ptr<const DLEvent> event = std::move(dlEventQueue.front());
		dlEventQueue.pop_front();
		// a call-in or a rescan may take long; the worker keeps queueing meanwhile
		lock.unlock();
		event->Process();
		lock.lock();
	}
}

bool LuaVFSDownload::PushEntries(lua_State* L)
{
	const auto push = [L](const char* name, lua_CFunction func) {
		lua_pushstring(L, name);
		lua_pushcfunction(L, func);
		lua_rawset(L, -3);
	};
	push("DownloadArchive", DownloadArchive);
	push("AbortDownload", AbortDownload);
	push("ScanAllDirs", ScanAllDirs);
	return true;
}
