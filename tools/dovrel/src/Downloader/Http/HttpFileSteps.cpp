#include "Downloader/Download.h"
#include "Downloader/Http/DownloadData.h"
#include "Downloader/Http/ETag.h"
#include "Downloader/Http/HttpSteps.h"
#include "Downloader/IDownloader.h"
#include "FileSystem/File.h"
#include "FileSystem/FileSystem.h"
#include "FileSystem/IHash.h"
#include "Logger.h"

#include <sys/statvfs.h>
#include <unistd.h>
#include <zlib.h>

#include <climits>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {
/// Received bytes go to the worker in blocks of this size (the last one smaller).
constexpr size_t WriteBlockBytes = 1u << 20;
/// The most a download of no listed size may bring: far above any archive or engine.
constexpr uint64_t MaxUnlistedBytes = uint64_t(16) << 30;
/// What every download leaves free of its disk, for the game's replays, saves and logs.
constexpr uint64_t DiskReserveBytes = uint64_t(256) << 20;

/// A step that failed leaves this for the driving thread: the run stops.
IOThreadPool::Callback RaiseFailure(DownloadData& data)
{
	bool* failure = data.failure;
	return [failure] {
		if (failure != nullptr)
			*failure = true;
	};
}

std::optional<IOThreadPool::Callback> Fail(DownloadData& data)
{
	data.ioFailed = true;
	return RaiseFailure(data);
}

bool OpenStep(DownloadData& data)
{
	IDownload& dl = *data.download;
	dl.file = std::make_unique<CFile>();
	if (!dl.file->Open(dl.name)) {
		dl.file.reset();
		return false;
	}
	if (dl.fileHash != nullptr)
		dl.fileHash->Init();
	return true;
}

bool WriteStep(DownloadData& data, const std::vector<char>& bytes)
{
	IDownload& dl = *data.download;
	dl.state = IDownload::STATE_DOWNLOADING;
	if (dl.fileHash != nullptr)
		dl.fileHash->Update(bytes.data(), static_cast<int>(bytes.size()));
	return dl.file != nullptr && dl.file->Write(bytes.data(), static_cast<int>(bytes.size()));
}

bool handleSuccessTransfer(DownloadData& data, long httpCode, const std::optional<std::string>& etag)
{
	IDownload& dl = *data.download;
	if (httpCode == 304) {
		dl.state = IDownload::STATE_FINISHED;
		data.not_modified = true;
		return true;
	}
	if (dl.fileHash != nullptr) {
		dl.fileHash->Final();
		if (!dl.fileHash->compare(dl.expectedHash.get())) {
			dl.state = IDownload::STATE_FAILED;
			LOG_ERROR("File %s hash validation failed.", dl.name.c_str());
			return false;
		}
		if (dl.writeMd5File)
			writeMd5SumFile(data);
	}
	dl.state = IDownload::STATE_FINISHED;
	if (dl.useETag && etag) {
		if (!cleanupDownload(data))
			return false;
		setETag(dl.name, *etag);
	}
	return true;
}

std::string BaseName(const std::string& path)
{
	const size_t slash = path.rfind('/');
	return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// Writes the whole line; false (logged) when zlib refuses.
bool GzWriteAll(gzFile gz, const std::string& path, const std::string& line)
{
	size_t written = 0;
	while (written < line.size()) {
		const int n = gzwrite(gz, line.data() + written, static_cast<unsigned>(line.size() - written));
		if (n <= 0) {
			int errnum = 0;
			const char* message = gzerror(gz, &errnum);
			LOG_ERROR("Failed to gzwrite to %s: (%d) %s", path.c_str(), errnum, message);
			return false;
		}
		written += static_cast<size_t>(n);
	}
	return true;
}
/// Whether the attempt may go on receiving: never past the size the listing gave (a mirror
/// that streams more is broken or hostile), past MaxUnlistedBytes when none did, nor into
/// the last DiskReserveBytes of the disk the file is written to (checked once a block).
bool MayReceive(const DownloadData& data)
{
	const IDownload& dl = *data.download;
	if (dl.size > 0 && data.received > static_cast<uint64_t>(dl.size)) {
		LOG_ERROR("%s: the mirror sent more than the %lld bytes the listing gives; download stopped", dl.name.c_str(),
		          static_cast<long long>(dl.size));
		return false;
	}
	if (dl.size <= 0 && data.received > MaxUnlistedBytes) {
		LOG_ERROR("%s: the mirror sent more than %llu bytes for a file of no listed size; download stopped",
		          dl.name.c_str(), static_cast<unsigned long long>(MaxUnlistedBytes));
		return false;
	}
	const bool blockStarts = data.pending == nullptr || data.pending->empty();
	if (!blockStarts)
		return true;
	struct statvfs disk {};
	const std::string dir = CFileSystem::DirName(dl.name);
	if (statvfs(dir.empty() ? "." : dir.c_str(), &disk) != 0)
		return true;
	const uint64_t freeBytes = static_cast<uint64_t>(disk.f_bavail) * static_cast<uint64_t>(disk.f_frsize);
	if (freeBytes < DiskReserveBytes + WriteBlockBytes) {
		LOG_ERROR("%s: the disk has %llu MiB left, less than the %llu MiB kept free; download stopped", dl.name.c_str(),
		          static_cast<unsigned long long>(freeBytes >> 20),
		          static_cast<unsigned long long>(DiskReserveBytes >> 20));
		return false;
	}
	return true;
}
} // namespace

DownloadData::DownloadData() = default;

void ReportProgress(uint64_t done, uint64_t total)
{
	if (IDownloader::listener == nullptr)
		return;
	// halved together, the ratio the listener draws stays right where the counts would wrap
	while (total > static_cast<uint64_t>(INT_MAX)) {
		total >>= 1;
		done >>= 1;
	}
	if (done > total)
		done = total;
	IDownloader::listener(static_cast<int>(done), static_cast<int>(total));
}

void DownloadData::updateProgress(int64_t total, int64_t done)
{
	if (aggregate == nullptr) {
		download->updateProgress(static_cast<uint64_t>(done));
		ReportProgress(static_cast<uint64_t>(done), static_cast<uint64_t>(total));
		LOG_PROGRESS(done, total, done >= total);
		return;
	}
	const uint64_t previous = download->getProgress();
	download->updateProgress(static_cast<uint64_t>(done));
	const double ratio = static_cast<double>(size) / static_cast<double>(total);
	// unsigned on purpose: a retry that starts over lowers the sum again
	aggregate->done += static_cast<uint64_t>(static_cast<double>(done) * ratio) -
	                   static_cast<uint64_t>(static_cast<double>(previous) * ratio);
	ReportProgress(aggregate->done, aggregate->total);
	LOG_PROGRESS(static_cast<int64_t>(aggregate->done), static_cast<int64_t>(aggregate->total),
	             aggregate->done >= aggregate->total);
}

int progress_func(void* data, curl_off_t total, curl_off_t done, curl_off_t, curl_off_t)
{
	// before the size check: a reply of unknown length must stop as promptly as any other
	if (IDownloader::AbortDownloads())
		return 1;
	if (total <= 0)
		return 0;
	static_cast<DownloadData*>(data)->updateProgress(total, done);
	return 0;
}

size_t multi_write_data(void* ptr, size_t size, size_t nmemb, void* userp)
{
	if (IDownloader::AbortDownloads())
		return std::numeric_limits<size_t>::max();
	auto* data = static_cast<DownloadData*>(userp);
	const size_t bytes = size * nmemb;
	data->received += bytes;
	if (!MayReceive(*data))
		return 0; // curl ends the transfer with a write error, and its file is removed
	if (data->pending == nullptr) {
		data->pending = std::make_shared<std::vector<char>>();
		data->pending->reserve(WriteBlockBytes);
	}
	data->pending->insert(data->pending->end(), static_cast<char*>(ptr), static_cast<char*>(ptr) + bytes);
	if (data->pending->size() >= WriteBlockBytes)
		QueueWrites(*data);
	return bytes;
}

void QueueWrites(DownloadData& data)
{
	std::shared_ptr<std::vector<char>> buffer = std::move(data.pending);
	if (buffer == nullptr)
		return;
	DownloadData* owner = &data;
	data.io->submit([owner, buffer]() -> std::optional<IOThreadPool::Callback> {
		if (owner->ioFailed)
			return std::nullopt;
		if (!WriteStep(*owner, *buffer))
			return Fail(*owner);
		return std::nullopt;
	});
}

void QueueOpen(DownloadData& data)
{
	// bytes of an earlier attempt would land in this one's file
	data.pending.reset();
	data.received = 0;
	data.io->submit([&data]() -> std::optional<IOThreadPool::Callback> {
		if (data.ioFailed)
			return std::nullopt;
		if (!OpenStep(data))
			return Fail(data);
		return std::nullopt;
	});
}

void QueueSuccess(DownloadData& data, long httpCode, std::optional<std::string> etag)
{
	data.io->submit([&data, httpCode, etag = std::move(etag)]() -> std::optional<IOThreadPool::Callback> {
		if (data.ioFailed)
			return std::nullopt;
		if (!handleSuccessTransfer(data, httpCode, etag))
			return Fail(data);
		return std::nullopt;
	});
}

bool cleanupDownload(DownloadData& data)
{
	IDownload& dl = *data.download;
	if (dl.file == nullptr)
		return true;
	bool keep = false;
	if (dl.state == IDownload::STATE_DOWNLOADING)
		dl.state = IDownload::STATE_FAILED;
	else if (dl.state == IDownload::STATE_FINISHED)
		keep = !data.not_modified;
	const bool closed = dl.file->Close(!keep);
	dl.file.reset();
	return closed;
}

IOThreadPool::Task ioFailureWrap(DownloadData& data, std::function<bool(DownloadData&)> step)
{
	return [&data, step = std::move(step)]() -> std::optional<IOThreadPool::Callback> {
		if (data.ioFailed)
			return std::nullopt;
		if (!step(data))
			return Fail(data);
		return std::nullopt;
	};
}

void writeMd5SumFile(const DownloadData& data)
{
	const IDownload& dl = *data.download;
	const std::string path = dl.name + ".md5.gz";
	FILE* f = CFileSystem::propen(path, "wb");
	if (f == nullptr)
		return;
	const int fd = CFileSystem::dupFileFD(f);
	if (fd < 0) {
		fclose(f);
		return;
	}
	gzFile gz = gzdopen(fd, "wb");
	if (gz == nullptr) {
		LOG_ERROR("Could not gzdopen %s", path.c_str());
		close(fd);
		fclose(f);
		return;
	}
	const std::string line = dl.expectedHash->toString() + "  " + BaseName(dl.name) + "\n";
	const bool written = GzWriteAll(gz, path, line);
	if (gzclose(gz) != Z_OK && written)
		LOG_ERROR("Error in gzclose of %s", path.c_str());
	fclose(f);
}
