// Sync checking: the clients' checksums of every frame. So far answers are
// only collected and forgotten once a frame is settled; nobody is judged.
#include "Net/Server/GameServer.h"

namespace {
/// A missing answer is waited for while its frame is at most this far behind.
constexpr int32_t SyncWaitFrames = 300;
} // namespace

void CGameServer::CheckSync()
{
	for (auto it = pendingSyncFrames.begin(); it != pendingSyncFrames.end();) {
		const int32_t frame = *it;
		const bool mayStillAnswer = frame >= serverFrame - SyncWaitFrames;
		const bool waiting = mayStillAnswer && std::any_of(participants.begin(), participants.end(), [&](const auto& p) {
			                     return p.HasLink() && p.state != GameParticipant::STATE_LEAVING &&
			                            p.syncResponses.count(frame) == 0;
		                     });
		if (waiting) {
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
