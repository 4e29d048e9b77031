// The first byte picks the reader, the rest is its input: 0 a search reply,
// 1 an ETag side file, 2 a command line (arguments split at zero bytes).
#include "Downloader/Http/ETag.h"
#include "Downloader/Http/HttpDownloader.h"
#include "FileSystem/FileSystem.h"
#include "Logger.h"
#include "Util.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <string>
#include <vector>

namespace {
// Feeds fuzzer bytes to three readers of the downloader and aborts when a result breaks a rule
// checked here. LLVMFuzzerTestOneInput strips the selector byte and passes the rest to one reader
// function. They share the directory that WorkDir creates on its first call, which also sets the
// write path, so that call comes before any reader runs.
const std::string& WorkDir()
{
	static const std::string dir = [] {
		char pattern[] = "/tmp/http-answer-fuzz-XXXXXX";
		const char* made = mkdtemp(pattern);
		const std::string path = made != nullptr ? made : "/tmp";
		LOG_DISABLE(true);
		CFileSystem::GetInstance()->setWritePath(path + "/data");
		FILE* f = fopen((path + "/target").c_str(), "wb");
		if (f != nullptr) {
			fputs("target", f);
			fclose(f);
		}
		return path;
	}();
	return dir;
}

void SearchReply(const std::string& input)
{
	std::list<IDownload*> records;
	CHttpDownloader::ParseResult("fuzz", input, records);
	for (const IDownload* dl : records) {
		// every record lands below the write path, never above it
		if (dl->name.find("/../") != std::string::npos || dl->name.ends_with("/.."))
			std::abort();
	}
	IDownloader::freeResult(records);
}

void ETagFile(const std::string& input)
{
	const std::string target = WorkDir() + "/target";
	FILE* f = fopen((target + ".etag").c_str(), "wb");
	if (f == nullptr)
		return;
	fwrite(input.data(), 1, input.size(), f);
	fclose(f);
	const std::optional<std::string> tag = getETag(target);
	// Having no tag is a valid answer. A tag that is returned must hold no CR or LF, since either
	// would end an HTTP header line early.
	if (tag && tag->find_first_of("\r\n") != std::string::npos)
		std::abort();
}

void CommandLine(const std::string& input)
{
	std::vector<std::string> args{"dovrel"};
	size_t start = 0;
	// The loop takes one step past the last byte so that the final argument is closed without a
	// trailing zero: "a\0b" gives "a" and "b", and empty input gives one empty argument.
	for (size_t i = 0; i <= input.size(); ++i) {
		if (i == input.size() || input[i] == '\0') {
			args.push_back(input.substr(start, i - start));
			start = i + 1;
		}
	}
	// These pointers lead into the strings of args, so they are taken only once args has stopped
	// growing.
	std::vector<char*> argv;
	for (std::string& a : args)
		argv.push_back(a.data());
	try {
		parseArguments(static_cast<int>(argv.size()), argv.data(),
		               {{"filesystem-writepath", true}, {"category", true}, {"disable-fetch-depends", false}});
	} catch (const ArgumentParseEx&) {
	}
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	WorkDir();
	if (size == 0)
		return 0;
	const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
	// The remainder maps every byte value to a reader: 7 % 3 is 1, the ETag file.
	switch (data[0] % 3) {
	case 0:
		SearchReply(input);
		break;
	case 1:
		ETagFile(input);
		break;
	default:
		CommandLine(input);
	}
	return 0;
}
