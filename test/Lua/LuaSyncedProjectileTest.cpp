// Projectiles from Lua: weapon shots spawned from a table (partial vectors,
// 1-based weapon numbers, owners and teams that must exist), their position,
// target in each form (never itself), time to live and damages, deletion;
// explosions from a table and from positional arguments; and the reads of
// lists with exclusions, targets, owners and damages.
#include "Lua/LuaSyncedUnitApiTestUtil.h"
#include "Sim/Projectiles/ExplosionGenerator.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectile.h"
#include "Sim/Rules/DamageArray.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/Weapons/WeaponDefHandler.h"

// Shots are fired through a Lua helper, and their ids are turned back into C++ objects, so that a
// test can change a projectile by script and check its fields directly, or the other way round.
// SetUp defines the Lua globals GUN and Shot, on which the C++ Shot method relies. Tests publish
// further units and projectile ids as globals before running tables of script and expected text.
// Many of these tables run in order on the same objects, so one case can set up the next.
class CLuaProjectileTest : public CLuaUnitApiTest {
protected:
	void SetUp() override
	{
		CLuaUnitApiTest::SetUp();
		Run("GUN = " + std::to_string(weaponDefHandler->GetWeaponDef("gun")->id));
		// The default table is used only when no table is passed; the two are not merged. A test
		// that passes its own table must therefore give pos and speed again, and gets no ttl of 99
		// from here.
		Run("function Shot(t) return Tarnel.SpawnProjectile(GUN, t or {pos = {100, 50, 100}, speed = {1, 0, 0}, "
		    "ttl = 99}) end");
	}

	CWeaponProjectile* Shot(const std::string& args = "")
	{
		// Empty args give "return Shot()", so t is nil in Lua and the default table applies.
		const std::string id = Run("return Shot(" + args + ")");
		// std::stoi throws when the text doesn't start with a number, as with an error message.
		// The cast gives null for a missing projectile or one of another class, and since the
		// check below is not fatal, that null is still returned.
		auto* p = dynamic_cast<CWeaponProjectile*>(projectileHandler.GetProjectile(std::stoi(id), true));
		EXPECT_NE(p, nullptr) << id;
		return p;
	}
};

TEST_F(CLuaProjectileTest, SpawnedShotsReadTheirTable)
{
	CUnit* owner = Spawn("tank", 200.0f, 200.0f, 0);
	Name("O", owner);
	CWeaponProjectile* plain = Shot();
	ASSERT_NE(plain, nullptr);
	EXPECT_EQ(float3(plain->pos), float3(100.0f, 50.0f, 100.0f));
	EXPECT_EQ(plain->ttl, 99);
	EXPECT_EQ(plain->ownerID, -1);
	EXPECT_EQ(plain->teamID, teamHandler.GaiaTeamID()) << "a shot of no team is Gaia's";

	// One table holds several odd fields at once: the incomplete pos leaves the zero vector, Lua
	// weapon 1 is stored as 0, and team 99 falls back to Gaia instead of raising an error.
	CWeaponProjectile* partial = Shot("{pos = {1, 2}, speed = {1, 0, 0}, weapon = 1, cegTag = 'x', team = 99}");
	ASSERT_NE(partial, nullptr);
	EXPECT_EQ(float3(partial->pos), float3()) << "a vector of two numbers sets nothing";
	EXPECT_EQ(partial->weaponNum, 0) << "weapon numbers start at 1";
	EXPECT_EQ(partial->teamID, teamHandler.GaiaTeamID()) << "a team that does not exist is Gaia's";

	CWeaponProjectile* owned = Shot("{pos = {1, 2, 3}, speed = {1, 0, 0}, owner = O, team = 1}");
	ASSERT_NE(owned, nullptr);
	EXPECT_EQ(owned->ownerID, owner->id);
	EXPECT_EQ(owned->teamID, 1);
	EXPECT_EQ(Shot("{pos = {1, 2, 3}, speed = {1, 0, 0}, owner = 777777}")->ownerID, -1)
	    << "an owner that does not exist is none";

	// An unknown weapon id returns nothing, even with an empty table, while a wrong type or a NaN
	// inside a vector raises an error. That error names argument 2, the table that holds the
	// vector.
	const std::pair<const char*, const char*> cases[] = {
	    {"return Tarnel.SpawnProjectile(9999, {})", ""},
	    {"return Tarnel.SpawnProjectile(GUN, 5)", "error: [SpawnProjectile] argument 2 must be a table!"},
	    {"return Tarnel.SpawnProjectile(GUN, {pos = {1, 0/0, 3}})",
	     "error: bad argument #2 to 'SpawnProjectile' (number expected, got +-Inf or +-NaN (check your code for div0))"},
	};
	for (const auto& [code, expected] : cases)
		EXPECT_EQ(Run(code), expected) << code;
}

TEST_F(CLuaProjectileTest, TargetsTimesDamagesAndDeletion)
{
	CUnit* tank = Spawn("tank", 300.0f, 300.0f, 0);
	CWeaponProjectile* p = Shot();
	CWeaponProjectile* other = Shot();
	ASSERT_TRUE(p != nullptr && other != nullptr);
	Name("T", tank);
	Run("P = " + std::to_string(p->id) + " Q = " + std::to_string(other->id));
	// Both shots start out pointing at the same damage array. This is pinned here so that the
	// checks after the cases can tell whether a write to P gave it an array of its own.
	const DynDamageArray* shared = other->damages;
	ASSERT_EQ(p->damages, shared);
	// The cases share P, so their order matters. After the target T reads back as 117, the call
	// with 120 makes it read 103; aiming P at itself is then refused and 103 stays. For damages,
	// the keys 0 and '0' both address entry 0, and the string key's 11 is what reads back. Lua
	// cuts every call but the last in a list to one value, so a call with no result shows as nil
	// in the middle and vanishes at the end.
	const std::pair<const char*, const char*> cases[] = {
	    {"Tarnel.SetProjectilePosition(P, 10) return Tarnel.GetProjectilePosition(P)", "10\t0\t0"},
	    {"return Tarnel.SetProjectileTarget(P, 1, 120)", "false"},
	    {"return Tarnel.SetProjectileTarget(P, T, 117), Tarnel.GetProjectileTarget(P)", "true\t117\t" },
	    {"return Tarnel.SetProjectileTarget(P, 1, 120), Tarnel.GetProjectileTarget(P) == 103", "true\ttrue"},
	    {"return Tarnel.SetProjectileTarget(P, P, 112), Tarnel.GetProjectileTarget(P) == 103", "false\ttrue"},
	    {"return Tarnel.SetProjectileTarget(P, Q, 112), Tarnel.GetProjectileTarget(P)", "true\t112\t"},
	    {"local ok = Tarnel.SetProjectileTarget(P, 1, 2, 3) local k, pos = Tarnel.GetProjectileTarget(P) "
	     "return ok, k, pos[1], pos[2], pos[3]",
	     "true\t103\t1\t2\t3"},
	    {"return Tarnel.SetProjectileTarget(P, 1)", "error: Incorrect arguments to SetProjectileTarget"},
	    {"Tarnel.SetProjectileTimeToLive(P, 7) return Tarnel.GetProjectileTimeToLive(P)", "7"},
	    {"return Tarnel.SetProjectileTimeToLive(123456, 'x')",
	     "error: bad argument #2 to 'SetProjectileTimeToLive' (number expected, got string)"},
	    {"Tarnel.SetProjectileDamages(P, 0, {impulseFactor = 0.5, [0] = 9, ['0'] = 11}) "
	     "return Tarnel.GetProjectileDamages(P, 'impulseFactor'), Tarnel.GetProjectileDamages(P, 0)",
	     "0.5\t11"},
	    {"return Tarnel.GetProjectileDamages(P, 'foo'), Tarnel.GetProjectileDamages(P, 999)", "nil"},
	    {"return Tarnel.GetProjectileOwnerID(P), Tarnel.GetPieceProjectileParams(P), Tarnel.GetPieceProjectileName(P)",
	     "nil\tnil"},
	    {"return Tarnel.GetProjectileType(P)", "true\tfalse"},
	};
	for (const auto& [code, expected] : cases) {
		const std::string result = Run(code);
		// Only the start of the result is compared, because some cases end in an object id that
		// isn't known in advance, such as the one after "true\t117\t".
		EXPECT_EQ(result.substr(0, std::string(expected).size()), expected) << code;
	}
	// Setting damages on P must not write through the shared array, or every shot that points at
	// it would change too.
	EXPECT_EQ(other->damages, shared) << "the other shot keeps the shared damages";
	EXPECT_NE(p->damages, shared);

	// Deletion marks the projectile and stops its collision checks; the object still exists right
	// after the call, which is why p can be read here.
	Run("Tarnel.DeleteProjectile(P)");
	EXPECT_TRUE(p->deleteMe);
	EXPECT_FALSE(p->checkCol);
}

TEST_F(CLuaProjectileTest, ListsFollowTheReaderAndExclusions)
{
	Shot();
	Shot();
	// The first flag leaves out both weapon shots, the second doesn't touch them. The sphere is
	// centred on the default spawn point (100, 50, 100), and the rectangle ends at 50, short of x
	// = 100.
	const std::pair<const char*, const char*> cases[] = {
	    {"return #Tarnel.GetAllProjectiles(), #Tarnel.GetAllProjectiles(true), #Tarnel.GetAllProjectiles(false, true)",
	     "2\t0\t2"},
	    {"return #Tarnel.GetProjectilesInSphere(100, 50, 100, 20), #Tarnel.GetProjectilesInRectangle(0, 0, 50, 50)",
	     "2\t0"},
	};
	for (const auto& [code, expected] : cases)
		EXPECT_EQ(Run(code), expected) << code;
	Access(-1, -1, -1);
	EXPECT_EQ(Run("return #Tarnel.GetAllProjectiles()"), "0") << "a reader without rights lists nothing";
}

TEST_F(CLuaProjectileTest, ExplosionsFromATableOrPositions)
{
	CUnit* tank = Spawn("tank", 300.0f, 300.0f, 0);
	Name("T", tank);
	const float health = tank->health;
	// Seventh place holds a table here, which selects the table form. Exactly the 50 of damage
	// entry 0 must come off the tank's health.
	Run("Tarnel.SpawnExplosion(300, 10, 300, 0, 0, 0, {damages = {[0] = 50, impulseFactor = 0}, impactOnly = true, "
	    "hitUnit = T, edgeEffectiveness = 3})");
	EXPECT_FLOAT_EQ(tank->health, health - 50.0f);
	// Unknown keys are refused by name, and a numeric key is printed as text. Without a table in
	// seventh place the arguments are read by position, so a call with three of them fails on a
	// missing number. The last case passes 5 as damage and T as the unit hit.
	const std::pair<const char*, const char*> cases[] = {
	    {"Tarnel.SpawnExplosion(1, 2, 3, 0, 0, 0, {foo = 1})", "error: [SetExplosionParam] illegal explosion param \"foo\""},
	    {"Tarnel.SpawnExplosion(1, 2, 3, 0, 0, 0, {[5] = 1})", "error: [SetExplosionParam] illegal explosion param \"5\""},
	    {"Tarnel.SpawnExplosion(1, 2, 3, 0, 0, 0, {hitWeapon = 1})", ""},
	    {"Tarnel.SpawnExplosion(1, 2, 3)", "error: bad argument #18 to 'SpawnExplosion' (number expected, got no value)"},
	    {"Tarnel.SpawnExplosion(300, 10, 300, 0, 0, 0, 5, 0, 0, 0, 0, 0, true, false, false, -1, -1, -1, T, -1)", ""},
	};
	for (const auto& [code, expected] : cases)
		EXPECT_EQ(Run(code), expected) << code;
	// The loss adds up over both forms: 50 from the table call and 5 from the positional one.
	EXPECT_FLOAT_EQ(tank->health, health - 55.0f) << "the positional form hits the given unit";
}

TEST_F(CLuaProjectileTest, GeneratorIdsComeFromSyncedLookupsOnly)
{
	EXPECT_EQ(Run("return Tarnel.GetCEGID('sparks'), Tarnel.SpawnCEG('sparks')"), "4294967296\tfalse\t4294967296")
	    << "before the generators are made no name has an id";
	// Lookups can make generators only after Init. The handler is global, so the Kill at the end
	// keeps this test's generators from reaching later ones.
	explGenHandler.Init();
	// The count shows who may load: the unsynced lookup leaves it alone, the synced one raises it
	// by one, and the second unsynced lookup finds that same id without loading.
	const size_t before = explGenHandler.NumGenerators();
	handle->Context().synced = false;
	EXPECT_EQ(Run("return Tarnel.GetCEGID('sparks')"), "4294967296") << "an unsynced lookup makes nothing";
	EXPECT_EQ(explGenHandler.NumGenerators(), before);
	handle->Context().synced = true;
	const std::string id = Run("return Tarnel.GetCEGID('sparks')");
	EXPECT_EQ(explGenHandler.NumGenerators(), before + 1);
	handle->Context().synced = false;
	EXPECT_EQ(Run("return Tarnel.GetCEGID('sparks')"), id) << "a loaded generator is found unsynced too";
	// Synced mode is switched back on before the shot is spawned and the generators are used.
	handle->Context().synced = true;

	CWeaponProjectile* p = Shot();
	ASSERT_NE(p, nullptr);
	const int cegBefore = p->cegID;
	Run("P = " + std::to_string(p->id));
	// A generator can be given by name or by id. Ids that don't exist, such as -1 and -5, read
	// back as 4294967296, the same answer as for an unknown name. The case with 'sparks' must stay
	// last, since the checks after the loop expect its id on the projectile.
	const std::pair<std::string, std::string> cases[] = {
	    {"return Tarnel.SpawnCEG('sparks', 1, 2, 3)", "true\t" + id},
	    {"return Tarnel.SpawnCEG(" + id + ")", "true\t" + id},
	    {"return Tarnel.SpawnCEG(-1)", "false\t4294967296"},
	    {"return Tarnel.SpawnCEG({})", "error: bad argument #1 to 'SpawnCEG' (number expected, got table)"},
	    {"return Tarnel.SetProjectileCEG(P, -5)", "4294967296"},
	    {"return Tarnel.SetProjectileCEG(P, 'sparks')", id},
	};
	for (const auto& [code, expected] : cases)
		EXPECT_EQ(Run(code), expected) << code;
	EXPECT_NE(p->cegID, cegBefore);
	EXPECT_EQ(std::to_string(p->cegID), id);
	explGenHandler.Kill();
}

TEST_F(CLuaProjectileTest, ScriptEffectsOnlyForControlledUnits)
{
	Name("T", Spawn("tank", 300.0f, 300.0f, 0));
	Name("E", Spawn("tank", 400.0f, 300.0f, 2));
	Access(0, 0, 0);
	// The reader set by Access may run effects on T but gets nothing for E. For T only the type of
	// the result is pinned, and leaving out the eighth argument is an error.
	const std::pair<const char*, const char*> cases[] = {
	    {"return Tarnel.SpawnSFX(E, 257, 0, 10, 0, 0, 1, 0)", ""},
	    {"return type(Tarnel.SpawnSFX(T, 257, 0, 10, 0, 0, 1, 0, false))", "boolean"},
	    {"return Tarnel.SpawnSFX(T, 257, 0, 10, 0, 0, 1)",
	     "error: bad argument #8 to 'SpawnSFX' (number expected, got no value)"},
	};
	for (const auto& [code, expected] : cases)
		EXPECT_EQ(Run(code), expected) << code;
}
