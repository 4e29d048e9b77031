// The downloader from the command line: searches each name given, queues every
// result and downloads it, in the same call order as the engine's download
// queue, showing the progress line. Exits with the last non-zero result code.
#include "Logger.h"
#include "Util.h"
#include "dovrel.h"

#include <cstdio>
#include <map>
#include <string>

namespace {
void PrintUsage()
{
	std::printf("usage: dovrel [--filesystem-writepath DIR] [--category map|game|engine|...] "
	            "[--disable-fetch-depends] [--disable-logging] NAME...\n"
	            "Searches each NAME, downloads what was found into DIR; exit status: the last failing "
	            "result (2 nothing found or not completed, 5 disk full, 6 dependency missing).\n");
}

void IgnoreProgress(int, int) {}

/// One download as the engine runs it: 0 or the downloader's error code.
int DownloadOne(DownloadEnum::Category category, const std::string& name)
{
	SetDownloadListener(IgnoreProgress);
	const int results = DownloadSearch(category, name.c_str());
	if (results <= 0)
		return 2;
	for (int i = 0; i < results; ++i) {
		downloadInfo info{};
		DownloadAdd(static_cast<unsigned int>(i));
		DownloadGetInfo(i, info);
	}
	return DownloadStart();
}

DownloadEnum::Category ParseCategory(const std::map<std::string, std::vector<std::string>>& options)
{
	const auto it = options.find("category");
	if (it == options.end() || it->second.empty())
		return DownloadEnum::CAT_NONE;
	const std::string& text = it->second.back();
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
		args = parseArguments(argc, argv,
		                      {{"filesystem-writepath", true},
		                       {"category", true},
		                       {"disable-fetch-depends", false},
		                       {"disable-logging", false},
		                       {"help", false}});
	} catch (const ArgumentParseEx& e) {
		std::fprintf(stderr, "%s\n", e.what());
		PrintUsage();
		return 1;
	}
	if (args.options.contains("help") || args.positional.empty()) {
		PrintUsage();
		return args.options.contains("help") ? 0 : 1;
	}
	DownloadDisableLogging(args.options.contains("disable-logging"));
	const DownloadEnum::Category category = ParseCategory(args.options);

	DownloadInit();
	if (const auto path = args.options.find("filesystem-writepath"); path != args.options.end() && !path->second.empty())
		DownloadSetConfig(CONFIG_WRITE_PATH, path->second.back().c_str());
	const bool fetchDepends = !args.options.contains("disable-fetch-depends");
	DownloadSetConfig(CONFIG_FETCH_DEPENDS, &fetchDepends);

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
