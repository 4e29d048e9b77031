// Reading where a unit is and how sight and radar see it: the radar error on
// every position of a radar-only enemy, heading in radians, separations at the
// surface, the sight state a reader may learn, and the ally-team arguments.
#include "Lua/LuaSyncedUnitApiTestUtil.h"
#include "Sim/Teams/TeamHandler.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

// Each test here starts from one tank per side: team 0's is the Lua global O, and team 2's, on
// ally team 1, is E. A test sets what an ally team knows of a unit with SeenBy or RadarOnly,
// chooses the reader with Access, and compares the text Run gives back with the unit's own C++
// fields. The radar error is applied at read time, so the stored positions stay exact and serve as
// the truth. Numbers turns tab-separated results into floats where an exact text would be awkward.
class CLuaUnitPositionReadTest : public CLuaUnitApiTest {
protected:
	void SetUp() override
	{
		CLuaUnitApiTest::SetUp();
		own = Spawn("tank", 300.0f, 300.0f, 0);
		enemy = Spawn("tank", 700.0f, 500.0f, 2);
		// A fatal failure in SetUp keeps the test body from running, so the tests use both
		// pointers unchecked.
		ASSERT_TRUE(own != nullptr && enemy != nullptr);
		Name("O", own);
		Name("E", enemy);
	}

	/// Seen by ally team 0 on radar only, with an error vector ally team 0 sees.
	void RadarOnly(CUnit* unit)
	{
		// SeenBy replaces the whole status for that ally team, so an earlier sight bit does not
		// survive this call.
		SeenBy(unit, 0, CUnit::LOS_INRADAR);
		// The delta is handed back as it was; only the vector changes, and no component of it is
		// zero, so a shift shows on each axis.
		unit->SetPosErrorParams(float3(1.0f, 0.5f, -1.0f), unit->GetPosErrorDelta());
		// Word 0, bit 0 belongs to ally team 0. Or-ing it in keeps the bits of the others.
		unit->posErrorMask[0] |= 1u;
	}

	/// The tab-separated numbers of a result.
	static std::vector<float> Numbers(const std::string& text)
	{
		std::vector<float> out;
		std::istringstream in(text);
		// An empty text gives no fields and an error text without tabs gives one, so callers check
		// the size before they index. A field that is no number reads as 0.
		for (std::string field; std::getline(in, field, '\t');)
			out.push_back(std::strtof(field.c_str(), nullptr));
		return out;
	}

	CUnit* own = nullptr;
	CUnit* enemy = nullptr;
};

TEST_F(CLuaUnitPositionReadTest, RadarOnlyEnemiesShowOneOffsetOnEveryPosition)
{
	RadarOnly(enemy);
	const float3 error = enemy->GetErrorVector(0);
	// With a zero error the enemy reader and the owner would read alike and the comparison would
	// prove nothing.
	ASSERT_NE(error, float3());
	// The order follows the result: base, middle, aim, three numbers each, so position i starts at
	// p[3 * i] and the aim position fills p[6] to p[8].
	const float3 truth[] = {enemy->pos, enemy->midPos, enemy->aimPos};
	const struct {
		int readAllyTeam;
		float3 offset;
		const char* who;
	} readers[] = {{0, error, "an enemy reader sees the radar error"}, {1, float3(), "the unit's own side reads exact"}};
	for (const auto& r : readers) {
		SCOPED_TRACE(r.who);
		// Ally team 0 reads as team 0. Ally team 1 reads as team 2, the tank's own team.
		Access(r.readAllyTeam == 0 ? 0 : 2, r.readAllyTeam, r.readAllyTeam == 0 ? 0 : 2);
		const std::vector<float> p = Numbers(Run("return Tarnel.GetUnitPosition(E, true, true)"));
		ASSERT_EQ(p.size(), 9u);
		for (int i = 0; i < 3; ++i) {
			EXPECT_FLOAT_EQ(p[3 * i + 0], truth[i].x + r.offset.x);
			EXPECT_FLOAT_EQ(p[3 * i + 1], truth[i].y + r.offset.y);
			EXPECT_FLOAT_EQ(p[3 * i + 2], truth[i].z + r.offset.z);
		}
	}
	Access(0, 0, 0);
	// With the middle position left out the aim position moves up to index 3, and six numbers
	// remain.
	const std::vector<float> baseAndAim = Numbers(Run("return Tarnel.GetUnitPosition(E, false, true)"));
	ASSERT_EQ(baseAndAim.size(), 6u);
	EXPECT_FLOAT_EQ(baseAndAim[3], truth[2].x + error.x) << "the aim position follows the base one";
	// The message names GetUnitPosition although GetUnitBasePosition was called, and its closing
	// newline is part of the compared text.
	EXPECT_EQ(Run("Tarnel.GetUnitBasePosition({})"), "error: [GetUnitPosition] unitID (arg #1) not a number\n");
}

// The read without flags, by a number or by a numeric string, is the base position of
// the flagged read for every reader, radar error included; nothing where the reader
// sees nothing of the unit.
TEST_F(CLuaUnitPositionReadTest, ThePlainReadIsTheBasePositionOfTheFlaggedOne)
{
	RadarOnly(enemy);
	// The expected text holds two value counts and two comparisons. A reader of no ally team gets
	// 0 and 0, yet both comparisons stay true because nil equals nil in Lua; the counts are what
	// tell that row apart.
	const struct {
		int ctrlTeam, readAllyTeam, readTeam;
		const char* expected;
		const char* who;
	} readers[] = {
	    {0, 0, 0, "3\t9\ttrue\ttrue", "an enemy reader that has it on radar"},
	    {2, 1, 2, "3\t9\ttrue\ttrue", "the unit's own side"},
	    {-2, -2, -2, "3\t9\ttrue\ttrue", "a reader of everything"},
	    {-1, -1, -1, "0\t0\ttrue\ttrue", "a reader of no ally team"},
	};
	for (const auto& r : readers) {
		SCOPED_TRACE(r.who);
		Access(r.ctrlTeam, r.readAllyTeam, r.readTeam);
		// The values are compared inside Lua, so no rounding in the printed text can hide a
		// difference.
		EXPECT_EQ(Run("local a, b = {Tarnel.GetUnitPosition(E)}, {Tarnel.GetUnitPosition(E, true, true)}\n"
		              "local c = {Tarnel.GetUnitPosition(tostring(E))}\n"
		              "return #a, #b, a[1] == b[1] and a[2] == b[2] and a[3] == b[3],\n"
		              "  #c == #a and c[1] == a[1] and c[2] == a[2] and c[3] == a[3]"),
		          r.expected);
	}
	Access(0, 0, 0);
	const float3 error = enemy->GetErrorVector(0);
	const std::vector<float> p = Numbers(Run("return Tarnel.GetUnitPosition(E)"));
	ASSERT_EQ(p.size(), 3u);
	EXPECT_FLOAT_EQ(p[0], enemy->pos.x + error.x);
	EXPECT_FLOAT_EQ(p[2], enemy->pos.z + error.z);
	// Status 0 takes away the radar contact as well. The read then returns no values at all, which
	// Run shows as an empty text.
	SeenBy(enemy, 0, 0);
	EXPECT_EQ(Run("return Tarnel.GetUnitPosition(E)"), "") << "out of sight and radar";
}

TEST_F(CLuaUnitPositionReadTest, HeadingsSeparationsAndOrientation)
{
	// Radians are heading * pi / 32768: 16384 gives pi / 2, -32768 gives -pi, and 32767 stops just
	// short of pi. Both ends of the short are tried because its range is not symmetric.
	const std::pair<short, const char*> headings[] = {
	    {16384, "16384\t1.57079637"}, {-32768, "-32768\t-3.1415927"}, {32767, "32767\t3.1414969"}};
	for (const auto& [heading, expected] : headings) {
		own->heading = heading;
		EXPECT_EQ(Run("return Tarnel.GetUnitHeading(O), Tarnel.GetUnitHeading(O, true)"), expected) << heading;
	}

	SeenBy(enemy, 1, CUnit::LOS_INLOS);
	// The middles are 6 and 8 apart at equal height, so the distance is sqrt(36 + 64) = 10.
	own->midPos = float3(100.0f, 20.0f, 100.0f);
	enemy->midPos = float3(106.0f, 20.0f, 108.0f);
	// The last flag subtracts both radii: 10 - (3 + 4) = 3. Radii 6 and 7 add up to 13, more than
	// the distance, and the result stops at 0 instead of -3. Without the flag the radii do not
	// matter and 10 comes back.
	const struct {
		float r1, r2;
		const char* code;
		const char* expected;
	} separations[] = {
	    {3.0f, 4.0f, "return Tarnel.GetUnitSeparation(O, E, false, true)", "3"},
	    {6.0f, 7.0f, "return Tarnel.GetUnitSeparation(O, E, false, true)", "0"},
	    {6.0f, 7.0f, "return Tarnel.GetUnitSeparation(O, E)", "10"},
	    {6.0f, 7.0f, "return Tarnel.GetUnitSeparation(O, {})",
	     "error: [GetUnitSeparation] unitID (arg #2) not a number\n"},
	};
	for (const auto& s : separations) {
		own->radius = s.r1;
		enemy->radius = s.r2;
		EXPECT_EQ(Run(s.code), s.expected) << s.code;
	}

	// The flat list holds front in 1 to 3, right in 4 to 6 and up in 7 to 9, so f[7] is compared
	// with the second vector and f[4] with the third.
	EXPECT_EQ(Run("local f = {Tarnel.GetUnitDirection(O)}; local v = {Tarnel.GetUnitVectors(O)}\n"
	              "return #f, v[2][1] == f[7] and v[2][2] == f[8] and v[3][1] == f[4] and v[3][3] == f[6]"),
	          "9\ttrue")
	    << "directions come front, right, up; vectors front, up, right";
	// Definition id 0 is answered with nothing, not with an error.
	EXPECT_EQ(Run("return Tarnel.GetUnitDefDimensions(0)"), "");
	// select('#') counts nil values too, so the counts hold whatever the values are.
	EXPECT_EQ(Run("return select('#', Tarnel.GetUnitBlocking(O)), select('#', Tarnel.GetUnitCollisionVolumeData(O))"),
	          "7\t10");
}

TEST_F(CLuaUnitPositionReadTest, SightStateAndAllyTeamArguments)
{
	RadarOnly(enemy);
	SeenBy(enemy, 0, CUnit::LOS_INRADAR | 0x20);
	Access(0, 0, 0);
	// The raw status is 0x22, but a reader bound to an ally team gets only the low four bits,
	// hence 2. Radar alone does not make the unit typed.
	const std::pair<const char*, const char*> cases[] = {
	    {"local t = Tarnel.GetUnitLosState(E); return t.los, t.radar, t.typed", "nil\ttrue\tnil"},
	    {"return Tarnel.GetUnitLosState(E, nil, true)", "2"},
	    {"return Tarnel.GetUnitLosState(E, 1)", "error: bad argument #2 to 'GetUnitLosState' (Invalid allyTeam)"},
	    {"return Tarnel.IsUnitInLos(E, 0)", ""},
	};
	for (const auto& [code, expected] : cases)
		EXPECT_EQ(Run(code), expected) << code;

	// The bits add up to 2 + 4 + 8 + 0x40 = 78. Radar contact that has lasted since the unit was
	// last seen makes it typed, and the raw read drops 0x40 and shows 14.
	SeenBy(enemy, 0, CUnit::LOS_INRADAR | CUnit::LOS_PREVLOS | CUnit::LOS_CONTRADAR | 0x40);
	const std::pair<const char*, const char*> typed[] = {
	    {"local t = Tarnel.GetUnitLosState(E); return t.los, t.radar, t.typed", "nil\ttrue\ttrue"},
	    {"return Tarnel.GetUnitLosState(E, nil, true)", "14"},
	    {"return Tarnel.IsUnitInLos(E, -1)", "false"},
	    {"return Tarnel.IsUnitInJammer(E, -1)", "error: bad argument #2 to 'IsUnitInJammer' (Invalid allyTeam)"},
	};
	for (const auto& [code, expected] : typed)
		EXPECT_EQ(Run(code), expected) << code;

	Access(-2, -2);
	// A reader of everything gets the full byte of a named ally team, 78 with the high bit
	// included, and 255 when it asks for -2.
	EXPECT_EQ(Run("return Tarnel.GetUnitLosState(E, 0, true), Tarnel.GetUnitLosState(E, -2, true)"), "78\t255");
	EXPECT_EQ(Run("return Tarnel.IsUnitInLos(E, -2)"), "true");
	const int past = teamHandler.AllyTeamCount();
	own->posErrorMask = {};
	// Only the bit numbered by the ally-team count is set. Index 200 can read true only if it is
	// lowered to that count, and -5 reads false because ally team 0's bit is clear.
	own->posErrorMask[past / 32] |= 1u << (past & 31);
	EXPECT_EQ(Run("return select(8, Tarnel.GetUnitPosErrorParams(O, 200)), select(8, Tarnel.GetUnitPosErrorParams(O, -5))"),
	          "true\tfalse")
	    << "past the last ally team reads the bit of the ally-team count; below 0 reads ally team 0";
}
