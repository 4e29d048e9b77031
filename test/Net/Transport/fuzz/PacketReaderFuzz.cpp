// Cuts arbitrary bytes into messages by the length table, as the transport
// does, and reads each with the checked reader and the message readers. Reads
// may fail with UnpackPacketException; nothing may crash, leak or read past a
// message.
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/ChatMessage.h"
#include "Net/Protocol/CommandMessage.h"
#include "Net/Protocol/GameData.h"
#include "Net/Transport/NetExceptions.h"
#include "Net/Transport/ProtocolDef.h"
#include "Net/Transport/UnpackPacket.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {
// Reads the message field by field in an order the message's own bytes choose.
void ReadFields(const std::shared_ptr<const netcode::RawPacket>& packet)
{
	netcode::UnpackPacket reader(packet, 1);
	for (uint32_t i = 1; i < packet->length; ++i) {
		switch (packet->data[i] % 5) {
		case 0: {
			uint8_t v;
			reader >> v;
		} break;
		case 1: {
			int32_t v;
			reader >> v;
		} break;
		case 2: {
			std::string text;
			reader >> text;
		} break;
		case 3: {
			std::vector<int16_t> values(packet->data[i] % 7);
			reader >> values;
		} break;
		default: {
			float v;
			reader >> v;
		} break;
		}
	}
}

void ReadMessage(const std::shared_ptr<const netcode::RawPacket>& packet)
{
	try {
		switch (packet->data[0]) {
		case NETMSG_CHAT:
			ChatMessage{packet};
			break;
		case NETMSG_CCOMMAND:
			CommandMessage{packet};
			break;
		case NETMSG_GAMEDATA:
			GameData{packet};
			break;
		default:
			break;
		}
	} catch (const netcode::UnpackPacketException&) {
	}
	try {
		ReadFields(packet);
	} catch (const netcode::UnpackPacketException&) {
	}
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	CBaseNetProtocol::Get();
	const netcode::ProtocolDef* proto = netcode::ProtocolDef::GetInstance();

	size_t pos = 0;
	while (pos < size) {
		const uint32_t available = static_cast<uint32_t>(size - pos);
		const int length = proto->PacketLength(data + pos, available);
		if (!netcode::ProtocolDef::IsValidLength(length, available)) {
			if (length >= 0)
				break;
			++pos;
			continue;
		}
		if (!proto->IsValidPacket(data + pos, available))
			abort();
		ReadMessage(std::make_shared<netcode::RawPacket>(data + pos, static_cast<uint32_t>(length)));
		pos += static_cast<size_t>(length);
	}
	return 0;
}
