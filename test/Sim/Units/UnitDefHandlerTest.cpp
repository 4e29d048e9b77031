/*
 * Checks how a table of unit definitions becomes numbered, linked and searchable entries. Each
 * test writes its definitions as Lua text, Load parses them and fills the fixture's handler, and
 * Def looks the results up by name. Later steps such as sanitizing or switching costs off then act
 * on that same handler, so their order within a test matters. Refused or repaired entries are
 * checked through the captured log, which has to be started before Load.
 */
#include "Sim/Units/UnitDefHandler.h"

#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/Rules/GuiSoundSet.h"
#include "System/Log/LogCapture.h"
#include "UnitDefTestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
/// A handler of its own, filled from the Lua text of a "UnitDefs" table.
class CUnitDefHandlerTest : public CUnitDefTest {
protected:
	/// `keepCase`: the chunk keeps the case of its keys, as definitions files may ask.
	void Load(const std::string& unitDefs, bool keepCase = false)
	{
		// table lookups lower-case their keys, so a chunk that keeps its case names the
		// table in lower case
		const std::string prefix = keepCase ? "DontMessWithMyCase() " : "";
		LuaParser defs(prefix + "return {unitdefs = " + unitDefs + "}", "", 0);
		// A failed ASSERT returns from Load and not from the test that called it; the test then
		// goes on with whatever the handler held before.
		ASSERT_TRUE(defs.Execute()) << defs.GetErrorLog();
		handler.Init(&defs);
	}

	// A function that returns a value cannot use ASSERT, so an unknown name is recorded as a
	// failure and the placeholder at index 0 is returned, which spares the caller a null
	// dereference.
	const UnitDef& Def(const std::string& name)
	{
		const UnitDef* ud = handler.GetUnitDefByName(name);
		EXPECT_NE(ud, nullptr) << name;
		return (ud != nullptr) ? *ud : handler.GetUnitDefsVec()[0];
	}

	CUnitDefHandler handler;
};

/// The names and volumes of a sound set's entries.
std::vector<std::pair<std::string, float>> SoundEntries(const GuiSoundSet& set)
{
	std::vector<std::pair<std::string, float>> entries;
	// A set stores no sounds itself, only a first index and a count; its entries lie next to each
	// other in the shared list.
	for (uint64_t i = 0; i < set.NumSounds(); ++i) {
		const GuiSoundSetData& data = CommonDefHandler::GetSoundSetData(set.firstIndex + i);
		entries.emplace_back(data.name, data.volume);
	}
	return entries;
}
} // namespace

TEST_F(CUnitDefHandlerTest, IdsFollowTheKeysByteOrderWithLowerCasedNames)
{
	// Upper-case letters come before lower-case ones in byte order, so B and C precede a.
	// Lower-casing the keys before sorting would give a, b, c, which is why the chunk must keep
	// its case here.
	Load("{B = {}, a = {}, C = {}, [4] = {}}", true);
	ASSERT_EQ(handler.NumUnitDefs(), 3u) << "non-string keys are ignored";
	const std::vector<std::string> order = {"b", "c", "a"};
	for (int id = 1; id <= 3; ++id) {
		const UnitDef* ud = handler.GetUnitDefByID(id);
		ASSERT_NE(ud, nullptr);
		EXPECT_EQ(ud->id, id);
		EXPECT_EQ(ud->name, order[id - 1]);
		EXPECT_EQ(handler.GetUnitDefByName(order[id - 1]), ud);
	}
	EXPECT_EQ(handler.GetUnitDefByName("A"), handler.GetUnitDefByID(3)) << "lookups lower-case";
	EXPECT_EQ(handler.GetUnitDefByName("d"), nullptr);
	EXPECT_EQ(handler.GetUnitDefByID(0), nullptr) << "the placeholder is no definition";
	EXPECT_EQ(handler.GetUnitDefByID(4), nullptr);
	// Index 0 is taken by a placeholder with id -1, which is why real ids start at 1 and equal the
	// position in the vector.
	EXPECT_EQ(handler.GetUnitDefsVec()[0].id, -1);
}

TEST_F(CUnitDefHandlerTest, ARefusedDefinitionLeavesNoGap)
{
	CLogCapture log;
	// The explicit power keeps the low-power warning out of the log, which is compared as a whole.
	// The refused b uses up no id, so c gets 2.
	Load("{a = {power = 1}, b = {power = 1, health = 0}, c = {power = 1}, ['with blank'] = {power = 1}}");
	EXPECT_EQ(handler.NumUnitDefs(), 3u);
	EXPECT_EQ(Def("a").id, 1);
	EXPECT_EQ(Def("c").id, 2);
	EXPECT_EQ(Def("with blank").id, 3) << "a name with blanks only warns";
	EXPECT_EQ(handler.GetUnitDefByName("b"), nullptr);
	EXPECT_EQ(log.Texts(), (std::vector<std::string>{
	                           "Error: b.health <= 0",
	                           "Warning: [PushNewUnitDef] UnitDef name \"with blank\" contains white-spaces",
	                       }));
}

TEST_F(CUnitDefHandlerTest, MissingUnitDefsIsAContentError)
{
	// One table lacks the key and the other holds a string in its place; both must end in the same
	// error.
	for (const char* defs : {"{}", "{UnitDefs = 'none'}"}) {
		SCOPED_TRACE(defs);
		LuaParser parser(std::string("return ") + defs, "", 0);
		ASSERT_TRUE(parser.Execute());
		try {
			handler.Init(&parser);
			// Reached only if Init returns normally, so a missing exception does not pass
			// unnoticed.
			ADD_FAILURE() << "no error";
		} catch (const content_error& e) {
			EXPECT_STREQ(e.what(), "Error loading UnitDefs");
		}
	}
}

TEST_F(CUnitDefHandlerTest, UnknownBuildOptionsAreRemoved)
{
	CLogCapture log;
	Load("{lab = {power = 1, buildOptions = {'Tank', 'nosuch', 'tank'}}, tank = {power = 1}}");
	const UnitDef& lab = Def("lab");
	// Entry 2 is taken out but the rest are not renumbered, so keys 1 and 3 remain.
	EXPECT_EQ(lab.buildOptions.size(), 2u);
	EXPECT_EQ(ValueAt(lab.buildOptions, 1), "Tank") << "names stay as written";
	EXPECT_EQ(ValueAt(lab.buildOptions, 3), "tank") << "the others keep their positions";
	EXPECT_EQ(log.Texts(), std::vector<std::string>{"Warning: unit def \"nosuch\" does not exist (check earlier logs), "
	                                                "removing it as entry from the \"lab\" build menu"});
}

TEST_F(CUnitDefHandlerTest, SanitizingStopsFactoriesAssistingAndDropsUnknownWrecks)
{
	LuaParser features("return {FeatureDefs = {tank_dead = {}}}", "", 0);
	ASSERT_TRUE(features.Execute()) << features.GetErrorLog();
	// Sanitizing checks wreck names against this global handler, so it must be filled first. It is
	// emptied again afterwards to keep the feature out of later tests.
	featureDefHandler->Init(&features);

	Load("{lab = {builder = true, workerTime = 10, canAssist = true, yardMap = 'oooo', corpse = 'nosuch'},"
	     " tower = {builder = true, workerTime = 10, corpse = 'TANK_DEAD'},"
	     " mobile = {builder = true, workerTime = 10, canMove = true, speed = 30, movementClass = 'bot2'}}");
	// The state before sanitizing is checked too, to show that canAssist is cleared by that step
	// and not while the table is read.
	EXPECT_TRUE(Def("lab").IsFactoryUnit());
	EXPECT_TRUE(Def("lab").canAssist);
	handler.SanitizeUnitDefs();
	featureDefHandler->Kill();

	EXPECT_FALSE(Def("lab").canAssist);
	EXPECT_TRUE(Def("tower").canAssist) << "a static builder without yard map is no factory";
	EXPECT_TRUE(Def("mobile").canAssist);
	EXPECT_EQ(Def("lab").wreckName, "");
	EXPECT_EQ(Def("tower").wreckName, "TANK_DEAD") << "a known wreck stays as written";
}

TEST_F(CUnitDefHandlerTest, DecoysPointAtWhatTheyImitate)
{
	// Ids follow the sorted names, so fake1, fake2 and lost are all created before real. A decoy
	// can therefore be linked only once every definition is known.
	Load("{real = {}, fake2 = {decoyFor = 'REAL'}, fake1 = {decoyFor = 'real'}, lost = {decoyFor = 'nosuch'}}");
	const UnitDef& real = Def("real");
	EXPECT_EQ(Def("fake1").decoyDef, &real);
	EXPECT_EQ(Def("fake2").decoyDef, &real);
	EXPECT_EQ(Def("lost").decoyDef, nullptr);

	const std::vector<int>* decoys = handler.GetDecoyDefIDs(real.id);
	ASSERT_NE(decoys, nullptr);
	EXPECT_EQ(*decoys, (std::vector<int>{Def("fake1").id, Def("fake2").id}));
	// A definition without decoys yields null, not an empty list, so callers must test the
	// pointer.
	EXPECT_EQ(handler.GetDecoyDefIDs(Def("fake1").id), nullptr);
}

TEST_F(CUnitDefHandlerTest, NoCostSwitchesEveryDefinitionOnce)
{
	Load("{tank = {metalCost = 50, energyCost = 400, buildTime = 20, energyUse = 3}}");
	handler.SetNoCost(true);
	// The repeated call must do nothing: the costs are swapped with saved ones, so a second swap
	// would bring the real costs back while the mode is on.
	handler.SetNoCost(true);
	EXPECT_TRUE(handler.GetNoCost());
	EXPECT_EQ(Def("tank").metal, 1.0f);
	EXPECT_EQ(Def("tank").buildTime, 10.0f);

	// a definition added while the mode is on starts without costs and gets its own back
	LuaParser extra("return {metalCost = 7}", "", 0);
	ASSERT_TRUE(extra.Execute());
	// The new entry joins a handler whose mode is already on, so its cost of 7 has to be saved and
	// replaced at once, or switching the mode off would give it the wrong one.
	const int extraID = handler.PushNewUnitDef("extra", extra.GetRoot());
	EXPECT_EQ(handler.GetUnitDefByID(extraID)->metal, 1.0f);

	handler.SetNoCost(false);
	EXPECT_EQ(Def("tank").metal, 50.0f);
	EXPECT_EQ(Def("tank").energy, 400.0f);
	EXPECT_EQ(Def("tank").buildTime, 20.0f);
	EXPECT_EQ(Def("tank").upkeep.energy, 3.0f);
	EXPECT_EQ(handler.GetUnitDefByID(extraID)->metal, 7.0f);
}

TEST_F(CUnitDefHandlerTest, SoundsAreListedInTheGlobalSoundList)
{
	// Of the five entries in select, the silent one and the one without a file are dropped, which
	// leaves three in their written order.
	Load("{tank = {sounds = {ok = 'yes.wav', underattack = {},"
	     " select = {'a.wav', {file = 'mute.wav', volume = 0}, {file = 'half.wav', volume = 0.5}, {}, 'b.wav'}}}}");
	const UnitDef& tank = Def("tank");
	EXPECT_EQ(SoundEntries(tank.sounds.ok), (std::vector<std::pair<std::string, float>>{{"yes.wav", 1.0f}}));
	EXPECT_EQ(SoundEntries(tank.sounds.select),
	          (std::vector<std::pair<std::string, float>>{{"a.wav", 1.0f}, {"half.wav", 0.5f}, {"b.wav", 1.0f}}));
	EXPECT_TRUE(tank.sounds.underattack.IsEmpty());
	EXPECT_TRUE(tank.sounds.build.IsEmpty());
}

TEST_F(CUnitDefHandlerTest, AReloadForgetsTheEarlierDefinitions)
{
	Load("{a = {decoyFor = 'b'}, b = {}}");
	// The id is saved as a plain number, because the reload replaces the definition it is read
	// from.
	const int imitatedID = Def("b").id;
	Load("{c = {}}");
	EXPECT_EQ(handler.NumUnitDefs(), 1u);
	EXPECT_EQ(handler.GetUnitDefByName("a"), nullptr);
	EXPECT_EQ(handler.GetDecoyDefIDs(imitatedID), nullptr);
	EXPECT_EQ(Def("c").id, 1);
}
