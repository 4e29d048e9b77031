#include "Net/Protocol/CommandMessage.h"
#include "Net/Protocol/Action.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Transport/NetExceptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

TEST(Action, CommandWordIsLowerCasedAndTheRestIsTheArgument)
{
	struct Case {
		const char* line;
		const char* command;
		const char* extra;
	};
	const Case cases[] = {
	    {"/Give 5 armflash", "give", "5 armflash"},
	    {"pause", "pause", ""},
	    {"say \t hello  world ", "say", "hello  world "},
	    {"", "", ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.line);
		const Action action(c.line);
		EXPECT_EQ(action.command, c.command);
		EXPECT_EQ(action.extra, c.extra);
		EXPECT_EQ(action.rawline, c.line);
	}
}

TEST(CommandMessage, CarriesPlayerCommandAndArgumentsOnly)
{
	Action action("/Cheat 1");
	action.boundWith = "Ctrl+c";
	const CommandMessage sent(action, 7);
	const std::shared_ptr<const netcode::RawPacket> packet = sent.Pack();

	const std::vector<uint8_t> expected = {NETMSG_CCOMMAND, 15, 0, 7, 0, 0, 0, 'c', 'h', 'e', 'a', 't', 0, '1', 0};
	EXPECT_EQ(std::vector<uint8_t>(packet->data, packet->data + packet->length), expected);
	const CommandMessage received(packet);
	EXPECT_EQ(received.GetPlayerID(), 7);
	EXPECT_EQ(received.GetAction().command, "cheat");
	EXPECT_EQ(received.GetAction().extra, "1");
	EXPECT_TRUE(received.GetAction().boundWith.empty());

	const std::vector<uint8_t> cut(expected.begin(), expected.end() - 2);
	const auto damaged = std::make_shared<netcode::RawPacket>(cut.data(), uint32_t(cut.size()));
	EXPECT_THROW(CommandMessage{damaged}, netcode::UnpackPacketException);
}
