// The handlers of the server's messages inside CGame::ClientReadNet: one per
// message id, filled in by four groups (frames and game control; players,
// teams and resources; orders and AIs; text, Lua and drawing). Every client
// runs the same handlers on the same stream, so anything read from a message
// is checked the same way everywhere before it indexes a table. Main thread,
// while the game runs; most handlers change synced state.
#pragma once

#include "Net/Transport/RawPacket.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

class CGame;
class CPlayer;
class CTeam;

namespace NetCommands {
using PacketPtr = std::shared_ptr<const netcode::RawPacket>;
/// Handles one message; an unpack failure it does not catch itself leaves the loop.
using Handler = void (*)(CGame& game, const PacketPtr& packet);
using HandlerTable = std::array<Handler, 256>;

/// The first argument of every "[Game::%s]" line of the handlers.
inline constexpr const char* Caller = "ClientReadNet";
/// The sender number of the messages the server originates.
inline constexpr int ServerSender = -1;
/// The player number of the server inside a message.
inline constexpr int ServerPlayer = 255;

void AddFrameHandlers(HandlerTable& table);
void AddPlayerHandlers(HandlerTable& table);
void AddOrderHandlers(HandlerTable& table);
void AddTextHandlers(HandlerTable& table);

/// The whole table, built once.
const HandlerTable& Handlers();

/// Whether this process hosts a server that plays a replay back.
bool HostsReplay();

/// The processor load reported to the server for these shares of wall time, the draw rate
/// and MinDrawFPS.
float ClientProcUsage(float simShare, float drawShare, float fps, int minDrawFPS);

/// The buffered sync response carrying this client's own checksum of its frame (a copy:
/// the message is shared with the server's queues); other messages unchanged.
PacketPtr WithLocalSyncChecksum(PacketPtr packet);

/// Moves metal (else energy) between teams when the amount is positive and the rules allow
/// it, with the senders' and receivers' totals and statistics.
void TransferResource(CTeam& from, CTeam& to, bool metal, float amount);

/// Null unless the number names an entry of the player table.
CPlayer* ValidPlayer(int playerNum);

/// A field of a fixed-length message at its layout offset; the loop has checked the length.
template <typename T> T Field(const netcode::RawPacket& packet, size_t offset)
{
	T value;
	std::memcpy(&value, packet.data + offset, sizeof(T));
	return value;
}

/// "[Game::ClientReadNet][<message>] exception \"<text>\"" at error level.
void LogException(const char* message, const std::exception& e);

/// Peer text for a log line: control bytes, line breaks and invalid UTF-8 escaped.
std::string Escaped(std::string_view text, size_t maxBytes = 1024);
} // namespace NetCommands
