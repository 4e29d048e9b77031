// The content downloader's C interface: searching maps, games and engines by
// name, queueing search results, downloading them into the writable data
// directory with progress reports, aborting, and the hash helper. Until the
// HTTP and package-pool back-ends exist, a search finds nothing. The download
// functions are called by one thread at a time (SetAbortDownloads from any);
// CalcHash is stateless. Unsynced.
#pragma once

#include "Downloader/DownloadEnum.h"

enum CONFIG : int32_t {
	/// A zero-terminated path: the directory downloads are written to.
	CONFIG_WRITE_PATH = 1,
	/// A pointer to a bool: whether missing dependencies are fetched too.
	CONFIG_FETCH_DEPENDS = 2,
};

/// What DownloadGetInfo tells about one search result.
struct downloadInfo {
	/// At most 1023 characters, zero-terminated.
	char filename[1024];
	DownloadEnum::Category category;
};

/// Receives (bytes done, bytes total) of the running download, on the downloading thread.
using IDownloaderProcessUpdateListener = void (*)(int done, int total);

void DownloadInit();
void DownloadShutdown();
/// False for keys other than CONFIG_WRITE_PATH and CONFIG_FETCH_DEPENDS.
bool DownloadSetConfig(CONFIG key, const void* value);
/// Replaces the earlier results and queue; the number of results found.
int DownloadSearch(DownloadEnum::Category category, const char* name);
/// Queues search result id; false when there is no such result.
bool DownloadAdd(unsigned int id);
/// False when there is no such result.
bool DownloadGetInfo(int id, downloadInfo& info);
/// Downloads what is queued: 0 done, 1 nothing queued, 2 a download did not complete,
/// 5 too little free disk space, 6 dependencies could not be resolved.
int DownloadStart();
/// A null listener switches progress reports off.
void SetDownloadListener(IDownloaderProcessUpdateListener listener);
/// Set: running transfers stop and do not complete. Stays set until cleared.
void SetAbortDownloads(bool value);

/// For type 0 the MD5 digest of the bytes in Base64 with padding (24 characters), as a
/// new zero-terminated text the caller frees with free(); null for any other type.
char* CalcHash(const char* data, int size, int type);
