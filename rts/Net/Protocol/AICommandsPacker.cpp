/*
 * Packs a command list for several units into one network packet. It first finds the fields all
 * commands share, then computes the exact byte length from them, and writes the packet only if
 * that length is within the limit. The shared fields steer both the length and the writing, so the
 * two must change together.
 */
#include "Net/Protocol/AICommandsPacker.h"

#include "Records/Command.h"
#include "System/Log/ILog.h"

namespace netcode {
namespace {
	// Field values that tell the reader "each command carries its own".
	constexpr int32_t OwnID = 0;
	constexpr uint8_t OwnOptions = 255;
	constexpr uint16_t OwnParamCount = 65535;

	struct SCommonFields {
		int32_t id = OwnID;
		uint8_t options = OwnOptions;
		uint16_t paramCount = OwnParamCount;
	};

	// A shared value equal to the "own" marker cannot be written once: the reader
	// would then look for per-command fields that are not there.
	SCommonFields FindCommonFields(const std::vector<Command>& commands)
	{
		// Needs a non-empty list, which PackAICommands ensures.
		const Command& first = commands.front();
		bool sameID = true, sameOptions = true, sameCount = true;
		for (const Command& c : commands) {
			sameID = sameID && c.GetID() == first.GetID();
			sameOptions = sameOptions && c.GetOpts() == first.GetOpts();
			sameCount = sameCount && c.GetNumParams() == first.GetNumParams();
		}
		SCommonFields common;
		if (sameID && first.GetID() != OwnID)
			common.id = first.GetID();
		if (sameOptions && first.GetOpts() != OwnOptions)
			common.options = first.GetOpts();
		// The bound also keeps the cast to 16 bits lossless.
		if (sameCount && first.GetNumParams() < OwnParamCount)
			common.paramCount = static_cast<uint16_t>(first.GetNumParams());
		return common;
	}

	uint64_t PackedLength(const std::vector<int16_t>& unitIDs, const std::vector<Command>& commands,
	                      const SCommonFields& common)
	{
		uint64_t paramSum = 0;
		for (const Command& c : commands)
			paramSum += c.GetNumParams();
		const uint64_t perCommand = (common.id == OwnID ? 4 : 0) + (common.options == OwnOptions ? 1 : 0) +
		                            (common.paramCount == OwnParamCount ? 2 : 0);
		// 17 is the message id byte plus 16 bytes of fixed fields. Three units and two commands
		// with 1 and 2 parameters, sharing id and options, take 17 + 6 + 12 + 2 * 2 = 39.
		return 17 + 2 * uint64_t(unitIDs.size()) + 4 * paramSum + commands.size() * perCommand;
	}
} // namespace

CBaseNetProtocol::PacketType PackAICommands(uint8_t playerNum, uint8_t aiID, bool pairwise,
                                            const std::vector<int16_t>& unitIDs, const std::vector<Command>& commands)
{
	if (unitIDs.empty() || commands.empty())
		return nullptr;

	const SCommonFields common = FindCommonFields(commands);
	const uint64_t length = PackedLength(unitIDs, commands, common);
	// Checked in 64 bits before any narrowing; below the limit the length and the unit count fit
	// their 16-bit fields.
	if (length > MaxAICommandsBytes) {
		LOG_L(L_WARNING, "[%s] discarded oversized (len=%i) NETMSG_AICOMMANDS packet", "SendCommandsToUnits",
		      static_cast<int>(length));
		return nullptr;
	}

	auto packet = std::make_shared<RawPacket>(static_cast<uint32_t>(length), NETMSG_AICOMMANDS);
	*packet << static_cast<uint16_t>(length) << playerNum << aiID << uint8_t(pairwise) << common.id << common.options
	        << common.paramCount << static_cast<uint16_t>(unitIDs.size()) << unitIDs
	        << static_cast<uint16_t>(commands.size());

	for (const Command& c : commands) {
		// Per-command fields appear only where the header holds the marker, in the header's order:
		// id, options, parameter count.
		if (common.id == OwnID)
			*packet << c.GetID();
		if (common.options == OwnOptions)
			*packet << c.GetOpts();
		if (common.paramCount == OwnParamCount)
			*packet << static_cast<uint16_t>(c.GetNumParams());
		for (uint32_t i = 0; i < c.GetNumParams(); ++i)
			*packet << c.GetParam(i);
	}
	return packet;
}
} // namespace netcode
