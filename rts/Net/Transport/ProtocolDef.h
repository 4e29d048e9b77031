// The process-wide table of message length rules by id, which cuts a byte
// stream into messages and rejects malformed ones. The message catalogue fills
// it once (under the one-time guard of its own construction); afterwards it is
// only read, from any thread. Unsynced.
#pragma once

#include <array>
#include <cstdint>

namespace netcode {
/// What the table asks of the message catalogue, which sits above the transport:
/// the catalogue installs it while the program starts (BaseNetProtocol.cpp, linked
/// whole); until then the table holds only what was added to it directly.
struct SProtocolDefHooks {
	/// Builds the catalogue, which fills the table once.
	void (*loadCatalogue)() = [] {};
};
/// Null members take the defaults.
void InstallProtocolDefHooks(const SProtocolDefHooks& hooks);
inline void ResetProtocolDefHooks()
{
	InstallProtocolDefHooks({});
}

class ProtocolDef {
public:
	/// Rules: > 0 fixed length, -1 total length in the u8 at offset 1,
	/// -2 total length in the u16 at offset 1, 0 unknown id.
	static constexpr int32_t U8Sized = -1;
	static constexpr int32_t U16Sized = -2;

	static ProtocolDef* GetInstance();

	/// Builds the catalogue through the hooks; connections call it before they
	/// judge their first packet so that the table is complete by then.
	static void LoadCatalogue();

	/// Stores the rule; a later call for the same id overwrites it.
	void AddType(uint8_t msgID, int32_t rule) { rules[msgID] = rule; }

	/// The length of the message that starts the buffer (possibly more than is
	/// available yet); 0 when too few bytes say it; -1 for a size field below
	/// the message's own header; -2 for an unknown id. Throws network_error for
	/// a corrupt table entry.
	int PacketLength(const uint8_t* buf, uint32_t bufLength) const
	{
		if (bufLength == 0)
			return 0;
		const int32_t rule = rules[buf[0]];
		if (rule > 0)
			return rule;
		if (rule == 0)
			return -2;
		return SizedLength(buf, bufLength, rule);
	}

	static bool IsValidLength(int pktLength, uint32_t bufLength)
	{
		return pktLength > 0 && bufLength >= static_cast<uint32_t>(pktLength);
	}

	/// True when the buffer begins with one complete message of a known id.
	bool IsValidPacket(const uint8_t* buf, uint32_t bufLength) const
	{
		return IsValidLength(PacketLength(buf, bufLength), bufLength);
	}

private:
	int SizedLength(const uint8_t* buf, uint32_t bufLength, int32_t rule) const;

	std::array<int32_t, 256> rules{};
};
} // namespace netcode
