/*
 * Checks how the unit loader turns load parameters and give-command arguments into units, and when
 * it refuses. Tests go in through LoadUnit with filled UnitLoadParams, or through Give, which
 * hands an argument list to the command parser. Results are read back from the shared unitHandler,
 * the captured log and, for levelled ground, the height map and the recorded damage areas. A
 * capture must exist before the call whose messages it should hold.
 */
#include "Sim/Units/UnitLoader.h"

#include "Map/ReadMap.h"
#include "Sim/Units/CommandAI/BuildInfo.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/World/GameHelper.h"
#include "System/Exceptions.h"
#include "System/Log/LogCapture.h"
#include "UnitTestUtil.h"

#include <cmath>

namespace {
/// The log without the weapons' notice that the recording script names no weapon pieces.
std::vector<std::string> GiveTexts(const CLogCapture& capture)
{
	// The filter runs on a copy, so the capture keeps its lines and can be asked again later in
	// the same test.
	std::vector<std::string> texts = capture.Texts();
	std::erase_if(texts, [](const std::string& t) { return t.find("Neither AimFromWeapon nor QueryWeapon") != std::string::npos; });
	return texts;
}
} // namespace

namespace {
class UnitLoaderTest : public CUnitWorldTest {
protected:
	/// Positions of the team's units, relative to `centre`, in creation order.
	static std::vector<float3> OffsetsOf(int team, const float3& centre)
	{
		std::vector<float3> offsets;
		for (const CUnit* u : unitHandler->GetActiveUnits()) {
			// Height is written as 0, so expected lists describe only the ground plan; creation
			// order matters, as the vectors are compared element by element.
			if (u->team == team)
				offsets.emplace_back(u->pos.x - centre.x, 0.0f, u->pos.z - centre.z);
		}
		return offsets;
	}
	// `team` is the issuing team: it receives the units when the arguments name no team.
	static void Give(const std::vector<std::string>& args, int team = 0)
	{
		CUnitLoader::GetInstance()->ParseAndExecuteGiveUnitsCommand(args, team);
	}
};

TEST_F(UnitLoaderTest, RefusedLoadsCreateNothing)
{
	const CUnit* taken = Spawn("tank", 100.0f, 100.0f);
	ASSERT_NE(taken, nullptr);
	const CUnit* dead = Spawn("tank", 140.0f, 100.0f);
	const int delayedID = dead->id;
	FinishDying(const_cast<CUnit*>(dead));
	// The dead unit must be gone from the handler before the cases run; otherwise the last one
	// would only repeat the id-in-use case.
	unitHandler->Update();
	unitHandler->Update();
	ASSERT_EQ(unitHandler->GetUnit(delayedID), nullptr);

	struct Case {
		const UnitDef* def;
		int unitID;
		const char* why;
	};
	const Case cases[] = {
	    {nullptr, -1, "no definition"},
	    {Def("tank"), unitHandler->MaxUnits(), "a requested id equal to the limit"},
	    {Def("tank"), taken->id, "a requested id in use"},
	    {Def("tank"), delayedID, "a requested id held back after its unit died"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		UnitLoadParams p;
		p.unitDef = c.def;
		p.unitID = c.unitID;
		p.teamID = 0;
		p.pos = float3(200.0f, GroundHeight, 200.0f);
		EXPECT_EQ(CUnitLoader::GetInstance()->LoadUnit(p), nullptr);
		// Only `taken` may be left, so a refusal that had already registered a unit would show
		// here.
		EXPECT_EQ(unitHandler->GetActiveUnits().size(), 1u);
	}

	UnitLoadParams p;
	p.unitDef = Def("tank");
	p.unitID = 4321;
	p.teamID = 0;
	const CUnit* requested = CUnitLoader::GetInstance()->LoadUnit(p);
	ASSERT_NE(requested, nullptr);
	EXPECT_EQ(requested->id, 4321);
}

TEST_F(UnitLoaderTest, NegativeTeamWithoutGaiaIsLoggedAndRefused)
{
	CLogCapture capture;
	UnitLoadParams p;
	p.unitDef = Def("tank");
	p.teamID = -1;
	EXPECT_EQ(CUnitLoader::GetInstance()->LoadUnit(p), nullptr);
	EXPECT_EQ(capture.Texts(), std::vector<std::string>({"Warning: [LoadUnit] invalid team -1 and no Gaia-team"}));
	// The team is still invalid here, yet the unknown name decides: it throws, where the other
	// refusals return null.
	EXPECT_THROW(CUnitLoader::GetInstance()->LoadUnit("nosuchunit", p), content_error);
}

TEST_F(UnitLoaderTest, EmptyIdPoolMakesLoadingFail)
{
	SimObjectIDPool& ids = unitHandler->GetIDPool();
	while (!ids.IsEmpty())
		(void)ids.ExtractID();
	EXPECT_EQ(Spawn("tank", 100.0f, 100.0f), nullptr);
	EXPECT_TRUE(unitHandler->GetActiveUnits().empty());
}

TEST_F(UnitLoaderTest, GiveAllSpawnsEachDefinitionOnceOnAGrid)
{
	LoadTeams({0, 0, 1}, 2, 4);

	CLogCapture capture;
	Give({"all", "@100,0,100"});
	// Room for 4 of 5 definitions: side 2, half 1; definition a at column a mod 2, row a / 2.
	const std::vector<float3> expected = {{0, 0, -80}, {-80, 0, 0}, {0, 0, 0}, {-80, 0, 80}};
	// Cells are 80 apart, counted from half: a = 1 is column 1, row 0, so (0, -80); a = 4 is
	// column 0, row 2, so (-80, 80).
	EXPECT_EQ(OffsetsOf(0, float3(100, 0, 100)), expected);
	for (int a = 1; a <= 4; ++a)
		EXPECT_EQ(unitHandler->GetActiveUnits()[a - 1]->unitDef->id, a);
	EXPECT_TRUE(GiveTexts(capture).empty()) << "the all form logs nothing";

	Give({"all", "@100,0,100"});
	EXPECT_EQ(unitHandler->GetActiveUnits().size(), 4u) << "no room left";
}

TEST_F(UnitLoaderTest, GiveLowersTheAmountToTheTeamsRoom)
{
	// The last number is the limit per team; with three teams it also yields the global limit of 9
	// in the warning below.
	LoadTeams({0, 0, 1}, 2, 3);

	CLogCapture capture;
	Give({"5", "tank", "@100,0,100"});
	// Three tanks of 2 by 2 squares in rows of two around the position.
	const std::vector<float3> expected = {{-8, 0, -8}, {8, 0, -8}, {-8, 0, 8}};
	EXPECT_EQ(OffsetsOf(0, float3(100, 0, 100)), expected);
	EXPECT_EQ(GiveTexts(capture), std::vector<std::string>({"[GiveUnits] spawned 3 tank unit(s) for team 0"}));

	Give({"tank", "@100,0,100"});
	EXPECT_EQ(GiveTexts(capture).back(), "Warning: [GiveUnits] unable to give more units to team 0 (current: 3, team "
	                                  "limit: 3, global limit: 9)");
}

TEST_F(UnitLoaderTest, GiveCommandArguments)
{
	struct Case {
		std::vector<std::string> args;
		int team0, team2;
		std::string log;
		const char* why;
	};
	const std::string usage = "(\"/give [amount] <objectName | 'all'> [team] [@x,y,z]\")";
	const std::string parse = "Warning: [ParseAndExecuteGiveUnitsCommand] ";
	// An argument's place decides its meaning: a number before the name is the amount, one after
	// it the team, so "tank 2" gives one tank to team 2. Where two things are wrong, the expected
	// text shows which check comes first: "tank 5" names a missing team, yet the position is
	// reported.
	const Case cases[] = {
	    {{"tank", "2", "@1,2,3"}, 0, 1, "[GiveUnits] spawned 1 tank unit(s) for team 2", "name and team"},
	    {{"2", "tank", "@1,2,3"}, 2, 0, "[GiveUnits] spawned 2 tank unit(s) for team 0", "amount and name"},
	    {{"1", "tank", "2", "@1,2,3"}, 0, 1, "[GiveUnits] spawned 1 tank unit(s) for team 2", "all four"},
	    {{"2", "tank", "x", "@1,2,3"}, 0, 0, parse + "invalid team argument: x", "a team that is no number"},
	    {{"2", "tank", "3", "@1,2,3"}, 0, 0, parse + "invalid team argument: 3", "a team the game lacks"},
	    {{"tank", "5"}, 0, 0, parse + "invalid position argument " + usage, "no position"},
	    {{"tank", "@nan,0,5"}, 0, 0, parse + "invalid position argument " + usage, "not a finite position"},
	    {{"tank", "@1,2,inf"}, 0, 0, parse + "invalid position argument " + usage, "not a finite position"},
	    {{"tank"}, 0, 0, parse + "not enough arguments " + usage, "one argument"},
	    {{"-2", "tank", "0", "@1,2,3"}, 0, 0, parse + "invalid amount argument: -2", "a negative amount"},
	    {{"99999999999", "tank", "0", "@1,2,3"},
	     0,
	     0,
	     parse + "invalid amount argument: 99999999999",
	     "an amount beyond an int"},
	    {{"nothing", "@1,2,3"}, 0, 0, "Warning: [GiveUnits] nothing is not a valid object-name", "unknown name"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// Reloading the teams clears the units of the case before, so the counts start from zero;
		// the capture comes after it and hears only the command.
		LoadTeams({0, 0, 1}, 2);
		CLogCapture capture;
		Give(c.args);
		// List 0 counts the team's units whatever their definition; real definition ids start at
		// 1.
		EXPECT_EQ(unitHandler->GetUnitsByTeamAndDef(0, 0).size(), size_t(c.team0));
		EXPECT_EQ(unitHandler->GetUnitsByTeamAndDef(2, 0).size(), size_t(c.team2));
		ASSERT_EQ(GiveTexts(capture).size(), 1u);
		EXPECT_EQ(GiveTexts(capture)[0], c.log);
	}

	CLogCapture capture;
	Give({"tank", "@1,2,3"}, 7);
	EXPECT_EQ(capture.Texts(), std::vector<std::string>({parse + "invalid team argument: 7"}))
	    << "the issuing team is checked too";
}

TEST_F(UnitLoaderTest, FlatteningA4By4FootprintWrites5By5Vertices)
{
	// A ramp with a distinct height at every vertex, so every write shows.
	float* heights = readMap->GetCornerHeightMapSyncedMutable();
	for (int z = 0; z <= mapDims.mapy; ++z) {
		for (int x = 0; x <= mapDims.mapx; ++x)
			heights[z * mapDims.mapxp1 + x] = 10.0f + x + 100.0f * z;
	}
	// `heights` points at the live map that the load rewrites, so the old values must be copied
	// first.
	const std::vector<float> before(heights, heights + mapDims.mapxp1 * (mapDims.mapy + 1));

	UnitLoadParams p;
	p.unitDef = Def("plant");
	p.pos = float3(200.0f, 0.0f, 200.0f);
	p.teamID = 0;
	p.flattenGround = true;
	const CUnit* plant = CUnitLoader::GetInstance()->LoadUnit(p);
	ASSERT_NE(plant, nullptr);
	ASSERT_EQ(plant->xsize, 4);

	// The build position snaps to x = z = 208: squares 24 to 28 on both axes, levelled to
	// the build height there.
	const float level = CGameHelper::Pos2BuildPos(BuildInfo(Def("plant"), p.pos, 0), true).y;
	// A vertex that already lies at the build height shows no change when written. Were the level
	// 2636, the height of vertex 26,26 (10 + 26 + 2600), only 24 changes would be due.
	int alreadyLevel = 0;
	// With squares of 8 units, 208 is vertex 26; half of the 4 squares to each side gives 24 to
	// 28, both ends included, hence five vertices per axis.
	for (int z = 24; z <= 28; ++z) {
		for (int x = 24; x <= 28; ++x)
			alreadyLevel += (before[z * mapDims.mapxp1 + x] == level) ? 1 : 0;
	}
	int changed = 0;
	for (int z = 0; z <= mapDims.mapy; ++z) {
		for (int x = 0; x <= mapDims.mapx; ++x) {
			const int i = z * mapDims.mapxp1 + x;
			const bool inside = (x >= 24 && x <= 28 && z >= 24 && z <= 28);
			if (heights[i] != before[i])
				++changed;
			if (inside) {
				EXPECT_EQ(heights[i], level) << x << "," << z;
			}
		}
	}
	EXPECT_EQ(changed, 5 * 5 - alreadyLevel) << "every vertex not already at the build height";
	ASSERT_EQ(damage.areas.size(), 1u);
	EXPECT_EQ(damage.areas[0].x1, 24);
	EXPECT_EQ(damage.areas[0].x2, 28);
	EXPECT_EQ(damage.areas[0].z1, 24);
	EXPECT_EQ(damage.areas[0].z2, 28);
	EXPECT_TRUE(readMap->IsHeightMapUpdated());
}

TEST_F(UnitLoaderTest, NoLevellingForMobileUnitsOrWhenDeformationIsOff)
{
	UnitLoadParams p;
	p.unitDef = Def("tank");
	p.pos = float3(200.0f, GroundHeight, 200.0f);
	p.teamID = 0;
	p.flattenGround = true;
	ASSERT_NE(CUnitLoader::GetInstance()->LoadUnit(p), nullptr);
	EXPECT_TRUE(damage.areas.empty()) << "a mobile unit";

	CDummyMapDamage off;
	mapDamage = &off;
	// The plant is levelled when deformation is on, as the test before shows, so here the swapped
	// handler makes the difference and not the definition.
	p.unitDef = Def("plant");
	ASSERT_NE(CUnitLoader::GetInstance()->LoadUnit(p), nullptr);
	mapDamage = &damage;
	EXPECT_TRUE(damage.areas.empty()) << "terrain deformation disabled";
}
} // namespace
