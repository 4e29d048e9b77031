// The downloader from the command line: searches each name given, queues every
// result and downloads it, in the same call order as the engine's download
// queue, showing the progress line. Exits with the last non-zero result code.
#include "Logger.h"
#include "Util.h"
#include "dovrel.h"

#include <cstdio>
#include <map>
#include <string>
#include <utility>

namespace {
void PrintUsage()
{
	std::printf("usage: dovrel [--filesystem-writepath DIR] [--category map|game|engine|...] "
	            "[--disable-fetch-depends] [--disable-logging] [--low-speed-limit BYTES] [--low-speed-time SECONDS] "
	            "[--transfer-timeout SECONDS] NAME...\n"
	            "Searches each NAME, downloads what was found into DIR; a transfer below BYTES a second for "
	            "SECONDS (10 and 30) fails, a download may take at most --transfer-timeout seconds (3600, 0 "
	            "for no limit); exit status: the last failing result (2 nothing found or not completed, 5 "
	            "disk full, 6 dependency missing).\n");
}

void IgnoreProgress(int, int) {}

/// One download as the engine runs it: 0 or the downloader's error code.
int DownloadOne(DownloadEnum::Category category, const std::string& name)
{
	SetDownloadListener(IgnoreProgress);
	const int results = DownloadSearch(category, name.c_str());
	// No result and a failed search are treated alike.
	if (results <= 0)
		return 2;
	for (int i = 0; i < results; ++i) {
		downloadInfo info{};
		// The id is the position in the latest search's results. The next DownloadSearch clears
		// both results and queue, so each name must be started before another is searched.
		DownloadAdd(static_cast<unsigned int>(i));
		DownloadGetInfo(i, info);
	}
	return DownloadStart();
}

/// A whole number of 0 or more; -1 for anything else.
long ParseSeconds(const std::string& text)
{
	// Nine digits at most keep the number within a 32-bit long, so std::stol cannot throw:
	// 999999999 passes, 1000000000 gives -1. Signs and spaces are refused as well.
	if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
		return -1;
	return std::stol(text);
}

DownloadEnum::Category ParseCategory(const std::map<std::string, std::vector<std::string>>& options)
{
	const auto it = options.find("category");
	if (it == options.end() || it->second.empty())
		return DownloadEnum::CAT_NONE;
	// When the option is repeated, the last one wins.
	const std::string& text = it->second.back();
	// The plain word is handled here; the search later turns CAT_ENGINE into the category of the
	// running platform.
	if (text == "engine")
		return DownloadEnum::CAT_ENGINE;
	return DownloadEnum::getCatFromStr(text);
}
} // namespace

int main(int argc, char** argv)
{
	ensureUtf8Argv(&argc, &argv);
	SParsedArguments args;
	try {
		// The flag beside each name says whether the option takes a value.
		args = parseArguments(argc, argv,
		                      {{"filesystem-writepath", true},
		                       {"category", true},
		                       {"disable-fetch-depends", false},
		                       {"disable-logging", false},
		                       {"low-speed-limit", true},
		                       {"low-speed-time", true},
		                       {"transfer-timeout", true},
		                       {"help", false}});
	} catch (const ArgumentParseEx& e) {
		std::fprintf(stderr, "%s\n", e.what());
		PrintUsage();
		return 1;
	}
	// A request for help is a success even when names are given too; a call without names is an
	// error.
	if (args.options.contains("help") || args.positional.empty()) {
		PrintUsage();
		return args.options.contains("help") ? 0 : 1;
	}
	// Logging is switched before DownloadInit so that start-up already obeys it.
	DownloadDisableLogging(args.options.contains("disable-logging"));
	const DownloadEnum::Category category = ParseCategory(args.options);

	// From here on each way out of main goes through DownloadShutdown.
	DownloadInit();
	if (const auto path = args.options.find("filesystem-writepath"); path != args.options.end() && !path->second.empty())
		DownloadSetConfig(CONFIG_WRITE_PATH, path->second.back().c_str());
	const bool fetchDepends = !args.options.contains("disable-fetch-depends");
	// DownloadSetConfig copies the bool during the call, so the address of a local is enough.
	DownloadSetConfig(CONFIG_FETCH_DEPENDS, &fetchDepends);
	for (const auto& [option, key] : {std::pair{"low-speed-limit", CONFIG_LOW_SPEED_LIMIT},
	                                  std::pair{"low-speed-time", CONFIG_LOW_SPEED_TIME},
	                                  std::pair{"transfer-timeout", CONFIG_TRANSFER_TIMEOUT}}) {
		const auto it = args.options.find(option);
		if (it == args.options.end() || it->second.empty())
			continue;
		// The variable must be a long, because DownloadSetConfig reads that type through the
		// untyped pointer. Options not given are skipped and keep their defaults;
		// "--low-speed-time=" has an empty value and ends in the error below.
		const long number = ParseSeconds(it->second.back());
		if (number < 0 || !DownloadSetConfig(key, &number)) {
			std::fprintf(stderr, "--%s needs a whole number of 0 or more, not \"%s\"\n", option,
			             it->second.back().c_str());
			DownloadShutdown();
			return 1;
		}
	}

	// A later success does not clear an earlier failure: results 2, 0, 5 exit with 5, and 2, 0
	// exit with 2.
	int status = 0;
	for (const std::string& name : args.positional) {
		const int result = DownloadOne(category, name);
		LOG_INFO("Download of %s: %s (%d)", name.c_str(), result == 0 ? "finished" : "failed", result);
		if (result != 0)
			status = result;
	}
	DownloadShutdown();
	return status;
}
