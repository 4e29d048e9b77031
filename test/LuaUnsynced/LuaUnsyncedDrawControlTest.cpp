// The drawing switches of the unsynced API over the synced API's small unit world:
// which objects a handle may switch and read, how the value argument is checked
// only for those, and the pass mask's low byte. The drawers' switches are their
// state: a stand-in drawer of each kind keeps them here. The minimap, icon and
// fading switches are the objects' own.
#include "Lua/LuaSyncedApiTestUtil.h"
#include "LuaUnsynced/LuaUnsyncedCtrl.h"
#include "LuaUnsynced/LuaUnsyncedRead.h"
#include "Rendering/Units/DrawSwitchStandIn.h"
#include "Sim/Features/Feature.h"
#include "Sim/Units/Unit.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {
class LuaUnsyncedDrawControlTest : public CLuaApiTest {
protected:
	void SetUp() override
	{
		CLuaApiTest::SetUp();
		drawers = std::make_unique<CDrawSwitchStandIn>();
		// Dropped before the new one is made: a plain assignment would construct the second handle
		// while the first still existed.
		handle.reset();
		handle = std::make_unique<CScriptHandle>("", "ui", false, 2000, &InstallUnsyncedApi);
		own = Spawn("tank", 100, 100);
		enemy = Spawn("tank", 300, 300, 2);
		ownFeature = Place("rock", 500, 500, 0);
		enemyFeature = Place("rock", 700, 700, 2);
		const std::pair<const char*, int> names[] = {
		    {"U", own->id}, {"E", enemy->id}, {"FU", ownFeature->id}, {"FE", enemyFeature->id}};
		for (const auto& [name, id] : names)
			Run(std::string(name) + " = " + std::to_string(id));
		// The default for every test: control over team 0 only, and sight limited to ally team 0.
		// Tests that need more call Rights() again.
		Rights(0, 0);
	}

	void TearDown() override
	{
		drawers.reset();
		CLuaApiTest::TearDown();
	}

	/// A player's widget: controls team 0, reads as ally team 0 without full read.
	void Rights(int ctrlTeam, int readAllyTeam)
	{
		// Writes the handle's context directly. A team of -2 means all and -1 none, and both full
		// flags are derived from the numbers, so they cannot contradict them. The read team takes
		// the ally team's number, which the tests only ever set to 0 or -2.
		luaContextData& d = handle->Context();
		d.synced = false;
		d.ctrlTeam = ctrlTeam;
		d.fullCtrl = (ctrlTeam == -2);
		d.readAllyTeam = readAllyTeam;
		d.fullRead = (readAllyTeam == -2);
		d.readTeam = readAllyTeam;
	}

	// Puts control and read functions into one Tarnel table, so a test can switch and read back
	// within one script. It is static because the handle takes it as a plain function pointer.
	static void InstallUnsyncedApi(lua_State* L)
	{
		lua_newtable(L);
		LuaUnsyncedCtrl::PushEntries(L);
		LuaUnsyncedRead::PushEntries(L);
		lua_setglobal(L, "Tarnel");
	}

	std::unique_ptr<CDrawSwitchStandIn> drawers;
	CDrawSwitchStandIn::SDrawer& unitDrawer = CDrawSwitchStandIn::units;
	CDrawSwitchStandIn::SDrawer& featureDrawer = CDrawSwitchStandIn::features;
	CUnit* own = nullptr;
	CUnit* enemy = nullptr;
	CFeature* ownFeature = nullptr;
	CFeature* enemyFeature = nullptr;
};
} // namespace

TEST_F(LuaUnsyncedDrawControlTest, SwitchesChangeOnlyControlledObjectsAndCheckTheirValueOnlyThen)
{
	struct Case {
		const char* setter;
		const char* reader;
		const char* object;
	};
	const Case cases[] = {
	    {"SetUnitNoDraw", "GetUnitNoDraw", "U"},
	    {"SetUnitAlwaysUpdateMatrix", "GetUnitAlwaysUpdateMatrix", "U"},
	    {"SetUnitNoMinimap", "GetUnitNoMinimap", "U"},
	    {"SetUnitIconDraw", "UnitIconGetDraw", "U"},
	    {"SetFeatureNoDraw", "GetFeatureNoDraw", "FU"},
	    {"SetFeatureAlwaysUpdateMatrix", "GetFeatureAlwaysUpdateMatrix", "FU"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.setter);
		const std::string set = std::string("Tarnel.") + c.setter + "(";
		const std::string get = std::string("return Tarnel.") + c.reader + "(";
		// The objects of team 2 carry the matching names: FU becomes FE and U becomes E.
		const std::string foreign = (c.object[0] == 'F') ? "FE" : "E";
		EXPECT_EQ(Run(set + c.object + ", true)"), "");
		EXPECT_EQ(Run(get + c.object + ")"), "true");
		EXPECT_EQ(Run(set + c.object + ", false)"), "");
		EXPECT_EQ(Run(get + c.object + ")"), "false");
		// A wrong value raises only for an object the caller may change.
		EXPECT_TRUE(Run(set + c.object + ", 'x')").starts_with("error: bad argument #2"))
		    << Run(set + c.object + ", 'x')");
		// The same wrong value passes silently here, because the setter gives up on a foreign
		// object before it reads the value. The negative and the unused ID end in the same way.
		EXPECT_EQ(Run(set + foreign + ", 'x')"), "");
		EXPECT_EQ(Run(set + "-1, true)"), "");
		EXPECT_EQ(Run(set + "123456, 'x')"), "");
	}
	// Full control changes any team's objects; no control changes none.
	Rights(-2, -2);
	// Leaves the enemy's switch on, which the next step relies on.
	EXPECT_EQ(Run("Tarnel.SetUnitNoDraw(E, true) return Tarnel.GetUnitNoDraw(E)"), "true");
	Rights(-1, -2);
	// The answer true is the value set just before: without control the call to switch it off is
	// ignored, though full read still lets the script see the result.
	EXPECT_EQ(Run("Tarnel.SetUnitNoDraw(E, false) return Tarnel.GetUnitNoDraw(E)"), "true");
	EXPECT_EQ(Run("Tarnel.SetFeatureFade(FE, false)"), "");
	EXPECT_TRUE(enemyFeature->alphaFade);
	Rights(-2, -2);
	// The identical call, now with full control, takes effect, so the missing right was the only
	// thing that held it back.
	EXPECT_EQ(Run("Tarnel.SetFeatureFade(FE, false)"), "");
	EXPECT_FALSE(enemyFeature->alphaFade);
}

TEST_F(LuaUnsyncedDrawControlTest, AnIdThatIsNoNumberRaisesTheLookupsMessage)
{
	// Setters and readers use different lookups, and so different messages; those of the setters
	// end in a line break. A missing or nil ID is treated like any other value that is no number.
	const std::pair<const char*, const char*> cases[] = {
	    {"Tarnel.SetUnitNoDraw('a', true)", "error: [ParseRawUnit] ID parameter in SetUnitNoDraw() not a number\n"},
	    {"Tarnel.SetFeatureFade(nil, true)",
	     "error: [ParseRawFeature] ID parameter in SetFeatureFade() not a number\n"},
	    {"Tarnel.GetUnitEngineDrawMask('a')", "error: GetUnitEngineDrawMask(): unitID not a number"},
	    {"Tarnel.GetFeatureNoDraw()", "error: GetFeatureNoDraw(): Bad featureID"},
	};
	for (const auto& [call, message] : cases)
		EXPECT_EQ(Run(call), message) << call;
}

TEST_F(LuaUnsyncedDrawControlTest, TheEngineMaskKeepsTheLowByte)
{
	// Only eight bits are kept: 257 is 256 + 1 and leaves 1, while -1 has all bits set and leaves
	// 255. Fractions are cut off, so 6.9 gives 6, and a number far beyond the integer range gives
	// 255 rather than an error.
	const std::pair<const char*, const char*> cases[] = {{"257", "1"},  {"255", "255"}, {"0", "0"},
	                                                     {"-1", "255"}, {"6.9", "6"},   {"1e300", "255"}};
	for (const auto& [mask, stored] : cases) {
		SCOPED_TRACE(mask);
		EXPECT_EQ(
		    Run(std::string("Tarnel.SetUnitEngineDrawMask(U, ") + mask + ") return Tarnel.GetUnitEngineDrawMask(U)"),
		    stored);
		EXPECT_EQ(Run(std::string("Tarnel.SetFeatureEngineDrawMask(FU, ") + mask +
		              ") return Tarnel.GetFeatureEngineDrawMask(FU)"),
		          stored);
	}
	EXPECT_TRUE(Run("Tarnel.SetUnitEngineDrawMask(U, 'x')").starts_with("error: bad argument #2"));
}

TEST_F(LuaUnsyncedDrawControlTest, ReadsAnswerForSeenObjectsOnly)
{
	// Set in the drawers directly, since the handle controls team 0 and its own setters would
	// ignore the enemy's objects.
	unitDrawer.switches[enemy->id].noDraw = true;
	featureDrawer.switches[enemyFeature->id].noDraw = true;
	struct Case {
		const char* why;
		unsigned char bits;
		const char* unit;
	};
	// Sight bit 1, radar bit 2; a feature needs sight.
	const Case cases[] = {{"unseen", 0, ""}, {"in radar only", 2, "true"}, {"in sight", 1, "true"}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		SeenBy(enemy, 0, c.bits);
		EXPECT_EQ(Run("return Tarnel.GetUnitNoDraw(E)"), c.unit);
		// Nobody switched this one on, so a visible unit answers false. An unseen unit gives no
		// result at all, which keeps "hidden from you" apart from "off".
		EXPECT_EQ(Run("return Tarnel.GetUnitLuaDraw(E)"), (c.unit[0] != '\0') ? "false" : "");
	}
	// The expectation follows the rock's actual visibility, so the test does not depend on where
	// the sight of ally team 0 ends.
	EXPECT_EQ(Run("return Tarnel.GetFeatureNoDraw(FE)"), enemyFeature->IsInLosForAllyTeam(0) ? "true" : "");
	Rights(0, -2);
	EXPECT_EQ(Run("return Tarnel.GetFeatureNoDraw(FE)"), "true");
	// Even with full read an ID without an object gives no result.
	EXPECT_EQ(Run("return Tarnel.GetUnitNoDraw(-1)"), "");
	EXPECT_EQ(Run("return Tarnel.GetFeatureLuaDraw(99999)"), "");
}

TEST_F(LuaUnsyncedDrawControlTest, SwitchesLandInTheDrawersAndWithoutOneChangeNothing)
{
	EXPECT_EQ(Run("Tarnel.SetUnitNoDraw(U, true) Tarnel.SetFeatureEngineDrawMask(FU, 6)"), "");
	EXPECT_TRUE(unitDrawer.switches[own->id].noDraw);
	EXPECT_EQ(featureDrawer.switches[ownFeature->id].engineDrawMask, 6);

	// Before the drawers are made or after they are gone: nothing is switched, the reads
	// meet the defaults.
	drawers.reset();
	// The setters run without a drawer and raise nothing, and the reads give false and 255. The
	// feature's mask of 6 from above is gone as well, since it lived in the drawer.
	EXPECT_EQ(
	    Run("Tarnel.SetUnitNoDraw(U, true) Tarnel.SetUnitAlwaysUpdateMatrix(U, true) "
	        "return Tarnel.GetUnitNoDraw(U), Tarnel.GetUnitAlwaysUpdateMatrix(U), Tarnel.GetUnitEngineDrawMask(U), "
	        "Tarnel.GetUnitLuaDraw(U), Tarnel.GetFeatureEngineDrawMask(FU)"),
	    "false\tfalse\t255\tfalse\t255");
	// A missing drawer does not skip the check of the value: for a controlled unit a wrong one
	// still raises.
	EXPECT_TRUE(Run("Tarnel.SetUnitNoDraw(U, 'x')").starts_with("error: bad argument #2"));
}

TEST_F(LuaUnsyncedDrawControlTest, TheOldIconSwitchWarnsOnceEvenWhenItsFirstCallFails)
{
	// The only test of this program that calls it: the warning is once per process.
	CLogCapture log;
	// The message names SetUnitIconDraw, as the old name shares the new function's lookup. The
	// capture must exist before this call, because a warning given earlier would not come again.
	EXPECT_EQ(Run("Tarnel.UnitIconSetDraw({}, true)"),
	          "error: [ParseRawUnit] ID parameter in SetUnitIconDraw() not a number\n");
	EXPECT_EQ(Run("Tarnel.UnitIconSetDraw(U, false) return Tarnel.UnitIconGetDraw(U)"), "false");
	const std::string line = "Tarnel.UnitIconSetDraw is deprecated. Please use Tarnel.SetUnitIconDraw instead.";
	int count = 0;
	// Goes through the single records rather than the joined text, so that the level can be
	// checked along with the count.
	for (const auto& record : log.Records()) {
		if (record.text.find(line) != std::string::npos) {
			++count;
			EXPECT_EQ(record.level, L_DEPRECATED);
		}
	}
	EXPECT_EQ(count, 1) << log.AllText();
}

TEST_F(LuaUnsyncedDrawControlTest, PreloadingTakesOnlyRealDefinitions)
{
	// Numbers that belong to no definition are passed over without an error, below the range as
	// well as far above it; only a value that is no number raises.
	for (const char* call :
	     {"Tarnel.PreloadUnitDefModel(0)", "Tarnel.PreloadUnitDefModel(-5)", "Tarnel.PreloadUnitDefModel(1e9)",
	      "Tarnel.PreloadFeatureDefModel(0)", "Tarnel.PreloadFeatureDefModel(1e9)"})
		EXPECT_EQ(Run(call), "") << call;
	EXPECT_TRUE(Run("Tarnel.PreloadUnitDefModel('x')").starts_with("error: bad argument #1"));
}

TEST_F(LuaUnsyncedDrawControlTest, SelectionVolumesChangeForControlledObjectsAndReadBack)
{
	// Joins the first nine results only, because the tenth is a boolean, which table.concat
	// refuses; it is read separately with select(10, ...).
	const char* readUnit = "return table.concat({Tarnel.GetUnitSelectionVolumeData(U)}, ' ', 1, 9)";
	EXPECT_EQ(Run("Tarnel.SetUnitSelectionVolumeData(U, 10, 20, 30, 1, 2, 3, 2, 1, 0)"), "");
	EXPECT_EQ(Run(readUnit), "10 20 30 1 2 3 2 1 0");
	EXPECT_EQ(Run("return select(10, Tarnel.GetUnitSelectionVolumeData(U))"), "false");

	EXPECT_EQ(Run("Tarnel.SetUnitSelectionVolumeData(E, 'x')"), "") << "a foreign unit: nothing is read";
	// The ID and two values fill arguments 1 to 3, so argument 4 is the first one missing. Finding
	// the text at position 0 with rfind makes this a test of the beginning.
	EXPECT_EQ(Run("Tarnel.SetUnitSelectionVolumeData(U, 1, 2)").rfind("error: bad argument #4", 0), 0u)
	    << "all nine values once the unit passes";
	// The values 1 and 2 were valid but did not arrive, so nothing is stored until all nine have
	// been read.
	EXPECT_EQ(Run(readUnit), "10 20 30 1 2 3 2 1 0") << "a failed call changed nothing";
	// Counts the results: an unknown unit gives none, where a single nil would count as 1.
	EXPECT_EQ(Run("return select('#', Tarnel.GetUnitSelectionVolumeData(-1))"), "0");

	EXPECT_EQ(Run("Tarnel.SetFeatureSelectionVolumeData('x')"),
	          "error: [ParseRawFeature] ID parameter in SetFeatureSelectionVolumeData() not a number\n");
	EXPECT_EQ(Run("Tarnel.SetFeatureSelectionVolumeData(FE, 'x')"), "");
	EXPECT_EQ(Run("Tarnel.SetFeatureSelectionVolumeData(FU, 4, 5, 6, 0, 0, 0, 2, 0, 1)"), "");
	// Full read makes sure that the feature may be read whatever ally team 0 can see; control
	// stays with team 0.
	Rights(0, -2);
	EXPECT_EQ(Run("return table.concat({Tarnel.GetFeatureSelectionVolumeData(FU)}, ' ', 1, 9)"), "4 5 6 0 0 0 2 0 1");
	EXPECT_EQ(Run("Tarnel.GetFeatureSelectionVolumeData('x')"),
	          "error: GetFeatureSelectionVolumeData(): Bad featureID");
}
