// Fixture of the unit definition tests: Lua memory pools and a world of the
// definitions the test tables refer to: no armour types, a fresh sound list and
// category set, and the weapon and move definitions in the global handlers.
// Main test thread only.
#pragma once

#include "Lua/LuaHostTestUtil.h"
#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/MoveDefTestUtil.h"
#include "Sim/Rules/CommonDefHandler.h"
#include "Sim/Rules/DamageArrayHandler.h"
#include "World/SimWorld.h"
#include "Sim/Units/CategoryHandler.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Weapons/WeaponDefHandler.h"
#include "System/Exceptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

/// Weapons for the weapon lists; "noweapon" is the filler of skipped slots.
inline constexpr const char* UnitTestWeaponDefs = R"(WeaponDefs = {
	noweapon = {},
	gun = {range = 300},
	laser = {range = 500, weaponType = 'LaserCannon'},
	bomb = {weaponType = 'AircraftBomb', range = 100},
	torpedo = {weaponType = 'TorpedoLauncher'},
	smallshield = {weaponType = 'Shield', shield = {radius = 50}},
	bigshield = {weaponType = 'Shield', shield = {radius = 90}},
	nuke = {stockpile = true, range = 2000},
	antinuke = {stockpile = true, interceptor = 1, coverage = 1200},
	antinuke2 = {stockpile = true, interceptor = 1, coverage = 800},
})";

/// One class of each speed-mod class: tank, bot, hover, ship.
inline constexpr const char* UnitTestMoveDefs = R"(MoveDefs = {
	{name = 'tank2', footprintX = 2, speedModClass = 0},
	{name = 'bot2', footprintX = 2, speedModClass = 1},
	{name = 'hover2', footprintX = 2, speedModClass = 2},
	{name = 'boat2', footprintX = 2, speedModClass = 3},
})";

/// The text stored under `key`, or "<absent>".
template <typename Map, typename Key> std::string ValueAt(const Map& map, const Key& key)
{
	const std::string* value = map.try_get(key);
	return (value != nullptr) ? *value : "<absent>";
}

class CUnitDefTest : public CPooledLuaTest {
protected:
	void SetUp() override
	{
		CPooledLuaTest::SetUp();
		LoadSupportDefs(UnitTestWeaponDefs);
	}
	void TearDown() override
	{
		parser.reset();
		SimWorld::Kill();
		support.reset();
		CPooledLuaTest::TearDown();
	}

	/// A new world of the armour, weapon and move definitions, with these weapons.
	void LoadSupportDefs(const std::string& weaponDefs)
	{
		support = std::make_unique<LuaParser>("return {" + weaponDefs + ", " + UnitTestMoveDefs + "}", "", 0);
		ASSERT_TRUE(support->Execute()) << support->GetErrorLog();
		SSimWorldSpec world;
		world.services = SimServices({ESimService::Globals, ESimService::MoveDefs, ESimService::DamageArrays,
		                              ESimService::CommonDefs, ESimService::WeaponDefs});
		world.defs = support.get();
		// The move definitions without the map information their water constants need:
		// unit definitions only look classes up by name.
		world.replacements[ESimService::MoveDefs] = [this] {
			moveDefHandler.Kill();
			LoadMoveClasses(support->GetRoot().SubTable("MoveDefs"));
		};
		SimWorld::Build(world);
	}

	/// The table the Lua expression `table` gives; valid until the next call.
	LuaTable Table(const std::string& table)
	{
		parser = std::make_unique<LuaParser>("return " + table, "", 0);
		EXPECT_TRUE(parser->Execute()) << parser->GetErrorLog();
		return parser->GetRoot();
	}

	/// The definition built from the Lua text of its table.
	std::unique_ptr<UnitDef> Build(const std::string& table, const std::string& name = "unit")
	{
		return std::make_unique<UnitDef>(Table(table), name, 1);
	}

	/// The content_error text of building the table, or "" when it builds.
	std::string BuildError(const std::string& table)
	{
		try {
			Build(table);
		} catch (const content_error& e) {
			return e.what();
		}
		return "";
	}

	std::unique_ptr<LuaParser> parser;
	std::unique_ptr<LuaParser> support;
};
