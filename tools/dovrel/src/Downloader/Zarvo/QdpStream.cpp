// The streamed transfer of a package's missing pool files: one request with
// the bit set of the wanted entries, one reply of length-prefixed pool files
// split as it arrives.
#include "Downloader/CurlWrapper.h"
#include "Downloader/Download.h"
#include "Downloader/IDownloader.h"
#include "Downloader/Zarvo/Qdp.h"
#include "FileSystem/File.h"
#include "FileSystem/HashMD5.h"
#include "Logger.h"
#include "Util.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>

namespace {
constexpr size_t StreamError = std::numeric_limits<size_t>::max();

/// Bit i (least significant first) of byte i / 8 asks for entry i.
std::vector<char> WantedBits(const std::vector<FileData>& files)
{
	// One byte more than the division gives, so a remainder has room: of 10 files, wanting 0, 3
	// and 9 gives the bytes 0x09 and 0x02. With 8 files the second byte stays zero.
	std::vector<char> bits(files.size() / 8 + 1, 0);
	for (size_t i = 0; i < files.size(); ++i) {
		if (files[i].download)
			bits[i / 8] = static_cast<char>(bits[i / 8] | (1 << (i % 8)));
	}
	return bits;
}

size_t WriteCallback(char* data, size_t size, size_t count, void* user)
{
	return write_streamed_data(data, size, count, static_cast<CQdp*>(user));
}

int ProgressCallback(void* user, curl_off_t total, curl_off_t now, curl_off_t uploadTotal, curl_off_t uploadNow)
{
	return progress_func(static_cast<CQdp*>(user), total, now, uploadTotal, uploadNow);
}
} // namespace

void CQdp::ResetStream()
{
	// whatever was left open never completed: its temporary file goes, an older copy stays
	if (fileHandle != nullptr)
		fileHandle->Close(true);
	fileHandle.reset();
	currentEntry = 0;
	fileName.clear();
	filePos = 0;
	prefixLen = 0;
	std::memset(prefixBuf, 0, sizeof(prefixBuf));
}

bool CQdp::downloadStream()
{
	const std::string url = baseUrl + "/streamer.cgi?" + md5;
	CurlWrapper curlw;
	LOG_INFO("Using zarvo");
	LOG_INFO("%s", url.c_str());
	ResetStream();

	const std::vector<char> bits = WantedBits(files);
	// Compressing a tiny bit set can make it longer, hence the 1024 spare bytes. bodySize goes in
	// as the capacity and is then used as the compressed length.
	std::vector<char> body(2 * (files.size() + 512), 0);
	int bodySize = static_cast<int>(body.size());
	if (gzip_str(bits.data(), static_cast<int>(bits.size()), body.data(), &bodySize) != 0)
		return false;

	CURL* curl = curlw.GetHandle();
	curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
	// libcurl keeps the pointer without copying, so body must outlive curl_easy_perform. The size
	// is set explicitly because compressed data may contain zero bytes.
	curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
	curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(bodySize));
	curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteCallback);
	curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
	// Without this libcurl never calls the progress callback, which is also where a stalled
	// transfer notices the abort flag.
	curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
	curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, ProgressCallback);
	curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
	const CURLcode result = curl_easy_perform(curl);
	// Runs before the result is looked at: a reply cut off inside a record leaves a file open
	// whether or not libcurl reports an error.
	ResetStream();
	if (result != CURLE_OK) {
		LOG_ERROR("Curl error: %s", curl_easy_strerror(result));
		return false;
	}
	return true;
}

bool CQdp::OpenNextFile()
{
	// Records are matched to the requested entries in list order, so entries not asked for are
	// stepped over to find the one this record belongs to.
	while (currentEntry < files.size() && !files[currentEntry].download)
		++currentEntry;
	// more records than were asked for
	if (currentEntry >= files.size())
		return false;
	FileData& entry = files[currentEntry];
	entry.compsize = parse_int32(prefixBuf);
	fileName = CFileSystem::GetInstance()->getPoolFilename(IHash::toString(entry.md5, sizeof(entry.md5)));
	fileHandle = std::make_unique<CFile>();
	if (!fileHandle->Open(fileName)) {
		LOG_ERROR("couldn't open %s", entry.name.c_str());
		fileHandle.reset();
		return false;
	}
	filePos = 0;
	return true;
}

void CQdp::dump_data() const
{
	const int compsize = currentEntry < files.size() ? static_cast<int>(files[currentEntry].compsize) : 0;
	LOG_WARN("%s %d\n", fileName.c_str(), compsize);
}

bool CQdp::WriteData(const char*& data, size_t& left)
{
	FileData& entry = files[currentEntry];
	// n below never exceeds compsize, so this limit keeps its cast to int in range; a prefix that
	// gives 0x80000000 is refused.
	if (entry.compsize > static_cast<uint32_t>(INT32_MAX)) {
		dump_data();
		return false;
	}
	// With compsize 1000, filePos 900 and 500 bytes left, 100 go to this file and 400 remain for
	// the caller's next prefix.
	const size_t n = std::min<size_t>(entry.compsize - filePos, left);
	if (n > 0) {
		if (!fileHandle->Write(data, static_cast<int>(n))) {
			dump_data();
			return false;
		}
		filePos += static_cast<uint32_t>(n);
		data += n;
		left -= n;
	}
	if (filePos < entry.compsize)
		return true;
	const bool closed = fileHandle->Close(false);
	fileHandle.reset();
	filePos = 0;
	prefixLen = 0;
	if (!closed || !CFileSystem::GetInstance()->fileIsValid(entry, fileName)) {
		LOG_ERROR("File is broken?!: %s", fileName.c_str());
		// A broken file left in the pool would count as present at the next listing.
		CFileSystem::removeFile(fileName);
		dump_data();
		return false;
	}
	++currentEntry;
	std::memset(prefixBuf, 0, sizeof(prefixBuf));
	return true;
}

size_t write_streamed_data(const void* data, size_t size, size_t count, CQdp* qdp)
{
	if (qdp == nullptr) {
		LOG_ERROR("nullptr in write_stream_data");
		return StreamError;
	}
	if (IDownloader::AbortDownloads())
		return StreamError;
	const size_t total = size * count;
	const char* pos = static_cast<const char*>(data);
	size_t left = total;
	while (left > 0) {
		// A chunk may end anywhere, even inside the prefix: after 3 of its bytes prefixLen stays 3
		// and the next chunk supplies the fourth.
		if (qdp->prefixLen < 4) {
			const size_t n = std::min<size_t>(left, 4 - qdp->prefixLen);
			std::memcpy(qdp->prefixBuf + qdp->prefixLen, pos, n);
			qdp->prefixLen += static_cast<uint32_t>(n);
			pos += n;
			left -= n;
			if (qdp->prefixLen < 4)
				return total;
		}
		if (qdp->fileHandle == nullptr && !qdp->OpenNextFile())
			return StreamError;
		// Called even when the prefix ended the chunk: a record of length zero has no further
		// bytes and must be closed and checked now.
		if (!qdp->WriteData(pos, left))
			return StreamError;
	}
	return total;
}

int progress_func(CQdp* qdp, int64_t total, int64_t now, int64_t, int64_t)
{
	if (IDownloader::AbortDownloads())
		return -1;
	IDownload* record = qdp != nullptr ? qdp->download : nullptr;
	if (record == nullptr)
		return 0;
	// Figures are stored per package, so repeated calls replace them instead of adding up. Two
	// packages at 300 of 300 and 50 of 200 give the record size 500 and progress 350.
	record->packageTotals[qdp] = static_cast<uint64_t>(std::max<int64_t>(total, 0));
	record->packageDone[qdp] = static_cast<uint64_t>(std::max<int64_t>(now, 0));
	uint64_t sumTotal = 0;
	uint64_t sumDone = 0;
	for (const auto& [key, value] : record->packageTotals)
		sumTotal += value;
	for (const auto& [key, value] : record->packageDone)
		sumDone += value;
	record->size = static_cast<int64_t>(sumTotal);
	if (IDownloader::listener != nullptr)
		IDownloader::listener(static_cast<int>(now), static_cast<int>(total));
	record->updateProgress(sumDone);
	if (total == now)
		LOG_PROGRESS(total, total, true);
	else
		LOG_PROGRESS(now, total, false);
	return 0;
}
