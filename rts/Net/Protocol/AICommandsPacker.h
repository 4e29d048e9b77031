// Packs orders for several units into one NETMSG_AICOMMANDS, with the command
// id, option bits and parameter count written once when all commands share
// them. The selected-units handler sends what this returns through the client
// link. Stateless; any thread.
#pragma once

#include "Net/Protocol/BaseNetProtocol.h"

#include <cstdint>
#include <vector>

class Command;

namespace netcode {
/// Largest NETMSG_AICOMMANDS the client sends, in bytes.
constexpr uint32_t MaxAICommandsBytes = 8192;

/// Null when there are no units or no commands, or when the message would
/// exceed MaxAICommandsBytes (then with the warning the caller's users know).
/// `aiID` 255 means no AI; with `pairwise` the i-th command goes to the i-th unit.
CBaseNetProtocol::PacketType PackAICommands(uint8_t playerNum, uint8_t aiID, bool pairwise,
                                            const std::vector<int16_t>& unitIDs, const std::vector<Command>& commands);
} // namespace netcode
