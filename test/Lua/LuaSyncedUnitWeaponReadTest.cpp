// Reading a unit's weapons from Lua: weapon numbers from 1, the five-value and
// keyed state reads in seconds, damages by armour type and by field name, the
// direction a missile and a cannon report, the argument-count forms of the
// target and line-of-fire tests, the current target, and enemies kept out.
#include "Lua/LuaSyncedUnitApiTestUtil.h"
#include "Sim/Rules/DamageArray.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/Weapons/WeaponDefHandler.h"

// Reads the weapons of two spawned tanks through short Lua snippets, after the C++ side has
// written the weapon's fields directly. U is the reader's own tank and E belongs to another team;
// the reader's access is narrowed once both exist. Run gives the returned values as text joined by
// tabs, an empty string when nothing is returned, or the error message. Tests can therefore tell a
// silent refusal from a raised error.
class CLuaUnitWeaponReadTest : public CLuaUnitApiTest {
protected:
	void SetUp() override
	{
		// The heading table turns the units as they are placed.
		TarnelMath::Init();
		CLuaUnitApiTest::SetUp();
		own = Spawn("tank", 300.0f, 300.0f, 0);
		enemy = Spawn("tank", 420.0f, 300.0f, 2);
		ASSERT_TRUE(own != nullptr && enemy != nullptr);
		// One weapon exactly: the tests use number 2 as the first one that does not exist.
		ASSERT_EQ(own->weapons.size(), 1u);
		weapon = own->weapons[0];
		// The range test later asserts an exact aim point, so the weapon's vectors are brought up
		// to date after placing the unit.
		weapon->UpdateWeaponVectors();
		Name("U", own);
		Name("E", enemy);
		Access(0, 0, 0);
	}

	CUnit* own = nullptr;
	CUnit* enemy = nullptr;
	CWeapon* weapon = nullptr;
};

TEST_F(CLuaUnitWeaponReadTest, StateReadsByNumberAndKey)
{
	// With 30 frames to a second, reloadTime 45 reads as 1.5 s. The experience form divides by
	// reloadSpeed first: 45 / 1.5 = 30 frames, so 1 s. A windup of 15 frames reads as 0.5 s.
	weapon->reloadTime = 45;
	weapon->reloadStatus = 20;
	weapon->salvoLeft = 2;
	weapon->numStockpiled = 3;
	weapon->salvoSize = 4;
	weapon->salvoWindup = 15;
	own->reloadSpeed = 1.5f;
	// Frame 20 equals reloadStatus, the boundary at which the weapon already counts as loaded,
	// hence true as the second value.
	gs->frameNum = 20;
	// Without a key, or with nil, the five values come back; an unknown or wrongly cased key and a
	// weapon number outside the unit's weapons give nothing instead of an error.
	const struct {
		const char* args;
		const char* expected;
	} cases[] = {
	    {"0", ""},
	    {"2", ""},
	    {"1", "false\ttrue\t20\t2\t3"},
	    {"1, ''", "false\ttrue\t20\t2\t3"},
	    {"1, nil", "false\ttrue\t20\t2\t3"},
	    {"1, 'reloadTime'", "1.50000012"},
	    {"1, 'reloadTimeXP'", "1"},
	    {"1, 'burst'", "4"},
	    {"1, 'windup'", "0.5"},
	    {"1, 'reloadFrame'", "20"},
	    {"1, 'ReloadTime'", ""},
	    {"1, 'nonsense'", ""},
	};
	for (const auto& c : cases)
		EXPECT_EQ(Run(std::string("return Tarnel.GetUnitWeaponState(U, ") + c.args + ")"), c.expected) << c.args;

	// One frame before reloadStatus the second value turns false, while the frame, salvo and
	// stockpile numbers stay as they were.
	gs->frameNum = 19;
	EXPECT_EQ(Run("return select(2, Tarnel.GetUnitWeaponState(U, 1))"), "false\t20\t2\t3")
	    << "a weapon reloading until a later frame is not loaded";
	weapon->salvoError = float3(1.0f, 2.0f, 3.0f);
	// A vector comes back as one table of three numbers, unlike the other keys; only its length
	// and the sign of one part are checked.
	EXPECT_EQ(Run("local t = Tarnel.GetUnitWeaponState(U, 1, 'salvoError') return #t, t[3] > 0"), "3\ttrue");
	// An argument of the wrong type raises an error, where an unknown key of the right type is
	// merely ignored.
	EXPECT_EQ(Run("Tarnel.GetUnitWeaponState(U, 'x')"),
	          "error: bad argument #2 to 'GetUnitWeaponState' (number expected, got string)");
	EXPECT_EQ(Run("Tarnel.GetUnitWeaponState(U, 1, {})"),
	          "error: bad argument #3 to 'GetUnitWeaponState' (string expected, got table)");
}

TEST_F(CLuaUnitWeaponReadTest, DamagesByArmourTypeAndFieldName)
{
	const WeaponDef* boom = weaponDefHandler->GetWeaponDef("boom");
	ASSERT_NE(boom, nullptr);
	// The self-destruct array is pointed at the one inside boom, so the expected value is known.
	// The arrays are reference counted, so the unit's new pointer takes a count of its own.
	own->selfdExpDamages = &boom->damages;
	DynDamageArray::IncRef(own->selfdExpDamages);
	ASSERT_NE(own->deathExpDamages, nullptr);
	const DynDamageArray& gun = *weapon->damages;
	// Armour types run from 0 to this number minus one, which makes the number itself the first
	// index out of range.
	const int armourTypes = static_cast<int>(gun.damages.size());
	// Float expectations pass through Lua as well, because std::to_string writes six decimals
	// where Lua prints a whole number without any. The integer paralyzeDamageTime needs no such
	// detour. A numeric string such as '0' selects an armour type, and other strings must match a
	// field name exactly.
	const struct {
		std::string args;
		std::string expected;
	} cases[] = {
	    {"1, 0", Run("return " + std::to_string(gun.damages[0]))},
	    {"1, -1", ""},
	    {"1, " + std::to_string(armourTypes), ""},
	    {"1, '0'", Run("return " + std::to_string(gun.damages[0]))},
	    {"1, 'dynDamageInverted'", "false"},
	    {"1, 'paralyzeDamageTime'", std::to_string(gun.paralyzeDamageTime)},
	    {"1, ''", ""},
	    {"1, 'DynDamageInverted'", ""},
	    {"'selfDestruct', 'damageAreaOfEffect'", Run("return " + std::to_string(boom->damages.damageAreaOfEffect))},
	    {"'explode', 0", Run("return " + std::to_string(own->deathExpDamages->damages[0]))},
	    {"'explodes', 0", ""},
	    {"2, 0", ""},
	};
	for (const auto& c : cases)
		EXPECT_EQ(Run("return Tarnel.GetUnitWeaponDamages(U, " + c.args + ")"), c.expected) << c.args;
	// Leaving the key out is an error, unlike a key that names no field.
	EXPECT_EQ(Run("Tarnel.GetUnitWeaponDamages(U, 1)"),
	          "error: bad argument #3 to 'GetUnitWeaponDamages' (string expected, got no value)");
}

TEST_F(CLuaUnitWeaponReadTest, VectorsReportTheCurrentDirectionOnlyForSteeredShots)
{
	weapon->weaponMuzzlePos = float3(1.0f, 2.0f, 3.0f);
	// The two directions lie on different axes, so the last three values show which was reported:
	// 1 0 0 is wantedDir and 0 0 1 is weaponDir.
	weapon->weaponDir = float3(0.0f, 0.0f, 1.0f);
	weapon->wantedDir = float3(1.0f, 0.0f, 0.0f);
	const WeaponDef* cannon = weapon->weaponDef;
	// This definition lives on the stack with only its type set. The weapon points at it for one
	// read and must get its own definition back before the test ends, or teardown would meet a
	// dangling pointer.
	WeaponDef missile;
	missile.type = "MissileLauncher";
	EXPECT_EQ(Run("return Tarnel.GetUnitWeaponVectors(U, 1)"), "1\t2\t3\t1\t0\t0");
	weapon->weaponDef = &missile;
	EXPECT_EQ(Run("return Tarnel.GetUnitWeaponVectors(U, 1)"), "1\t2\t3\t0\t0\t1");
	weapon->weaponDef = cannon;
}

TEST_F(CLuaUnitWeaponReadTest, TargetTestsChooseTheirFormByArgumentCount)
{
	// The reader is given sight of E first, so that E can serve as a target in the calls below.
	SeenBy(enemy, 0, CUnit::LOS_INLOS | CUnit::LOS_INRADAR);
	// After the unit and weapon number, the line-of-fire test takes one argument (a unit), three
	// (a position), four (a source position and a unit) or six (two positions). Two, five or seven
	// match no form and give nothing, and so does an id that no unit has.
	const struct {
		const char* call;
		const char* expected;
	} cases[] = {
	    {"GetUnitWeaponHaveFreeLineOfFire(U, 1, 400, 10)", ""},
	    {"GetUnitWeaponHaveFreeLineOfFire(U, 1, 300, 10, 300, 400, 10)", ""},
	    {"GetUnitWeaponHaveFreeLineOfFire(U, 1, 1, 2, 3, 4, 5, 6, 7)", ""},
	    {"GetUnitWeaponHaveFreeLineOfFire(U, 1, 999999)", ""},
	    {"GetUnitWeaponTestRange(U, 1, 999999, 10)", ""},
	    {"GetUnitWeaponTryTarget(U, 1, 999999)", ""},
	};
	for (const auto& c : cases)
		EXPECT_EQ(Run(std::string("return Tarnel.") + c.call), c.expected) << c.call;

	// Only the type is checked here: a boolean proves that the argument count was matched to a
	// form and the target accepted, whatever the aim works out to.
	const char* booleans[] = {
	    "GetUnitWeaponHaveFreeLineOfFire(U, 1, E)",
	    "GetUnitWeaponHaveFreeLineOfFire(U, 1, 400, 10, 300)",
	    "GetUnitWeaponHaveFreeLineOfFire(U, 1, nil, nil, nil, E)",
	    "GetUnitWeaponHaveFreeLineOfFire(U, 1, 300, 20, 300, 400, 10, 300)",
	    "GetUnitWeaponTestRange(U, 1, 400, 10, 300)",
	    "GetUnitWeaponTestRange(U, 1, E)",
	    "GetUnitWeaponTestTarget(U, 1, E)",
	    "GetUnitWeaponTryTarget(U, 1, 400, 10, 300)",
	    "GetUnitWeaponCanFire(U, 1, true, true, true)",
	};
	for (const char* call : booleans) {
		const std::string result = Run(std::string("return type(Tarnel.") + call + ")");
		EXPECT_EQ(result, "boolean") << call;
	}
	// The weapon's own aim point is in range, a far one is not; the five-argument form tests
	// the position it is given.
	const float3 nearPos(300.0f, 10.0f, 300.0f);
	// The near point is the aim point itself, so its distance is zero; the far one lies 4700 away
	// along z. The weapon is asked in C++ first, so the Lua calls are held to an answer already
	// known.
	ASSERT_EQ(nearPos, weapon->aimFromPos);
	const float3 farPos(300.0f, 10.0f, 5000.0f);
	ASSERT_TRUE(weapon->TestRange(nearPos, SWeaponTarget(nearPos, true)));
	ASSERT_FALSE(weapon->TestRange(farPos, SWeaponTarget(farPos, true)));
	EXPECT_EQ(Run("return Tarnel.GetUnitWeaponTestRange(U, 1, 300, 10, 300)"), "true");
	EXPECT_EQ(Run("return Tarnel.GetUnitWeaponTestRange(U, 1, 300, 10, 5000)"), "false");
	// With two extra arguments the range test reads the first as a unit id, which is why the
	// message speaks of unitID although two numbers were expected to look like coordinates.
	EXPECT_EQ(Run("Tarnel.GetUnitWeaponTestRange(U, 1, 'x', 10)"),
	          "error: [GetUnitWeaponTestRange] unitID (arg #3) not a number\n");
	// A NaN coordinate is refused while the arguments are read, before any range is worked out.
	EXPECT_EQ(Run("Tarnel.GetUnitWeaponTestRange(U, 1, 0/0, 10, 300)"),
	          "error: bad argument #3 to 'GetUnitWeaponTestRange' (number expected, got +-NaN (check your code for "
	          "div0))");
}

TEST_F(CLuaUnitWeaponReadTest, CurrentTargetByKind)
{
	// The first value is the kind of target: 0 for none, 1 for a unit, 2 for a position. The
	// second is the flag given when the target was set, and the third is the unit's id or a table
	// of coordinates.
	EXPECT_EQ(Run("return Tarnel.GetUnitWeaponTarget(U, 1)"), "0");
	weapon->currentTarget = SWeaponTarget(enemy, true);
	// The first call is followed by another expression, so Lua keeps just its first value.
	EXPECT_EQ(Run("return Tarnel.GetUnitWeaponTarget(U, 1) , select(3, Tarnel.GetUnitWeaponTarget(U, 1)) == E"),
	          "1\ttrue");
	EXPECT_EQ(Run("return select(2, Tarnel.GetUnitWeaponTarget(U, 1))"), "true\t" + std::to_string(enemy->id))
	    << "the target's id is given whether the reader sees it or not";
	weapon->currentTarget = SWeaponTarget(float3(5.0f, 6.0f, 7.0f), false);
	EXPECT_EQ(Run("local k, u, p = Tarnel.GetUnitWeaponTarget(U, 1) return k, u, p[1], p[2], p[3]"),
	          "2\tfalse\t5\t6\t7");
	weapon->currentTarget = SWeaponTarget();
}

TEST_F(CLuaUnitWeaponReadTest, EnemiesGetNothingBeforeAnyArgumentIsRead)
{
	// E is in plain sight here, which shows that seeing an enemy is not enough to read its
	// weapons.
	SeenBy(enemy, 0, CUnit::LOS_INLOS | CUnit::LOS_INRADAR);
	// Strings and tables in place of numbers would raise an error if they were read. An empty
	// result therefore proves that the access check comes first, an order that keeps error
	// messages from telling the caller anything about E.
	const char* calls[] = {
	    "GetUnitWeaponState(E, 'x')",       "GetUnitWeaponState(E, 1)",   "GetUnitWeaponDamages(E, {}, {})",
	    "GetUnitWeaponVectors(E, 'x')",     "GetUnitWeaponTryTarget(E, 1, 'x')", "GetUnitWeaponTestTarget(E, 'x')",
	    "GetUnitWeaponTestRange(E, 'x')",   "GetUnitWeaponHaveFreeLineOfFire(E, {})", "GetUnitWeaponCanFire(E, {})",
	    "GetUnitWeaponTarget(E, {})",
	};
	for (const char* call : calls)
		EXPECT_EQ(Run(std::string("return Tarnel.") + call), "") << call;
	// With full read access the same enemy answers, with kind 0 because nothing is targeted.
	Access(-1, -2, -2);
	EXPECT_EQ(Run("return Tarnel.GetUnitWeaponTarget(E, 1)"), "0") << "full read sees every unit's weapons";
}
