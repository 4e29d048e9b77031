// Features from Lua: creation with its facings, team permissions and nesting
// limit, who controls a feature of no ally team, destruction at the next
// update, health, resources, resurrection, scripted motion masks, burning in
// frames, wrecks; and the reads: fog, teams, health, times in seconds,
// separations, lists by the reader's rights and piece descriptions.
#include "LuaSynced/LuaSyncedCtrlState.h"
#include "Lua/LuaSyncedUnitApiTestUtil.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Teams/TeamHandler.h"

// Adds a Gaia team to the unit fixture. Each test drives the API through Run and then checks the
// CFeature itself, so refusals that raise no error are caught as well.
class CLuaFeatureTest : public CLuaUnitApiTest {
protected:
	void SetUp() override
	{
		CLuaUnitApiTest::SetUp();
		// Team 3 becomes the Gaia team (ally team 2): features of no team are its.
		setup.useLuaGaia = true;
		// The flag above is set after the base class built its world, so the teams are built
		// again. The handle belongs to the earlier world and is replaced too.
		SimWorld::Rebuild(SimServices({ESimService::Teams, ESimService::QuadField, ESimService::CommandAIs,
		                               ESimService::UnitScripts, ESimService::Units, ESimService::Features,
		                               ESimService::Projectiles}));
		ASSERT_EQ(teamHandler.GaiaTeamID(), GaiaTeam);
		NewHandle();
	}
	void TearDown() override
	{
		// modInfo is global and one test lowers this value. Restoring it here also covers a test
		// that an ASSERT ends early.
		modInfo.featureVisibility = 3;
		CLuaUnitApiTest::TearDown();
	}

	// std::stoi throws on an empty or error text, so a test first asserts that the creation
	// returned something.
	static CFeature* ById(const std::string& id) { return featureHandler->GetFeature(std::stoi(id)); }
};

TEST_F(CLuaFeatureTest, CreationFacingsTeamsAndPermissions)
{
	const std::string rock = Run("return Tarnel.CreateFeature('rock', 100, 10, 100)");
	ASSERT_FALSE(rock.empty());
	EXPECT_EQ(ById(rock)->team, GaiaTeam) << "full control without a team makes a feature of nobody: Gaia's";
	EXPECT_EQ(ById(rock)->allyteam, teamHandler.GaiaAllyTeamID());
	// The results fit a turn of 65536 steps cut into quarters centred on each facing: 8192 is the
	// first heading of facing 1, -8193 wraps to 57343, the last of facing 3, and 40000 lies within
	// facing 2 (24576 to 40959).
	const std::pair<const char*, int> facings[] = {{"8192", 1}, {"-8193", 3}, {"40000", 2}, {"nil", 0}};
	for (const auto& [heading, facing] : facings) {
		const std::string id = Run(std::string("return Tarnel.CreateFeature('rock', 200, 10, 200, ") + heading + ")");
		ASSERT_FALSE(id.empty()) << heading;
		EXPECT_EQ(ById(id)->buildFacing, facing) << heading;
	}

	// Id 0, an unknown name, team 99 and an id already taken by the rock each give no result
	// instead of an error.
	const std::pair<std::string, std::string> cases[] = {
	    {"return Tarnel.CreateFeature(0, 1, 2, 3)", ""},
	    {"return Tarnel.CreateFeature('nothing', 1, 2, 3)", ""},
	    {"return Tarnel.CreateFeature('rock', 1, 2, 3, 0, 99)", ""},
	    {"return Tarnel.CreateFeature('rock', 1, 2, 3, 0, 0, " + rock + ")", ""},
	};
	for (const auto& [code, expected] : cases)
		EXPECT_EQ(Run(code), expected) << code;
	EXPECT_EQ(LuaSyncedCtrlState::Get().inCreateFeature, 0);

	// Team 1 shares ally team 0 with team 0; team 2 is the enemy; team 3 is Gaia.
	const struct {
		int ctrlTeam;
		const char* team;
		// Either the type of the returned id or the full error. An absent team acts as the
		// caller's own: 1 is accepted, while -1, a caller controlling nothing, is refused. An
		// explicit -7 is reported as -1 and is not treated as absent.
		const char* expected;
	} permissions[] = {
	    {1, "2", "error: CreateFeature() bad team permission 2"},
	    {1, "-7", "error: CreateFeature() bad team permission -1"},
	    {1, "0", "number"},
	    {1, "nil", "number"},
	    {-1, "0", "error: CreateFeature() bad team permission 0"},
	    {-1, "nil", "error: CreateFeature() bad team permission -1"},
	    {GaiaTeam, "-1", "number"},
	};
	for (const auto& p : permissions) {
		Access(p.ctrlTeam, -2);
		EXPECT_EQ(Run(std::string("return type(Tarnel.CreateFeature('rock', 300, 10, 300, 0, ") + p.team + "))"),
		          p.expected)
		    << p.ctrlTeam << " " << p.team;
	}

	// A feature of nobody answers to Gaia and full control only.
	Access(0, -2);
	// The refusal is silent, so only the unchanged health shows it.
	EXPECT_EQ(Run("Tarnel.SetFeatureHealth(" + rock + ", 7)"), "");
	EXPECT_NE(ById(rock)->health, 7.0f);
	Access(GaiaTeam, -2);
	Run("Tarnel.SetFeatureHealth(" + rock + ", 7)");
	EXPECT_EQ(ById(rock)->health, 7.0f);
}

TEST_F(CLuaFeatureTest, NestedCreationsStopAtSixteen)
{
	// Each creation runs FeatureCreated, which creates the next marker inside the call-in. The
	// sixteenth creation sets depth to 16 and its own attempt is refused. As pcall, a C function,
	// calls CreateFeature directly, the message carries no chunk position.
	NewHandle("depth = 0 function FeatureCreated() depth = depth + 1 "
	          "local ok, err = pcall(Tarnel.CreateFeature, 'marker', 10, 10, 10) if not ok then failure = err end end");
	Run("Tarnel.CreateFeature('marker', 10, 10, 10)");
	EXPECT_EQ(Run("return depth, failure"), "16\tCreateFeature() recursion is not permitted, max depth: 16")
	    << "the seventeenth nested creation fails";
	// A count left behind by the refused call would shorten the nesting allowed to later
	// creations.
	EXPECT_EQ(LuaSyncedCtrlState::Get().inCreateFeature, 0);
}

TEST_F(CLuaFeatureTest, StateSetters)
{
	CFeature* f = Place("wreck", 400.0f, 400.0f);
	ASSERT_NE(f, nullptr);
	const std::string id = std::to_string(f->id);
	const auto run = [&](const std::string& call) { return Run("return Tarnel." + call); };

	// Health is stored as given, even below zero, while a maximum of 0 is raised to 0.1.
	EXPECT_EQ(run("SetFeatureHealth(" + id + ", -5)"), "");
	EXPECT_EQ(f->health, -5.0f);
	run("SetFeatureMaxHealth(" + id + ", 0)");
	EXPECT_EQ(f->maxHealth, 0.1f);

	// The definition's metal caps the amount, so 500 becomes 300, and the 0 passed last ends as a
	// reclaim time of 1.
	f->defResources.metal = 300.0f;
	run("SetFeatureResources(" + id + ", 500, 10, 0)");
	EXPECT_EQ(f->resources.metal, 300.0f);
	EXPECT_EQ(f->reclaimTime, 1.0f);
	EXPECT_EQ(run("SetFeatureResources(" + id + ", 1, 1, 1, 1, 0/0)"),
	          "error: bad argument #6 to 'SetFeatureResources' (number expected, got +-NaN (check your code for div0))");

	// 'n' is facing 2, and a progress of 2 is cut to 1.
	run("SetFeatureResurrect(" + id + ", D.tank, 'n', 2)");
	EXPECT_EQ(f->udef, Def("tank"));
	EXPECT_EQ(f->buildFacing, 2);
	EXPECT_EQ(f->resurrectProgress, 1.0f);
	run("SetFeatureResurrect(" + id + ", 0)");
	EXPECT_EQ(f->udef, nullptr) << "a bad definition clears it";
	EXPECT_EQ(run("SetFeatureResurrect(" + id + ", nil, 'up')"),
	          "error: SetFeatureResurrect(): bad facing string \"up\"");

	f->moveCtrl.velocityMask = float3(1.0f, 1.0f, 1.0f);
	const float3 impulse = f->moveCtrl.impulseMask;
	const float3 movement = f->moveCtrl.movementMask;
	// The flag decides what the three numbers mean. After false they are a mask in which a nonzero
	// value counts as 1, so 2 gives 1; after true they are a velocity, kept as 1, 2, 3.
	run("SetFeatureMoveCtrl(" + id + ", false, 0, 2, 0)");
	EXPECT_EQ(f->moveCtrl.velocityMask, float3(0.0f, 1.0f, 0.0f));
	EXPECT_EQ(f->moveCtrl.impulseMask, impulse) << "absent arguments leave the masks";
	EXPECT_EQ(f->moveCtrl.movementMask, movement);
	run("SetFeatureMoveCtrl(" + id + ", true, 1, 2, 3)");
	EXPECT_TRUE(f->moveCtrl.enabled);
	EXPECT_EQ(f->moveCtrl.velVector, float3(1.0f, 2.0f, 3.0f));

	EXPECT_EQ(run("SetFeatureFireTime(" + id + ", -1)"), "error: [SetFeatureFireTime] 'fireTime' must be >= 0");
	EXPECT_EQ(run("SetFeatureSmokeTime(" + id + ", 0/0)"),
	          "error: bad argument #2 to 'SetFeatureSmokeTime' (number expected, got +-NaN (check your code for div0))");
	// Times are given in seconds and stored in frames, 30 to the second, so 2 becomes 60.
	run("SetFeatureFireTime(" + id + ", 2)");
	EXPECT_EQ(f->fireTime, 60);
	EXPECT_TRUE(InUpdateList(f));
	EXPECT_EQ(run("GetFeatureFireTime(" + id + ")"), "2");
	// The read multiplies by a single-precision 1/30, which is slightly too large: 60 frames still
	// round to 2, but 90 land one float step above 3.
	f->fireTime = 90;
	EXPECT_EQ(run("GetFeatureFireTime(" + id + ")"), "3.00000024");

	Run("Tarnel.SetFeatureNoSelect(" + id + ", true) Tarnel.SetFeatureAlwaysVisible(" + id + ", true)");
	EXPECT_TRUE(f->noSelect && f->alwaysVisible);
	EXPECT_EQ(run("SetFeatureNoSelect(" + id + ", 1)"),
	          "error: bad argument #2 to 'SetFeatureNoSelect' (boolean expected, got number)");
}

TEST_F(CLuaFeatureTest, DestructionTransferAndWrecks)
{
	CFeature* wreck = Place("wreck", 400.0f, 400.0f);
	CFeature* heap = Place("rock_heap", 500.0f, 400.0f);
	ASSERT_TRUE(wreck != nullptr && heap != nullptr);
	const std::string id = std::to_string(wreck->id);
	const std::string rock = Run("return Tarnel.CreateFeatureWreck(" + id + ")");
	ASSERT_FALSE(rock.empty());
	EXPECT_EQ(ById(rock)->def->name, "rock");
	EXPECT_EQ(Run("return Tarnel.CreateFeatureWreck(" + std::to_string(heap->id) + ")"), "")
	    << "a definition without a death feature leaves no wreck";

	// Team 2 is in ally team 1, so the transfer has to change both fields. Team 77 does not exist.
	Run("Tarnel.TransferFeature(" + id + ", 2) Tarnel.TransferFeature(" + rock + ", 77)");
	EXPECT_EQ(wreck->team, 2);
	EXPECT_EQ(wreck->allyteam, 1);

	// The third argument lets a health of 0 destroy the feature.
	Run("Tarnel.SetFeatureHealth(" + rock + ", 0, true)");
	EXPECT_TRUE(ById(rock)->deleteMe) << "destroyed, still listed until the handler's update";
	Run("Tarnel.DestroyFeature(" + id + ")");
	// The pointer may still be read because no handler update runs in this test.
	EXPECT_TRUE(wreck->deleteMe);
}

TEST_F(CLuaFeatureTest, ReadsFollowTheReadersView)
{
	CFeature* rock = Place("rock", 300.0f, 300.0f);
	CFeature* far = Place("rock", 300.0f, 400.0f);
	ASSERT_TRUE(rock != nullptr && far != nullptr);
	far->ChangeTeam(2);
	const std::string a = std::to_string(rock->id);
	const std::string b = std::to_string(far->id);
	// The rows run in order on the same two rocks, so the separation row moves the second one for
	// those after it. The flat distance is 100; the number 1 is not the boolean true, so the
	// height counts too: 30 up gives the root of 10900, about 104.4. In the cylinder row both
	// rocks lie 50 from the centre, within the radius of 60. Piece numbers start at 1.
	const struct {
		std::string code;
		std::string expected;
	} cases[] = {
	    {"return Tarnel.ValidFeatureID('x'), Tarnel.ValidFeatureID(" + a + ")", "false\ttrue"},
	    {"return Tarnel.GetFeatureTeam(" + a + "), Tarnel.GetFeatureTeam(" + b + ")", std::to_string(GaiaTeam) + "\t2"},
	    {"Tarnel.SetFeatureMaxHealth(" + a + ", 30) return (select(2, Tarnel.GetFeatureHealth(" + a + ")))", "100"},
	    {"Tarnel.SetFeaturePosition(" + b + ", 300, 40, 400) return Tarnel.GetFeatureSeparation(" + a + ", " + b +
	         ", true), math.floor(Tarnel.GetFeatureSeparation(" + a + ", " + b + ", 1))",
	     "100\t104"},
	    {"return Tarnel.GetFeatureResurrect(" + a + ")", "\t0"},
	    {"return #Tarnel.GetFeaturesInCylinder(300, 350, 60), #Tarnel.GetAllFeatures()", "2\t2"},
	    {"return Tarnel.GetFeaturePieceInfo(" + a + ", 0)", ""},
	    {"local i = Tarnel.GetFeaturePieceInfo(" + a + ", 1) return i.name, i.parent, #i.children", "base\t[null]\t1"},
	    {"return Tarnel.GetFeatureRootPiece(" + a + "), #Tarnel.GetFeaturePieceList(" + a + ")", "1\t3"},
	    {"return Tarnel.GetFeatureDefID('x')", "error: [GetFeatureDefID] featureID (arg #1) not a number\n"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(Run(c.code), c.expected) << c.code;

	modInfo.featureVisibility = 0;
	Access(0, 0, 0);
	EXPECT_EQ(Run("return Tarnel.ValidFeatureID(" + a + "), #Tarnel.GetAllFeatures()"), "false\t0")
	    << "a feature in the fog is no valid feature";
	Access(-1, -1, -1);
	// With the setting back at 3, the empty lists come from the reader's rights and not from the
	// fog tested above.
	modInfo.featureVisibility = 3;
	EXPECT_EQ(Run("return #Tarnel.GetAllFeatures(), #Tarnel.GetFeaturesInSphere(300, 10, 300, 500)"), "0\t0")
	    << "a reader without an ally team or full read lists nothing";
}
