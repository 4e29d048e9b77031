/*
 * Checks the packer that puts several commands for several units into one network message. Fields
 * that all commands share are written once in the header, the others with each command. The tests
 * read a packet back field by field, compare lengths with a separately written formula, and probe
 * the cases that give no packet. The helpers at the top supply the commands and the expected
 * lengths.
 */
#include "Net/Protocol/AICommandsPacker.h"
#include "Net/Transport/ProtocolDef.h"
#include "Net/Transport/UnpackPacket.h"
#include "Records/Command.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using netcode::PackAICommands;

namespace {
// The formula as users of the message know it, written independently of the packer.
uint64_t ExpectedLength(size_t units, const std::vector<Command>& cmds, bool commonID, bool commonOpts,
                        bool commonCount)
{
	uint64_t params = 0;
	for (const Command& c : cmds)
		params += c.GetNumParams();
	const uint64_t perCommand = (commonID ? 0 : 4) + (commonOpts ? 0 : 1) + (commonCount ? 0 : 2);
	// The 17 fixed bytes are message id 1, size 2, player 1, AI 1, pairwise 1, common id 4,
	// options 1, parameter count 2, unit count 2 and command count 2. The common fields take their
	// room even when each command carries its own.
	return 17 + 2 * units + 4 * params + cmds.size() * perCommand;
}

Command Cmd(int32_t id, uint8_t opts, size_t numParams)
{
	std::vector<float> params;
	// Values such as 0.5 and 1.5 are exact in a float, so they can be compared with plain equality
	// after the trip.
	for (size_t i = 0; i < numParams; ++i)
		params.push_back(float(i) + 0.5f);
	return Command(id, opts, params);
}
} // namespace

TEST(AICommandsPacker, SharedFieldsAreWrittenOnceAndTheRestPerCommand)
{
	// Same id and options, different parameter counts.
	const std::vector<Command> cmds = {Cmd(10, 4, 1), Cmd(10, 4, 3), Cmd(10, 4, 0)};
	const auto packet = PackAICommands(2, 255, false, {100, -7}, cmds);
	ASSERT_NE(packet, nullptr);
	// 17 + 2 * 2 for the units + 4 * 4 for the parameters + 3 * 2 for the counts = 43.
	ASSERT_EQ(packet->length, ExpectedLength(2, cmds, true, true, false));

	// Starts at 3, past the message id and the 16-bit size.
	netcode::UnpackPacket r(packet, 3);
	uint8_t player, ai, pairwise, opts;
	int32_t id;
	uint16_t count, numUnits, numCmds;
	r >> player >> ai >> pairwise >> id >> opts >> count >> numUnits;
	EXPECT_EQ(player, 2);
	EXPECT_EQ(ai, 255);
	EXPECT_EQ(pairwise, 0);
	EXPECT_EQ(id, 10);
	EXPECT_EQ(opts, 4);
	EXPECT_EQ(count, 65535) << "each command carries its own count";
	std::vector<int16_t> units(numUnits);
	r >> units >> numCmds;
	EXPECT_EQ(units, (std::vector<int16_t>{100, -7}));
	ASSERT_EQ(numCmds, 3);
	// With id and options shared, a command is just its count and parameters. The last one has no
	// parameters, so its count of 0 ends the packet.
	for (const Command& c : cmds) {
		uint16_t n;
		r >> n;
		ASSERT_EQ(n, c.GetNumParams());
		std::vector<float> params(n);
		r >> params;
		for (uint16_t i = 0; i < n; ++i)
			EXPECT_EQ(params[i], c.GetParam(i));
	}
	EXPECT_EQ(r.GetRemaining(), 0u);
}

TEST(AICommandsPacker, LengthFollowsTheFormula)
{
	struct Case {
		std::vector<Command> cmds;
		bool commonID, commonOpts, commonCount;
		const char* why;
	};
	const Case cases[] = {
	    {{Cmd(5, 0, 2), Cmd(5, 0, 2)}, true, true, true, "everything shared"},
	    {{Cmd(5, 0, 2), Cmd(6, 0, 2)}, false, true, true, "ids differ"},
	    {{Cmd(5, 0, 2), Cmd(5, 1, 2)}, true, false, true, "options differ"},
	    {{Cmd(5, 0, 2), Cmd(6, 1, 4)}, false, false, false, "nothing shared"},
	    {{Cmd(0, 0, 1), Cmd(0, 0, 1)}, false, true, true, "id 0 is never common: 0 means each carries its own"},
	    {{Cmd(5, 255, 1), Cmd(5, 255, 1)},
	     true,
	     false,
	     true,
	     "options 255 are never common: 255 means each carries its own"},
	};
	// Called for its effect: the length rules must be registered before IsValidPacket can use
	// them.
	CBaseNetProtocol::Get();
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		const auto packet = PackAICommands(1, 0, true, {1, 2, 3}, c.cmds);
		ASSERT_NE(packet, nullptr);
		// With everything shared this is 17 + 6 + 16 = 39 bytes; with nothing shared, 17 + 6 + 24
		// + 2 * 7 = 61.
		EXPECT_EQ(packet->length, ExpectedLength(3, c.cmds, c.commonID, c.commonOpts, c.commonCount));
		EXPECT_EQ(packet->pos, packet->length);
		EXPECT_TRUE(netcode::ProtocolDef::GetInstance()->IsValidPacket(packet->data, packet->length));
	}
}

TEST(AICommandsPacker, NothingForNoUnitsNoCommandsOrPast8192Bytes)
{
	EXPECT_EQ(PackAICommands(1, 0, false, {}, {Cmd(1, 0, 0)}), nullptr);
	EXPECT_EQ(PackAICommands(1, 0, false, {1}, {}), nullptr);

	// Options 255 travel per command, which makes an even total possible: 17 + 2 + 4 * 2043 + 1.
	const std::vector<Command> fits = {Cmd(3, 255, 2043)};
	// Guards the fixture: exactly 8192 bytes must still be packed, so the limit is inclusive.
	ASSERT_EQ(ExpectedLength(1, fits, true, false, true), 8192u);
	EXPECT_NE(PackAICommands(1, 0, false, {1}, fits), nullptr);

	// One more parameter adds 4 bytes, giving the 8196 that the warning reports.
	const std::vector<Command> tooBig = {Cmd(3, 255, 2044)};
	CLogCapture capture;
	EXPECT_EQ(PackAICommands(1, 0, false, {1}, tooBig), nullptr);
	EXPECT_EQ(capture.AllText(),
	          "Warning: [SendCommandsToUnits] discarded oversized (len=8196) NETMSG_AICOMMANDS packet\n");
}
