// The state of one download within an HTTP run (or of one search request):
// its current attempt's transfer handle and URL, its share of the run's
// progress, its retries and the I/O worker its file steps go to. Owned by the
// run; every field but ioFailed is touched only on the driving thread.
// Unsynced.
#pragma once

#include "Downloader/CurlWrapper.h"
#include "Downloader/IOThreadPool.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class IDownload;

/// Bytes of the whole run, across its downloads.
struct SAggregateProgress {
	uint64_t total = 0;
	uint64_t done = 0;
};

class DownloadData {
public:
	/// No transfer handle yet: each attempt makes its own.
	DownloadData();
	DownloadData(const DownloadData&) = delete;
	DownloadData& operator=(const DownloadData&) = delete;

	/// The transfer's own totals; adds this download's share to the run's progress and reports it.
	void updateProgress(int64_t total, int64_t done);

	std::unique_ptr<CurlWrapper> curlw;
	std::string mirror;
	IDownload* download = nullptr;
	SAggregateProgress* aggregate = nullptr;
	/// This download's share of the aggregate total.
	uint64_t size = 0;
	int retry_num = 0;
	/// Seconds the server asked to wait; 0 when it did not.
	int64_t retry_after = 0;
	std::chrono::steady_clock::time_point next_retry;
	/// Received bytes not yet handed to the worker: they go in large blocks, so the
	/// worker hashes and writes a megabyte at a time and the transfer thread
	/// allocates and queues once a megabyte instead of once a receive buffer.
	std::shared_ptr<std::vector<char>> pending;
	/// Bytes this attempt received, held against the size the download may have.
	uint64_t received = 0;
	/// When the first attempt started: the whole-transfer time-out counts from here.
	std::optional<std::chrono::steady_clock::time_point> first_attempt;
	bool not_modified = false;
	std::optional<IOThreadPool::Handle> io;
	/// Set by the I/O worker when a file step failed; later steps of this download do nothing.
	bool ioFailed = false;
	/// The run's failure flag, raised on the driving thread.
	bool* failure = nullptr;
};

/// The listener's counts are ints: both are halved together until the total fits.
void ReportProgress(uint64_t done, uint64_t total);
