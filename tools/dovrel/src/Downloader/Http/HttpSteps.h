// The pieces of an HTTP run that the transfer loop and the search share: the
// libcurl callbacks, which run on the driving thread, and the file steps,
// which run on the download's I/O worker in the order queued. Unsynced.
#pragma once

#include "Downloader/IOThreadPool.h"

#include <curl/curl.h>

#include <functional>
#include <optional>
#include <string>

class DownloadData;

/// libcurl's transfer-progress callback; non-zero ends the transfer (abort).
int progress_func(void* data, curl_off_t total, curl_off_t done, curl_off_t, curl_off_t);
/// libcurl's write callback of a run: gathers the bytes and hands each full block to
/// the download's worker.
size_t multi_write_data(void* ptr, size_t size, size_t nmemb, void* userp);
/// Hands the bytes gathered so far to the worker (a transfer's end).
void QueueWrites(DownloadData& data);

/// Queues the step that opens the download's target (through its temporary file).
void QueueOpen(DownloadData& data);
/// Queues what follows a completed transfer: the 304 case, the hash check, the side files.
void QueueSuccess(DownloadData& data, long httpCode, std::optional<std::string> etag);
/// Closes the target: kept when the record finished with new data, else discarded.
bool cleanupDownload(DownloadData& data);
/// Wraps a file step so that it is skipped after an earlier failure of its download and
/// raises the run's failure flag (on the driving thread) when it fails.
IOThreadPool::Task ioFailureWrap(DownloadData& data, std::function<bool(DownloadData&)> step);
/// Writes "<md5>  <file name>\n" gzip-compressed beside the target.
void writeMd5SumFile(const DownloadData& data);
