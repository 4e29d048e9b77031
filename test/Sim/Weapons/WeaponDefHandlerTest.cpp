/*
 * Checks how the weapon definition handler turns a Lua table into a list with ids and a lookup by
 * name. Load runs a piece of Lua text and passes the parser to the handler's Init, which may be
 * called again on the same handler. The armour types and the common definitions have to be set up
 * before that, which SetUp does.
 */
#include "Sim/Weapons/WeaponDefHandler.h"

#include "Lua/LuaHostTestUtil.h"
#include "LuaHosting/LuaParser.h"
#include "Sim/Rules/CommonDefHandler.h"
#include "Sim/Rules/DamageArrayHandler.h"
#include "System/Exceptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {
/// A handler of its own, filled from the Lua text of a definitions file.
class WeaponDefHandlerTest : public CPooledLuaTest {
protected:
	void SetUp() override
	{
		CPooledLuaTest::SetUp();
		// An empty table is enough here, as no test in this fixture names an armour type.
		LuaParser armor("return {}", "", 0);
		ASSERT_TRUE(armor.Execute());
		damageArrayHandler.Init(&armor);
		CommonDefHandler::InitStatic();
	}

	void Load(const std::string& defs)
	{
		LuaParser parser("return " + defs, "", 0);
		ASSERT_TRUE(parser.Execute()) << parser.GetErrorLog();
		handler.Init(&parser);
	}

	CWeaponDefHandler handler;
};
} // namespace

TEST_F(WeaponDefHandlerTest, IdsFollowTheSortedNamesAndLookupsLowerCase)
{
	// Sorting gives a_gun 0, b_gun 1 and flat 2, whatever order Lua walks the table in. The key 3
	// is dropped and uses up no id.
	Load("{WeaponDefs = {b_gun = {range = 200}, a_gun = {}, [3] = {}, flat = 5}}");
	ASSERT_EQ(handler.GetWeaponDefsVec().size(), 3u) << "non-string keys are ignored";

	const WeaponDef* a = handler.GetWeaponDef("A_GUN");
	const WeaponDef* b = handler.GetWeaponDef("b_gun");
	ASSERT_NE(a, nullptr);
	ASSERT_NE(b, nullptr);
	EXPECT_EQ(a->id, 0);
	EXPECT_EQ(b->id, 1);
	EXPECT_EQ(a, handler.GetWeaponDefByID(0));
	EXPECT_FLOAT_EQ(b->range, 200.0f);

	const WeaponDef* flat = handler.GetWeaponDef("flat");
	ASSERT_NE(flat, nullptr) << "a value that is no table still gives a definition";
	EXPECT_EQ(flat->id, 2);
	EXPECT_EQ(flat->type, "Cannon");

	EXPECT_EQ(handler.GetWeaponDefByID(-1), nullptr);
	// With three definitions the last id is 2, so this is the first one out of range. Bad ids and
	// names give null, not an error.
	EXPECT_EQ(handler.GetWeaponDefByID(3), nullptr);
	EXPECT_EQ(handler.GetWeaponDef(""), nullptr);
	EXPECT_EQ(handler.GetWeaponDef("c_gun"), nullptr);
}

TEST_F(WeaponDefHandlerTest, DefinitionsNeverMoveOnceBuilt)
{
	Load("{WeaponDefs = {a = {}, b = {}, c = {}}}");
	EXPECT_EQ(handler.GetWeaponDefsVec().capacity(), handler.GetWeaponDefsVec().size())
	    << "exactly the room reserved: nothing was built by copying";
	// A copied definition has this flag cleared, so the loop finds elements that were moved by
	// copying. Code that keeps pointers to definitions relies on them staying in place.
	for (const WeaponDef& def : handler.GetWeaponDefsVec())
		EXPECT_TRUE(def.damages.fromDef) << def.name << " was copied";
}

TEST_F(WeaponDefHandlerTest, MissingOrNonTableWeaponDefsIsAContentError)
{
	// One case lacks the key and the other holds a string under it; both must end in the same
	// error.
	for (const char* defs : {"{}", "{WeaponDefs = 'none'}"}) {
		SCOPED_TRACE(defs);
		try {
			Load(defs);
			ADD_FAILURE() << "no error";
		} catch (const content_error& e) {
			EXPECT_STREQ(e.what(), "Error loading WeaponDefs");
		}
		// A failed load leaves an empty list, not a half-filled one.
		EXPECT_TRUE(handler.GetWeaponDefsVec().empty());
	}
}

TEST_F(WeaponDefHandlerTest, EmptyTableAndReloadLeaveNoStaleDefinitions)
{
	Load("{WeaponDefs = {old_gun = {}, zz_gun = {}}}");
	ASSERT_EQ(handler.GetWeaponDefsVec().size(), 2u);

	Load("{WeaponDefs = {new_gun = {}}}");
	EXPECT_EQ(handler.GetWeaponDefsVec().size(), 1u);
	EXPECT_EQ(handler.GetWeaponDef("old_gun"), nullptr) << "a reload starts from nothing";
	ASSERT_NE(handler.GetWeaponDef("new_gun"), nullptr);
	// Ids start again at 0 on each load, so an id kept from before a reload may name another
	// weapon.
	EXPECT_EQ(handler.GetWeaponDef("new_gun")->id, 0);

	Load("{WeaponDefs = {}}");
	EXPECT_TRUE(handler.GetWeaponDefsVec().empty());
	EXPECT_EQ(handler.GetWeaponDef("new_gun"), nullptr);
	EXPECT_EQ(handler.GetWeaponDefByID(0), nullptr);

	Load("{WeaponDefs = {gun = {}}}");
	// Kill has to clear the names as well as the list, or a lookup would give an index into
	// nothing.
	handler.Kill();
	EXPECT_TRUE(handler.GetWeaponDefsVec().empty());
	EXPECT_EQ(handler.GetWeaponDef("gun"), nullptr);
}
