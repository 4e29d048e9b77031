#include "Net/Protocol/ChatMessage.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Transport/NetExceptions.h"
#include "Net/Transport/ProtocolDef.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {
std::shared_ptr<const netcode::RawPacket> Share(std::unique_ptr<netcode::RawPacket> p)
{
	return std::shared_ptr<const netcode::RawPacket>(std::move(p));
}
} // namespace

TEST(ChatMessage, TextIsCutTo127CharactersAndReadBack)
{
	CBaseNetProtocol::Get();
	const ChatMessage sent(3, ChatMessage::TO_ALLIES, std::string(200, 'c'));
	const auto packet = Share(sent.Pack());
	EXPECT_EQ(packet->length, 132u);
	EXPECT_TRUE(netcode::ProtocolDef::GetInstance()->IsValidPacket(packet->data, packet->length));

	const ChatMessage received(packet);
	EXPECT_EQ(received.fromPlayer, 3);
	EXPECT_EQ(received.destination, ChatMessage::TO_ALLIES);
	EXPECT_EQ(received.msg, std::string(127, 'c'));
}

TEST(ChatMessage, DamagedMessagesThrowAndOverlongTextIsRefused)
{
	const std::vector<uint8_t> noNul = {NETMSG_CHAT, 6, 1, 254, 'h', 'i'};
	const auto damaged = std::make_shared<netcode::RawPacket>(noNul.data(), uint32_t(noNul.size()));
	EXPECT_THROW(ChatMessage{damaged}, netcode::UnpackPacketException);

	ChatMessage replaced(1, 2, "short");
	replaced.msg.assign(300, 'x');
	EXPECT_THROW(replaced.Pack(), netcode::PackPacketException);
}
