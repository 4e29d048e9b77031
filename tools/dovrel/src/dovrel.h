// The content downloader's C interface, its only way in: searching maps, games
// and engines by name, queueing search results, downloading them with their
// missing dependencies into the write directory with progress reports,
// aborting, and the hash helper. All functions from one thread at a time,
// except SetAbortDownloads (any thread, while a download runs) and CalcHash
// (stateless). Nothing throws out of them. Unsynced.
#pragma once

#include "Downloader/DownloadEnum.h"
#include "Downloader/IDownloader.h"

#include <vector>

enum CONFIG : int32_t {
	/// A zero-terminated path: the directory downloads are written to.
	CONFIG_WRITE_PATH = 1,
	/// A pointer to a bool: whether missing dependencies are fetched too.
	CONFIG_FETCH_DEPENDS = 2,
	/// Pointers to a long each: a transfer below CONFIG_LOW_SPEED_LIMIT bytes a
	/// second for CONFIG_LOW_SPEED_TIME seconds fails (defaults 10 and 30; 0 turns
	/// the check off), and a download may take at most CONFIG_TRANSFER_TIMEOUT
	/// seconds, its retries included (default 3600; 0 for no limit).
	CONFIG_LOW_SPEED_LIMIT = 3,
	CONFIG_LOW_SPEED_TIME = 4,
	CONFIG_TRANSFER_TIMEOUT = 5,
};

/// What DownloadGetInfo tells about one search result.
struct downloadInfo {
	/// At most 1023 characters, zero-terminated.
	char filename[1024];
	DownloadEnum::Category category;
};

void DownloadInit();
/// Drops the search results, both back-ends, the HTTP library state and the file system.
void DownloadShutdown();
/// False for an unknown key, a null value or a negative time or speed.
bool DownloadSetConfig(CONFIG key, const void* value);
/// The write path as a text valid until the next config call, or the value itself
/// (fetchDepends as 0 or 1, the times and the speed as numbers).
bool DownloadGetConfig(CONFIG key, const void** value);
/// Replaces the earlier results and queue; the number of results found.
int DownloadSearch(DownloadEnum::Category category, const char* name);
/// The same for several items, whose found flags (and engine category) come back set;
/// -1 when the search failed.
int DownloadSearch(std::vector<DownloadSearchItem>& items);
/// Queues search result id; false when there is no such result.
bool DownloadAdd(unsigned int id);
/// Adds an HTTP result that downloads url to the path filename; it is not queued. False on null texts.
bool DownloadAddByUrl(DownloadEnum::Category category, const char* filename, const char* url);
/// False when there is no such result.
bool DownloadGetInfo(int id, downloadInfo& info);
/// Downloads what is queued: 0 done, 1 nothing queued, 2 a download did not complete,
/// 5 too little free disk space, 6 dependencies could not be resolved.
int DownloadStart();
/// A null listener switches progress reports off.
void SetDownloadListener(IDownloaderProcessUpdateListener listener);
/// Set: running transfers stop and do not complete. Stays set until cleared.
void SetAbortDownloads(bool value);
bool DownloadZarvoValidate(bool deleteBroken);
bool DownloadDumpQDP(const char* path);
bool ValidateQDP(const char* path);
void DownloadDisableLogging(bool disableLogging);

/// For type 0 the MD5 digest of the bytes in Base64 with padding (24 characters), as a
/// new zero-terminated text the caller frees with free(); null for any other type or a negative size.
char* CalcHash(const char* data, int size, int type);
