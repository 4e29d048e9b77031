// Reads arbitrary bytes as a replay file as a playback does: the file as it is
// on disk (gzip data, cut, damaged, or none at all), inflated as the records are
// asked for, on a playback clock that moves in steps the input's first byte
// picks and now and then skips ahead to the next record as the server's skip
// does. A playback must never stall: no record the reader hands out may be due
// much longer after the one before than a sound replay allows.
// Replays come from strangers: nothing may crash, leak, hang or allocate what
// the file does not hold.
#include "System/Config/ConfigHandler.h"
#include "Net/Save/DemoReader.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/Level.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

namespace {
std::string workDir;
/// Clock steps in seconds: from a frame's to the longest the game server waits.
constexpr float Steps[] = {0.001f, 1.0f / 30.0f, 0.25f, 2.0f};
/// The rounds after which a playback that has not ended is left: the records are due
/// far apart, which is no fault.
constexpr int MaxRounds = 20000;

/// Traps when the next record is due so long after the last one that a playback would stall.
void CheckNotStalled(const CDemoReader& reader, float lastTime)
{
	const float next = reader.GetNextReadTime();
	if (!reader.ReachedEnd() && (!std::isfinite(next) || next > lastTime + CDemoRecordCheck::MaxRecordGapSeconds)) {
		std::fprintf(stderr, "a record due at %g s after one at %g s\n", next, lastTime);
		__builtin_trap();
	}
}

void Play(CDemoReader& reader, uint8_t choice)
{
	const float step = Steps[choice % 4];
	float clock = 0.0f;
	float lastTime = reader.GetNextReadTime();
	uint32_t touched = 0;
	for (int round = 0; round < MaxRounds && !reader.ReachedEnd(); ++round) {
		// Now and then the clock jumps to the next record, as a skip does.
		if (round % 7 == choice % 7)
			clock = std::max(reader.GetNextReadTime() + 0.001f, std::max(reader.GetNextPacketTime(), clock));
		for (;;) {
			CheckNotStalled(reader, lastTime);
			const float time = reader.GetNextReadTime();
			const auto packet = reader.GetData(clock);
			if (packet == nullptr)
				break;
			lastTime = time;
			touched += (packet->length > 0) ? packet->data[packet->length - 1] : 0u;
		}
		clock += step;
	}
	if (reader.ReachedEnd())
		touched += static_cast<uint32_t>(reader.GetProblem().size());
	volatile uint32_t sink = touched;
	(void)sink;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	log_filter_global_setMinLevel(LOG_LEVEL_FATAL);
	char dirTemplate[] = "/tmp/replay_stream_fuzz_XXXXXX";
	if (mkdtemp(dirTemplate) == nullptr)
		return 0;
	workDir = std::string(dirTemplate) + "/";
	ConfigHandler::InstantiateWithLocations({workDir + "settings.cfg"}, false);
	configHandler->SetString("DisableDemoVersionCheck", "1", true);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (workDir.empty() || size == 0)
		return 0;
	const std::string path = workDir + "input.qdfz";
	std::ofstream(path, std::ios::binary | std::ios::trunc)
	    .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
	try {
		CDemoReader reader(path, 0.0f);
		Play(reader, data[0]);
		reader.LoadStats();
	} catch (const std::exception&) {
		// Refusing a damaged replay is the expected answer.
	}
	return 0;
}
