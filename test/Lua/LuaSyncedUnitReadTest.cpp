// Reading units from Lua by the reader's rights: which reads answer for an
// enemy in sight, on radar or unseen, what decoys and hidden damage show, the
// sensor and flanking keys, the team lists with decoys and unknown units, the
// area queries with their filters and edges, centroids and nearest units.
#include "Lua/LuaSyncedApiTestUtil.h"
#include "System/GlobalRNG.h"

namespace {
// Gives the id as decimal text, which serves both to build the Lua code of a call and to compare
// with the id that Run prints.
std::string Id(const CUnit* unit)
{
	return std::to_string(unit->id);
}
} // namespace

TEST_F(CLuaApiTest, ReadsAnswerByTheReadersView)
{
	CUnit* tank = Spawn("tank", 300.0f, 300.0f, 0);
	const std::string id = Id(tank);
	// Each row moves one tank through the levels of knowledge. For reader 1, status 2 (radar)
	// tells the team only, 2 + 4 + 8 adds the definition, and 1 (sight) adds the mass. Resources
	// stay closed to an enemy even in sight. The status is that of ally team 1, so it does not
	// matter to readers -2, 0 and -1.
	const struct {
		int readAllyTeam;
		unsigned char status;
		const char* visible; // GetUnitTeam
		const char* typed;   // GetUnitDefID
		const char* inLos;   // GetUnitMass
		const char* allied;  // GetUnitResources
	} cases[] = {
	    {-2, 0, "0", "1", "200", "0"},    {0, 0, "0", "1", "200", "0"},      {1, 0, "", "", "", "nil"},
	    {1, 2, "0", "", "", "nil"},       {1, 2 | 4 | 8, "0", "1", "", "nil"}, {1, 1, "0", "1", "200", "nil"},
	    {-1, 1, "", "", "", "nil"},
	};
	// Definition ids are not fixed numbers. The "1" in the typed column only marks that an answer
	// is due, and the real id is put in its place below.
	const std::string tankDef = std::to_string(Def("tank")->id);
	for (const auto& c : cases) {
		Access(-1, c.readAllyTeam, 0);
		SeenBy(tank, 1, c.status);
		// Names the failing row as reader/status, for example 1/14.
		const std::string trace = std::to_string(c.readAllyTeam) + "/" + std::to_string(c.status);
		EXPECT_EQ(Run("return Tarnel.GetUnitTeam(" + id + ")"), c.visible) << trace;
		EXPECT_EQ(Run("return Tarnel.GetUnitDefID(" + id + ")"), *c.typed ? tankDef : "") << trace;
		EXPECT_EQ(Run("return Tarnel.GetUnitMass(" + id + ")"), c.inLos) << trace;
		// The parentheses cut the call to exactly one value, so a refused read prints nil here
		// where the reads above print nothing.
		EXPECT_EQ(Run("return (Tarnel.GetUnitResources(" + id + "))"), c.allied) << trace;
	}
}

TEST_F(CLuaApiTest, EnemiesSeeWhatDecoysAndHiddenDamageShow)
{
	CUnit* fake = Spawn("fake", 300.0f, 300.0f, 0);
	CUnit* secret = Spawn("secret", 400.0f, 300.0f, 0);
	// The decoy has 800 of 1000 health. An enemy sees the same fraction of the imitated tank's
	// 500, so 0.8 * 500 = 400, and the owner reads 800 and 1000.
	fake->health = 800.0f;
	SeenBy(fake, 1, 1);
	SeenBy(secret, 1, 1);
	Access(-1, 1, 2);
	EXPECT_EQ(Run("return Tarnel.GetUnitHealth(" + Id(fake) + ")"), "400\t500\t0\t0\t1");
	EXPECT_EQ(Run("return Tarnel.GetUnitDefID(" + Id(fake) + ") == D.bigtank"), "true");
	// Hidden damage turns the first three values into nil but keeps their places, so the last two
	// stay fourth and fifth.
	EXPECT_EQ(Run("return Tarnel.GetUnitHealth(" + Id(secret) + ")"), "nil\tnil\tnil\t0\t1");
	// The unit's own ally team is shown the real definition and the real health.
	Access(-1, 0, 0);
	EXPECT_EQ(Run("return Tarnel.GetUnitHealth(" + Id(fake) + ")"), "800\t1000\t0\t0\t1");
	EXPECT_EQ(Run("return Tarnel.GetUnitDefID(" + Id(fake) + ") == D.fake"), "true");
}

TEST_F(CLuaApiTest, KeyedReadsMatchTheirNamesExactly)
{
	CUnit* tank = Spawn("tank", 300.0f, 300.0f, 0);
	// An unusual value shows that the key 'radarJammer' reads this field and no other radius.
	tank->jammerRadius = 77;
	const std::string id = Id(tank);
	// A near miss such as 'jammer' and the empty key both raise an error that quotes the key. The
	// flanking read differs: a key that is no string gives nothing, no key gives all eight values,
	// and 'dir' gives just the three of the direction.
	const struct {
		std::string code;
		std::string result;
	} cases[] = {
	    {"return Tarnel.GetUnitSensorRadius(" + id + ", 'radarJammer')", "77"},
	    {"return Tarnel.GetUnitSensorRadius(" + id + ", 'jammer')",
	     "error: [GetUnitSensorRadius] unknown sensor type \"jammer\""},
	    {"return Tarnel.GetUnitSensorRadius(" + id + ", '')", "error: [GetUnitSensorRadius] unknown sensor type \"\""},
	    {"return Tarnel.GetUnitFlanking(" + id + ", 5)", ""},
	    {"return select('#', Tarnel.GetUnitFlanking(" + id + "))", "8"},
	    {"return Tarnel.GetUnitFlanking(" + id + ", 'dir')", "0\t0\t1"},
	    {"return Tarnel.GetUnitTravel()", "0\t0"},
	    {"return Tarnel.GetUnitMoveDefID(Tarnel.CreateUnit('post', 600, 10, 600, 0, 0))", "false"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(Run(c.code), c.result) << c.code;
}

TEST_F(CLuaApiTest, TeamListsGroupDecoysUnderWhatTheyImitate)
{
	// Two big tanks and a decoy of one in sight, one big tank on radar only.
	std::vector<CUnit*> units = {Spawn("bigtank", 100.0f, 100.0f, 0), Spawn("bigtank", 140.0f, 100.0f, 0),
	                             Spawn("fake", 180.0f, 100.0f, 0), Spawn("bigtank", 220.0f, 100.0f, 0)};
	for (CUnit* u : units)
		SeenBy(u, 1, 1);
	// Replaces the sight status the loop has just set, so the last tank is a radar contact of
	// unknown type.
	SeenBy(units[3], 1, 2);
	Access(-1, 1, 2);
	// n counts groups, not units: the big tanks and the unknown ones make 2. The big-tank group
	// has 3 members because the decoy is listed among them.
	EXPECT_EQ(Run("local t = Tarnel.GetTeamUnitsSorted(0) "
	              "return #t[D.bigtank], #t.unknown, t.n, t.unknown[1] == " + Id(units[3])),
	          "3\t1\t2\ttrue");
	// The decoy's own definition has no entry, so the table does not give it away.
	EXPECT_EQ(Run("local t = Tarnel.GetTeamUnitsCounts(0) return t[D.bigtank], t.unknown, t.n, t[D.fake]"),
	          "3\t1\t2\tnil");
	// The radar contact is left out of the count by definition, and asking for the decoy's
	// definition gives 0 instead of a hint.
	EXPECT_EQ(Run("return Tarnel.GetTeamUnitDefCount(0, D.bigtank), Tarnel.GetTeamUnitDefCount(0, D.fake)"), "3\t0");
	// The plain count includes the radar contact: 3 in sight + 1 on radar = 4.
	EXPECT_EQ(Run("return Tarnel.GetTeamUnitCount(0)"), "4");
	EXPECT_EQ(Run("return Tarnel.GetTeamUnitDefCount(0, 0)"), "error: Bad unitDefID in GetTeamUnitDefCount()");
	// Team 7 does not exist, which is an error for a reader that may read at all.
	EXPECT_EQ(Run("return Tarnel.GetTeamUnits(7)"), "error: Bad teamID in GetTeamUnits\n");
	Access(-1, -1, 0);
	EXPECT_EQ(Run("return Tarnel.GetTeamUnits(7)"), "") << "no access answers nothing before the team check";
}

TEST_F(CLuaApiTest, UnitsByDefinitionsComeInDefinitionOrder)
{
	const CUnit* post = Spawn("post", 100.0f, 100.0f, 0);
	const CUnit* tank = Spawn("tank", 140.0f, 100.0f, 0);
	const CUnit* tank2 = Spawn("tank", 180.0f, 100.0f, 0);
	// The result follows the definition ids, not the order of the request, and which id is lower
	// depends on how the definitions were numbered. The expected text is therefore worked out
	// here; within a definition the units come in spawn order.
	const bool tankFirst = Def("tank")->id < Def("post")->id;
	const std::string expected = tankFirst ? Id(tank) + " " + Id(tank2) + " " + Id(post)
	                                       : Id(post) + " " + Id(tank) + " " + Id(tank2);
	// D.tank is asked for twice but its units come once, and the ids 0 and 99 are passed over
	// without an error.
	EXPECT_EQ(Run("return table.concat(Tarnel.GetTeamUnitsByDefs(0, {D.tank, D.post, D.tank, 0, 99}), ' ')"), expected);
	EXPECT_EQ(Run("return Tarnel.GetTeamUnitsByDefs(0, 'x')"), "error: Incorrect arguments to GetTeamUnitsByDefs()");

	// An unsynced reader gets each definition's block shuffled: one draw per unit past the first.
	handle->Context().synced = false;
	gsRNG.SetSeed(5, true);
	guRNG.SetSeed(5, false);
	// The result is dropped on purpose; what counts is how many numbers the call takes from the
	// generator.
	Run("Tarnel.GetTeamUnitsByDefs(0, {D.tank, D.post})");
	// The next number shows how far the stream has moved. Two tanks need one draw and the single
	// post needs none.
	const uint32_t afterUnsynced = guRNG.NextInt();
	guRNG.SetSeed(5, false);
	// Replays that one draw from the same seed, so the next number must match the one taken after
	// the call. More or fewer draws in the call would put the two streams out of step.
	guRNG.NextInt(2);
	EXPECT_EQ(afterUnsynced, guRNG.NextInt());
	// Back to a synced reader for the second half, which must leave the stream where the seed put
	// it.
	handle->Context().synced = true;
	guRNG.SetSeed(5, false);
	Run("Tarnel.GetTeamUnitsByDefs(0, {D.tank, D.post})");
	const uint32_t afterSynced = guRNG.NextInt();
	guRNG.SetSeed(5, false);
	EXPECT_EQ(afterSynced, guRNG.NextInt()) << "synced readers never draw";
}

TEST_F(CLuaApiTest, AreaQueriesTestSeenPositionsWithinTheirFilters)
{
	const CUnit* own = Spawn("tank", 300.0f, 300.0f, 0);
	const CUnit* enemy = Spawn("tank", 340.0f, 300.0f, 2);
	const float3 mid = own->midPos;
	// These rows run before Access narrows the reader, so both tanks count. The cylinder reaches x
	// 290 to 350, but its team argument keeps only team 2's tank. A rectangle with its corners
	// swapped is empty, not turned round. The plane {1, 0, 0, -320} keeps points where x - 320 is
	// not above 0: 300 gives -20 and stays, 340 gives 20 and drops out. The entry with three
	// numbers is ignored, and an empty plane list excludes nothing.
	const struct {
		std::string code;
		std::string result;
	} cases[] = {
	    {"return #Tarnel.GetUnitsInSphere(320, 10, 300, 200)", "2"},
	    {"return #Tarnel.GetUnitsInSphere(320, 10, 300, 200, Tarnel.MY_UNITS)", "2"},
	    {"return #Tarnel.GetUnitsInCylinder(320, 300, 30, 2)", "1"},
	    {"return #Tarnel.GetUnitsInRectangle(400, 0, 200, 600)", "0"},
	    {"return #Tarnel.GetUnitsInPlanes({})", "2"},
	    {"return #Tarnel.GetUnitsInPlanes({{1, 0, 0, -320}, {1, 2, 3}})", "1"},
	    {"return Tarnel.GetUnitsInPlanes({{1, 0, 0, 1/0}})",
	     "error: bad argument #-1 to 'GetUnitsInPlanes' (number expected, got +-Inf (check your code for div0))"},
	    {"return Tarnel.GetUnitsInSphere(0/0, 0, 0, 10)",
	     "error: bad argument #1 to 'GetUnitsInSphere' (number expected, got +-NaN (check your code for div0))"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(Run(c.code), c.result) << c.code;

	// A unit whose middle lies on the edge counts; bounds are inclusive.
	const std::string edge = std::to_string(mid.x);
	// The box begins exactly at the tank's own middle x. The tank must come first in the list,
	// ahead of the enemy that also lies inside.
	EXPECT_EQ(Run("return Tarnel.GetUnitsInBox(" + edge + ", 0, 0, 1000, 1000, 1000)[1] == " + Id(own)), "true");

	Access(-1, 0, 0);
	// A negative number that is no known filter counts as a bad team, and the message repeats the
	// number.
	EXPECT_EQ(Run("return Tarnel.GetUnitsInSphere(320, 10, 300, 200, -5)"), "error: Bad teamID in GetUnitsInSphere (-5)");
	EXPECT_EQ(Run("return #Tarnel.GetUnitsInSphere(320, 10, 300, 200)"), "1") << "the enemy is unseen";
	// The filter does not widen the view: an unseen enemy stays out even when enemies are asked
	// for.
	EXPECT_EQ(Run("return #Tarnel.GetUnitsInSphere(320, 10, 300, 200, Tarnel.ENEMY_UNITS)"), "0");
	(void)enemy;
}

TEST_F(CLuaApiTest, CentroidsAndNearestUnitsCountWhatTheReaderSees)
{
	const CUnit* a = Spawn("tank", 100.0f, 100.0f, 0);
	const CUnit* b = Spawn("tank", 300.0f, 100.0f, 1);
	const CUnit* enemy = Spawn("tank", 200.0f, 100.0f, 2);
	Access(-1, 0, 0);
	// The two tanks of ally team 0 average (100 + 300) / 2 = 200 in x. The height is left out of
	// the comparison.
	EXPECT_EQ(Run("local x, y, z = Tarnel.GetUnitArrayCentroid({" + Id(a) + ", " + Id(b) + ", " + Id(enemy) +
	              "}) return x, z"),
	          "200\t100");
	// The map form takes the ids from the keys. When no unit in it can be seen there is nothing to
	// average, and no values come back.
	EXPECT_EQ(Run("return Tarnel.GetUnitMapCentroid({[" + Id(enemy) + "] = true})"), "");
	// The element is read from the top of the Lua stack, which is why the message says argument
	// #-1.
	EXPECT_EQ(Run("return Tarnel.GetUnitArrayCentroid({'x'})"), "error: [GetUnitArrayCentroid] unitID (arg #-1) not a number\n");
	// Team 1 is allied with team 0, so b is the answer at a distance of 200 although the enemy is
	// only 100 away.
	EXPECT_EQ(Run("return Tarnel.GetUnitNearestAlly(" + Id(a) + ")"), Id(b));
	EXPECT_EQ(Run("return Tarnel.GetUnitNearestAlly(" + Id(enemy) + ")"), "") << "not the reader's unit";
}
