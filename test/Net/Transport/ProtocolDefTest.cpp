/*
 * Checks how the message table turns the first bytes of a buffer into a length and how that length
 * decides validity. PacketLength gives a positive length, 0 while too few bytes are there to tell,
 * -1 for an impossible size field and -2 for an unknown id. The table is one object shared by the
 * tests, so a changed entry must be put back.
 */
#include "Net/Transport/ProtocolDef.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Transport/NetExceptions.h"

#include <gtest/gtest.h>

#include <vector>

using netcode::ProtocolDef;

namespace {
class ProtocolDefTest : public testing::Test {
protected:
	// Called for its side effect: the table must hold the game's messages before a test asks for
	// lengths.
	void SetUp() override { CBaseNetProtocol::Get(); }

	static int Length(const std::vector<uint8_t>& buf)
	{
		return ProtocolDef::GetInstance()->PacketLength(buf.data(), static_cast<uint32_t>(buf.size()));
	}
	static bool Valid(const std::vector<uint8_t>& buf)
	{
		return ProtocolDef::GetInstance()->IsValidPacket(buf.data(), static_cast<uint32_t>(buf.size()));
	}
};
} // namespace

TEST_F(ProtocolDefTest, PacketLengthOfShortBadAndUnknownMessages)
{
	struct Case {
		std::vector<uint8_t> buf;
		int length;
		const char* why;
	};
	// The size field counts the id and itself, hence the minimums of 2 and 3. The claimed length
	// is returned even when fewer bytes are there: 0x34, 0x12 gives 4660 from a 3-byte buffer.
	const Case cases[] = {
	    {{}, 0, "nothing available"},
	    {{NETMSG_KEYFRAME}, 5, "a fixed length is known from the id alone"},
	    {{NETMSG_PLAYERNAME}, 0, "a u8-size message needs its size byte"},
	    {{NETMSG_QUIT, 9}, 0, "a u16-size message needs both size bytes"},
	    {{NETMSG_PLAYERNAME, 9}, 9, "u8 size"},
	    {{NETMSG_QUIT, 0x34, 0x12}, 0x1234, "u16 size, little-endian"},
	    {{NETMSG_PLAYERNAME, 1, 0}, -1, "a u8 size below the id and size bytes"},
	    {{NETMSG_QUIT, 2, 0, 0}, -1, "a u16 size below the id and size bytes"},
	    {{NETMSG_PLAYERNAME, 2}, 2, "the smallest u8 size"},
	    {{NETMSG_QUIT, 3, 0}, 3, "the smallest u16 size"},
	    {{NETMSG_MAPDRAW_OLD, 4, 0, 0}, -2, "a retired id is unknown"},
	    {{0, 1}, -2, "id 0 is unknown"},
	    {{255, 5, 0}, -2, "an unknown id, whatever follows"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(Length(c.buf), c.length);
	}
}

TEST_F(ProtocolDefTest, ValidPacketNeedsTheWholeMessage)
{
	std::vector<uint8_t> buf = {NETMSG_PLAYERNAME, 10, 0, 'a', 'b', 'c', 'd', 'e', 'f'};
	EXPECT_FALSE(Valid(buf)) << "9 of 10 bytes";
	buf.push_back(0);
	EXPECT_TRUE(Valid(buf));
	buf.push_back(77);
	EXPECT_TRUE(Valid(buf)) << "a longer buffer begins with a whole message";
	EXPECT_FALSE(Valid({})) << "an empty buffer";
	EXPECT_FALSE(ProtocolDef::IsValidLength(-1, 100));
	EXPECT_FALSE(ProtocolDef::IsValidLength(0, 100));
}

TEST_F(ProtocolDefTest, CorruptTableEntryThrows)
{
	constexpr uint8_t unusedID = 250;
	ProtocolDef* proto = ProtocolDef::GetInstance();
	proto->AddType(unusedID, -3);
	const std::vector<uint8_t> buf = {unusedID, 0, 0, 0};
	try {
		Length(buf);
		ADD_FAILURE() << "no exception";
	} catch (const netcode::network_error& e) {
		EXPECT_STREQ(e.what(), "Invalid Message Length: 250");
	}
	// An entry of 0 makes the id unknown again, which the next line confirms with -2.
	proto->AddType(unusedID, 0);
	EXPECT_EQ(Length(buf), -2);
}
