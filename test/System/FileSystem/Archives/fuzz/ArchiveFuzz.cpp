// libFuzzer target: one archive kind (the program's fuzzInputKind: zip,
// sevenzip or pool) opened from the fuzzer's bytes and every listed file read.
// Crashes, leaks and oversized allocations are what the run looks for.
#include "System/Exceptions.h"
#include "System/FileSystem/Archives/PoolArchive.h"
#include "System/FileSystem/Archives/SevenZipArchive.h"
#include "System/FileSystem/Archives/ZipArchive.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/Level.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

// the archive kind of this program, given by its build
extern const char* const fuzzInputKind;

namespace {
std::string TempFile(const uint8_t* data, size_t size)
{
	char path[] = "/tmp/archive-fuzz-XXXXXX";
	const int fd = mkstemp(path);
	if (fd < 0)
		return "";
	const ssize_t written = write(fd, data, size);
	close(fd);
	if (written != static_cast<ssize_t>(size)) {
		unlink(path);
		return "";
	}
	return path;
}

std::unique_ptr<IArchive> Open(const std::string& path)
{
	const std::string_view kind = fuzzInputKind;
	if (kind == "zip")
		return std::make_unique<CZipArchive>(path);
	if (kind == "sevenzip")
		return std::make_unique<CSevenZipArchive>(path);
	return std::make_unique<CPoolArchive>(path);
}
} // namespace

// The readers log every rejected input. With no log file open, the log keeps
// those records in memory, which the fuzzer would take for a leak per input;
// only fatal records pass.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	log_filter_global_setMinLevel(LOG_LEVEL_FATAL);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string path = TempFile(data, size);
	if (path.empty())
		return 0;
	try {
		std::unique_ptr<IArchive> ar = Open(path);
		std::vector<uint8_t> buf;
		// Pool files are looked up next to the descriptor and are absent here; reading
		// them would only exercise the retry loop.
		const bool readFiles = ar->GetType() != ARCHIVE_TYPE_QDP;
		for (uint32_t fid = 0; readFiles && ar->IsOpen() && fid < ar->NumFiles(); ++fid) {
			ar->FileInfo(fid);
			ar->GetFile(fid, buf);
		}
		ar->FindFile("modinfo.lua");
	} catch (const content_error&) {
	}
	unlink(path.c_str());
	return 0;
}
