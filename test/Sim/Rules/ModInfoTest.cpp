/*
 * Checks how a CModInfo turns a game's gamedata/modrules.lua into rule values: the defaults, the
 * conversions and bounds, the error texts, and the names taken from the archive info. Most tests
 * hand a piece of Lua text to the fixture, which mounts it as a game archive in a new global VFS,
 * resets the rules and runs Init on the archive's file name. The test then reads the fields, or
 * the text of the content_error that Init threw. One rule is not a field but the process-wide
 * SLuaAllocLimit::MAX_ALLOC_BYTES, so resetting matters between loads and at the end of a test.
 */
#include "Sim/Rules/ModInfo.h"

#include "Records/Setup/GameSetup.h"
#include "LuaHosting/LuaParser.h"
#include "SimTestUtil.h"
#include "System/Log/LogCapture.h"
#include "lib/lua/include/LuaUser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {
class ModInfoTest : public CGameContentTest {
protected:
	// A test may have lowered the Lua allocation limit, which belongs to the process and not to
	// this object. Resetting here keeps that limit from reaching the next test. The body runs
	// before the base fixture frees the VFS and the Lua memory pools.
	~ModInfoTest() override { rules.ResetState(); }

	/// Reads the rules of a game whose "gamedata/modrules.lua" is `chunk` (none when null).
	void Load(const char* chunk, bool withBaseContent = false)
	{
		std::map<std::string, std::string> files;
		// A null chunk leaves the map empty, so the game has no rules file at all. An empty string
		// would be a different case: a file that exists and returns nothing.
		if (chunk != nullptr)
			files["gamedata/modrules.lua"] = chunk;
		const std::string gameFile = Mount(files, withBaseContent);
		// The cases of one test share this object. Each load starts from the reset state, so a
		// rule set by one case cannot pass for the result of the next.
		rules.ResetState();
		rules.Init(gameFile);
	}

	/// The content_error text of loading `chunk`, "" when it loads.
	std::string ErrorOf(const char* chunk)
	{
		// The mount happens inside the caught call too, and an exception of a type other than
		// content_error passes through to the test.
		return ContentErrorText([&] { Load(chunk); });
	}

	// The tests work on this instance and leave the global modInfo alone, but the allocation limit
	// it sets is still shared with every Lua state.
	CModInfo rules;
};

/// Every rule by name, as a number, to compare whole rule sets.
std::vector<std::pair<std::string, double>> RuleValues(const CModInfo& m)
{
	// The order here is the order of the expected list in AnEmptyRulesFileGivesEveryDefault, which
	// is matched by position. Bools, integers and floats keep their exact value as a double, so ==
	// needs no tolerance. A float rule must then be compared with a float literal: 0.03f widened
	// is not the double 0.03. A rule left out of this list is not covered by the tests that
	// compare whole sets.
	return {
	    {"allowAirPlanesToLeaveMap", m.allowAirPlanesToLeaveMap},
	    {"allowAircraftToHitGround", m.allowAircraftToHitGround},
	    {"allowPushingEnemyUnits", m.allowPushingEnemyUnits},
	    {"allowCrushingAlliedUnits", m.allowCrushingAlliedUnits},
	    {"allowUnitCollisionDamage", m.allowUnitCollisionDamage},
	    {"allowUnitCollisionOverlap", m.allowUnitCollisionOverlap},
	    {"allowSepAxisCollisionTest", m.allowSepAxisCollisionTest},
	    {"allowGroundUnitGravity", m.allowGroundUnitGravity},
	    {"allowHoverUnitStrafing", m.allowHoverUnitStrafing},
	    {"maxCollisionPushMultiplier", m.maxCollisionPushMultiplier},
	    {"unitQuadPositionUpdateRate", m.unitQuadPositionUpdateRate},
	    {"groundUnitCollisionAvoidanceUpdateRate", m.groundUnitCollisionAvoidanceUpdateRate},
	    {"guardRecalculateThreshold", m.guardRecalculateThreshold},
	    {"guardStoppedProximityGoal", m.guardStoppedProximityGoal},
	    {"guardStoppedExtraDistance", m.guardStoppedExtraDistance},
	    {"guardMovingProximityGoal", m.guardMovingProximityGoal},
	    {"guardMovingIntervalMultiplier", m.guardMovingIntervalMultiplier},
	    {"guardInterceptionLimit", m.guardInterceptionLimit},
	    {"constructionDecay", m.constructionDecay},
	    {"constructionDecayTime", m.constructionDecayTime},
	    {"constructionDecaySpeed", m.constructionDecaySpeed},
	    {"insertBuiltUnitMoveCommand", m.insertBuiltUnitMoveCommand},
	    {"debris", m.debris},
	    {"multiReclaim", m.multiReclaim},
	    {"reclaimMethod", m.reclaimMethod},
	    {"reclaimUnitMethod", m.reclaimUnitMethod},
	    {"reclaimUnitEnergyCostFactor.metal", m.reclaimUnitEnergyCostFactor.metal},
	    {"reclaimUnitEnergyCostFactor.energy", m.reclaimUnitEnergyCostFactor.energy},
	    {"reclaimUnitEfficiency.metal", m.reclaimUnitEfficiency.metal},
	    {"reclaimUnitEfficiency.energy", m.reclaimUnitEfficiency.energy},
	    {"reclaimFeatureEnergyCostFactor.metal", m.reclaimFeatureEnergyCostFactor.metal},
	    {"reclaimFeatureEnergyCostFactor.energy", m.reclaimFeatureEnergyCostFactor.energy},
	    {"reclaimUnitDrainHealth", m.reclaimUnitDrainHealth},
	    {"reclaimAllowEnemies", m.reclaimAllowEnemies},
	    {"reclaimAllowAllies", m.reclaimAllowAllies},
	    {"repairEnergyCostFactor.metal", m.repairEnergyCostFactor.metal},
	    {"repairEnergyCostFactor.energy", m.repairEnergyCostFactor.energy},
	    {"resurrectEnergyCostFactor.metal", m.resurrectEnergyCostFactor.metal},
	    {"resurrectEnergyCostFactor.energy", m.resurrectEnergyCostFactor.energy},
	    {"captureEnergyCostFactor.metal", m.captureEnergyCostFactor.metal},
	    {"captureEnergyCostFactor.energy", m.captureEnergyCostFactor.energy},
	    {"experienceMult", m.experienceMult},
	    {"powerScale", m.powerScale},
	    {"healthScale", m.healthScale},
	    {"reloadScale", m.reloadScale},
	    {"experienceGrade", m.experienceGrade},
	    {"paralyzeDeclineRate", m.paralyzeDeclineRate},
	    {"paralyzeOnMaxHealth", m.paralyzeOnMaxHealth},
	    {"transportGround", m.transportGround},
	    {"transportHover", m.transportHover},
	    {"transportShip", m.transportShip},
	    {"transportAir", m.transportAir},
	    {"targetableTransportedUnits", m.targetableTransportedUnits},
	    {"fireAtKilled", m.fireAtKilled},
	    {"fireAtCrashing", m.fireAtCrashing},
	    {"flankingBonusDefaultMode", m.flankingBonusDefaultMode},
	    {"flankingBonusDefaultMax", m.flankingBonusDefaultMax},
	    {"flankingBonusDefaultMin", m.flankingBonusDefaultMin},
	    {"losMipLevel", m.losMipLevel},
	    {"airMipLevel", m.airMipLevel},
	    {"radarMipLevel", m.radarMipLevel},
	    {"requireSonarUnderWater", m.requireSonarUnderWater},
	    {"alwaysVisibleOverridesCloaked", m.alwaysVisibleOverridesCloaked},
	    {"decloakRequiresLineOfSight", m.decloakRequiresLineOfSight},
	    {"separateJammers", m.separateJammers},
	    {"featureVisibility", m.featureVisibility},
	    {"pathFinderSystem", m.pathFinderSystem},
	    {"pfRepathDelayInFrames", m.pfRepathDelayInFrames},
	    {"pfRepathMaxRateInFrames", m.pfRepathMaxRateInFrames},
	    {"pfRawMoveSpeedThreshold", m.pfRawMoveSpeedThreshold},
	    {"qtMaxNodesSearched", m.qtMaxNodesSearched},
	    {"qtMaxNodesSearchedRelativeToMapOpenNodes", m.qtMaxNodesSearchedRelativeToMapOpenNodes},
	    {"qtRefreshPathMinDist", m.qtRefreshPathMinDist},
	    {"pathFinderRawDistMult", m.pathFinderRawDistMult},
	    {"pathFinderUpdateRateScale", m.pathFinderUpdateRateScale},
	    {"enableSmoothMesh", m.enableSmoothMesh},
	    {"smoothMeshResDivider", m.smoothMeshResDivider},
	    {"smoothMeshSmoothRadius", m.smoothMeshSmoothRadius},
	    {"quadFieldQuadSizeInElmos", m.quadFieldQuadSizeInElmos},
	    {"nativeExcessSharing", m.nativeExcessSharing},
	    {"allowTake", m.allowTake},
	    {"allowEnginePlayerlist", m.allowEnginePlayerlist},
	    {"windChangeReportPeriod", m.windChangeReportPeriod},
	    {"useStartPositionSelecter", m.useStartPositionSelecter},
	    {"LuaAllocLimit", static_cast<double>(SLuaAllocLimit::MAX_ALLOC_BYTES.load())},
	};
}

// The check is a function and not a field with a value, because the rules differ in type and some
// rows look at several of them.
struct SRuleCase {
	const char* chunk;
	std::function<void(const CModInfo&)> check;
	const char* why;
};
} // namespace

// An empty table names no rule, so every value must come from the defaults. The last entry is the
// allocation limit in bytes: 1536 MiB * 1048576 = 1610612736.
TEST_F(ModInfoTest, AnEmptyRulesFileGivesEveryDefault)
{
	Load("return {}");
	// the rules table's defaults, in declaration order
	const std::vector<double> expected = {
	    1,     1,    0,     0,     0,    1,    0,   0,    0, INFINITY,    3, 3, // movement
	    10000, 2500, 100,   22500, 0,    0,                                     // guard (squared distances)
	    1,     199,  0.03f, 1,     50,                                          // construction, debris
	    0,     1,    1,     0,     0,    1,    0,   0,    0, 1,           1, 1, // reclaim
	    0,     0,    0,     0.5,   0,    0,                                     // repair, resurrect, capture
	    1,     1,    0.7f,  0.4f,  0,                                           // experience
	    40,    1,    1,     0,     0,    0,    0,   0,    0,                    // paralyze, transport, fire at dead
	    1,     1.9f, 0.9f,  1,     1,    2,    1,   0,    0, 1,           3,    // flanking, sensors, features
	    0,     60,   150,   0,     8192, 0.25, 512, 1.25, 1,                    // path finding
	    1,     2,    40,    128,   1,    1,    1,   450,  1, 1610612736.0};     // system, misc
	const auto values = RuleValues(rules);
	// A difference in length stops the test here, because the loop below uses the index of one
	// list to read the other.
	ASSERT_EQ(values.size(), expected.size());
	for (size_t i = 0; i < values.size(); ++i)
		EXPECT_EQ(values[i].second, expected[i]) << values[i].first;
	// The fields come from a fresh object that never ran Init. The last entry is again the
	// process-wide limit, which the load above left at its default.
	EXPECT_EQ(RuleValues(CModInfo()), values) << "the constructor's values";
}

TEST_F(ModInfoTest, TheBaseContentRulesEqualTheEngineDefaults)
{
	// a game without a rules file loads the base content's
	Load(nullptr, true);
	// This must be a copy of the values, since the second load resets and refills the same object.
	const auto fromBase = RuleValues(rules);
	// The base content stays mounted, so the two loads differ only in whether the game has a rules
	// file of its own.
	Load("return {}", true);
	EXPECT_EQ(fromBase, RuleValues(rules));
}

TEST_F(ModInfoTest, ValuesAreConvertedAndClamped)
{
	// Times are given in seconds and kept in frames, 30 to the second. The same input shows two
	// ways of becoming an integer: 0.99 * 30 = 29.7 is cut to 29 for the construction decay time
	// but rounded to 30 for the wind period. The keys are spelled in mixed and in lower case on
	// purpose, as both spellings must be found. The quad sizes 2048 and 4 are powers of two, so
	// they are clamped to 1024 and 8 and not refused.
	const SRuleCase cases[] = {
	    {"return {construction = {constructionDecayTime = 1.0}}",
	     [](const CModInfo& m) { EXPECT_EQ(m.constructionDecayTime, 30); }, "seconds to frames"},
	    {"return {construction = {constructiondecaytime = 0.99}}",
	     [](const CModInfo& m) { EXPECT_EQ(m.constructionDecayTime, 29); }, "decay time truncates"},
	    {"return {construction = {constructiondecaytime = 1e30}}",
	     [](const CModInfo& m) { EXPECT_EQ(m.constructionDecayTime, INT32_MAX); }, "a huge time saturates"},
	    {"return {construction = {constructiondecayspeed = 0}}",
	     [](const CModInfo& m) { EXPECT_EQ(m.constructionDecaySpeed, 0.01f); }, "decay speed at least 0.01"},
	    {"return {misc = {windChangeReportPeriod = 0.99}}",
	     [](const CModInfo& m) { EXPECT_EQ(m.windChangeReportPeriod, 30); }, "wind period rounds"},
	    {"return {system = {quadfieldquadsizeinelmos = 2048}}",
	     [](const CModInfo& m) { EXPECT_EQ(m.quadFieldQuadSizeInElmos, 1024); }, "quad size at most 1024"},
	    {"return {system = {quadfieldquadsizeinelmos = 4}}",
	     [](const CModInfo& m) { EXPECT_EQ(m.quadFieldQuadSizeInElmos, 8); }, "quad size at least 8"},
	    {"return {system = {pathfindersystem = 5, qtmaxnodessearched = 5, pfrepathdelayinframes = -3}}",
	     [](const CModInfo& m) {
		     // The three rules are bounded independently: a system of 5 comes down to 1, a node
		     // count of 5 goes up to 1024 and a delay of -3 goes up to 0.
		     EXPECT_EQ(m.pathFinderSystem, 1);
		     EXPECT_EQ(m.qtMaxNodesSearched, 1024);
		     EXPECT_EQ(m.pfRepathDelayInFrames, 0);
	     },
	     "path finder rules"},
	    {"return {featurelos = {featurevisibility = -2}}", [](const CModInfo& m) { EXPECT_EQ(m.featureVisibility, 0); },
	     "feature visibility at least 0"},
	    {"return {movement = {unitquadpositionupdaterate = 0, groundunitcollisionavoidanceupdaterate = 99}}",
	     [](const CModInfo& m) {
		     // One rate is below the range and the other above it, so this row covers both ends: 0
		     // becomes 1 and 99 becomes 15.
		     EXPECT_EQ(m.unitQuadPositionUpdateRate, 1);
		     EXPECT_EQ(m.groundUnitCollisionAvoidanceUpdateRate, 15);
	     },
	     "update rates 1..15"},
	    {"return {system = {smoothmeshresdivider = 0, smoothmeshsmoothradius = -1}}",
	     [](const CModInfo& m) {
		     EXPECT_EQ(m.smoothMeshResDivider, 1);
		     EXPECT_EQ(m.smoothMeshSmoothRadius, 1);
	     },
	     "smooth mesh rules at least 1"},
	    {"return {Sensors = {LOS = {airMipLevel = 30, losmiplevel = 0, radarmiplevel = 6}}}",
	     [](const CModInfo& m) {
		     // These are the outermost values that pass. Mip levels are not clamped like the rules
		     // above: one step further, such as 31 for air or 7 for radar, is a content error.
		     EXPECT_EQ(m.airMipLevel, 30);
		     EXPECT_EQ(m.losMipLevel, 0);
		     EXPECT_EQ(m.radarMipLevel, 6);
	     },
	     "the mip level bounds are inclusive"},
	    {"return {guard = {guardrecalculatethreshold = 3}}",
	     [](const CModInfo& m) { EXPECT_EQ(m.guardRecalculateThreshold, 9.0f); }, "guard distances are squared"},
	    {"return {reclaim = {unitenergycostfactor = 2, unitefficiency = 0.5}, capture = {energycostfactor = 3}}",
	     [](const CModInfo& m) {
		     // A single number in the file sets a pair. The cost factors 2 and 3 land in the
		     // second half and the efficiency 0.5 in the first, and the other half must be 0.
		     EXPECT_EQ(m.reclaimUnitEnergyCostFactor, SResourcePack(0.0f, 2.0f));
		     EXPECT_EQ(m.reclaimUnitEfficiency, SResourcePack(0.5f, 0.0f));
		     EXPECT_EQ(m.captureEnergyCostFactor, SResourcePack(0.0f, 3.0f));
	     },
	     "cost factors fill one half of their pair"},
	    {"return {sensors = {separatejammers = false}, movement = 'not a table'}",
	     [](const CModInfo& m) {
		     // This rule is on by default, so finding it off proves that the good section was read
		     // although another section is a string.
		     EXPECT_FALSE(m.separateJammers);
		     // The string in place of the movement table must not end the load; the rules of that
		     // section stay as the reset left them.
		     EXPECT_TRUE(m.allowAirPlanesToLeaveMap);
	     },
	     "a section that is no table keeps the defaults"},
	};
	for (const SRuleCase& c : cases) {
		// The checks run inside lambdas, so without this text a failure would not say which row it
		// belongs to.
		SCOPED_TRACE(c.why);
		Load(c.chunk);
		c.check(rules);
	}
}

TEST_F(ModInfoTest, OutOfBoundsRulesAndBrokenFilesAreContentErrors)
{
	// The rows with -1, 7 and 31 lie one step outside their range. The row with two bad levels
	// fixes the order of the checks: the sight level is tested first, and its error ends the load
	// before the air level is reported. For the quad size the power of two is tested on the number
	// as written, before clamping. Otherwise 0 and -8 would be raised to 8 and accepted, just as 4
	// is.
	const struct {
		const char* chunk;
		const char* error;
	} cases[] = {
	    {"return {sensors = {los = {losmiplevel = -1}}}", "Sensors\\Los\\LosMipLevel out of bounds (integer 0-6)"},
	    {"return {sensors = {los = {losmiplevel = 7}}}", "Sensors\\Los\\LosMipLevel out of bounds (integer 0-6)"},
	    {"return {sensors = {los = {radarmiplevel = 7}}}", "Sensors\\Los\\RadarMipLevel out of bounds (integer 0-6)"},
	    {"return {sensors = {los = {airmiplevel = 31}}}", "Sensors\\Los\\AirLosMipLevel out of bounds (integer 0-30)"},
	    {"return {sensors = {los = {losmiplevel = 9, airmiplevel = 31}}}",
	     "Sensors\\Los\\LosMipLevel out of bounds (integer 0-6)"},
	    {"return {system = {quadfieldquadsizeinelmos = 96}}",
	     "quadFieldQuadSizeInElmos modrule has to be a power of 2"},
	    {"return {system = {quadfieldquadsizeinelmos = 0}}", "quadFieldQuadSizeInElmos modrule has to be a power of 2"},
	    {"return {system = {quadfieldquadsizeinelmos = -8}}",
	     "quadFieldQuadSizeInElmos modrule has to be a power of 2"},
	    {"error('no rules today')",
	     "Failed to load gamedata/modrules.lua: [pcall] error 2 (\"[string \"gamedata/modrules.lua\"]:1: no rules "
	     "today\") in gamedata/modrules.lua"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.chunk);
		// The whole text is compared, so any change to the wording in the reader has to be
		// repeated in the table.
		EXPECT_EQ(ErrorOf(c.chunk), c.error);
	}
	// a game with neither its own rules nor the base content's
	EXPECT_NE(ErrorOf(nullptr).find("Failed to load gamedata/modrules.lua: "), std::string::npos);
}

TEST_F(ModInfoTest, LuaAllocLimitSetsTheInterpreterLimitUntilReset)
{
	Load("return {system = {luaalloclimit = 512}}");
	// The rule is given in MiB: 512 * 1048576 = 536870912 bytes.
	EXPECT_EQ(SLuaAllocLimit::MAX_ALLOC_BYTES.load(), 536870912u);
	// ResetState alone has to bring the default back, without another Init.
	rules.ResetState();
	EXPECT_EQ(SLuaAllocLimit::MAX_ALLOC_BYTES.load(), 1610612736u);

	// a limit of nothing would starve every Lua state: the default stays
	for (const char* chunk : {"return {system = {luaalloclimit = 0}}", "return {system = {luaalloclimit = -5}}"}) {
		SCOPED_TRACE(chunk);
		// Each chunk gets a new capture, so the warning found below must come from this load and
		// not from the one before.
		CLogCapture capture;
		Load(chunk);
		EXPECT_EQ(SLuaAllocLimit::MAX_ALLOC_BYTES.load(), 1610612736u);
		// A limit that is not positive is answered with a log line and the default, not with a
		// content_error; Load would have thrown otherwise.
		EXPECT_NE(capture.AllText().find("is not positive; keeping 1536 MiB"), std::string::npos) << capture.AllText();
	}
}

TEST_F(ModInfoTest, TheLuaAllocLimitBoundsEveryLuaState)
{
	Load("return {system = {luaalloclimit = 1}}");
	// a state that builds a few MiB of text runs out under the game's limit of 1 MiB
	LuaParser hungry("local t = {} for i = 1, 4096 do t[i] = string.rep('x', 1024) .. i end return {n = #t}", "", 0,
	                 false, true);
	// The table keeps all 4096 strings alive, and at 1024 characters or more each they need over 4
	// MiB. The counter added to each string makes it unique, because Lua stores equal strings only
	// once and the text would otherwise fit.
	EXPECT_FALSE(hungry.Execute());
	EXPECT_NE(hungry.GetErrorLog().find("not enough memory"), std::string::npos) << hungry.GetErrorLog();

	// The limit has to go back up before the second parser runs. Its script is the same, so only
	// the limit can explain the different outcome.
	rules.ResetState();
	LuaParser fed("local t = {} for i = 1, 4096 do t[i] = string.rep('x', 1024) .. i end return {n = #t}", "", 0, false,
	              true);
	EXPECT_TRUE(fed.Execute()) << fed.GetErrorLog();
}

TEST_F(ModInfoTest, RulesMayDependOnTheGameOptions)
{
	// This setup is a local object, so the global pointer to it has to be put back before the test
	// returns.
	CGameSetup setup;
	setup.modOptions["pathing"] = "quadtree";
	const CGameSetup* savedSetup = gameSetup;
	// The chunk asks for the options while it runs, so the pointer must be in place before Load.
	gameSetup = &setup;
	Load("local opts = Tarnel.GetModOptions() "
	     "return {system = {pathfindersystem = (opts.pathing == 'quadtree') and 1 or 0}}");
	gameSetup = savedSetup;
	// The chunk yields 0 for any other option text, and 0 is also the default, so 1 shows that the
	// option reached the script.
	EXPECT_EQ(rules.pathFinderSystem, 1);
}

TEST_F(ModInfoTest, ArchiveTextsComeFromTheArchiveInfo)
{
	// Mount is called directly because Load passes on neither an archive name nor info strings.
	const std::string gameFile = Mount({{"gamedata/modrules.lua", "return {}"}}, false, "Test Game 1.5",
	                                   {{"name_pure", "Test Game"},
	                                    {"shortName", "TG"},
	                                    {"version", "1.5"},
	                                    {"mutator", "fast"},
	                                    {"description", "a game for tests"}});
	// Init gets only the file name and finds the texts through the archive's info. The versioned
	// name is the name the archive was mounted under, while the plain one comes from name_pure.
	rules.Init(gameFile);
	EXPECT_EQ(rules.filename, gameFile);
	EXPECT_EQ(rules.humanNameVersioned, "Test Game 1.5");
	EXPECT_EQ(rules.humanName, "Test Game");
	EXPECT_EQ(rules.shortName, "TG");
	EXPECT_EQ(rules.version, "1.5");
	EXPECT_EQ(rules.mutator, "fast");
	EXPECT_EQ(rules.description, "a game for tests");

	rules.ResetState();
	EXPECT_EQ(rules.filename, "");
	EXPECT_EQ(rules.humanName, "");
}
