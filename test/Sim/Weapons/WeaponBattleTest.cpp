// Two units fight on a flat map through the whole simulation: A is ordered to
// attack B through its command AI, its shots fly as real projectiles and
// explode on B, whose armour class the weapon hurts by exactly 120 a hit, until
// B dies by A's weapon. With a cannon, a laser cannon and a homing missile
// against a B that drives away; B's health over time, the projectile ids and
// the sync checksum are the same on one, two and eight worker threads. A B
// under a shield: the shield takes the shells until its power is below a
// shell's damage, then they reach B; the same on every thread count.
#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Path/StraightLinePathManager.h"
#include "Sim/Projectiles/InterceptHandler.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/WeaponProjectiles/ExplosiveProjectile.h"
#include "Records/Command.h"
#include "Sim/Units/Scripts/UnitScriptFactory.h"
#include "Sim/Weapons/PlasmaRepulser.h"
#include "WeaponTestUtil.h"
#include "System/GlobalRNG.h"
#include "System/Sync/SyncChecker.h"
#include "System/Threading/ThreadPool.h"

#include <gtest/gtest.h>

namespace {
/// A script that aims at once and tells nothing else.
class CQuickAimScript : public CNullUnitScript {
public:
	explicit CQuickAimScript(CUnit* u) : CNullUnitScript(u) {}
	// Builds the script in the buffer inside the unit, so there is no heap allocation and the
	// script lives in the unit's own memory. The class must therefore stay small enough for that
	// buffer.
	static CUnitScript* Make(CUnit* u) { return new (u->usMemBuffer.data()) CQuickAimScript(u); }
	// Reports the weapon as aimed in the same call, so no turning time delays the first shot.
	void AimWeapon(int weaponNum, float, float) override { unit->weapons[static_cast<size_t>(weaponNum)]->angleGood = true; }
};

// Both victims are in the armour class 'heavy', so each hit costs them 120 of their 500 health.
// Every weapon does 50 to the default class, which is what the shield of 'bubble' is charged. The
// tests expect exact health levels, so changes to the flanking, edge, impulse or damage keys show
// up there. Victims have fireState 0 and no weapon but the shield, so only A shoots.
constexpr const char* BattleDefs = R"(ArmorDefs = {heavy = {'target', 'bubble'}},
UnitDefs = {
	gunner = {name = 'Gunner', health = 3000, mass = 200, speed = 30, canMove = true, movementClass = 'tank2',
		footprintX = 1, footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 50, weapons = {'shell'},
		sightDistance = 900, canAttack = true, fireState = 2, category = 'ground'},
	lasergun = {name = 'Laser', health = 3000, mass = 200, speed = 30, canMove = true, movementClass = 'tank2',
		footprintX = 1, footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 50, weapons = {'laser'},
		sightDistance = 900, canAttack = true, fireState = 2, category = 'ground'},
	launcher = {name = 'Launcher', health = 3000, mass = 200, speed = 30, canMove = true, movementClass = 'tank2',
		footprintX = 1, footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 50, weapons = {'missile'},
		sightDistance = 900, canAttack = true, fireState = 2, category = 'ground'},
	target = {name = 'Target', health = 500, mass = 200, speed = 15, canMove = true, movementClass = 'tank2',
		footprintX = 1, footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 50, flankingBonusMode = 0,
		sightDistance = 900, fireState = 0, category = 'ground'},
	bubble = {name = 'Bubble', health = 500, mass = 200, speed = 15, canMove = true, movementClass = 'tank2',
		footprintX = 1, footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 50, flankingBonusMode = 0,
		sightDistance = 900, fireState = 0, category = 'ground', weapons = {'screen'}},
},
WeaponDefs = {noweapon = {},
	shell = {weaponType = 'Cannon', turret = true, range = 600, weaponVelocity = 450, reloadTime = 1, areaOfEffect = 16,
		edgeEffectiveness = 1, impulseFactor = 0, damage = {default = 50, heavy = 120}},
	laser = {weaponType = 'LaserCannon', turret = true, range = 600, weaponVelocity = 600, reloadTime = 1, areaOfEffect = 16,
		edgeEffectiveness = 1, impulseFactor = 0, duration = 0.05, damage = {default = 50, heavy = 120}},
	missile = {weaponType = 'MissileLauncher', turret = true, range = 700, weaponVelocity = 300, startVelocity = 150,
		weaponAcceleration = 300, tracks = true, turnRate = 20000, reloadTime = 1, areaOfEffect = 16,
		edgeEffectiveness = 1, impulseFactor = 0, flightTime = 6, damage = {default = 50, heavy = 120}},
	screen = {weaponType = 'Shield', shield = {radius = 40, power = 175, startingPower = 175, interceptType = 1}},
})";

/// Who killed B, with what.
class CDeathWatch : public CEventClient {
public:
	// Registers itself with the global event handler, which then holds a pointer to it. The
	// destructor has to take it out again, because Run keeps the watch on its stack.
	CDeathWatch() : CEventClient("[deaths]", 1, true)
	{
		// Full read access lets it hear of deaths on both sides.
		SetReadAllyTeam(AllAccessTeam);
		eventHandler.AddClient(this);
	}
	~CDeathWatch() override { eventHandler.RemoveClient(this); }
	bool WantsEvent(const std::string& name) override { return name == "UnitDestroyed"; }
	void UnitDestroyed(const CUnit* unit, const CUnit* a, int weaponDefID) override
	{
		// Stores ids instead of pointers, so the record stays usable after the units are gone. A
		// death without an attacker is noted as -1.
		deaths.push_back({unit->id, (a != nullptr) ? a->id : -1, weaponDefID});
	}
	std::vector<std::array<int, 3>> deaths;
};

// What one run leaves behind for comparison. Health and checksums gain one entry per frame, so an
// index means the same frame in both. Power gains none in the frame B dies and stays empty without
// a shield.
struct Fight {
	std::vector<float> health;
	/// The power of B's shield, when it has one.
	std::vector<float> power;
	std::vector<int> projectileIDs;
	std::vector<std::uint32_t> checksums;
	std::vector<std::array<int, 3>> deaths;
	int attacker = -1;
	int victim = -1;
	int weaponDefID = -1;
	// Negative until an explosive projectile has been seen, after which it holds the upward part
	// of that shell's direction.
	float firstShellClimb = -1.0f;
	bool operator==(const Fight&) const = default;
};

class WeaponBattleTest : public CWeaponWorldTest {
protected:
	void SetUp() override
	{
		TarnelMath::Init();
		// Every height sample is 0, so the ground is level and neither arcs nor driving depend on
		// the place.
		SetUpWorld(MakeMapSpec(MapSquares, MapSquares, [](int, int) { return uint16_t(0); }, GroundHeight,
		                       GroundHeight + 100.0f),
		           BattleDefs);
		// unit ids reach 32000; an attack order names its target only below the unit limit
		FillSetup({0, 1}, 2, 16000);
	}
	void ShapeWorld(SSimWorldSpec& world) override
	{
		CWeaponWorldTest::ShapeWorld(world);
		// Adds sight to the services the base fixture asked for, instead of replacing them.
		world.services |= SimServices({ESimService::Sight});
		// Units made in this world get the quick aiming script in place of the one the service
		// would set up.
		world.replacements[ESimService::UnitScripts] = [] { CUnitScriptFactory::InitStatic(&CQuickAimScript::Make); };
	}
	void TearDown() override
	{
		// Repeats the reset at the end of Run, so the global cannot keep pointing at a dead stack
		// object if a run was left early. The thread count also goes back to 1, or later tests
		// would inherit it.
		pathManager = &nullPathManager;
		ThreadPool::SetThreadCount(1);
		CWeaponWorldTest::TearDown();
	}

	// Plays one fight from a clean start and records it. Frame number, random seed and services
	// are reset first, so that two calls with the same units differ in nothing but the thread
	// count. It returns after B's death or after 400 frames, so callers must check that there was
	// a death.
	Fight Run(const char* attackerDef, bool victimDrives, int threads, const char* victimDef = "target")
	{
		ThreadPool::SetThreadCount(threads);
		gs->frameNum = 0;
		// The same seed gives each run the same random draws; without it the checksums of two runs
		// could not be compared.
		gsRNG.SetSeed(4321, true);
		SimWorld::Rebuild(SimServices({ESimService::Teams, ESimService::QuadField, ESimService::Sight, ESimService::CommandAIs,
		                               ESimService::UnitScripts, ESimService::Units, ESimService::Projectiles}));
		helper->Init();
		// Takes out any creator registered for these type codes, so the fight does not depend on
		// one set earlier.
		for (const int code : {4, 8, 16, 128, 512, 1024})
			WeaponProjectileFactory::SetCreator(code, nullptr);
		// Lives only as long as this call, which is why the global pointer is put back before
		// returning.
		CStraightLinePathManager paths;
		pathManager = &paths;
		// Listens before the first unit exists and stops when Run returns.
		CDeathWatch watch;

		CUnit* a = SpawnSeen(attackerDef, 200.0f, 300.0f, 0);
		CUnit* b = SpawnSeen(victimDef, 700.0f, 300.0f, 1);
		// Null for a victim without a shield, as a cast of a null pointer stays null; the loop
		// then records no power.
		const auto* shield = dynamic_cast<const CPlasmaRepulser*>(b->shieldWeapon);
		Fight f;
		f.attacker = a->id;
		f.victim = b->id;
		f.weaponDefID = a->weapons[0]->weaponDef->id;
		if (victimDrives)
			b->moveType->StartMoving(float3(900.0f, 0.0f, 700.0f), 0.0f);
		// The order carries the target's id as a float. Ids up to 32000 are exact in a float, so
		// none is rounded to a neighbour.
		a->commandAI->GiveCommand(Command(CMD_ATTACK, 0, static_cast<float>(b->id)));

		// Five hits at one shot a second need about 150 frames, and three more for the shield
		// about 90, so 400 leaves room for the approach and the flight.
		for (int frame = 1; frame <= 400 && f.deaths.empty(); ++frame) {
			gs->frameNum = frame;
			// Comes before the updates, while the checksum is read after them, so the first entry
			// that differs names the frame in which two runs part.
			CSyncChecker::NewFrame();
			unitHandler->UpdatePreFrame();
			unitHandler->Update();
			unitHandler->UpdatePostAnimation();
			losHandler->Update();
			projectileHandler.Update();
			interceptHandler.Update(false);
			for (const CProjectile* p : projectileHandler.GetRegistry(true)) {
				// A projectile stays in the registry for many frames. Taking just ids above the
				// last one noted records it once and keeps the list ascending.
				if (f.projectileIDs.empty() || p->id > f.projectileIDs.back())
					f.projectileIDs.push_back(p->id);
				if (const auto* s = dynamic_cast<const CExplosiveProjectile*>(p); s != nullptr && f.firstShellClimb < 0.0f)
					f.firstShellClimb = s->dir.y;
			}
			// The fifth hit takes more than the 20 health left, so a dead B is written as 0
			// instead of whatever value the hit leaves.
			f.health.push_back(b->isDead ? 0.0f : b->health);
			if (shield != nullptr && !b->isDead)
				f.power.push_back(shield->curPower);
			f.checksums.push_back(CSyncChecker::g_checksum);
			// Copied last, so the loop ends only after the frame of the death has been recorded in
			// full.
			f.deaths = watch.deaths;
		}
		pathManager = &nullPathManager;
		return f;
	}
};
} // namespace

TEST_F(WeaponBattleTest, EveryHitTakesTheArmourClassDamageUntilTheTargetDiesTheSameOnAnyThreadCount)
{
	struct Case {
		const char* attacker;
		bool victimDrives;
	};
	// The driving victim is paired with the missile because that weapon tracks its target; the
	// other two fly where they were aimed.
	const Case cases[] = {{"gunner", false}, {"lasergun", false}, {"launcher", true}};
	for (const Case& c : cases) {
		const Fight one = Run(c.attacker, c.victimDrives, 1);
		ASSERT_EQ(one.deaths.size(), 1u) << c.attacker << ": B died";
		// Victim, killer and weapon must all match, so a death by any other cause fails here.
		EXPECT_EQ(one.deaths[0], (std::array<int, 3>{one.victim, one.attacker, one.weaponDefID})) << c.attacker;
		// 500 health: four hits of exactly 120, then the fifth
		std::vector<float> levels;
		// Reduces the timeline to its changes: 500, 500, 380, 380 becomes 500, 380. Any repair,
		// splash or partial hit would appear as an extra level.
		for (const float h : one.health) {
			if (levels.empty() || h != levels.back())
				levels.push_back(h);
		}
		EXPECT_EQ(levels, (std::vector<float>{500.0f, 380.0f, 260.0f, 140.0f, 20.0f, 0.0f})) << c.attacker;
		if (std::string(c.attacker) == "gunner") {
			EXPECT_GT(one.firstShellClimb, 0.0f) << "the shell rises";
			// The direction has length 1, and 0.7071 is the sine of 45 degrees, the angle that
			// parts the low arc from the high one.
			EXPECT_LT(one.firstShellClimb, 0.7071f) << "on the low arc";
		}
		// The run on one thread is the reference. Floats are compared exactly, since even the
		// smallest difference would break sync.
		for (const int workers : {2, 8}) {
			const Fight other = Run(c.attacker, c.victimDrives, workers);
			EXPECT_EQ(one.health, other.health) << c.attacker << ", " << workers << " workers";
			EXPECT_EQ(one.projectileIDs, other.projectileIDs) << c.attacker << ", " << workers << " workers";
			EXPECT_EQ(one.checksums, other.checksums) << c.attacker << ", " << workers << " workers";
		}
	}
}

TEST_F(WeaponBattleTest, AShieldTakesTheShellsUntilItsPowerIsBelowTheirDamageTheSameOnAnyThreadCount)
{
	// The victim only differs from 'target' by its shield, so the health levels below must be the
	// same as without one.
	const Fight one = Run("gunner", false, 1, "bubble");
	ASSERT_EQ(one.deaths.size(), 1u) << "B died once its shield gave way";
	const auto levels = [](const std::vector<float>& timeline) {
		std::vector<float> out;
		for (const float v : timeline) {
			if (out.empty() || v != out.back())
				out.push_back(v);
		}
		return out;
	};
	// the shells do 50 to the shield's armour: three are absorbed, the fourth passes
	EXPECT_EQ(levels(one.power), (std::vector<float>{175.0f, 125.0f, 75.0f, 25.0f}));
	// Power stops at 25 because that is less than the 50 a shell costs. What gets through then
	// does the full 120 to B, not a share reduced by the shield.
	EXPECT_EQ(levels(one.health), (std::vector<float>{500.0f, 380.0f, 260.0f, 140.0f, 20.0f, 0.0f}));
	// Both timelines start at frame 1 with one entry per frame while B lives, so comparing the two
	// offsets compares frames.
	const auto firstHit = std::find_if(one.health.begin(), one.health.end(), [](float h) { return h < 500.0f; });
	const auto drained = std::find(one.power.begin(), one.power.end(), 25.0f);
	// Must hold before the subtraction below, which would otherwise measure to the end of the
	// list.
	ASSERT_NE(drained, one.power.end());
	EXPECT_LT(drained - one.power.begin(), firstHit - one.health.begin()) << "B is hit only once the shield is low";
	for (const int workers : {2, 8}) {
		const Fight other = Run("gunner", false, workers, "bubble");
		EXPECT_EQ(one.health, other.health) << workers << " workers";
		EXPECT_EQ(one.power, other.power) << workers << " workers";
		EXPECT_EQ(one.checksums, other.checksums) << workers << " workers";
	}
}
