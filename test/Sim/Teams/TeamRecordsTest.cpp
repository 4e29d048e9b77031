/*
 * Checks the plain records behind a team: how text keys from a setup become fields of TeamBase and
 * AllyTeam, and how TeamStatistics is laid out in memory, in a message and in a save. SetValue is
 * the entry point for the setup records; it converts the keys it knows and keeps the others as
 * custom values. The cases concentrate on odd text such as trailing letters, infinities and
 * numbers out of range, since each must give a defined result.
 */
#include "Records/Setup/AllyTeam.h"
#include "Records/Setup/TeamBase.h"
#include "Sim/Teams/TeamStatistics.h"

#include "Records/Setup/GameSetup.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "System/Exceptions.h"
#include "System/TdfParser.h"
#include "TeamTestUtil.h"
#include "TestBaseContent.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Widens the bytes to int, so that the four values can be compared as one object and a failure
// prints numbers instead of characters.
std::array<int, 4> ColorOf(const uint8_t (&c)[4])
{
	return {c[0], c[1], c[2], c[3]};
}
} // namespace

TEST(TeamBase, IncomeMultiplierKeys)
{
	struct Case {
		const char* key;
		const char* value;
		float multiplier;
	};
	// The handicap is a percentage and the advantage a fraction, both added to 1: 50 gives 1.5 and
	// 0.25 gives 1.25. The income multiplier is taken as it is. Results below 0 become 0, so -150
	// gives 0 and not -0.5. Leading spaces and trailing letters do not stop a number from being
	// read. 1e300 is finite as a double but too large for a float, so it counts as not finite.
	const Case cases[] = {
	    {"handicap", "50", 1.5f},
	    {"handicap", "-150", 0.0f},
	    {"handicap", "none", 1.0f},
	    {"handicap", " 25x", 1.25f},
	    {"advantage", "0.25", 1.25f},
	    {"advantage", "-3", 0.0f},
	    {"incomemultiplier", "-2", 0.0f},
	    {"incomemultiplier", "2.5", 2.5f},
	    // Numbers that are not finite keep the previous multiplier.
	    {"incomemultiplier", "nan", 1.0f},
	    {"handicap", "nan", 1.0f},
	    {"advantage", "-inf", 1.0f},
	    {"handicap", "1e999", 1.0f},
	    {"incomemultiplier", "1e300", 1.0f},
	};
	for (const Case& c : cases) {
		TeamBase t;
		t.SetValue(c.key, c.value);
		EXPECT_EQ(t.incomeMultiplier, c.multiplier) << c.key << "=" << c.value;
	}

	TeamBase last;
	// The keys replace each other and do not combine: the first sets 2.0, then the handicap of 10
	// gives 1.1.
	last.SetValue("advantage", "1");
	last.SetValue("handicap", "10");
	EXPECT_EQ(last.incomeMultiplier, 1.1f) << "the last of the three keys wins";
}

TEST(TeamBase, NumbersSidesAndCustomValues)
{
	TeamBase t;
	t.SetValue("teamleader", "3");
	t.SetValue("allyteam", "  2abc");
	// Start positions are read as whole numbers, so the fraction is dropped.
	t.SetValue("startposx", "12.7");
	t.SetValue("startposz", "");
	// The side name is turned to lower case and cut to 31 characters.
	t.SetValue("side", "Northern ALLIANCE of the Far Eastern Lands");
	t.SetValue("clan", "x");
	t.SetValue("clan", "y");
	// With different case this is an unknown key, so it lands among the custom values and the
	// leader stays 3.
	t.SetValue("TeamLeader", "9");
	EXPECT_EQ(t.leader, 3) << "keys are matched exactly as given";
	EXPECT_EQ(t.teamAllyteam, 2);
	EXPECT_EQ(t.startPos.x, 12.0f);
	EXPECT_EQ(t.startPos.z, 0.0f) << "an empty value leaves it";
	EXPECT_STREQ(t.sideName, "northern alliance of the far ea");
	EXPECT_EQ(CustomValue(t.customValues, "clan"), "y");
	EXPECT_EQ(CustomValue(t.customValues, "TeamLeader"), "9");

	t.SetValue("teamleader", "99999999999999");
	EXPECT_EQ(t.leader, 2147483647) << "out of range saturates";
	// The position goes through the same integer range, so it stops at the smallest 32-bit value.
	t.SetValue("startposx", "-99999999999999");
	EXPECT_EQ(t.startPos.x, -2147483648.0f);
}

TEST(TeamBase, RgbColorKeySetsBothColours)
{
	struct Case {
		const char* value;
		std::array<int, 4> color;
	};
	// Components are scaled by 255 and cut: 0.5 gives 127. A missing component repeats the last
	// one read, so "0.2 0.4" gives 51, 102, 102. Only the low byte is kept: 2 gives 510 and thus
	// 254, and 1.1 gives 280 and thus 24. Alpha becomes 255 whenever a colour is read.
	const Case cases[] = {
	    {"0.5 1 0", {127, 255, 0, 255}},
	    {"0.5", {127, 127, 127, 255}},
	    {"0.2 0.4", {51, 102, 102, 255}},
	    {"-1 0 0", {0, 0, 0, 255}},
	    // the low byte of the scaled value, as every client computes it
	    {"2 1.1 0", {254, 24, 0, 255}},
	    // beyond any integer, infinite or not a number: clamped before converting
	    {"1e30 inf nan", {255, 255, 0, 255}},
	    {"-inf 0 0", {0, 0, 0, 255}},
	    // nothing readable: the colours stay
	    {"red", {1, 2, 3, 4}},
	};
	for (const Case& c : cases) {
		TeamBase t;
		// An alpha of 4 cannot come from a successful read, so untouched colours are told apart
		// from rewritten ones.
		const uint8_t start[4] = {1, 2, 3, 4};
		std::memcpy(t.color, start, 4);
		std::memcpy(t.origColor, start, 4);
		t.SetValue("rgbcolor", c.value);
		EXPECT_EQ(ColorOf(t.color), c.color) << c.value;
		EXPECT_EQ(ColorOf(t.origColor), c.color) << c.value;
	}
}

TEST(AllyTeam, StartBoxKeysByTheirHashes)
{
	// Pins the exact hash results, one of them negative, so a change to the function or to its
	// signed result shows up here.
	EXPECT_EQ(TeamBase::HashKey("startrecttop"), 1937819124);
	EXPECT_EQ(TeamBase::HashKey("startrectbottom"), 101958614);
	EXPECT_EQ(TeamBase::HashKey("startrectleft"), -476776948);
	EXPECT_EQ(TeamBase::HashKey("startrectright"), 1453489983);

	AllyTeam a;
	// Setting one edge must leave the others at their defaults, which span the whole map from 0 to
	// 1.
	a.SetValue("startrectleft", "0.25");
	EXPECT_EQ(a.startRectTop, 0.0f);
	EXPECT_EQ(a.startRectBottom, 1.0f);
	EXPECT_EQ(a.startRectLeft, 0.25f);
	EXPECT_EQ(a.startRectRight, 1.0f);
	// Text without a number reads as 0 and is stored, unlike the infinite and not-a-number values
	// below, which are rejected.
	a.SetValue("startrectbottom", "half");
	EXPECT_EQ(a.startRectBottom, 0.0f);
	a.SetValue("startrectright", "inf");
	a.SetValue("startrecttop", "nan");
	EXPECT_EQ(a.startRectRight, 1.0f) << "a non-finite edge keeps the previous one";
	EXPECT_EQ(a.startRectTop, 0.0f);
	a.SetValue("numallies", "1");
	a.SetValue("", "empty");
	a.SetValue("mode", "a");
	a.SetValue("mode", "b");
	EXPECT_EQ(CustomValue(a.customValues, "numallies"), "1");
	EXPECT_EQ(CustomValue(a.customValues, ""), "empty");
	EXPECT_EQ(CustomValue(a.customValues, "mode"), "b");
	// The start box keys are consumed as edges and not stored, which leaves the three custom keys.
	EXPECT_EQ(a.customValues.size(), 3u);
}

TEST(TeamStatistics, RecordLayoutAndMessage)
{
	struct Field {
		size_t offset;
		size_t expected;
	};
	// The fields follow each other in steps of 4 bytes without gaps. Moving one would change both
	// the message and the save checked below.
	const Field fields[] = {
	    {offsetof(TeamStatistics, frame), 0},
	    {offsetof(TeamStatistics, metalUsed), 4},
	    {offsetof(TeamStatistics, energyUsed), 8},
	    {offsetof(TeamStatistics, metalProduced), 12},
	    {offsetof(TeamStatistics, energyProduced), 16},
	    {offsetof(TeamStatistics, metalExcess), 20},
	    {offsetof(TeamStatistics, energyExcess), 24},
	    {offsetof(TeamStatistics, metalReceived), 28},
	    {offsetof(TeamStatistics, energyReceived), 32},
	    {offsetof(TeamStatistics, metalSent), 36},
	    {offsetof(TeamStatistics, energySent), 40},
	    {offsetof(TeamStatistics, damageDealt), 44},
	    {offsetof(TeamStatistics, damageReceived), 48},
	    {offsetof(TeamStatistics, unitsProduced), 52},
	    {offsetof(TeamStatistics, unitsDied), 56},
	    {offsetof(TeamStatistics, unitsReceived), 60},
	    {offsetof(TeamStatistics, unitsSent), 64},
	    {offsetof(TeamStatistics, unitsCaptured), 68},
	    {offsetof(TeamStatistics, unitsOutCaptured), 72},
	    {offsetof(TeamStatistics, unitsKilled), 76},
	};
	for (const Field& f : fields)
		EXPECT_EQ(f.offset, f.expected);

	TeamStatistics s;
	s.frame = 0x01020304;
	s.metalUsed = 1.5f;
	s.unitsKilled = -2;
	TeamStatistics swapped = s;
	swapped.swab();
	EXPECT_EQ(std::memcmp(&swapped, &s, sizeof(s)), 0) << "little-endian hosts keep the bytes";

	const auto packet = CBaseNetProtocol::Get().SendTeamStat(7, s);
	// One byte for the message type, one for the team number, then the 80 bytes of the record
	// copied as they are.
	ASSERT_EQ(packet->length, 82u);
	EXPECT_EQ(packet->data[0], NETMSG_TEAMSTAT);
	EXPECT_EQ(packet->data[1], 7);
	EXPECT_EQ(std::memcmp(packet->data + 2, &s, sizeof(s)), 0);

	const std::vector<const char*> names = {"frame",          "metalUsed",     "energyUsed",       "metalProduced",
	                                        "energyProduced", "metalExcess",   "energyExcess",     "metalReceived",
	                                        "energyReceived", "metalSent",     "energySent",       "damageDealt",
	                                        "damageReceived", "unitsProduced", "unitsDied",        "unitsReceived",
	                                        "unitsSent",      "unitsCaptured", "unitsOutCaptured", "unitsKilled"};
	const auto& members = TeamStatistics::creg_class.members;
	ASSERT_EQ(members.size(), names.size());
	for (size_t i = 0; i < names.size(); ++i) {
		EXPECT_EQ(members[i].name, std::string(names[i]));
		// The registered members must come in memory order, so their position gives their offset.
		EXPECT_EQ(members[i].offset, 4 * i);
	}
}
