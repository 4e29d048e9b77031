// Sync checking: every client sends a checksum of its simulation for each
// frame; the server decides which checksum is right (the hosting client's,
// or the majority's), marks and names the players who differ or never
// answered, with reports spaced out so a lasting desync does not flood the
// chat, and asks once per server life for a game-state dump. Server thread,
// under the server mutex.
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Server/GameServer.h"
#include "Net/Server/ServerTexts.h"
#include "System/Config/GlobalConfig.h"
#include "System/ExitCode.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"

#include <fmt/printf.h>

#include <map>
#include <vector>

namespace {
/// A missing answer is waited for while its frame is at most this far behind.
constexpr int32_t SyncWaitFrames = 300;
/// Reports of the same kind need a frame more than this after the last one reported.
constexpr int32_t ReportSpacingFrames = 400;
constexpr int DesyncExitCode = -1001;

bool MayReport(int32_t frame, int32_t lastReported)
{
	return lastReported == 0 || frame - lastReported > ReportSpacingFrames;
}
} // namespace

struct CGameServer::SSyncVerdict {
	/// Players without an answer who already confirmed a later frame.
	std::vector<int> noAnswer;
	/// Desynced players by the checksum they sent.
	std::map<uint32_t, std::vector<int>> groups;
	/// Desynced spectators of a live game, named one by one: player, checksum.
	std::vector<std::pair<int, uint32_t>> spectators;
	uint32_t correct = 0;
	bool keepPending = false;
};

std::optional<uint32_t> CGameServer::CorrectChecksum(int32_t frame) const
{
	if (localClientPlayer >= 0) {
		const auto& answers = participants[localClientPlayer].syncResponses;
		const auto it = answers.find(frame);
		return (it != answers.end()) ? std::optional(it->second) : std::nullopt;
	}

	// Few distinct values: a list keeps the order in which each reached its count.
	std::vector<std::pair<uint32_t, int>> counts;
	std::optional<uint32_t> best;
	int bestCount = 0;
	for (const GameParticipant& p : participants) {
		if (!p.HasLink() || p.state == GameParticipant::STATE_LEAVING)
			continue;
		const auto it = p.syncResponses.find(frame);
		if (it == p.syncResponses.end())
			continue;
		auto entry = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == it->second; });
		if (entry == counts.end())
			entry = counts.insert(counts.end(), {it->second, 0});
		if (++entry->second > bestCount) {
			bestCount = entry->second;
			best = it->second;
		}
	}
	return best;
}

CGameServer::SSyncVerdict CGameServer::JudgeFrame(int32_t frame)
{
	SSyncVerdict verdict;
	const std::optional<uint32_t> correct = CorrectChecksum(frame);
	verdict.correct = correct.value_or(0);

	for (GameParticipant& p : participants) {
		if (!p.HasLink() || p.state == GameParticipant::STATE_LEAVING)
			continue;
		const auto it = p.syncResponses.find(frame);
		if (it == p.syncResponses.end()) {
			if (frame >= serverFrame - SyncWaitFrames)
				verdict.keepPending = true;
			else if (frame < p.lastConfirmedFrame)
				verdict.noAnswer.push_back(p.id);
			continue;
		}
		p.desynced = correct.has_value() && it->second != *correct;
		if (!p.desynced)
			continue;
		if (p.spectator && demoReader == nullptr)
			verdict.spectators.emplace_back(p.id, it->second);
		else
			verdict.groups[it->second].push_back(p.id);
	}
	return verdict;
}

void CGameServer::ReportDesyncs(int32_t frame, const SSyncVerdict& verdict)
{
	syncErrorFrame = frame;
	if (!gameStateDumpRequested) {
		if (globalConfig.dumpGameStateOnDesync) {
			LOG_SL("GameServer", L_NOTICE, "Desync detected. Requesting all clients to collect game state information.");
			Broadcast(CBaseNetProtocol::Get().SendGameStateDump(static_cast<uint32_t>(syncErrorFrame)));
		}
		gameStateDumpRequested = true;
	}
	tarnel::exitCode = DesyncExitCode;

	for (const auto& [checksum, players] : verdict.groups)
		Message(fmt::sprintf(ServerTexts::SyncError, GetPlayerNames(players), frame, checksum, verdict.correct));
	for (const auto& [player, checksum] : verdict.spectators) {
		const std::string text =
		    fmt::sprintf(ServerTexts::SyncError, participants[player].name, frame, checksum, verdict.correct);
		LOG_SL("GameServer", L_ERROR, "%s", EscapeForLog(text).c_str());
		Message(text);
		PrivateMessage(player, text);
	}
}

void CGameServer::CheckSync()
{
	std::scoped_lock lock(mutex);
	for (auto it = pendingSyncFrames.begin(); it != pendingSyncFrames.end();) {
		const int32_t frame = *it;
		const SSyncVerdict verdict = JudgeFrame(frame);

		if (!verdict.noAnswer.empty() && MayReport(frame, syncWarningFrame)) {
			syncWarningFrame = frame;
			Message(fmt::sprintf(ServerTexts::NoSyncResponse, GetPlayerNames(verdict.noAnswer), frame));
		}
		const bool desyncs = !verdict.groups.empty() || !verdict.spectators.empty();
		if (desyncs && MayReport(frame, syncErrorFrame))
			ReportDesyncs(frame, verdict);

		if (verdict.keepPending) {
			++it;
			continue;
		}
		for (GameParticipant& p : participants) {
			if (p.state <= GameParticipant::STATE_IN_GAME)
				p.syncResponses.erase(frame);
		}
		it = pendingSyncFrames.erase(it);
	}
}
