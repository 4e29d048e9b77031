/*
 * Fetches a list of HTTP records in parallel on the calling thread, while file work goes to a pool
 * of I/O workers. The entry point picks and shuffles the records, then hands them to a run that
 * loops: let libcurl work, handle finished transfers, schedule retries, start what is due, wait
 * briefly, collect worker results. Each attempt has its own easy handle on the shared multi
 * handle. However the loop ends, the workers are finished first and the leftover transfers removed
 * after.
 */
#include "Downloader/Http/HttpDownloader.h"

#include "Downloader/Http/DownloadData.h"
#include "Downloader/Http/ETag.h"
#include "Downloader/Http/HttpSteps.h"
#include "Downloader/Http/RequestPolicy.h"
#include "FileSystem/FileSystem.h"
#include "Hooks.h"
#include "Logger.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <queue>
#include <random>
#include <thread>
#include <vector>

namespace {
constexpr uint32_t IOQueueSize = 1000;

struct HTTPStats {
	std::optional<long> httpVersion;
	std::vector<int64_t> firstByteUs;
	std::vector<int64_t> totalUs;
	// Counts failed attempts, not records: one that fails twice and then succeeds adds two.
	int failed = 0;
};

/// Orders the retry heap so that the earliest next attempt is on top.
struct LaterRetry {
	// The heap reads next_retry through the pointer, so it must not change while the record is
	// queued; ScheduleRetries computes it before the push.
	bool operator()(const DownloadData* a, const DownloadData* b) const { return a->next_retry > b->next_retry; }
};
using RetryHeap = std::priority_queue<DownloadData*, std::vector<DownloadData*>, LaterRetry>;

std::minstd_rand0& MirrorRandom()
{
	static std::once_flag seeded;
	static std::minstd_rand0 random;
	std::call_once(seeded, [] {
		// The remainder keeps the seed below the generator's modulus, and 0 becomes 1 because a
		// purely multiplicative generator could never leave 0.
		const uint32_t seed = DownloaderHooks::NextSeed() % 2147483647u;
		random.seed(seed == 0 ? 1 : seed);
	});
	return random;
}

// Starts one attempt, with a mirror drawn anew, so a retry may go to another one. False ends the
// whole run, not just this record. The open is queued before the handle joins the multi handle, so
// it precedes any write.
bool setupDownload(CURLM* multi, DownloadData& data)
{
	IDownload& dl = *data.download;
	if (dl.state == IDownload::STATE_FINISHED)
		return false;
	if (dl.getMirrorCount() == 0) {
		LOG_ERROR("No mirror found for %s", dl.name.c_str());
		return false;
	}
	std::uniform_int_distribution<unsigned int> pick(0, dl.getMirrorCount() - 1);
	data.mirror = dl.getMirror(pick(MirrorRandom()));
	// The time-out is the transfers' own, so it counts on the real clock.
	if (!data.first_attempt)
		data.first_attempt = std::chrono::steady_clock::now();
	QueueOpen(data);

	data.curlw = std::make_unique<CurlWrapper>();
	CURL* curl = data.curlw->GetHandle();
	curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2_0));
	// processMessages gets the record back through this pointer, so the record must stay at its
	// address; the run holds it by unique_ptr.
	curl_easy_setopt(curl, CURLOPT_PRIVATE, &data);
	curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, multi_write_data);
	curl_easy_setopt(curl, CURLOPT_WRITEDATA, &data);
	// picks the HTTP steps' overload and checks its type, which setopt's variadic call would not
	curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, static_cast<curl_xferinfo_callback>(progress_func));
	curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &data);
	// libcurl calls the progress function only when this is off.
	curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
	curl_easy_setopt(curl, CURLOPT_URL, data.mirror.c_str());
	// Waits for a connection that may be multiplexed rather than opening another at once.
	curl_easy_setopt(curl, CURLOPT_PIPEWAIT, 1L);
	curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 16384L);
	if (const long limit = DownloaderHooks::Timeouts().transferSeconds; limit > 0) {
		// A retry gets what is left of the download's time, not a fresh allowance.
		const long spent = static_cast<long>(
		    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *data.first_attempt)
		        .count());
		// Replaces the wrapper's full time-out: with a limit of 600 s and 45 s spent, 555000 ms
		// remain. At least 1, because 0 would mean no time-out at all.
		curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, std::max(1L, limit * 1000 - spent));
	}

	data.curlw->AddHeader("X-Dvl-Retry-Num: " + std::to_string(data.retry_num));
	if (dl.noCache)
		data.curlw->AddHeader("Cache-Control: no-cache");
	if (dl.useETag) {
		if (const std::optional<std::string> etag = getETag(dl.name))
			data.curlw->AddHeader("If-None-Match: " + *etag);
	}
	curl_multi_add_handle(multi, curl);
	return true;
}

std::optional<std::string> ResponseETag(CURL* curl)
{
	curl_header* header = nullptr;
	// Request -1 is the last one of a redirect chain, so the tag is that of the final answer. The
	// header belongs to the handle, hence the copy.
	if (curl_easy_header(curl, "ETag", 0, CURLH_HEADER, -1, &header) != CURLHE_OK || header == nullptr)
		return std::nullopt;
	return std::string(header->value);
}

void RecordSuccess(CURL* curl, HTTPStats& stats)
{
	curl_off_t firstByte = 0;
	curl_off_t total = 0;
	long version = 0;
	curl_easy_getinfo(curl, CURLINFO_STARTTRANSFER_TIME_T, &firstByte);
	curl_easy_getinfo(curl, CURLINFO_TOTAL_TIME_T, &total);
	curl_easy_getinfo(curl, CURLINFO_HTTP_VERSION, &version);
	if (stats.httpVersion && *stats.httpVersion != version) {
		LOG_WARN("Multiple http versions used for transfer, %s and %s",
		         curlHttpVersionToString(*stats.httpVersion).c_str(), curlHttpVersionToString(version).c_str());
	}
	stats.httpVersion = version;
	stats.firstByteUs.push_back(firstByte);
	stats.totalUs.push_back(total);
}

/// A failed transfer: queued for a retry when it may be tried again; false when the run must stop.
bool HandleFailure(const CURLMsg& msg, DownloadData& data, long httpCode, std::vector<DownloadData*>& retries,
                   HTTPStats& stats)
{
	const CURLcode result = msg.data.result;
	const long limit = DownloaderHooks::Timeouts().transferSeconds;
	const bool outOfTime = limit > 0 && data.first_attempt &&
	                       std::chrono::steady_clock::now() - *data.first_attempt >= std::chrono::seconds(limit);
	if (outOfTime)
		LOG_ERROR("Download of %s took longer than %lds", data.download->name.c_str(), limit);
	// A retry needs time left, no abort request and an error worth repeating; failing any of
	// these, the caller stops the run.
	const bool retry = !outOfTime && !IDownloader::AbortDownloads() && isRetryable(result, httpCode);
	if (retry) {
		curl_off_t retryAfterSeconds = 0;
		// Read now, because the caller drops the handle right after; it stays 0 when the server
		// named no wait.
		curl_easy_getinfo(msg.easy_handle, CURLINFO_RETRY_AFTER, &retryAfterSeconds);
		data.retry_after = retryAfterSeconds;
		retries.push_back(&data);
	}
	++stats.failed;
	LOG_ERROR("CURL error(%d:%d): %s %d (%s)%s", static_cast<int>(msg.msg), static_cast<int>(result),
	          curl_easy_strerror(result), static_cast<int>(httpCode), data.mirror.c_str(),
	          retry ? ", will retry" : ", aborting");
	return retry;
}

bool processMessages(CURLM* multi, std::vector<DownloadData*>& retries, HTTPStats& stats)
{
	bool ok = true;
	int left = 0;
	// A message is no longer valid once its handle is removed, so the result is used before that.
	// A fatal failure does not end the loop, so the other finished transfers are still cleaned up.
	while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
		if (msg->msg != CURLMSG_DONE) {
			LOG_ERROR("Unhandled message %d", static_cast<int>(msg->msg));
			continue;
		}
		CURL* curl = msg->easy_handle;
		DownloadData* data = nullptr;
		curl_easy_getinfo(curl, CURLINFO_PRIVATE, &data);
		long httpCode = 0;
		curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &httpCode);
		// the last block first, so the record's state and file are as if each buffer had been written
		QueueWrites(*data);
		if (msg->data.result == CURLE_OK) {
			// The tag is fetched here, not on the worker, since the handle may be gone by the time
			// the step runs.
			QueueSuccess(*data, httpCode, ResponseETag(curl));
			RecordSuccess(curl, stats);
		} else if (!HandleFailure(*msg, *data, httpCode, retries, stats)) {
			ok = false;
		}
		// Queued for success and failure alike, behind the record's writes and its finishing step.
		data->io->submit(ioFailureWrap(*data, cleanupDownload));
		curl_multi_remove_handle(multi, curl);
		data->curlw.reset();
	}
	return ok;
}

/// The transfers of one run, driven from the calling thread.
class CHttpRun {
public:
	CHttpRun(std::vector<std::unique_ptr<DownloadData>> list, int maxParallel, uint32_t workers)
	    : multi(CurlWrapper::GetMultiHandle()), downloads(std::move(list)), maxParallel(maxParallel),
	      pool(workers, IOQueueSize), throttler(MakeThrottler(maxParallel))
	{
		for (const auto& data : downloads) {
			data->io = pool.getHandle();
			// Points into this object, so the run must stay where it is while records use the
			// flag.
			data->failure = &failure;
		}
	}

	bool Run()
	{
		const bool completed = Loop();
		if (completed) {
			LOG_INFO("Download: num files: %u, protocol: %s, to first byte: %s, transfer: %s, num retried errors: %d",
			         static_cast<unsigned>(downloads.size()),
			         curlHttpVersionToString(stats.httpVersion.value_or(0)).c_str(),
			         computeStats(stats.firstByteUs).c_str(), computeStats(stats.totalUs).c_str(), stats.failed);
		}
		End();
		// A finished loop is not yet a success: file steps may still have been waiting, so the
		// flag is read after End.
		return completed && !failure;
	}

private:
	static Throttler MakeThrottler(int maxParallel)
	{
		const auto [limit, burst] = getMaxReqsPerSecLimit();
		// The burst is capped by the parallel maximum: a burst of 100 with 10 parallel transfers
		// becomes 10.
		return Throttler(limit, std::min<uint32_t>(burst, static_cast<uint32_t>(std::max(maxParallel, 1))));
	}

	/// False when the run stopped early.
	bool Loop()
	{
		while (running > 0 || next < downloads.size()) {
			if (const CURLMcode code = curl_multi_perform(multi, &running); code != CURLM_OK) {
				LOG_ERROR("curl_multi_perform failed, code %d.\n", static_cast<int>(code));
				return false;
			}
			if (!processMessages(multi, retries, stats) || !ScheduleRetries() || !StartDue())
				return false;
			// Waits at most 20 ms, so due retries and worker results are noticed even when no
			// socket stirs.
			if (const CURLMcode code = curl_multi_poll(multi, nullptr, 0, 20, nullptr); code != CURLM_OK) {
				LOG_ERROR("curl_multi_poll, code %d.\n", static_cast<int>(code));
				return false;
			}
			pool.pullResults();
			if (failure)
				return false;
		}
		return true;
	}

	bool ScheduleRetries()
	{
		for (DownloadData* data : retries) {
			if (!computeRetry(*data))
				return false;
			retryHeap.push(data);
		}
		retries.clear();
		return true;
	}

	/// Due retries first, then new downloads, as far as the throttle and the maximum allow.
	bool StartDue()
	{
		throttler.refill_bucket();
		// curl_multi_perform has just overwritten running with the active transfers, so waiting
		// retries are added back. With 2 active and 3 waiting it is 5: a maximum of 6 leaves room
		// for one new download, and the loop does not end while a retry waits. Starting a retry
		// therefore does not raise the count.
		running += static_cast<int>(retryHeap.size());
		const auto now = DownloaderHooks::Now();
		// The token is asked for last, so none is spent while no retry is due.
		while (!retryHeap.empty() && retryHeap.top()->next_retry <= now && throttler.get_token()) {
			if (!setupDownload(multi, *retryHeap.top()))
				return false;
			retryHeap.pop();
		}
		while (running < maxParallel && next < downloads.size() && throttler.get_token()) {
			if (!setupDownload(multi, *downloads[next++]))
				return false;
			++running;
		}
		return true;
	}

	void End()
	{
		// Workers must be done before the records' files are cleaned up on this thread.
		pool.finish();
		for (const auto& data : downloads) {
			cleanupDownload(*data);
			// Still set only for transfers cut off by an early stop; they are taken off the shared
			// multi handle so that the next run does not inherit them.
			if (data->curlw != nullptr) {
				curl_multi_remove_handle(multi, data->curlw->GetHandle());
				data->curlw.reset();
			}
		}
	}

	CURLM* multi;
	std::vector<std::unique_ptr<DownloadData>> downloads;
	size_t next = 0;
	int maxParallel;
	int running = 0;
	bool failure = false;
	// Declared after the records and the flag, so it is destroyed before them.
	IOThreadPool pool;
	Throttler throttler;
	std::vector<DownloadData*> retries;
	RetryHeap retryHeap;
	HTTPStats stats;
};
} // namespace

uint32_t ioWorkerCount(size_t records)
{
	if (records <= 9)
		return 1;
	const unsigned int cores = std::thread::hardware_concurrency();
	// The core count may be reported as 0, which becomes 1. Ten records on 8 cores get 8 workers,
	// on 64 cores 16.
	return std::clamp(cores, 1u, 16u);
}

// Finished and non-HTTP records are skipped, and a list with nothing left counts as success. One
// record without a mirror refuses the whole list before any transfer starts.
bool CHttpDownloader::download(std::list<IDownload*>& download, int max_parallel)
{
	std::vector<std::unique_ptr<DownloadData>> taken;
	// Lives here, ahead of the run, because every record taken keeps a pointer to it.
	SAggregateProgress aggregate;
	for (IDownload* dl : download) {
		if (dl->state == IDownload::STATE_FINISHED || dl->downloadType != IDownload::DOWNLOAD_HTTP)
			continue;
		if (dl->getMirrorCount() == 0) {
			LOG_WARN("No mirrors found");
			return false;
		}
		// progress of an earlier run would be taken off this run's sum
		dl->updateProgress(0);
		auto data = std::make_unique<DownloadData>();
		data->download = dl;
		data->aggregate = &aggregate;
		data->size = static_cast<uint64_t>(dl->size > 0 ? dl->size : dl->approxSize);
		aggregate.total += data->size;
		taken.push_back(std::move(data));
	}
	if (taken.empty())
		return true;
	if (CurlWrapper::GetMultiHandle() == nullptr) {
		LOG_ERROR("Download started before DownloadInit");
		return false;
	}
	std::minstd_rand0 shuffle(std::max<uint32_t>(DownloaderHooks::NextSeed() % 2147483647u, 1));
	std::shuffle(taken.begin(), taken.end(), shuffle);
	// the workers use the file system's one instance, which is made without a lock
	CFileSystem::GetInstance();
	// The worker count comes from the full list, skipped records included.
	CHttpRun run(std::move(taken), std::max(max_parallel, 1), ioWorkerCount(download.size()));
	return run.Run();
}
