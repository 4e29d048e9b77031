// The game server's record of one player slot: the start-script player plus
// what the server knows of the client's connection (state, link, confirmed
// frame, sync checksums, and per-source queues with their bandwidth counters
// for the player and each skirmish AI it hosts); also the server's team and
// skirmish-AI records and two queries over them. Owned by the game server and
// used only under its mutex. Unsynced.
#pragma once

#include "Records/Setup/PlayerBase.h"
#include "Records/Setup/PlayerStatistics.h"
#include "Records/Setup/SkirmishAIData.h"
#include "Records/Setup/TeamBase.h"
#include "Net/Transport/Clock.h"
#include "System/Misc/TarnelTime.h"

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace netcode {
class CConnection;
class RawPacket;
} // namespace netcode

class GameParticipant : public PlayerBase {
public:
	enum State : int32_t {
		STATE_NOT_CONNECTED = 0,
		STATE_CONNECTED = 1,
		STATE_IN_GAME = 2,
		STATE_LEAVING = 3,
		STATE_DISCONNECTED = 4,
	};

	/// One source of a participant's messages (the player, or an AI it hosts):
	/// a loopback link used as the source's waiting queue, and its budget.
	struct ClientLinkData {
		/// With `loopback` the queue is a new loopback connection, else there is none.
		explicit ClientLinkData(bool loopback = true);

		std::shared_ptr<netcode::CConnection> link;
		/// Bytes charged and not yet refilled.
		int32_t bandwidthUsage = 0;
		/// Packets taken from the queue since the entry was made.
		int32_t packetsSent = 0;
	};

	/// Source byte of the player's own messages; other keys are skirmish-AI ids.
	static constexpr uint8_t PlayerSource = 255;

	/// `clock` times the leave delay; it must outlive the participant.
	explicit GameParticipant(const netcode::IClock& clock = netcode::SystemClock());
	/// A participant still leaving closes its link with flushing first.
	~GameParticipant() override;
	// A copy would close the shared link when it goes away while leaving.
	GameParticipant(const GameParticipant&) = delete;
	GameParticipant& operator=(const GameParticipant&) = delete;
	GameParticipant(GameParticipant&&) noexcept = default;
	GameParticipant& operator=(GameParticipant&&) noexcept = default;

	/// Binds the connection; an old link is closed first (without flushing).
	void Connected(std::shared_ptr<netcode::CConnection> connection, bool isLocal);
	/// Dropped silently without a link or while leaving.
	void SendData(std::shared_ptr<const netcode::RawPacket> packet);
	/// Several messages in this order, in one call to the link.
	void SendPackets(std::span<const std::shared_ptr<const netcode::RawPacket>> packets);
	/// Says goodbye with `reason`; `flush` keeps the link open for a second so
	/// that the goodbye still arrives (STATE_LEAVING), otherwise it closes now.
	void Kill(const std::string& reason, bool flush);
	void CloseConnection(bool flush);
	/// Ends a leave whose second has passed.
	void CheckForExpiredConnection();

	bool HasLink() const { return link != nullptr; }
	/// "Spectator" or "Player", as the announcements name the participant.
	const char* KindName() const { return spectator ? "Spectator" : "Player"; }

	int32_t id = -1;
	/// Highest frame the client echoed back; never above the server's frame.
	int32_t lastConfirmedFrame = 0;
	State state = STATE_NOT_CONNECTED;
	/// The link is the in-process connection of the hosting client.
	bool local = false;
	/// Bound after the game had started; speed control treats its load apart until its ping settles.
	bool reconnected = false;
	/// Added while the server ran rather than taken from the start script.
	bool joinedMidGame = false;
	/// Made for a stranger: a spectator whose name no slot listed (AllowSpectatorJoin, a served replay).
	bool stranger = false;
	/// A stranger's slot given up because its client went silent before it was in the game;
	/// it has no name, and the next slot made for anyone takes its number.
	bool vacant = false;
	/// A listed player whose client was refused for its version: the start does not wait for it.
	bool refusedVersion = false;
	PlayerStatistics stats;
	tarnel_time leaveDeadline;
	std::shared_ptr<netcode::CConnection> link;
	/// Ordered by source, so that a read pass visits them in the same order every time.
	std::map<uint8_t, ClientLinkData> linkData;
	/// Frame to checksum, received and not yet judged.
	std::unordered_map<int32_t, uint32_t> syncResponses;

private:
	const netcode::IClock* clock;
};

/// A team as the server sees it: the start-script record and whether anyone controls it.
class GameTeam : public TeamBase {
public:
	bool active = false;
};

/// A skirmish AI as the server sees it; an unused entry keeps the defaults
/// (team -1, "no name", host -1, constructed).
class GameSkirmishAI : public SkirmishAIBase {};

/// Non-spectators whose team is `team`.
int countNumPlayersInTeam(const std::vector<GameParticipant>& participants, int team);
/// Ids of the in-use AIs of `team` (and of `hostPlayer` when it is 0 or above), ascending.
std::vector<uint8_t> getSkirmishAIIds(const std::vector<std::pair<bool, GameSkirmishAI>>& skirmishAIs, int team,
                                      int hostPlayer = -1);
