// The sync checksum history of one recent frame, appended to a state dump: the
// values the frame folded into its checksum, one per line, so that two clients'
// lists show the first write where they part.
#include "Sim/World/GlobalSynced.h"
#include "System/Log/ILog.h"
#include "Game/Sync/DumpState.h"
#include "System/Sync/SyncChecker.h"

#include <fmt/format.h>

#include <ostream>

void DumpHistory(std::ostream& file, int histFrame, bool serverRequest)
{
	if (!serverRequest && !gs->cheatEnabled)
		return;
	const int f = gs->frameNum;
	if (histFrame < f - 999) {
		LOG_L(L_NOTICE, "[%s] request for history beyond history limit (%d)", "DumpHistory", histFrame);
		return;
	}
	// the current frame and later ones have no finished record: the ring would be read
	// at slots newer frames never wrote
	if (histFrame >= f) {
		LOG_L(L_NOTICE, "[%s] request for history of a frame not yet finished (%d)", "DumpHistory", histFrame);
		return;
	}
	const std::optional<SyncFrameHistory> history = CSyncChecker::GetFrameHistory(static_cast<uint32_t>(f - histFrame));
	if (!history.has_value()) {
		LOG_L(L_NOTICE, "[%s] no history kept for frame %d", "DumpHistory", histFrame);
		return;
	}
	const uint32_t begin = history->beginIndex;
	const uint32_t end = history->endIndex;
	const uint32_t count = (end >= begin) ? end - begin : CSyncChecker::HistorySize - begin + end;
	LOG_L(L_NOTICE, "[%s] dump history at %d (%u records)", "DumpHistory", histFrame, count);
	file << fmt::format("internal frame checksums ({}):\n", histFrame);
	for (uint32_t i = 0; i < count; ++i)
		file << fmt::format("\t{:08x}\n", history->logs[(begin + i) % CSyncChecker::HistorySize]);
}
