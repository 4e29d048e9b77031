// Tuning a unit's economy, health and sensors from Lua: resourcing codes, cost
// and health floors, experience, paralysis, sensor radii, sight status and
// masks, resource use against the team's stock, radar error masks, nano pieces
// and build speeds.
#include "Lua/LuaSyncedUnitApiTestUtil.h"
#include "LuaHosting/EventHandler.h"
#include "Sim/Teams/Team.h"
#include "Sim/Units/UnitTypes/Builder.h"
#include "Sim/Units/UnitTypes/Factory.h"

#include <functional>

namespace {
// One row of the setter table: the code runs against a unit named U, result is the exact text Run
// must give, and check looks at the unit afterwards. check is null where the text alone settles
// the row.
struct SCase {
	std::string code;
	std::string result;
	std::function<void(const CUnit&)> check;
};
} // namespace

TEST_F(CLuaUnitApiTest, EconomyHealthAndSensorSettersKeepTheirRules)
{
	// A resourcing code shorter than three letters changes nothing and raises no error. Sensor
	// radii are kept between 0 and 32768, so 40000 becomes 32768 and -5 becomes 0, and the call
	// returns the value really set. SetUnitLosState writes the whole byte when given a number,
	// whereas SetUnitLosMask puts its value in the upper four bits, so 15 becomes 0xF0.
	const SCase cases[] = {
	    {"Tarnel.SetUnitResourcing(U, 'umm', 10)", "",
	     [](const CUnit& u) { EXPECT_EQ(u.resourcesUncondMake.metal, 5.0f); }},
	    {"Tarnel.SetUnitResourcing(U, {ummetal = 8, cue = 4, [3] = 9})", "",
	     [](const CUnit& u) {
		     // The amount is stored halved: 8 becomes 4 here, as 10 becomes 5 in the row above.
		     // The numeric key 3 in the table is skipped.
		     EXPECT_EQ(u.resourcesUncondMake.metal, 4.0f) << "only the first three letters count";
		     // cue goes to the conditional use of energy, also halved: 4 / 2 = 2.
		     EXPECT_EQ(u.resourcesCondUse.energy, 2.0f);
	     }},
	    {"Tarnel.SetUnitResourcing(U, 'um', 10)", "",
	     [](const CUnit& u) { EXPECT_EQ(u.resourcesUncondMake.metal, 0.0f); }},
	    {"Tarnel.SetUnitResourcing(U, 5)", "error: Incorrect arguments to SetUnitResourcing", nullptr},
	    {"Tarnel.SetUnitCosts(U, {metalCost = 0.5, buildTime = 70, energy = 9})", "",
	     [](const CUnit& u) {
		     // A cost below 1 is raised to 1, so 0.5 does not stay.
		     EXPECT_EQ(u.cost.metal, 1.0f);
		     EXPECT_EQ(u.buildTime, 70.0f);
	     }},
	    {"Tarnel.SetUnitCosts(U, 5)", "error: Incorrect arguments to SetUnitCosts", nullptr},
	    {"Tarnel.SetUnitMaxHealth(U, 0)", "",
	     [](const CUnit& u) {
		     // The floor for maximum health is 0.1, which keeps it above zero when 0 is asked for.
		     EXPECT_FLOAT_EQ(u.maxHealth, 0.1f);
		     // Current health is pulled down along with the maximum; it may not stay above it.
		     EXPECT_LE(u.health, 0.1f);
	     }},
	    {"Tarnel.SetUnitHealth(U, 0) return Tarnel.GetUnitIsDead(U)", "false",
	     [](const CUnit& u) { EXPECT_EQ(u.health, 0.0f) << "nothing is killed here"; }},
	    {"Tarnel.SetUnitHealth(U, 1/0)",
	     "error: bad argument #2 to 'SetUnitHealth' (number expected, got +-Inf (check your code for div0))", nullptr},
	    {"Tarnel.SetUnitHealth(U, 'x')", "error: Incorrect arguments to SetUnitHealth()", nullptr},
	    {"Tarnel.SetUnitExperience(U, 3) Tarnel.AddUnitExperience(U, -100)", "",
	     [](const CUnit& u) { EXPECT_EQ(u.experience, 0.0f); }},
	    {"Tarnel.SetUnitExperience(U, -5)", "", [](const CUnit& u) { EXPECT_EQ(u.experience, 0.0f); }},
	    {"return Tarnel.SetUnitSensorRadius(U, 'radar', 40000)", "32768",
	     [](const CUnit& u) { EXPECT_EQ(u.radarRadius, 32768); }},
	    {"return Tarnel.SetUnitSensorRadius(U, 'seismic', -5)", "0", nullptr},
	    {"return Tarnel.SetUnitSensorRadius(U, 'los', 300)", "300",
	     [](const CUnit& u) { EXPECT_EQ(u.realLosRadius, 300); }},
	    {"return Tarnel.SetUnitSensorRadius(U, 'Radar', 100)", "error: Unknown sensor type to SetUnitSensorRadius()",
	     nullptr},
	    {"Tarnel.SetUnitLosState(U, 3, 1)", "error: bad allyTeam", nullptr},
	    {"Tarnel.SetUnitLosState(U, -1, 1)", "error: bad allyTeam", nullptr},
	    {"Tarnel.SetUnitLosState(U, 1, 17)", "", [](const CUnit& u) { EXPECT_EQ(u.losStatus[1], 17); }},
	    {"Tarnel.SetUnitLosState(U, 1, {los = true, radar = true})", "",
	     [](const CUnit& u) { EXPECT_EQ(u.losStatus[1] & 3, 3); }},
	    {"Tarnel.SetUnitLosMask(U, 1, 15)", "", [](const CUnit& u) { EXPECT_EQ(u.losStatus[1] & 0xF0, 0xF0); }},
	    {"Tarnel.SetUnitPosErrorParams(U, 1, 2, 3, 4, 5, 6, 77)", "",
	     [](const CUnit& u) {
		     // The seven numbers fill the vector, then the delta, then the frame of the next
		     // update.
		     EXPECT_EQ(u.GetPosErrorVector(), float3(1.0f, 2.0f, 3.0f));
		     EXPECT_EQ(u.GetPosErrorDelta(), float3(4.0f, 5.0f, 6.0f));
		     EXPECT_EQ(u.nextPosErrorUpdate, 77);
	     }},
	    {"Tarnel.SetUnitCloak(U, 1, 55)", "",
	     [](const CUnit& u) {
		     // A number is accepted as the cloak state here, whereas the stealth row below insists
		     // on a boolean.
		     EXPECT_TRUE(u.wantCloak);
		     EXPECT_EQ(u.decloakDistance, 55.0f);
	     }},
	    {"Tarnel.SetUnitStealth(U, 1)", "error: bad argument #2 to 'SetUnitStealth' (boolean expected, got number)",
	     nullptr},
	    {"Tarnel.SetUnitLeavesGhost(U, true)", "", [](const CUnit& u) { EXPECT_TRUE(u.leavesGhost); }},
	    {"Tarnel.SetUnitNanoPieces(U, {1})", "", nullptr},
	};
	for (const SCase& c : cases) {
		// Each row gets a new unit, so a value set by one row cannot help or spoil the next.
		CUnit* unit = Spawn("tank", 300.0f, 300.0f, 0);
		Name("U", unit);
		EXPECT_EQ(Run(c.code), c.result) << c.code;
		// An empty std::function throws when called, so rows without a check must be skipped.
		if (c.check)
			c.check(*unit);
		unit->ForcedKillUnit(nullptr, false, true, -1);
		// Lets the unit handler deal with the killed unit before the next row spawns another at
		// the same spot.
		unitHandler->Update();
	}
}

TEST_F(CLuaUnitApiTest, ParalysisComparesWithTheLimitAndNegativeValuesUnstun)
{
	CUnit* unit = Spawn("tank", 300.0f, 300.0f, 0);
	Name("U", unit);
	// 1000 is above the tank's limit, so setting the damage stuns it at once.
	Run("Tarnel.SetUnitHealth(U, {paralyze = 1000})");
	EXPECT_TRUE(unit->stunned);
	Run("Tarnel.SetUnitHealth(U, {paralyze = 0})");
	EXPECT_TRUE(unit->stunned) << "0 leaves the stunned state alone";
	Run("Tarnel.SetUnitHealth(U, {paralyze = -1})");
	EXPECT_FALSE(unit->stunned);
	// The negative number only serves as the signal to end the stun; what is stored is 0, not -1.
	EXPECT_EQ(unit->paralyzeDamage, 0.0f);
}

TEST_F(CLuaUnitApiTest, BuildProgressFinishesAUnitOnce)
{
	// Loads a handle whose UnitFinished counts its calls. It comes before Name, so that U is set
	// in the handle the test then uses.
	NewHandle("finished = 0 function UnitFinished() finished = finished + 1 end");
	// The last argument spawns the tank as still under construction, so there is something left to
	// finish.
	CUnit* unit = Spawn("tank", 300.0f, 300.0f, 0, 0, true);
	Name("U", unit);
	// The first call finishes the unit and fires the event. The second finds it already finished,
	// so the counter stays at 1 although 2 also means complete.
	EXPECT_EQ(Run("Tarnel.SetUnitHealth(U, {build = 1}) Tarnel.SetUnitHealth(U, {build = 2}) return finished"), "1");
	EXPECT_FALSE(unit->beingBuilt);
	// A value below 1 puts a finished unit back under construction.
	Run("Tarnel.SetUnitHealth(U, {build = 0.5})");
	EXPECT_TRUE(unit->beingBuilt);
}

TEST_F(CLuaUnitApiTest, ResourceUseChargesThePullWhenTheTeamLacksTheStock)
{
	CUnit* unit = Spawn("tank", 300.0f, 300.0f, 0);
	Name("U", unit);
	CTeam* team = teamHandler.Team(0);
	// 50 metal is less than the first two requests and more than the third.
	team->res = SResourcePack(50.0f, 1000.0f);
	team->resPull = SResourcePack();
	// Asking for 100 with 50 in stock fails, but the whole 100 is still added to the team's pull
	// so that the demand shows.
	EXPECT_EQ(Run("return Tarnel.UseUnitResource(U, {metal = 100})"), "false");
	EXPECT_EQ(team->resPull.metal, 100.0f);
	EXPECT_EQ(Run("return Tarnel.UseUnitResource(U, 'm', 100)"), "false");
	// The letter form follows the same rule, and the pull adds up: 100 + 100 = 200.
	EXPECT_EQ(team->resPull.metal, 200.0f);
	EXPECT_EQ(Run("return Tarnel.UseUnitResource(U, {metal = 20, energy = 30})"), "true");
	// 50 - 20 = 30 also proves that the two refused requests took nothing from the stock.
	EXPECT_EQ(team->res.metal, 30.0f);
	// An unknown letter gives no answer, while an argument of the wrong type raises an error.
	EXPECT_EQ(Run("return Tarnel.UseUnitResource(U, 'x', 1)"), "");
	EXPECT_EQ(Run("return Tarnel.UseUnitResource(U, true)"), "error: Incorrect arguments to UseUnitResource()");
}

TEST_F(CLuaUnitApiTest, RadarErrorMaskAcceptsTheAllyTeamCount)
{
	CUnit* unit = Spawn("tank", 300.0f, 300.0f, 0);
	Name("U", unit);
	const int allyTeams = teamHandler.AllyTeamCount();
	// All bits start clear, so the exact comparisons below see only what the two calls set.
	unit->posErrorMask.fill(0u);
	Run("Tarnel.SetUnitPosErrorParams(U, nil, nil, nil, nil, nil, nil, nil, 99, true)");
	// 99 is lowered to the ally-team count, one past the last real index. The shift assumes fewer
	// than 32 ally teams, so that the bit falls in word 0.
	EXPECT_EQ(unit->posErrorMask[0], 1u << allyTeams);
	Run("Tarnel.SetUnitPosErrorParams(U, nil, nil, nil, nil, nil, nil, nil, -4, true)");
	// -4 is raised to 0 and sets bit 0, and the bit from the first call stays.
	EXPECT_EQ(unit->posErrorMask[0], (1u << allyTeams) | 1u);
}

TEST_F(CLuaUnitApiTest, NanoPiecesKeepWhatCameBeforeABadNumber)
{
	CBuilder* builder = static_cast<CBuilder*>(Spawn("worker", 300.0f, 300.0f, 0));
	CFactory* factory = static_cast<CFactory*>(Spawn("plant", 500.0f, 500.0f, 0));
	Name("B", builder);
	Name("F", factory);
	// Lua's piece 1 is stored as 0, and Lua's 0 becomes the -1 in the message. The list is filled
	// in order, so the piece before the bad number stays.
	EXPECT_EQ(Run("Tarnel.SetUnitNanoPieces(B, {1, 0})"), "error: [SetUnitNanoPieces] incorrect model-piece number -1");
	EXPECT_EQ(builder->nanoPieceCache.GetNanoPieces(), std::vector<int>{0});
	// A list given from Lua marks the cache as fixed even though the call ended in an error.
	EXPECT_EQ(builder->nanoPieceCache.GetLastNanoPieceCount(), NanoPieceCache::FixedPieceCount);

	EXPECT_EQ(Run("Tarnel.SetUnitNanoPieces(F, {3, 'x', 2})"), "");
	// 3 and 2 are stored as 2 and 1 in the order given. An entry that is no number is skipped
	// without an error.
	EXPECT_EQ(factory->nanoPieceCache.GetNanoPieces(), (std::vector<int>{2, 1}));
	EXPECT_EQ(Run("Tarnel.SetUnitNanoPieces(F, {})"), "");
	EXPECT_TRUE(factory->nanoPieceCache.GetNanoPieces().empty());
	EXPECT_EQ(factory->nanoPieceCache.GetLastNanoPieceCount(), 0) << "an empty cache keeps asking the script";
	EXPECT_EQ(Run("Tarnel.SetUnitNanoPieces(F, 5)"),
	          "error: bad argument #2 to 'SetUnitNanoPieces' (table expected, got number)");
}

TEST_F(CLuaUnitApiTest, BuildSpeedsArePerFrameAndNeverNegative)
{
	CBuilder* builder = static_cast<CBuilder*>(Spawn("worker", 300.0f, 300.0f, 0));
	CFactory* factory = static_cast<CFactory*>(Spawn("plant", 500.0f, 500.0f, 0));
	Name("B", builder);
	Name("F", factory);
	// Speeds are given per second and stored per frame at 30 frames a second: 30 / 30 = 1.
	Run("Tarnel.SetUnitBuildSpeed(F, 30, 60)");
	EXPECT_FLOAT_EQ(factory->buildSpeed, 1.0f);
	// The numbers go to separate speeds by position. -5 becomes 0, 60 becomes a repair speed of 2
	// and 90 a resurrect speed of 3; the 'x' in between does not stop the ones after it.
	Run("Tarnel.SetUnitBuildSpeed(B, -5, 60, 'x', 90)");
	EXPECT_EQ(builder->buildSpeed, 0.0f);
	EXPECT_FLOAT_EQ(builder->repairSpeed, 2.0f);
	EXPECT_FLOAT_EQ(builder->resurrectSpeed, 3.0f);
	// The same function takes a number or a boolean, depending on the parameter named.
	Run("Tarnel.SetUnitBuildParams(B, 'buildRange', 150) Tarnel.SetUnitBuildParams(B, 'buildRange3D', false)");
	EXPECT_EQ(builder->buildDistance, 150.0f);
	EXPECT_FALSE(builder->range3D);
}

namespace {
/// Stands in for the decal drawer on the bus: which objects the rules' decal calls reached.
class CDecalCalls : public CEventClient {
public:
	// The client joins the bus last, once its events are linked, so it is ready when the first
	// call arrives.
	CDecalCalls() : CEventClient("[DecalCalls]", 0, false)
	{
		autoLinkEvents = true;
		RegisterLinkedEvents(this);
		eventHandler.AddClient(this);
	}
	// The bus holds a plain pointer to this stack object, so it must leave the bus before it is
	// gone.
	~CDecalCalls() override { eventHandler.RemoveClient(this); }
	void ObjectDecalAdded(const CSolidObject* object) override { added.push_back(object); }
	void ObjectDecalRemoved(const CSolidObject* object) override { removed.push_back(object); }

	// The pointers are not owned. They are kept in the order of the calls with repeats, so a
	// double call would show.
	std::vector<const CSolidObject*> added;
	std::vector<const CSolidObject*> removed;
};
} // namespace

TEST_F(CLuaUnitApiTest, ObjectDecalsReachTheDrawerAndAnswerNothing)
{
	CUnit* unit = Spawn("tank", 300.0f, 300.0f, 0);
	Name("U", unit);
	// without a drawer (the headless program) the calls answer the same: nothing
	EXPECT_EQ(Run("return select('#', Tarnel.AddObjectDecal(U)), select('#', Tarnel.RemoveObjectDecal(U))"), "0\t0");

	// Joins only now, so the calls above are not in its lists.
	CDecalCalls drawer;
	EXPECT_EQ(Run("return select('#', Tarnel.AddObjectDecal(U)), select('#', Tarnel.RemoveObjectDecal(U))"), "0\t0");
	EXPECT_EQ(Run("Tarnel.AddObjectDecal(99999) Tarnel.RemoveObjectDecal(-1)"), "") << "no such unit: no call";
	EXPECT_EQ(Run("Tarnel.AddObjectDecal('x')"), "error: bad argument #1 to 'AddObjectDecal' (number expected, got string)");
	// Exactly one entry in each list: the unknown ids and the refused string never reached the
	// client.
	EXPECT_EQ(drawer.added, (std::vector<const CSolidObject*>{unit}));
	EXPECT_EQ(drawer.removed, (std::vector<const CSolidObject*>{unit}));
}
