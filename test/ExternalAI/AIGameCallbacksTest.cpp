// What a skirmish AI reads through its callback table of the engine's version,
// the game's rules, players' teams and files, and of the rules parameters of
// units, features, teams and the game: each parameter as far as its access bits
// meet what the AI's ally team sees of the object, everything while cheating.
#include "ExternalAI/AIHost.h"
#include "ExternalAI/AIInterfaceCallback.h"
#include "ExternalAI/Interface/SSkirmishAICallback.h"
#include "ExternalAI/SkirmishAICallback.h"
#include "Sim/Features/FeatureTestUtil.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Teams/Team.h"
#include "Sim/Units/UnitTestUtil.h"
#include "System/GameVersion/TarnelVersion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
constexpr int GameAIId = 12;
// The six bits add up to 63, the mask of an object that shows everything.
constexpr int AccessBits[] = {1, 2, 4, 8, 16, 32};

/// One parameter per access bit, named after it ("b1" to "b32"), each holding its bit as a number.
void AddParamPerBit(LuaRulesParams::Params& params)
{
	for (const int bit : AccessBits)
		params["b" + std::to_string(bit)] = {bit, static_cast<float>(bit)};
}

/// The access bits of the parameters that read back: the mask the AI was given.
template <typename Read> int ReadableBits(Read read)
{
	// Callers read with a default of -1, which equals no bit's value, so a hidden parameter leaves
	// its bit out. With "b4" to "b32" readable, 4 + 8 + 16 + 32 gives 60.
	int mask = 0;
	for (const int bit : AccessBits) {
		if (read(("b" + std::to_string(bit)).c_str()) == static_cast<float>(bit))
			mask |= bit;
	}
	return mask;
}

// Gives each test the callback table of an AI on team 0 and undoes the global state the tests
// change: the game's rules, the alliance and the host.
class AIGameCallbacksTest : public CFeatureWorldTest {
protected:
	void SetUp() override
	{
		CFeatureWorldTest::SetUp();
		// Kept as a full copy, since the rules are one global record and tests write to its fields
		// directly.
		savedModInfo = modInfo;
		// teams 0 and 1 in ally team 0, team 2 in ally team 1
		table = skirmishAiCallback_GetInstance(GameAIId, 0);
		ASSERT_NE(table, nullptr);
	}
	void TearDown() override
	{
		skirmishAiCallback_Release(GameAIId);
		// Also undone inside the test that sets it, but a failed ASSERT leaves a test early, and
		// the alliance must not stay for the next one.
		teamHandler.SetAllied(1, 0, false);
		// Tests point the global at hosts on their own stack, which are gone by now.
		aiHost = &nullAIHost;
		modInfo = savedModInfo;
		CFeatureWorldTest::TearDown();
	}

	CModInfo savedModInfo;
	const SSkirmishAICallback* table = nullptr;
};

/// A host with one game rules parameter and a player on team 2.
class CRulesHost : public IAIHost {
public:
	// Hands out a pointer into the map, so an answer holds only as long as its entry does.
	const LuaRulesParams::Param* GameRulesParam(const std::string& name) const override
	{
		const auto it = params.find(name);
		return (it != params.end()) ? &it->second : nullptr;
	}
	int PlayerTeam(int player) const override { return (player == 0) ? 2 : -1; }
	LuaRulesParams::Params params;
};
} // namespace

TEST_F(AIGameCallbacksTest, VersionAndRulesAnswerAsTheEngineAndTheGameSay)
{
	EXPECT_STREQ(table->Engine_Version_getSync(GameAIId), TarnelVersion::GetSync().c_str());
	EXPECT_STREQ(table->Engine_Version_getFull(GameAIId), aiInterfaceCallback_Engine_Version_getFull(-1))
	    << "both tables give the same answer";
	EXPECT_STREQ(table->Engine_Version_getBuildTime(GameAIId), "");
	EXPECT_EQ(table->Engine_Version_isRelease(GameAIId), TarnelVersion::IsRelease());

	modInfo.humanName = "Rules Test";
	modInfo.constructionDecayTime = 60;
	// Set in one resource each, metal here and energy below, because each getter returns a single
	// number and has to pick the right half of the pair.
	modInfo.reclaimUnitEfficiency.metal = 0.5f;
	modInfo.resurrectEnergyCostFactor.energy = 0.25f;
	modInfo.flankingBonusDefaultMode = 3;
	modInfo.radarMipLevel = 4;
	modInfo.transportShip = true;
	// the getters ignore the id: any id reads the game's rules
	EXPECT_STREQ(table->Mod_getHumanName(-7), "Rules Test");
	EXPECT_EQ(table->Mod_getConstructionDecayTime(GameAIId), 60);
	EXPECT_EQ(table->Mod_getReclaimUnitEfficiency(GameAIId), 0.5f);
	EXPECT_EQ(table->Mod_getResurrectEnergyCostFactor(GameAIId), 0.25f);
	EXPECT_EQ(table->Mod_getFlankingBonusModeDefault(GameAIId), 3);
	EXPECT_EQ(table->Mod_getRadarMipLevel(GameAIId), 4);
	EXPECT_TRUE(table->Mod_getTransportShip(GameAIId));
	// Left unset while the ship's flag is set, so a getter reading its neighbour's field would be
	// caught.
	EXPECT_FALSE(table->Mod_getTransportAir(GameAIId));
	EXPECT_EQ(table->Mod_getHash(GameAIId), 0) << "no archive of that name is installed";
}

TEST_F(AIGameCallbacksTest, UnitParamsShowAsFarAsTheAllyTeamSeesTheUnit)
{
	CUnit* own = Spawn("tank", 100.0f, 100.0f, 0);
	CUnit* allied = Spawn("tank", 150.0f, 100.0f, 1);
	CUnit* inLos = Spawn("tank", 200.0f, 100.0f, 2);
	CUnit* typed = Spawn("tank", 250.0f, 100.0f, 2);
	CUnit* radar = Spawn("tank", 300.0f, 100.0f, 2);
	CUnit* unseen = Spawn("tank", 350.0f, 100.0f, 2);
	inLos->StoreLosStatus(0, CUnit::LOS_INLOS);
	typed->StoreLosStatus(0, CUnit::LOS_PREVLOS);
	radar->StoreLosStatus(0, CUnit::LOS_INRADAR);
	for (CUnit* u : {own, allied, inLos, typed, radar, unseen})
		AddParamPerBit(u->modParams);

	const auto mask = [this](const CUnit* u) {
		return ReadableBits(
		    [&](const char* name) { return table->Unit_getRulesParamFloat(GameAIId, u->id, name, -1.0f); });
	};
	// Each step away from full sight drops bits from the low end: line of sight loses 1 and 2
	// (60), a unit once seen also 4 (56), radar also 8 (48), and no contact also 16, which leaves
	// 32.
	const struct {
		const CUnit* unit;
		int mask;
		const char* why;
	} cases[] = {
	    {own, 63, "its own ally team's unit"},    {allied, 63, "a unit of another team of its ally team"},
	    {inLos, 60, "an enemy in line of sight"}, {typed, 56, "an enemy once seen"},
	    {radar, 48, "a radar contact"},           {unseen, 32, "an enemy out of sight: public only"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(mask(c.unit), c.mask);
	}

	// the enemy's ally team counts the AI's as allied, not the other way round
	teamHandler.SetAllied(1, 0, true);
	// Allying from the enemy's side opens all but bit 1, which stays with the unit's own ally
	// team: 63 - 1 = 62.
	EXPECT_EQ(mask(unseen), 62);
	// Taken back first, so that the 63 below comes from cheating alone.
	teamHandler.SetAllied(1, 0, false);
	ASSERT_TRUE(table->Cheats_setEnabled(GameAIId, true));
	EXPECT_EQ(mask(unseen), 63) << "cheating reads every bit";
	// Asks for the public parameter while cheating, so only the missing unit can explain the
	// default.
	EXPECT_EQ(table->Unit_getRulesParamFloat(GameAIId, -1, "b32", -1.0f), -1.0f) << "no such unit";
}

TEST_F(AIGameCallbacksTest, ParamValuesOfEachKindAndTheirDefaults)
{
	// An own unit and the public bit 32 throughout, so access never decides a case here, only the
	// value's kind and name.
	CUnit* own = Spawn("tank", 100.0f, 100.0f, 0);
	own->modParams["on"] = {32, true};
	own->modParams["off"] = {32, false};
	own->modParams["n"] = {32, 2.5f};
	own->modParams["s"] = {32, std::string("text")};
	const char* const fallback = "fallback";
	const struct {
		const char* name;
		float number;
		std::string text;
		const char* why;
	} cases[] = {
	    {"on", 1.0f, fallback, "a bool set"},
	    {"off", 0.0f, fallback, "a bool clear"},
	    {"n", 2.5f, fallback, "a number"},
	    {"s", -1.0f, "text", "a text has no number"},
	    {"S", -1.0f, fallback, "names match exactly"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(table->Unit_getRulesParamFloat(GameAIId, own->id, c.name, -1.0f), c.number);
		// Compared as text, since one side is a std::string; the two checks after the loop have a
		// pointer on both sides and compare addresses.
		EXPECT_EQ(table->Unit_getRulesParamString(GameAIId, own->id, c.name, fallback), c.text);
	}
	// As the AI gets the parameter's own storage, the pointer is good only until that parameter is
	// changed or removed.
	EXPECT_EQ(table->Unit_getRulesParamString(GameAIId, own->id, "s", fallback),
	          std::get<std::string>(own->modParams["s"].value).c_str())
	    << "the text itself, not a copy";
	EXPECT_EQ(table->Unit_getRulesParamString(GameAIId, own->id, nullptr, fallback), fallback);
}

TEST_F(AIGameCallbacksTest, TeamFeatureAndGameParamsFollowTheirOwnRules)
{
	AddParamPerBit(teamHandler.Team(1)->modParams);
	AddParamPerBit(teamHandler.Team(2)->modParams);
	const auto teamMask = [this](int team) {
		return ReadableBits(
		    [&](const char* name) { return table->Team_getRulesParamFloat(GameAIId, team, name, -1.0f); });
	};
	EXPECT_EQ(teamMask(1), 63) << "an allied team";
	// Between teams there is no sight to judge by: a team outside the alliance shows its public
	// parameters only.
	EXPECT_EQ(teamMask(2), 32) << "an enemy team";
	EXPECT_EQ(table->Team_getRulesParamFloat(GameAIId, 99, "b32", -1.0f), -1.0f) << "no such team";

	// features show to their own ally team, and to the others only in sight
	modInfo.featureVisibility = 2;
	CFeature* ownWreck = Place("rock", 100.0f, 100.0f, 0);
	CFeature* enemyWreck = Place("rock", 300.0f, 300.0f, 2);
	AddParamPerBit(ownWreck->modParams);
	AddParamPerBit(enemyWreck->modParams);
	const auto featureMask = [this](const CFeature* f) {
		return ReadableBits(
		    [&](const char* name) { return table->Feature_getRulesParamFloat(GameAIId, f->id, name, -1.0f); });
	};
	EXPECT_EQ(featureMask(ownWreck), 63);
	EXPECT_EQ(featureMask(enemyWreck), 32) << "an enemy's feature out of sight";
	const int rock = ownWreck->def->id;
	EXPECT_EQ(table->FeatureDef_getContainedResource(GameAIId, rock, 0), 90.0f);
	EXPECT_EQ(table->FeatureDef_getContainedResource(GameAIId, rock, 1), 30.0f);
	// An index beyond the two resources reads as 0 and is not an error.
	EXPECT_EQ(table->FeatureDef_getContainedResource(GameAIId, rock, 2), 0.0f);

	CRulesHost host;
	// Bit 1, the one an enemy's unit kept back even from an ally, so reading it shows that the
	// bits are not checked here.
	host.params["phase"] = {1, std::string("late")};
	EXPECT_STREQ(table->Game_getRulesParamString(GameAIId, "phase", "none"), "none") << "the null host has none";
	EXPECT_EQ(table->Game_getPlayerTeam(GameAIId, 0), -1);
	aiHost = &host;
	EXPECT_STREQ(table->Game_getRulesParamString(GameAIId, "phase", "none"), "late")
	    << "game parameters are read with every bit";
	// The parameter holds a text, so its number is the caller's default.
	EXPECT_EQ(table->Game_getRulesParamFloat(GameAIId, "phase", 7.0f), 7.0f);
	EXPECT_EQ(table->Game_getPlayerTeam(GameAIId, 0), 2);
	EXPECT_EQ(table->Game_getPlayerTeam(GameAIId, 5), -1);
}

TEST_F(AIGameCallbacksTest, FilesAreReadWholeWhenTheyFit)
{
	const int size = table->File_getSize(GameAIId, "mapinfo.lua");
	ASSERT_GT(size, 0) << "the map's configuration is in the file system";
	// One byte more than the file and zeroed, so that the content can be read as a C string below.
	std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
	// One byte short: the file is refused whole, not cut, and the buffer stays as it was.
	EXPECT_FALSE(table->File_getContent(GameAIId, "mapinfo.lua", buffer.data(), size - 1));
	EXPECT_EQ(buffer[0], '\0') << "nothing read when it does not fit";
	EXPECT_TRUE(table->File_getContent(GameAIId, "mapinfo.lua", buffer.data(), size));
	// Finding the word backwards from position 0 can match only at the very start, so this asks
	// whether the file begins with it.
	EXPECT_EQ(std::string(buffer.data()).rfind("return", 0), 0u);

	EXPECT_EQ(table->File_getSize(GameAIId, "no/such/file.txt"), -1);
	EXPECT_EQ(table->File_getSize(GameAIId, nullptr), -1);
	EXPECT_FALSE(table->File_getContent(GameAIId, "mapinfo.lua", nullptr, size));
	EXPECT_FALSE(table->Debug_GraphDrawer_isEnabled(GameAIId));
	struct SDrawingHost : IAIHost {
		bool DebugDrawEnabled() const override { return true; }
	} host;
	aiHost = &host;
	EXPECT_TRUE(table->Debug_GraphDrawer_isEnabled(GameAIId)) << "the host's drawer answers";
	aiHost = &nullAIHost;
}

TEST_F(AIGameCallbacksTest, FeaturesInAnAreaAreTheVisibleOnesOrAllWhileCheating)
{
	modInfo.featureVisibility = 2;
	// Seen from the centre, the three features lie at 0, 30 and about 707; with a radius of 80 the
	// third stays out even while cheating.
	const CFeature* own = Place("rock", 100.0f, 100.0f, 0);
	const CFeature* enemy = Place("rock", 130.0f, 100.0f, 2);
	Place("rock", 600.0f, 600.0f, 0);
	float pos[3] = {100.0f, GroundHeight, 100.0f};
	std::vector<int> ids(4, -1);
	EXPECT_EQ(table->getFeaturesIn(GameAIId, pos, 80.0f, false, ids.data(), 4), 1);
	EXPECT_EQ(ids[0], own->id) << "the enemy's feature is out of sight, the far one outside";
	// With a buffer, a maximum of 0 means room for none and gives 0; with a null buffer, as below,
	// the same 0 asks for the count.
	EXPECT_EQ(table->getFeaturesIn(GameAIId, pos, 80.0f, false, ids.data(), 0), 0);

	ASSERT_TRUE(table->Cheats_setEnabled(GameAIId, true));
	EXPECT_EQ(table->getFeaturesIn(GameAIId, pos, 80.0f, false, nullptr, 0), 2) << "cheating: the count";
	EXPECT_EQ(table->getFeaturesIn(GameAIId, pos, 80.0f, false, ids.data(), 1), 1) << "never past the maximum";
	std::vector<int> all(4, -1);
	ASSERT_EQ(table->getFeaturesIn(GameAIId, pos, 80.0f, false, all.data(), 4), 2);
	// Either order will do, as the search promises none.
	EXPECT_TRUE((all[0] == own->id && all[1] == enemy->id) || (all[0] == enemy->id && all[1] == own->id));
}
