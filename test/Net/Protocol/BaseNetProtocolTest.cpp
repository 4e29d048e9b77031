/*
 * Pins down the wire format of the game's network messages. One test compares the table of length
 * rules with a list of expected values, another holds the builders' packets against that table,
 * and the rest fix exact bytes, field offsets and the treatment of values that don't fit. The
 * helpers at the top turn packets into byte vectors and build expected ones. Packets come from the
 * protocol object that Proto() returns, and the length checks need that object to exist first.
 */
#include "Net/Protocol/BaseNetProtocol.h"
#include "Records/Setup/PlayerStatistics.h"
#include "Net/Transport/NetExceptions.h"
#include "Net/Transport/ProtocolDef.h"
#include "Sim/Teams/TeamStatistics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

using netcode::PackPacketException;
using netcode::ProtocolDef;
using Packet = CBaseNetProtocol::PacketType;

namespace {
CBaseNetProtocol& Proto()
{
	return CBaseNetProtocol::Get();
}

std::vector<uint8_t> Bytes(const Packet& p)
{
	return {p->data, p->data + p->length};
}

// Copies the bytes instead of casting the pointer, because fields sit at unaligned offsets such as
// 21. The caller must keep offset + sizeof(T) within the packet.
template <typename T> T At(const Packet& p, size_t offset)
{
	T value;
	std::memcpy(&value, p->data + offset, sizeof(T));
	return value;
}

// Lowest byte first: 300 becomes 0x2c, 1, 0, 0.
std::vector<uint8_t> LE32(uint32_t v)
{
	return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts)
{
	std::vector<uint8_t> all;
	for (const auto& p : parts)
		all.insert(all.end(), p.begin(), p.end());
	return all;
}

// Goes through the bit pattern, so 1.0f, which is 0x3f800000, becomes 0, 0, 0x80, 0x3f.
std::vector<uint8_t> FloatBytes(float f)
{
	uint32_t v;
	std::memcpy(&v, &f, 4);
	return LE32(v);
}
} // namespace

TEST(BaseNetProtocol, LengthTableMatchesTheCatalogue)
{
	// Called for its effect: creating the protocol fills the table that ProtocolDef hands out
	// below.
	Proto();
	constexpr int U8 = ProtocolDef::U8Sized;
	constexpr int U16 = ProtocolDef::U16Sized;
	// Maps a message id to its rule. A positive number is the full length of the message; U8 and
	// U16 mean that the length stands in a size field after the id.
	const std::map<int, int> expected = {
	    {1, 5},    {2, 1},    {3, U16},  {4, 5},    {5, 2},    {6, U8},   {7, U8},   {8, 5},    {9, 17},  {10, 6},
	    {11, U16}, {12, U16}, {13, 3},   {14, U16}, {15, U16}, {16, U16}, {19, 6},   {20, 5},   {21, 5},  {22, 2},
	    {23, 7},   {26, 12},  {27, 11},  {29, 22},  {30, U8},  {32, U8},  {33, 10},  {35, U16}, {36, 16}, {38, 10},
	    {39, 3},   {46, 5},   {49, U16}, {50, U16}, {51, 5},   {52, U16}, {53, 4},   {54, U16}, {60, 82}, {61, U16},
	    {65, U16}, {66, U16}, {70, U8},  {71, 4},   {72, 4},   {73, U16}, {75, U16}, {76, U16}, {77, 5},   {78, 7},
	};
	const ProtocolDef* proto = ProtocolDef::GetInstance();
	// Runs over every possible id byte, so a message registered by mistake fails as surely as a
	// missing one.
	for (int id = 0; id < 256; ++id) {
		SCOPED_TRACE(id);
		const auto it = expected.find(id);
		const int rule = (it == expected.end()) ? 0 : it->second;
		// A size field of 0x0105 tells the three kinds of rule apart: 5 for u8, 261 for u16.
		const uint8_t buf[3] = {uint8_t(id), 5, 1};
		// Three bytes are enough for the id and either size field. Fixed lengths are reported
		// although the buffer is shorter, for example 82 for id 60.
		const int length = proto->PacketLength(buf, 3);
		if (rule > 0)
			EXPECT_EQ(length, rule);
		else if (rule == U8)
			EXPECT_EQ(length, 5);
		else if (rule == U16)
			EXPECT_EQ(length, 261);
		else
			EXPECT_EQ(length, -2) << "unregistered";
	}
	EXPECT_EQ(expected.count(NETMSG_MAPDRAW_OLD), 0u) << "id 31 stays unregistered";
}

TEST(BaseNetProtocol, EveryBuilderMatchesItsLengthRule)
{
	// Shared by the two command builders below; SendCommand is given a count of 2 and
	// SendAICommand a count of 7.
	const float params[7] = {1, 2, 3, 4, 5, 6, 7};
	const std::vector<Packet> packets = {
	    Proto().SendKeyFrame(9),
	    Proto().SendNewFrame(),
	    Proto().SendQuit("bye"),
	    Proto().SendStartPlaying(3000),
	    Proto().SendSetPlayerNum(4),
	    Proto().SendPlayerName(4, "name"),
	    Proto().SendRandSeed(77),
	    Proto().SendGameID({}),
	    Proto().SendPathCheckSum(1, 0xabcdef),
	    Proto().SendCommand(1, 10, 20, 3, 2, params),
	    Proto().SendSelect(1, {5, 6, 7}),
	    Proto().SendPause(1, 1),
	    Proto().SendAICommand(1, 2, 3, 4, 5, -1, 6, 7, 7, params),
	    Proto().SendAIShare(1, 2, 3, 4, 5.0f, 6.0f, {8, 9}),
	    Proto().SendAICheat(1, 2, 3, AICHEAT_CREATE_UNIT, 0.0f, 4, 5.0f, 6.0f, 7.0f),
	    Proto().SendUserSpeed(1, 2.0f),
	    Proto().SendInternalSpeed(1.5f),
	    Proto().SendCPUUsage(0.25f),
	    Proto().SendDirectControl(1),
	    Proto().SendDirectControlUpdate(1, 3, -100, 200),
	    Proto().SendShare(1, 2, 1, 10.0f, 20.0f),
	    Proto().SendSetShare(1, 2, 0.5f, 0.75f),
	    Proto().SendPlayerStat(1, PlayerStatistics{}),
	    Proto().SendTeamStat(1, TeamStatistics{}),
	    Proto().SendGameOver(1, {0, 2}),
	    Proto().SendMapErase(1, 10.0f, 20.0f),
	    Proto().SendMapDrawPoint(1, 10.0f, 20.0f, "here", true),
	    Proto().SendMapDrawLine(1, 1.0f, 2.0f, 3.0f, 4.0f, false),
	    Proto().SendSyncResponse(1, 90, 0xdeadbeef),
	    Proto().SendSystemMessage(1, "text"),
	    Proto().SendStartPos(1, 2, 1, 1.0f, 2.0f, 3.0f),
	    Proto().SendPlayerInfo(1, 0.5f, 120),
	    Proto().SendPlayerLeft(1, 2),
	    Proto().SendGameStateDump(900),
	    Proto().SendLogMsg(1, 40, "log"),
	    Proto().SendLuaMsg(1, 2000, 'a', {1, 2, 3}),
	    Proto().SendGiveAwayEverything(1, 2, 3),
	    Proto().SendResign(1),
	    Proto().SendJoinTeam(1, 2),
	    Proto().SendTeamDied(1, 2),
	    Proto().SendSetAllied(1, 2, 1),
	    Proto().SendClientData(1, {9, 9}),
	    Proto().SendAttemptConnect("n", "p", "v", "os", 1, true),
	    Proto().SendRejectConnect("no"),
	    Proto().SendAICreated(1, 0, 2, "ai"),
	    Proto().SendAIStateChanged(1, 2, 3),
	    Proto().SendCreateNewPlayer(1, true, 2, "spec"),
	    Proto().SendCurrentFrameProgress(77),
	    Proto().SendPing(1, 2, 3.5f),
	};
	const ProtocolDef* proto = ProtocolDef::GetInstance();
	for (const Packet& p : packets) {
		// The first byte is the message id, which names the failing builder in the output.
		SCOPED_TRACE(int(p->data[0]));
		EXPECT_EQ(p->pos, p->length) << "every allocated byte is written";
		// The length a receiver works out from the bytes must equal what the builder allocated, or
		// the packets after it in a stream would be cut at the wrong place.
		EXPECT_EQ(proto->PacketLength(p->data, p->length), int(p->length));
		EXPECT_TRUE(proto->IsValidPacket(p->data, p->length));
	}
}

TEST(BaseNetProtocol, ByteFixtures)
{
	const float three[3] = {1.0f, 2.0f, 3.0f};
	// With -1 as the AI's command id the short form, message 14, is sent: 21 bytes of header + 3 *
	// 4 of parameters = 33. Unit -2 travels as 0xfe, 0xff.
	const Packet ai = Proto().SendAICommand(4, 5, 6, -2, 20, -1, 99, 8, 3, three);
	EXPECT_EQ(Bytes(ai), Join({{14, 33, 0, 4, 5, 6, 0xfe, 0xff},
	                           LE32(20),
	                           LE32(99),
	                           {8},
	                           LE32(3),
	                           FloatBytes(1.0f),
	                           FloatBytes(2.0f),
	                           FloatBytes(3.0f)}));

	// A command id other than -1 selects another message type with 4 more bytes at offset 21. The
	// parameters move to 25 and the length grows from 33 to 37.
	const Packet aiID = Proto().SendAICommand(4, 5, 6, -2, 20, 7, 99, 8, 3, three);
	EXPECT_EQ(aiID->length, 37u);
	EXPECT_EQ(aiID->data[0], NETMSG_AICOMMAND_ID);
	EXPECT_EQ(At<int32_t>(aiID, 21), 7);
	EXPECT_EQ(At<float>(aiID, 25), 1.0f);

	const float seven[7] = {1, 2, 3, 4, 5, 6, 7};
	const Packet ai7 = Proto().SendAICommand(4, 5, 6, 12, 20, -1, 99, 8, 7, seven);
	EXPECT_EQ(ai7->length, 21u + 28u);
	EXPECT_EQ(At<uint16_t>(ai7, 1), 49);
	EXPECT_EQ(At<uint32_t>(ai7, 17), 7u);
	// The seventh parameter starts at 21 + 24 = 45 and ends with the packet at 49.
	EXPECT_EQ(At<float>(ai7, 21 + 6 * 4), 7.0f);

	// the AI id at 4 and the team at 5, as in the AI orders the server sorts by them
	EXPECT_EQ(Bytes(Proto().SendAICheat(4, 5, 6, AICHEAT_GIVE_ENERGY, 2.5f, 300, 1.0f, 2.0f, 3.0f)),
	          Join({{73, 27, 0, 4, 5, 6, 2}, FloatBytes(2.5f), LE32(300), FloatBytes(1.0f), FloatBytes(2.0f),
	                FloatBytes(3.0f)}));

	// An empty list leaves id, size and player, and the size field counts itself and the id.
	EXPECT_EQ(Bytes(Proto().SendSelect(9, {})), (std::vector<uint8_t>{12, 4, 0, 9}));
	// An empty text still sends its terminating NUL, hence 4 bytes and not 3.
	EXPECT_EQ(Bytes(Proto().SendQuit("")), (std::vector<uint8_t>{3, 4, 0, 0}));
	// Coordinates are cut to whole numbers, so 100.9 becomes 100. The fourth byte tells the kinds
	// of map drawing apart: 1 here, 0 for the point further down.
	EXPECT_EQ(Bytes(Proto().SendMapErase(3, 100.9f, 2.0f)), Join({{32, 12, 3, 1}, LE32(100), LE32(2)}));
	EXPECT_EQ(Bytes(Proto().SendGiveAwayEverything(7, 5, 2)), (std::vector<uint8_t>{51, 7, 1, 5, 2}));
	// Resigning shares message 51 with giving everything away. The third byte holds the action,
	// and the two parameters it doesn't use are sent as 0.
	EXPECT_EQ(Bytes(Proto().SendResign(7)), (std::vector<uint8_t>{51, 7, 2, 0, 0}));

	// Four empty texts shrink to one NUL each: 3 + 2 for the version + 4 + 2 = 11 bytes. The loss
	// factor is passed before the flag but written after it.
	const Packet connect = Proto().SendAttemptConnect("", "", "", "", 2, true);
	EXPECT_EQ(Bytes(connect), (std::vector<uint8_t>{65, 11, 0, uint8_t(NETWORK_VERSION), uint8_t(NETWORK_VERSION >> 8),
	                                                0, 0, 0, 0, 1, 2}))
	    << "the reconnect flag precedes the loss factor";

	const Packet info = Proto().SendPlayerInfo(3, 0.5f, 120);
	EXPECT_EQ(info->length, 10u);
	EXPECT_EQ(At<float>(info, 2), 0.5f);
	EXPECT_EQ(At<int32_t>(info, 6), 120);

	const Packet point = Proto().SendMapDrawPoint(3, 8.0f, 16.0f, "hi", true);
	// 4 bytes of header + 8 of coordinates + 1 for the flag + 3 for the label with its NUL = 16.
	EXPECT_EQ(Bytes(point), Join({{32, 16, 3, 0}, LE32(8), LE32(16), {1, 'h', 'i', 0}}));
}

TEST(BaseNetProtocol, StatisticsRecordsTravelFieldByField)
{
	PlayerStatistics ps;
	ps.numCommands = 1;
	ps.keyPresses = 5;
	const Packet player = Proto().SendPlayerStat(2, ps);
	EXPECT_EQ(At<int32_t>(player, 2), 1);
	// Fifth 4-byte field after the two leading bytes: 2 + 4 * 4 = 18. A field added or moved in
	// the record shifts these offsets.
	EXPECT_EQ(At<int32_t>(player, 18), 5);

	TeamStatistics ts;
	ts.frame = 900;
	ts.metalUsed = 1.5f;
	ts.damageReceived = 7.0f;
	ts.unitsKilled = 11;
	const Packet team = Proto().SendTeamStat(3, ts);
	EXPECT_EQ(team->data[1], 3);
	EXPECT_EQ(At<int32_t>(team, 2), 900);
	EXPECT_EQ(At<float>(team, 6), 1.5f);
	EXPECT_EQ(At<float>(team, 50), 7.0f);
	// Field n, counted from 0, sits at 2 + 4 * n, so 50 is field 12 and 78 is field 19.
	EXPECT_EQ(At<int32_t>(team, 78), 11);
}

TEST(BaseNetProtocol, SystemMessageIsCutAt65000Characters)
{
	const Packet whole = Proto().SendSystemMessage(1, std::string(65000, 'x'));
	// Id 1, size 2, player 1 and the NUL add 5 bytes to the text.
	EXPECT_EQ(whole->length, 65005u);

	const Packet cut = Proto().SendSystemMessage(1, std::string(65001, 'x'));
	// One character too many cuts the text to 65000 and appends three dots: 65003 + 5 = 65008,
	// which still fits the 16-bit size.
	ASSERT_EQ(cut->length, 65008u);
	EXPECT_EQ(At<uint16_t>(cut, 1), 65008);
	const std::string text(reinterpret_cast<const char*>(cut->data + 4));
	EXPECT_EQ(text.size(), 65003u);
	// Index 64998 holds the last two kept characters, followed by the dots.
	EXPECT_EQ(text.substr(64998), "xx...");
}

TEST(BaseNetProtocol, SizeFieldsAreNeverWrapped)
{
	struct Case {
		std::function<Packet()> build;
		// Null means that the packet must be built; otherwise the exact text of the expected
		// exception.
		const char* error;
		const char* why;
	};
	// Must outlive the loop below, since one case captures it by reference. Its 16380 floats alone
	// take 65520 bytes.
	const std::vector<float> manyParams(16380);
	// The limits count the whole packet. A Lua message adds 7 bytes to its data, so 65528 gives
	// 65535. A player name adds 4, so 251 gives 255, while 252 would give 256 and wrap to 0 in a
	// u8 size field.
	const Case cases[] = {
	    {[] { return Proto().SendLuaMsg(1, 100, 0, std::vector<uint8_t>(65528)); }, nullptr,
	     "65535 bytes is the largest message"},
	    {[] { return Proto().SendLuaMsg(1, 100, 0, std::vector<uint8_t>(65529)); },
	     "[BaseNetProto::SendLuaMsg] maximum packet-size exceeded", "one byte more"},
	    {[] { return Proto().SendPlayerName(1, std::string(251, 'n')); }, nullptr, "a u8 size of 255"},
	    {[] { return Proto().SendPlayerName(1, std::string(252, 'n')); },
	     "[BaseNetProto::SendPlayerName] maximum packet-size exceeded", "a long name"},
	    {[] { return Proto().SendMapDrawPoint(1, 0, 0, std::string(242, 'l'), false); },
	     "[BaseNetProto::SendMapDrawPoint] maximum packet-size exceeded", "a long label"},
	    {[] { return Proto().SendGameOver(1, std::vector<uint8_t>(253)); },
	     "[BaseNetProto::SendGameOver] maximum packet-size exceeded", "a long winner list"},
	    {[] { return Proto().SendAICreated(1, 0, 0, std::string(250, 'a')); },
	     "[BaseNetProto::SendAICreated] maximum packet-size exceeded", "a long AI name"},
	    {[] { return Proto().SendQuit(std::string(65532, 'q')); },
	     "[BaseNetProto::SendQuit] maximum packet-size exceeded", "a long reason"},
	    {[] { return Proto().SendSelect(1, std::vector<int16_t>(32766)); },
	     "[BaseNetProto::SendSelect] maximum packet-size exceeded", "a huge selection"},
	    {[&] { return Proto().SendCommand(1, 1, 0, 0, 16380, manyParams.data()); },
	     "[BaseNetProto::SendCommand] maximum packet-size exceeded", "too many parameters"},
	    {[] { return Proto().SendAttemptConnect(std::string(70000, 'n'), "", "", "", 0); },
	     "[BaseNetProto::SendAttemptConnect] maximum packet-size exceeded", "a huge name"},
	    {[] { return Proto().SendMapErase(1, std::numeric_limits<float>::quiet_NaN(), 0); },
	     "[BaseNetProto::SendMapErase] position is not finite", "a NaN position"},
	    {[] { return Proto().SendMapDrawLine(1, 0, 0, 0, -std::numeric_limits<float>::infinity(), false); },
	     "[BaseNetProto::SendMapDrawLine] position is not finite", "an infinite position"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		try {
			const Packet p = c.build();
			// Reached only if nothing was thrown, so a case that expects an error fails here.
			EXPECT_EQ(c.error, nullptr) << "built " << p->length << " bytes";
		} catch (const PackPacketException& e) {
			// Stops before the comparison if no error was expected, and prints the one that came.
			ASSERT_NE(c.error, nullptr) << e.what();
			EXPECT_STREQ(e.what(), c.error);
		}
	}
}

TEST(BaseNetProtocol, MapCoordinatesSaturateInsteadOfWrapping)
{
	// -5 is held at 0, 3e10 is beyond 32 bits and is held at the maximum, and 7.99 loses its
	// fraction. Unlike NaN and infinity, finite values out of range are not refused.
	const Packet p = Proto().SendMapDrawLine(1, -5.0f, 3e10f, 7.99f, 0.0f, true);
	EXPECT_EQ(At<uint32_t>(p, 4), 0u);
	EXPECT_EQ(At<uint32_t>(p, 8), UINT32_MAX);
	EXPECT_EQ(At<uint32_t>(p, 12), 7u);
}

TEST(BaseNetProtocol, TextsWithEmbeddedNulGetTheLengthTheyTakeOnTheWire)
{
	// The string holds 5 characters, but on the wire the text ends at its first NUL. The size is
	// therefore 4 + 2 = 6; counting all five would announce 9 bytes.
	const Packet p = Proto().SendPlayerName(2, std::string("ab\0cd", 5));
	EXPECT_EQ(Bytes(p), (std::vector<uint8_t>{6, 6, 2, 'a', 'b', 0}));
}
