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
	    {"Give 5 armflash", "give", "5 armflash"},
	    {"pause", "pause", ""},
	    {"say \t hello  world ", "say", "hello  world"},
	    {"", "", ""},
	    {"   ", "", ""},
	    {"Bind  Ctrl+A   Select  X  ", "bind", "Ctrl+A   Select  X"},
	    {"\tquit", "quit", ""},
	    {"say hello // note", "say", "hello"},
	    {"say //x", "say", ""},
	    {"say a//b", "say", "a"},
	    {"say hi\r", "say", "hi"},
	    {"say hi\r\n\v\f", "say", "hi"},
	    {"quit\r", "quit\r", ""},
	    // The caller drops a typed "/"; here it is part of the word.
	    {"/bind a x", "/bind", "a x"},
	    {"//Say x", "//say", "x"},
	    {"SAY \xC3\x84rger \xA0", "say", "\xC3\x84rger \xA0"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.line);
		const Action action(c.line);
		EXPECT_EQ(action.command, c.command);
		EXPECT_EQ(action.extra, c.extra);
		EXPECT_EQ(action.line, std::string(c.command) + c.extra);
		EXPECT_EQ(action.rawline, c.line);
		EXPECT_TRUE(action.boundWith.empty());
		EXPECT_TRUE(action.keyChain.empty());
	}
}

TEST(Action, CopiesCarryTheKeyChain)
{
	Action action("bind a x");
	action.keyChain.push_back(CKeySet(0x61, CKeySet::KS_CTRL, CKeySet::KeyCodeType));
	action.bindingIndex = 4;
	const Action copy = action;
	EXPECT_EQ(copy.keyChain, action.keyChain);
	EXPECT_EQ(copy.bindingIndex, 4);
	EXPECT_EQ(copy.line, "binda x");
}

TEST(CommandMessage, CarriesPlayerCommandAndArgumentsOnly)
{
	Action action("Cheat 1");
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
