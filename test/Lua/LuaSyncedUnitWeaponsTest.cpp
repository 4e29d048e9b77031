// Tuning a unit's weapons and combat from Lua: weapon state keys in seconds and
// frames, damage tables that stay private to one unit, shields, armour,
// flanking, targets and script damage with its clamped impulse.
#include "Lua/LuaSyncedUnitApiTestUtil.h"
#include "Sim/Rules/DamageArray.h"
#include "Sim/Weapons/PlasmaRepulser.h"
#include "Sim/Weapons/Cannon.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/Weapons/WeaponDef.h"

#include <limits>

// Sets weapon, damage, shield, armour, flanking and target values through Lua and checks the C++
// fields they end up in. Times are given in seconds and stored in frames, 30 to a second.
// Out-of-range values are brought to a limit, unknown names are skipped without an error, and some
// keys refuse NaN or infinity. Each test spawns its own units and binds them to Lua names before
// running any snippet, and the steps within a test build on the state left by those before.
TEST_F(CLuaUnitApiTest, WeaponStateKeysConvertSecondsAndFloors)
{
	CUnit* unit = Spawn("tank", 300.0f, 300.0f, 0);
	Name("U", unit);
	CWeapon* w = unit->weapons.at(0);
	// A known start for forceAim, which moves this frame back by the amount given: 100 - 10 = 90.
	w->lastAimedFrame = 100;
	// A reload of 0.01 s is 0.3 frames, which would round down to 0 and is raised to 1; 2 s is 60
	// frames and a burstRate of 0.5 is 15. Numeric keys and values that are not numbers are passed
	// over without losing the rest of the table. For integer members NaN becomes 0, and infinity
	// or 1e30 stops at the largest int instead of overflowing.
	const struct {
		std::string code;
		// A pointer into the live weapon, read again after the call, so one loop can check
		// different members.
		const int* member;
		int expected;
	} cases[] = {
	    {"{reloadTime = 0.01}", &w->reloadTime, 1},
	    {"{reloadTime = 2}", &w->reloadTime, 60},
	    {"{reaimTime = 0}", &w->reaimTime, 1},
	    {"{burstRate = 0.5}", &w->salvoDelay, 15},
	    {"{ttl = 2, windup = 0.1}", &w->ttl, 60},
	    {"{forceAim = 10}", &w->lastAimedFrame, 90},
	    {"{burst = 4, [1] = 7, projectiles = 'x'}", &w->salvoSize, 4},
	    {"{burst = '6'}", &w->salvoSize, 6},
	    {"{burst = 0/0}", &w->salvoSize, 0},
	    {"{reloadState = 5, burst = 1/0}", &w->salvoSize, std::numeric_limits<int>::max()},
	    {"'reloadFrame', 77", &w->reloadStatus, 77},
	    {"'reloadTime', 1e30", &w->reloadTime, std::numeric_limits<int>::max()},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(Run("Tarnel.SetUnitWeaponState(U, 1, " + c.code + ")"), "") << c.code;
		EXPECT_EQ(*c.member, c.expected) << c.code;
	}
	const float range = w->range;
	// Three writes that must miss: a key in the wrong case, weapon number 0, and number 2 on a
	// unit with one weapon.
	Run("Tarnel.SetUnitWeaponState(U, 1, {Range = 5}) Tarnel.SetUnitWeaponState(U, 0, {range = 5})"
	    "Tarnel.SetUnitWeaponState(U, 2, {range = 5})");
	EXPECT_EQ(w->range, range) << "names are exact and weapon numbers start at 1";
	// Range refuses NaN with an error, while burst above turns it into 0. The call has just three
	// arguments, so #5 is the value's place on the stack while the table is walked.
	EXPECT_EQ(Run("Tarnel.SetUnitWeaponState(U, 1, {range = 0/0})"),
	          "error: bad argument #5 to 'SetUnitWeaponState' (number expected, got +-NaN (check your code for div0))");
}

TEST_F(CLuaUnitApiTest, DamageWritesStayWithOneUnit)
{
	CUnit* first = Spawn("tank", 300.0f, 300.0f, 0);
	CUnit* second = Spawn("tank", 340.0f, 300.0f, 0);
	Name("U", first);
	// Taken from the second tank before the write, this is the array both tanks start from; the
	// first write must give U a copy instead of changing it.
	const DynDamageArray* shared = second->weapons.at(0)->damages;
	const float before = shared->damages.at(0);
	Run("Tarnel.SetUnitWeaponDamages(U, 1, 0, 99)");
	// Fetched after the write, because the write replaces the weapon's pointer. The checks further
	// down use this same pointer, so a second write has to change the private copy in place and
	// not make another.
	const DynDamageArray* own = first->weapons.at(0)->damages;
	EXPECT_NE(own, shared);
	EXPECT_EQ(own->damages.at(0), 99.0f);
	EXPECT_EQ(shared->damages.at(0), before) << "the other unit and the definition keep theirs";
	EXPECT_EQ(first->weapons.at(0)->weaponDef->damages.damages.at(0), before);

	// The limits at work: edgeEffectiveness 2 is cut to 1, paralyzeDamageTime -3 is raised to 0,
	// armour type -1 is skipped, and the number 1 counts as true for a flag.
	Run("Tarnel.SetUnitWeaponDamages(U, 1, {edgeEffectiveness = 2, paralyzeDamageTime = -3, [-1] = 5, ['0'] = 7,"
	    "dynDamageInverted = 1})");
	EXPECT_EQ(own->edgeEffectiveness, 1.0f);
	EXPECT_EQ(own->paralyzeDamageTime, 0);
	EXPECT_TRUE(own->dynDamageInverted);
	EXPECT_EQ(own->damages.at(0), 7.0f) << "a numeric string is an armour type";
	EXPECT_EQ(Run("Tarnel.SetUnitWeaponDamages(U, 1, 'craterMult', 1/0)"),
	          "error: bad argument #4 to 'SetUnitWeaponDamages' (number expected, got +-Inf (check your code for div0))");
	// A name that matches no damage set is ignored without an error.
	EXPECT_EQ(Run("Tarnel.SetUnitWeaponDamages(U, 'explodes', 0, 1)"), "");
}

TEST_F(CLuaUnitApiTest, ShieldsAreChosenByWeaponNumberOrTheUnitsOwn)
{
	CUnit* unit = Spawn("tank", 300.0f, 300.0f, 0);
	Name("U", unit);
	WeaponDef def;
	// In frames: this is the delay used when a script asks for a recharge delay without giving a
	// time.
	def.shieldRechargeDelay = 50;
	// The shield goes in behind the gun, at index 1, so Lua knows it as weapon 2. It is also set
	// as the unit's own shield, the one used when no weapon number is given.
	auto* shield = new CPlasmaRepulser(unit, &def);
	shield->weaponNum = 1;
	unit->weapons.push_back(shield);
	unit->shieldWeapon = shield;

	Run("Tarnel.SetUnitShieldState(U, 500)");
	EXPECT_EQ(shield->curPower, 500.0f) << "a single number is the power";
	Run("Tarnel.SetUnitShieldState(U, 1, false)");
	EXPECT_TRUE(shield->isEnabled) << "weapon 1 is no shield";
	Run("Tarnel.SetUnitShieldState(U, 2, false, 20)");
	EXPECT_FALSE(shield->isEnabled);
	EXPECT_EQ(shield->curPower, 20.0f);
	EXPECT_EQ(Run("return Tarnel.GetUnitShieldState(U)"), "0\t20") << "the unit's own shield; enabled as a number";
	EXPECT_EQ(Run("return Tarnel.GetUnitShieldState(U, 2)"), "0\t20");
	EXPECT_EQ(Run("return Tarnel.GetUnitShieldState(U, 1)"), "") << "weapon 1 is no shield";
	EXPECT_EQ(Run("return Tarnel.GetUnitShieldState(U, 3)"), "0\t20") << "a number past the weapons means the own";
	// Set directly, since the earlier call switched it off. Number 0 leads to the unit's own
	// shield, as a number past the end does.
	shield->isEnabled = true;
	EXPECT_EQ(Run("return Tarnel.GetUnitShieldState(U, 0)"), "1\t20");

	// Two seconds are 60 frames. Without a time the definition's 50 is used, but only if it
	// lengthens the delay: a current 100 stays 100, and a current 10 becomes 50.
	Run("Tarnel.SetUnitShieldRechargeDelay(U, 2, 2)");
	EXPECT_EQ(shield->rechargeDelay, 60);
	shield->rechargeDelay = 100;
	Run("Tarnel.SetUnitShieldRechargeDelay(U)");
	EXPECT_EQ(shield->rechargeDelay, 100) << "the longer delay holds";
	shield->rechargeDelay = 10;
	Run("Tarnel.SetUnitShieldRechargeDelay(U, 2)");
	EXPECT_EQ(shield->rechargeDelay, 50);

	// The shield must leave both the weapon list and the unit's pointer before it is deleted, or
	// the unit would keep a dangling pointer. It was added last, so pop_back removes it and not
	// the gun.
	unit->weapons.pop_back();
	unit->shieldWeapon = nullptr;
	delete shield;
	EXPECT_EQ(Run("return Tarnel.GetUnitShieldState(U)"), "") << "no shield, nothing";
}

TEST_F(CLuaUnitApiTest, ArmourFlankingAndRangeFollowTheirRules)
{
	CUnit* unit = Spawn("tank", 300.0f, 300.0f, 0);
	Name("U", unit);
	unit->armoredState = true;
	unit->curArmorMultiple = 0.5f;
	// Without further arguments the multiplier goes back to 1, whatever it was, and the armoured
	// state stays as it is.
	Run("Tarnel.SetUnitArmored(U)");
	EXPECT_EQ(unit->curArmorMultiple, 1.0f);
	EXPECT_TRUE(unit->armoredState);
	Run("Tarnel.SetUnitArmored(U, true, 0.25)");
	EXPECT_EQ(unit->curArmorMultiple, 0.25f);

	// Average and difference encode a minimum of 0.9 - 0.3 = 0.6 and a maximum of 1.2. Setting the
	// minimum to 0.2 must keep the maximum, so the average becomes (1.2 + 0.2) / 2 = 0.7 and the
	// difference (1.2 - 0.2) / 2 = 0.5.
	unit->flankingBonusAvgDamage = 0.9f;
	unit->flankingBonusDifDamage = 0.3f;
	EXPECT_EQ(Run("Tarnel.SetUnitFlanking(U, 'minDamage', 0.2) return 0"), "0");
	EXPECT_EQ(unit->flankingBonusAvgDamage, 0.700000048f);
	EXPECT_EQ(unit->flankingBonusDifDamage, 0.5f);
	const int mode = unit->flankingBonusMode;
	Run("Tarnel.SetUnitFlanking(U, 'dir', 0, 0, 2) Tarnel.SetUnitFlanking(U, 'Mode', 3)");
	EXPECT_NEAR(unit->flankingBonusDir.z, 1.0f, 1e-4f) << "normalised by the fast inverse square root";
	EXPECT_EQ(unit->flankingBonusMode, mode) << "mode names are exact";

	// A negative range is raised to zero.
	Run("Tarnel.SetUnitMaxRange(U, -4)");
	EXPECT_EQ(unit->maxRange, 0.0f);
}

TEST_F(CLuaUnitApiTest, TargetsRefuseTheUnitItselfAndAbsentTargets)
{
	CUnit* unit = Spawn("tank", 300.0f, 300.0f, 0);
	// in front: the gun is no turret (this world has no heading table, so the front is set)
	unit->frontdir = float3(0.0f, 0.0f, 1.0f);
	CUnit* enemy = Spawn("tank", 300.0f, 350.0f, 2);
	Name("U", unit);
	Name("E", enemy);
	SeenBy(enemy, 0, CUnit::LOS_INLOS);
	enemy->category = 1; // weapons take only units of a category they may target
	// the gun is a cannon: it reaches as far as its shells fly (this world has no map gravity)
	if (auto* cannon = dynamic_cast<CCannon*>(unit->weapons.at(0)))
		cannon->gravity = -0.1f;
	// The enemy stands 50 away, well inside the 300 set here, so range is no reason to turn it
	// down.
	unit->weapons.at(0)->UpdateProjectileSpeed(20.0f);
	unit->weapons.at(0)->UpdateRange(300.0f);
	// The order matters: the second case gives weapon 1 its target, and the later ones must leave
	// it there. The last number picks the weapon, and weapon 9 does not exist, so that call
	// answers false. An explicit nil is a request to drop the target and answers true, while
	// leaving the argument out returns nothing.
	const struct {
		std::string code;
		std::string result;
	} cases[] = {
	    {"return Tarnel.SetUnitTarget(U, U)", "error: [SetUnitTarget()]: unit tried to attack itself"},
	    {"return Tarnel.SetUnitTarget(U, E, false, true, 1)", "true"},
	    {"return Tarnel.SetUnitTarget(U, 7777, false, true, 1)", "false"},
	    {"return Tarnel.SetUnitTarget(U, 100, 10, 100, false, true, 9)", "false"},
	    {"return Tarnel.SetUnitTarget(U, nil)", "true"},
	    {"return Tarnel.SetUnitTarget(U)", ""},
	};
	for (const auto& c : cases)
		EXPECT_EQ(Run(c.code), c.result) << c.code;
	EXPECT_EQ(unit->weapons.at(0)->currentTarget.unit, enemy) << "an absent target leaves the weapon's alone";

	// Without a weapon number the target belongs to the whole unit. Here an absent id does clear
	// it, unlike the single weapon above, which kept its target.
	Run("Tarnel.SetUnitTarget(U, E)");
	EXPECT_EQ(unit->curTarget.unit, enemy);
	EXPECT_EQ(Run("return Tarnel.SetUnitTarget(U, 7777)"), "false");
	EXPECT_EQ(unit->curTarget.type, NoTarget);
}

TEST_F(CLuaUnitApiTest, ScriptDamageChecksItsAttackerAndClampsTheImpulse)
{
	// Each hit adds its damage and weapon definition id to a string, so a call that does no damage
	// leaves the global nil.
	NewHandle("function UnitDamaged(u, d, t, damage, para, weaponDef) hits = (hits or '') .. damage .. ':' .. weaponDef .. ' ' end");
	// A unit that moves (a static move type takes no impulse), of a mass the impulse shows in.
	CUnit* unit = Spawn("worker", 300.0f, 300.0f, 0);
	unit->SetMass(200.0f);
	Name("U", unit);
	// Ids run below MaxUnits, so this is the first invalid attacker and the damage is dropped. An
	// attacker of -1 stands for none and is accepted.
	const std::string maxUnits = std::to_string(unitHandler->MaxUnits());
	Run("Tarnel.AddUnitDamage(U, 10, 0, " + maxUnits + ")");
	EXPECT_EQ(Run("return hits"), "nil");
	Run("Tarnel.AddUnitDamage(U, 10, 0, -1, -5, 0, 20000, 0)");
	EXPECT_EQ(Run("return hits"), "10:-5 ");
	// The upward impulse of 20000 is cut to 10000 before it is divided by the mass, so a mass of
	// 200 gives a speed of 50. The mass is read back from the unit, so the check follows the value
	// actually in use.
	EXPECT_FLOAT_EQ(unit->speed.y, 10000.0f / unit->mass);
}
