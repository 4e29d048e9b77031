// Reads arbitrary bytes, gzip-compressed into a file, as a replay: the header
// checks (turned into warnings, so that damaged headers are read on), the
// setup script, every record and the statistics. Replays come from strangers:
// nothing may crash, leak, hang or allocate what the file does not hold.
#include "../DemoTestUtil.h"
#include "System/Config/ConfigHandler.h"
#include "Net/Save/DemoReader.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/Level.h"

#include <unistd.h>

#include <cstdint>
#include <exception>
#include <limits>
#include <string>

namespace {
std::string workDir;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	log_filter_global_setMinLevel(LOG_LEVEL_FATAL);
	char dirTemplate[] = "/tmp/replay_reader_fuzz_XXXXXX";
	if (mkdtemp(dirTemplate) == nullptr)
		return 0;
	workDir = std::string(dirTemplate) + "/";
	ConfigHandler::InstantiateWithLocations({workDir + "settings.cfg"}, false);
	configHandler->SetString("DisableDemoVersionCheck", "1", true);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (workDir.empty())
		return 0;
	const std::string path = workDir + "input.qdfz";
	if (!WriteGzip(path, std::string(reinterpret_cast<const char*>(data), size)))
		return 0;
	try {
		CDemoReader reader(path, 0.0f);
		reader.LoadStats();
		// Every record is due at an infinite time; the count bounds a reader that never ends.
		for (size_t i = 0; i <= size && !reader.ReachedEnd(); ++i)
			(void)reader.GetData(std::numeric_limits<float>::infinity());
		reader.LoadStats();
	} catch (const std::exception&) {
		// Refusing a damaged replay is the expected answer.
	}
	return 0;
}
