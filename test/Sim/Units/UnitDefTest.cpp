/*
 * Checks how one Lua table turns into a unit definition: defaults, unit conversions, limits,
 * refused values, weapon slots and yard maps. Most tests are tables of cases that pass text to
 * Build and compare fields, or pass it to BuildError and compare the message, which is empty when
 * the table is accepted. SCOPED_TRACE names the failing case in the loops. Where the log is
 * compared, the capture starts before Build and the table sets a power, so that the low-power
 * warning does not get mixed in.
 */
#include "Sim/Units/UnitDef.h"

#include "Records/Setup/GameSetup.h"
#include "Sim/Weapons/WeaponDef.h"
#include "System/Log/LogCapture.h"
#include "UnitDefTestUtil.h"
#include "streflop/streflop_math.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {
/// The weapon names of the filled slots, in slot order, up to the first empty one.
std::vector<std::string> SlotNames(const UnitDef& ud)
{
	std::vector<std::string> names;
	for (const UnitDefWeapon& slot : ud.weapons) {
		if (slot.def == nullptr)
			break;
		names.push_back(slot.def->name);
	}
	return names;
}

/// Installs a game setup with unit restrictions for the life of the object.
class CScopedRestrictions {
public:
	// The earlier pointer is saved before the global is redirected, and the destructor puts it
	// back, so nested objects unwind correctly in reverse order.
	explicit CScopedRestrictions(std::initializer_list<std::pair<const std::string, int>> limits) : saved(gameSetup)
	{
		for (const auto& [name, limit] : limits)
			setup.restrictedUnits[name] = limit;
		gameSetup = &setup;
	}
	~CScopedRestrictions() { gameSetup = saved; }
	// A copy would restore the global pointer a second time when it dies, possibly while the
	// original is still meant to be in force.
	CScopedRestrictions(const CScopedRestrictions&) = delete;
	CScopedRestrictions& operator=(const CScopedRestrictions&) = delete;

private:
	// The setup is a member, so it lives exactly as long as the global pointer refers to it.
	CGameSetup setup;
	const CGameSetup* saved;
};
} // namespace

TEST_F(CUnitDefTest, AnEmptyEntryGetsTheDefaults)
{
	const auto ud = Build("{}");
	EXPECT_EQ(ud->id, 1);
	EXPECT_EQ(ud->name, "unit");
	EXPECT_EQ(ud->description, "unit");
	EXPECT_FLOAT_EQ(ud->health, 100.0f);
	EXPECT_FLOAT_EQ(ud->metal, 0.0f);
	EXPECT_FLOAT_EQ(ud->energy, 0.0f);
	EXPECT_FLOAT_EQ(ud->buildTime, 100.0f);
	EXPECT_FLOAT_EQ(ud->mass, 1.0f) << "a mass of 0 is raised to 1";
	EXPECT_FLOAT_EQ(ud->crushResistance, 1.0f);
	EXPECT_FLOAT_EQ(ud->buildDistance, 128.0f);
	EXPECT_FLOAT_EQ(ud->idleAutoHeal, 5.0f);
	EXPECT_EQ(ud->fireState, -1);
	EXPECT_EQ(ud->moveState, 1);
	EXPECT_EQ(ud->xsize, 2);
	EXPECT_EQ(ud->zsize, 2);
	EXPECT_EQ(ud->pathType, -1);
	EXPECT_TRUE(ud->IsImmobileUnit());
	EXPECT_TRUE(ud->yardmap.empty());
	EXPECT_FALSE(ud->IsBuildingUnit()) << "no yard map, no building";
	EXPECT_TRUE(ud->cantBeTransported);
	EXPECT_TRUE(ud->upright);
	EXPECT_FLOAT_EQ(ud->seismicSignature, 0.0f);
	EXPECT_EQ(ud->maxThisUnit, 32000);
	EXPECT_EQ(ud->iconType, "default");
	EXPECT_EQ(ud->scriptName, "scripts/unit.cob");
	EXPECT_EQ(ud->category, 0u) << "no category words";
	// The pointer is dereferenced in the next check, so a null here has to end the test.
	ASSERT_NE(ud->deathExplosion, nullptr);
	EXPECT_EQ(ud->deathExplosion->name, "noweapon");
	// Neither explosion is named in the table, so both fall back to the same "noweapon"
	// definition.
	EXPECT_EQ(ud->selfDExplosion, ud->deathExplosion);
	EXPECT_EQ(ud->weapons[0].def, nullptr);
}

TEST_F(CUnitDefTest, InvalidBasicNumbersAreRefusedInConstructionOrder)
{
	// Several tables hold two faults, and the expected message shows which check comes first: a
	// bad health hides a bad metalCost, which hides a bad energyCost. The pairs of old and new
	// keys show precedence: health = 0 is refused although maxDamage = 500 would be valid, and
	// maxAcc wins over acceleration.
	const struct {
		const char* table;
		const char* error;
	} cases[] = {
	    {"{health = 0, maxDamage = 500}", "unit.health <= 0"},
	    {"{maxDamage = -1}", "unit.health <= 0"},
	    {"{health = 0, metalCost = -1}", "unit.health <= 0"},
	    {"{metalCost = -1, energyCost = -1}", "unit.metalCost < 0"},
	    {"{buildCostEnergy = -5}", "unit.energyCost < 0"},
	    {"{buildTime = 0}", "unit.buildTime <= 0"},
	    {"{speed = -1}", "unit.speed < 0"},
	    {"{rSpeed = -1}", "unit.rSpeed < 0"},
	    {"{acceleration = -1}", "unit.acceleration < 0"},
	    {"{maxAcc = -1, acceleration = 1}", "unit.acceleration < 0"},
	    {"{brakeRate = -1}", "unit.brakeRate < 0"},
	    {"{canMove = true, speed = 10, movementClass = 'nosuch'}",
	     "WARNING: Couldn't find a MoveClass named nosuch (used in UnitDef: unit)"},
	    {"{canMove = true, maxVelocity = 1}", "WARNING: Couldn't find a MoveClass named  (used in UnitDef: unit)"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.table);
		EXPECT_EQ(BuildError(c.table), c.error);
	}

	// Unlike a negative speed, which is refused above, this older key loses its sign, so -2 counts
	// as 2.
	EXPECT_EQ(BuildError("{maxVelocity = -2}"), "") << "the legacy speed is taken as its absolute value";
	EXPECT_EQ(BuildError("{canMove = true, movementClass = 'nosuch'}"), "") << "no speed: the class is not read";
	EXPECT_EQ(BuildError("{canFly = true, canMove = true, speed = 10}"), "") << "aircraft have no class";
}

TEST_F(CUnitDefTest, ConvertsTheTableValues)
{
	// Each case carries its own check, since the tables affect different fields. Legacy velocities
	// are per frame and speeds per second, at 30 frames a second: |-2| x 30 = 60. Values outside a
	// range are moved to its edge, as when a buildDistance of 10 becomes 38 and a maxSlope of 120
	// counts as 89 degrees, which keeps the tangent finite and positive.
	const struct {
		const char* table;
		std::function<void(const UnitDef&)> check;
	} cases[] = {
	    {"{maxDamage = 500}", [](const UnitDef& ud) { EXPECT_FLOAT_EQ(ud.health, 500.0f); }},
	    {"{maxVelocity = -2}", [](const UnitDef& ud) { EXPECT_FLOAT_EQ(ud.speed, 60.0f); }},
	    {"{metalCost = 0.5}", [](const UnitDef& ud) { EXPECT_FLOAT_EQ(ud.mass, 1.0f); }},
	    {"{metalCost = 2000000}",
	     [](const UnitDef& ud) {
		     // The cost of 2000000 serves as the mass when none is given, and is then held at the
		     // upper limit of 1000000.
		     EXPECT_FLOAT_EQ(ud.mass, 1000000.0f);
		     EXPECT_FLOAT_EQ(ud.crushResistance, 1000000.0f) << "defaults to the clamped mass";
	     }},
	    {"{buildDistance = 10}", [](const UnitDef& ud) { EXPECT_FLOAT_EQ(ud.buildDistance, 38.0f); }},
	    {"{builder = true, workerTime = 0}",
	     [](const UnitDef& ud) {
		     // A builder without work time counts as no builder at all, and the abilities that
		     // depend on it go with it.
		     EXPECT_FALSE(ud.builder);
		     EXPECT_FALSE(ud.canRepair);
		     EXPECT_FALSE(ud.canAssist);
	     }},
	    {"{builder = true, workerTime = 5, canCapture = true}",
	     [](const UnitDef& ud) {
		     EXPECT_TRUE(ud.canRepair);
		     EXPECT_TRUE(ud.canCapture) << "capture speed defaults to the build speed";
	     }},
	    {"{canCapture = true}", [](const UnitDef& ud) { EXPECT_FALSE(ud.canCapture); }},
	    {"{noAutoFire = true}", [](const UnitDef& ud) { EXPECT_EQ(ud.fireState, 2); }},
	    {"{fireState = 7, moveState = 5}",
	     [](const UnitDef& ud) {
		     // Both states are limited to their highest value: 7 becomes 3 and 5 becomes 2.
		     EXPECT_EQ(ud.fireState, 3);
		     EXPECT_EQ(ud.moveState, 2);
	     }},
	    {"{maxSlope = 120}",
	     [](const UnitDef& ud) { EXPECT_FLOAT_EQ(ud.maxHeightDif, 40.0f * math::tan(89.0f * (math::PI / 180.0f))); }},
	    {"{kamikazeDistance = 100}", [](const UnitDef& ud) { EXPECT_FLOAT_EQ(ud.kamikazeDist, 125.0f); }},
	    {"{}", [](const UnitDef& ud) { EXPECT_FLOAT_EQ(ud.kamikazeDist, 0.0f); }},
	    {"{autoHeal = 4}", [](const UnitDef& ud) { EXPECT_FLOAT_EQ(ud.autoHeal, 2.0f); }},
	    {"{footprintX = 0, footprintZ = 3}",
	     [](const UnitDef& ud) {
		     // One footprint unit is two squares wide: 3 gives 6, and 0 is first raised to 1 and
		     // gives 2.
		     EXPECT_EQ(ud.xsize, 2);
		     EXPECT_EQ(ud.zsize, 6);
	     }},
	    {"{flareTime = 2, flareSalvoDelay = 1}",
	     [](const UnitDef& ud) {
		     // Given in seconds, stored in frames: 2 x 30 = 60 and 1 x 30 = 30.
		     EXPECT_EQ(ud.flareTime, 60);
		     EXPECT_EQ(ud.flareSalvoDelay, 30);
	     }},
	    {"{WaterLine = 3}", [](const UnitDef& ud) { EXPECT_TRUE(ud.floatOnWater); }},
	    {"{metalUse = 2, energyUpkeep = 3, energyUse = 9}",
	     [](const UnitDef& ud) {
		     EXPECT_FLOAT_EQ(ud.upkeep.metal, 2.0f);
		     EXPECT_FLOAT_EQ(ud.upkeep.energy, 3.0f) << "the current key wins over the legacy one";
	     }},
	    {"{canMove = true, speed = 45, movementClass = 'TANK2', mass = 400}",
	     [](const UnitDef& ud) {
		     // The class name is written in upper case in the table and is still found.
		     EXPECT_TRUE(ud.IsGroundUnit());
		     EXPECT_EQ(ud.pathType, 0);
		     EXPECT_FLOAT_EQ(ud.seismicSignature, 2.0f);
		     EXPECT_FALSE(ud.cantBeTransported);
		     EXPECT_EQ(ud.moveState, -1);
	     }},
	    {"{canMove = true, speed = 45, movementClass = 'boat2'}",
	     [](const UnitDef& ud) {
		     EXPECT_EQ(ud.pathType, 3);
		     EXPECT_FLOAT_EQ(ud.seismicSignature, 0.0f);
		     EXPECT_TRUE(ud.cantBeTransported) << "ships are not transportable by default";
	     }},
	    {"{canMove = true, speed = 45, canFly = true}",
	     [](const UnitDef& ud) {
		     EXPECT_TRUE(ud.IsAirUnit());
		     EXPECT_TRUE(ud.cantBeTransported);
		     EXPECT_FALSE(ud.upright);
	     }},
	    {"{SFXTypes = {explosionGenerators = {'a', '', 'b'}}}",
	     [](const UnitDef& ud) {
		     EXPECT_STREQ(ud.modelCEGTags[0].data(), "a");
		     EXPECT_STREQ(ud.modelCEGTags[1].data(), "b") << "an empty name takes no slot";
		     // The slot after the last name holds an empty string, which marks the end of the used
		     // tags.
		     EXPECT_STREQ(ud.modelCEGTags[2].data(), "");
	     }},
	    {"{buildOptions = {'a', 5, [4] = 'd'}, customParams = {kind = 'tank', level = 3}}",
	     [](const UnitDef& ud) {
		     // The number 5 at position 2 is dropped and 'd' stays under its own key 4. Custom
		     // parameters go the other way: the number 3 is kept, as text.
		     EXPECT_EQ(ud.buildOptions.size(), 2u) << "only string values";
		     EXPECT_EQ(ValueAt(ud.buildOptions, 4), "d");
		     EXPECT_EQ(ValueAt(ud.customParams, "level"), "3");
	     }},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.table);
		c.check(*Build(c.table));
	}
}

TEST_F(CUnitDefTest, ExplosionGeneratorTagsKeepThirtyTwoSlotsOfSixtyThreeCharacters)
{
	std::string names;
	for (int i = 0; i < 40; ++i)
		names += "'gen" + std::to_string(i) + "', ";
	const std::string longName(80, 'x');
	const auto ud = Build("{SFXTypes = {explosionGenerators = {'" + longName + "', " + names + "}}}");
	// The 80 characters are cut to 63, which leaves room for the terminating zero. With the long
	// name in slot 0, gen0 lands in slot 1 and so gen30 in slot 31, the last one; gen31 to gen39
	// find no room.
	EXPECT_EQ(std::string(ud->modelCEGTags[0].data()), std::string(63, 'x'));
	EXPECT_STREQ(ud->modelCEGTags[31].data(), "gen30");

	UnitDef copy;
	copy.AddModelExpGenID(7);
	// The value with all bits set stands for a generator that could not be loaded; it is skipped,
	// so 9 follows 7 directly.
	copy.AddModelExpGenID(~0u);
	copy.AddModelExpGenID(9);
	EXPECT_EQ(copy.modelExpGenIDs.count, 2) << "a failed generator leaves no gap";
	EXPECT_EQ(copy.modelExpGenIDs.ids[1], 9);
}

TEST_F(CUnitDefTest, VeryLowPowerIsWarnedAboutAndRaised)
{
	CLogCapture log;
	// The warning quotes the power as given, 0, while the definition ends up with the raised
	// value, which can be divided by.
	const auto ud = Build("{power = 0, humanName = 'Dummy'}");
	EXPECT_FLOAT_EQ(ud->power, 0.001f);
	EXPECT_EQ(log.Texts(),
	          (std::vector<std::string>{"Warning: Unit 'Dummy' (unit) has really low power? 0.000000",
	                                    "Warning: This can cause a division by zero in experience calculations."}));

	// Without an explicit power it is derived from the costs: 10 metal + 120 energy / 60 = 12.
	EXPECT_FLOAT_EQ(Build("{metalCost = 10, energyCost = 120}")->power, 12.0f);
}

TEST_F(CUnitDefTest, UnitLimitsFollowTheGameSetupsRestrictions)
{
	const struct {
		const char* table;
		// A restriction lowers a limit, as with 5 and 2, and also takes the place of the usual cap
		// of 32000: 50000 becomes 40000 under a restriction of 40000. It does not raise the
		// default, so an empty table stays at 32000.
		int restriction; // -1: none
		int expected;
	} cases[] = {
	    {"{unitRestricted = 5}", -1, 5},         {"{unitRestricted = 5}", 2, 2}, {"{maxThisUnit = 50000}", -1, 32000},
	    {"{maxThisUnit = 50000}", 40000, 40000}, {"{}", 40000, 32000},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::string(c.table) + " restricted to " + std::to_string(c.restriction));
		if (c.restriction < 0) {
			EXPECT_EQ(Build(c.table)->maxThisUnit, c.expected);
			continue;
		}
		// The extra "Unit" entry is a trap: restrictions are looked up by the exact lower-case
		// name, and a match on "Unit" would give a limit of 1. The setup is put back at the end of
		// each iteration.
		CScopedRestrictions restrictions({{"unit", c.restriction}, {"Unit", 1}});
		EXPECT_EQ(Build(c.table)->maxThisUnit, c.expected);
	}
}

TEST_F(CUnitDefTest, ArmedStrafingAircraftTurnAndAccelerateByTheirWeapon)
{
	const std::string plane = "canFly = true, canMove = true, speed = 200, acceleration = 0.3, ";
	// Bombs and torpedoes make the default turn radius 1000 instead of 500. Any weapon on a
	// strafing aircraft replaces the acceleration of 0.3 by 0.065 as the default for maxAcc, while
	// unarmed or hovering aircraft keep 0.3. Values written in the table win over both defaults.
	const struct {
		std::string table;
		float turnRadius;
		float maxAcc;
		bool bomber;
	} cases[] = {
	    {"{" + plane + "weapons = {'bomb'}}", 1000.0f, 0.065f, true},
	    {"{" + plane + "weapons = {'torpedo'}}", 1000.0f, 0.065f, true},
	    {"{" + plane + "weapons = {'bomb'}, turnRadius = 700, maxAcc = 0.1}", 700.0f, 0.1f, true},
	    {"{" + plane + "weapons = {'gun'}}", 500.0f, 0.065f, false},
	    {"{" + plane + "}", 500.0f, 0.3f, false},
	    {"{" + plane + "hoverAttack = true, weapons = {'bomb'}}", 500.0f, 0.3f, false},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.table);
		const auto ud = Build(c.table);
		EXPECT_FLOAT_EQ(ud->turnRadius, c.turnRadius);
		EXPECT_FLOAT_EQ(ud->maxAcc, c.maxAcc);
		EXPECT_EQ(ud->IsBomberAirUnit(), c.bomber);
	}
}

TEST_F(CUnitDefTest, WeaponListsFillSlotsAroundGaps)
{
	// An early gap, an unknown name or an empty one takes a slot with the "noweapon" filler, but
	// only if a real weapon follows. A gap at position 6 ends the reading instead, so the laser at
	// 7 is lost, and a list whose first weapon is at 6 yields nothing.
	const struct {
		const char* weapons;
		std::vector<std::string> slots;
	} cases[] = {
	    {"{'gun', 'laser'}", {"gun", "laser"}},
	    {"{[2] = 'gun'}", {"noweapon", "gun"}},
	    {"{{name = 'GUN'}, 'nosuch', {name = ''}, 'laser'}", {"gun", "noweapon", "noweapon", "laser"}},
	    {"{'gun', 'gun', 'gun', 'gun', 'gun', [7] = 'laser'}", {"gun", "gun", "gun", "gun", "gun"}},
	    {"{[6] = 'gun'}", {}},
	    {"{5, {}}", {}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.weapons);
		EXPECT_EQ(SlotNames(*Build(std::string("{weapons = ") + c.weapons + "}")), c.slots);
	}

	// One entry more than there are slots, to check that reading stops at the array's end.
	std::string many = "{";
	for (int i = 1; i <= 33; ++i)
		many += "'gun', ";
	const auto full = Build("{weapons = " + many + "}}");
	EXPECT_EQ(SlotNames(*full).size(), 32u) << "entries past 32 are never read";
}

TEST_F(CUnitDefTest, WithoutTheFillerSkippedSlotsCloseUp)
{
	// Replaces the weapon definitions by a set without "noweapon", so there is nothing to put into
	// skipped slots.
	LoadSupportDefs("WeaponDefs = {gun = {}, laser = {}}");
	CLogCapture log;
	const auto ud = Build("{humanName = 'Tank', power = 1, weapons = {[2] = 'gun', [4] = 'laser'}}");
	// The gun written at 2 moves to slot 0 and the laser written at 4 to slot 1. The messages
	// count from zero, so they call them #1 and #3.
	EXPECT_EQ(SlotNames(*ud), (std::vector<std::string>{"gun", "laser"}));
	EXPECT_EQ(log.Texts(), (std::vector<std::string>{
	                           "Error: [ParseWeaponsTable] missing NOWEAPON for WeaponDef gun (#1) of UnitDef Tank",
	                           "Error: [ParseWeaponsTable] missing NOWEAPON for WeaponDef laser (#3) of UnitDef Tank",
	                           "Error: Couldn't find WeaponDef NOWEAPON and explodeAs for unit is missing!",
	                           "Error: Couldn't find WeaponDef NOWEAPON and selfDestructAs for unit is missing!",
	                       }));
	EXPECT_EQ(ud->deathExplosion, nullptr);
}

TEST_F(CUnitDefTest, WeaponSlotsReadTheirAimingAndTargeting)
{
	const auto ud = Build("{category = 'LAND', weapons = {[2] = {name = 'gun', maxAngleDif = 90, "
	                      "onlyTargetCategory = 'air land', mainDir = {0, 3, 4}, slaveTo = 1}, "
	                      "[3] = {name = 'laser', badTargetCategory = 'air', mainDir = {0, 0, 0}}}}");
	// Entry 1 is absent from the list, so slot 0 holds the filler; its empty category mask matches
	// no target.
	const UnitDefWeapon& filler = ud->weapons[0];
	EXPECT_EQ(filler.onlyTargetCat, 0u);
	EXPECT_FLOAT_EQ(filler.maxMainDirAngleDif, -1.0f);

	const UnitDefWeapon& gun = ud->weapons[1];
	EXPECT_EQ(gun.slavedTo, 1);
	// The table gives the full width of the cone while the slot stores the cosine of half of it:
	// 90 degrees become cos 45.
	EXPECT_FLOAT_EQ(gun.maxMainDirAngleDif, math::cos(45.0f * (math::PI / 180.0f)));
	// Two category words give the union of their bits; "land" is the unit's own category here.
	EXPECT_EQ(gun.onlyTargetCat, ud->category | CCategoryHandler::Instance()->GetCategory("air"));
	// The direction is scaled to length 1: (0, 3, 4) has length 5, which gives 0.6 and 0.8.
	EXPECT_NEAR(gun.mainDir.y, 0.6f, 1e-5f);
	EXPECT_NEAR(gun.mainDir.z, 0.8f, 1e-5f);

	const UnitDefWeapon& laser = ud->weapons[2];
	// Without a given angle the half width is 180 degrees, whose cosine is -1, the smallest a
	// cosine can be.
	EXPECT_FLOAT_EQ(laser.maxMainDirAngleDif, -1.0f) << "360 degrees allow every direction";
	EXPECT_EQ(laser.onlyTargetCat, 0xFFFFFFFFu);
	EXPECT_EQ(laser.badTargetCat, CCategoryHandler::Instance()->GetCategory("air"));
	// Dividing by a length of 0 would give NaN, so the null vector has to be left as it is.
	EXPECT_FLOAT_EQ(laser.mainDir.z, 0.0f) << "a null direction stays null";
}

TEST_F(CUnitDefTest, WeaponSummariesPickTheRightWeapons)
{
	// The order of the list is what is tested: a shield is followed by a smaller one, and the nuke
	// stands between two interceptors, so neither "first" nor "last" alone explains all the
	// results.
	const auto ud = Build("{weapons = {'gun', 'bigshield', 'smallshield', 'antinuke2', 'nuke', 'antinuke', 'laser'}}");
	EXPECT_FLOAT_EQ(ud->maxWeaponRange, 2000.0f);
	EXPECT_FLOAT_EQ(ud->maxCoverage, 1200.0f);
	ASSERT_NE(ud->shieldWeaponDef, nullptr);
	EXPECT_EQ(ud->shieldWeaponDef->name, "bigshield") << "a smaller later shield does not replace it";
	ASSERT_NE(ud->stockpileWeaponDef, nullptr);
	EXPECT_EQ(ud->stockpileWeaponDef->name, "antinuke") << "interceptors win, the last of them counts";

	// The opposite order to the end of the list above: a later nuke must not push out an
	// interceptor already chosen.
	const auto plain = Build("{weapons = {'antinuke', 'nuke'}}");
	EXPECT_EQ(plain->stockpileWeaponDef->name, "antinuke");
}

TEST_F(CUnitDefTest, YardMapsGiveEverySquareAState)
{
	// A footprint of 2 x 2 units covers 4 x 4 squares, hence 16 states, stored row by row.
	const std::vector<YardmapStates> allBlocked(16, YARDMAP_BLOCKED);
	const std::vector<YardmapStates> allOpen(16, YARDMAP_OPEN);
	// Each character normally covers 2 x 2 squares, so four are enough; a leading h or H asks for
	// one per square, so sixteen follow it. Blanks, tabs and line breaks are not counted. Squares
	// left without a character are blocked: "yy" opens the first two rows of four and blocks the
	// other two. In the last case the two bytes outside ASCII are unknown characters and block one
	// square each.
	const struct {
		const char* yardMap;
		std::vector<YardmapStates> squares;
		const char* warning;
	} cases[] = {
	    {"oooo", allBlocked, nullptr},
	    {"hyyyyyyyyyyyyyyyy", allOpen, nullptr},
	    {"HYYYY YYYY\\nYYYY\\tYYYY", allOpen, nullptr},
	    {"oo oo", allBlocked, nullptr},
	    {"yyyyy", allOpen, "Warning: [CreateYardMap] unit: given yardmap contains 1 excess char(s)!"},
	    {"yy",
	     {YARDMAP_OPEN, YARDMAP_OPEN, YARDMAP_OPEN, YARDMAP_OPEN, YARDMAP_OPEN, YARDMAP_OPEN, YARDMAP_OPEN,
	      YARDMAP_OPEN, YARDMAP_BLOCKED, YARDMAP_BLOCKED, YARDMAP_BLOCKED, YARDMAP_BLOCKED, YARDMAP_BLOCKED,
	      YARDMAP_BLOCKED, YARDMAP_BLOCKED, YARDMAP_BLOCKED},
	     "Warning: [CreateYardMap] unit: given yardmap requires 2 extra char(s)!"},
	    {"ysce",
	     {YARDMAP_OPEN, YARDMAP_OPEN, YARDMAP_YARD, YARDMAP_YARD, YARDMAP_OPEN, YARDMAP_OPEN, YARDMAP_YARD,
	      YARDMAP_YARD, YARDMAP_YARDINV, YARDMAP_YARDINV, YARDMAP_EXITONLY, YARDMAP_EXITONLY, YARDMAP_YARDINV,
	      YARDMAP_YARDINV, YARDMAP_EXITONLY, YARDMAP_EXITONLY},
	     nullptr},
	    {"hiubjyyyyyyyyyy\xc3\xa9",
	     {YARDMAP_YARDBLOCKED, YARDMAP_UNBUILDABLE, YARDMAP_YARDFREE, YARDMAP_GEOSQUARE, YARDMAP_OPEN, YARDMAP_OPEN,
	      YARDMAP_OPEN, YARDMAP_OPEN, YARDMAP_OPEN, YARDMAP_OPEN, YARDMAP_OPEN, YARDMAP_OPEN, YARDMAP_OPEN,
	      YARDMAP_OPEN, YARDMAP_BLOCKED, YARDMAP_BLOCKED},
	     nullptr},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.yardMap);
		CLogCapture log;
		const auto ud =
		    Build(std::string("{power = 1, footprintX = 2, footprintZ = 2, yardMap = '") + c.yardMap + "'}");
		EXPECT_EQ(ud->yardmap, c.squares);
		EXPECT_TRUE(ud->IsBuildingUnit());
		EXPECT_TRUE(ud->leavesGhost) << "buildings leave ghosts by default";
		// A null warning means the log must be empty, so unexpected messages fail the case too.
		EXPECT_EQ(log.Texts(), c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
	}

	// The letters g and j both mark squares that need a geothermal spot, in either resolution.
	EXPECT_TRUE(Build("{yardMap = 'g'}")->needGeo);
	EXPECT_TRUE(Build("{yardMap = 'hjyyyyyyyyyyyyyyy'}")->needGeo);
	EXPECT_FALSE(Build("{yardMap = 'oooo'}")->needGeo);
	EXPECT_TRUE(Build("{canMove = true, speed = 10, movementClass = 'tank2', yardMap = 'oooo'}")->yardmap.empty())
	    << "only immobile definitions read a yard map";
}

TEST_F(CUnitDefTest, OversizedFootprintsGetNoYardMapOrAreRefused)
{
	{
		CLogCapture log;
		const auto ud = Build("{power = 1, footprintX = 150, footprintZ = 150, yardMap = 'hyyyy'}");
		EXPECT_TRUE(ud->yardmap.empty());
		EXPECT_EQ(log.Texts(),
		          std::vector<std::string>{
		              "Warning: [CreateYardMap] unit: footprint{x=300,z=300} too large to create high-res yardmap"});
	}
	// 150 units make 300 squares a side, so 300 x 300 = 90000 states, read from a grid of 150 x
	// 150 = 22500 characters.
	EXPECT_EQ(Build("{footprintX = 150, footprintZ = 150, yardMap = 'o'}")->yardmap.size(), 90000u)
	    << "the low-resolution grid of the same footprint has a quarter of the cells";

	// Sides whose products wrap in 32 bits must still be seen as too large.
	for (const int side : {1 << 16, 1 << 17, 1 << 30}) {
		// For the smallest side, 65536 x 65536 is 2^32, which is 0 in 32 bits and would look like
		// a tiny map; the other two products wrap to 0 as well.
		SCOPED_TRACE(side);
		UnitDef ud;
		ud.xsize = side;
		ud.zsize = side;
		// Called directly on a bare definition, because reading such a footprint from a table is
		// refused before a yard map is made.
		ud.CreateYardMap("hyy");
		EXPECT_TRUE(ud.yardmap.empty());
	}

	// A footprint wider than any map is refused before any size is derived from it.
	EXPECT_EQ(BuildError("{footprintX = 8192}"), "");
	EXPECT_EQ(BuildError("{footprintX = 8193}"),
	          "unit.footprintX = 8193 exceeds the largest map side (8192 footprint units)");
	// This is 2^30, and doubling it into squares would give 2^31, one more than a 32-bit int can
	// hold, so the check must come before the conversion.
	EXPECT_EQ(BuildError("{footprintZ = 1073741824}"),
	          "unit.footprintZ = 1073741824 exceeds the largest map side (8192 footprint units)");
}

TEST_F(CUnitDefTest, NoCostSwapsTheCostsWithTheSavedOnes)
{
	// Every cost differs from its replacement, so a field left out of the swap would show in one
	// of the two rounds of checks.
	auto ud = Build("{metalCost = 50, energyCost = 500, buildTime = 30, metalUse = 1, energyUse = 2}");
	ud->SetNoCost(true);
	EXPECT_EQ(ud->metal, 1.0f);
	EXPECT_EQ(ud->energy, 1.0f);
	EXPECT_EQ(ud->upkeep, SResourcePack(0.0f, 0.0f));
	EXPECT_EQ(ud->buildTime, 10.0f);
	// The second swap must bring back the exact values, including the upkeep, which was 0 while
	// the mode was on.
	ud->SetNoCost(false);
	EXPECT_EQ(ud->metal, 50.0f);
	EXPECT_EQ(ud->energy, 500.0f);
	EXPECT_EQ(ud->upkeep, SResourcePack(1.0f, 2.0f));
	EXPECT_EQ(ud->buildTime, 30.0f);
}
