/*
 * Builds weapon shots from ProjectileParams through WeaponProjectileFactory, or with the fixture's
 * Fire, and checks what they become. Flight tests step projectileHandler.Update and then read the
 * shot, the bounce call count or the recorded explosions. The pool, the handler's registries and
 * the factory's creator table are shared by all of it, so a test that fills or replaces one of
 * them puts it back before it ends. An event or explosion log has to exist before the action it is
 * to record. A shot may be destroyed inside Update, so longer flights are followed by id.
 */
#include "WeaponProjectileTestUtil.h"

#include "Map/Ground.h"
#include "Sim/Projectiles/ProjectileMemPool.h"
#include "Sim/Units/Unit.h"
#include "Sim/Weapons/Weapon.h"
#include "System/creg/CregTestUtil.h"

#include <gtest/gtest.h>

#include <limits>

// Gives the test shot a class record of its own, without which it could not be saved and come back
// as a CTestShot. No members are listed for it, so what is saved of it are its bases' members.
CR_BIND_DERIVED(CTestShot, CWeaponProjectile)
CR_REG_METADATA(CTestShot, )

namespace {
constexpr float Inf = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
} // namespace

TEST(ProjectileParams, DefaultsAskForNothingButTheDefinitionsOwn)
{
	const ProjectileParams p;
	EXPECT_EQ(p.pos, float3());
	EXPECT_EQ(p.end, float3());
	EXPECT_EQ(p.speed, float3());
	EXPECT_EQ(p.target, nullptr);
	EXPECT_EQ(p.owner, nullptr);
	EXPECT_EQ(p.model, nullptr);
	EXPECT_EQ(p.weaponDef, nullptr);
	// An id that is not given is all ones, the unsigned form of -1. Zero could not stand for
	// "none", as weapon 0 is a real weapon.
	EXPECT_EQ(p.ownerID, 0xFFFFFFFFu);
	EXPECT_EQ(p.teamID, 0xFFFFFFFFu);
	EXPECT_EQ(p.weaponID, 0xFFFFFFFFu);
	EXPECT_EQ(p.cegID, 0xFFFFFFFFu);
	EXPECT_EQ(p.ttl, 0);
	EXPECT_EQ(p.gravity, 0.0f);
	EXPECT_EQ(p.upTime, -1.0f);
	EXPECT_EQ(p.startAlpha, 0.0f);
	EXPECT_EQ(p.endAlpha, 1.0f);
}

TEST_F(CWeaponProjectileTest, TheFactoryRefusesWhatItCannotBuildAndBuildsNothingThen)
{
	// Weapon codes are single bits: 8 is one of the buildable classes, 6 is 2 + 4 and so names no
	// single class, and 4096 lies beyond the classes.
	const WeaponDef& cannon = NewDef(8);
	const WeaponDef& melee = NewDef(1);
	const WeaponDef& twoBits = NewDef(6);
	const WeaponDef& beyond = NewDef(4096);
	struct Case {
		const char* name;
		const WeaponDef* def;
		float3 pos, end, speed;
		float gravity;
	};
	const float3 at(100.0f, 50.0f, 100.0f);
	// Each row has exactly one thing wrong with it, so a refusal can be put down to that alone.
	const Case cases[] = {
	    {"no definition", nullptr, at, at, float3(), 0.0f},
	    {"melee", &melee, at, at, float3(), 0.0f},
	    {"a code of two bits", &twoBits, at, at, float3(), 0.0f},
	    {"a code beyond the classes", &beyond, at, at, float3(), 0.0f},
	    {"non-finite position", &cannon, float3(NaN, 50.0f, 100.0f), at, float3(), 0.0f},
	    {"non-finite aim point", &cannon, at, float3(100.0f, Inf, 100.0f), float3(), 0.0f},
	    {"non-finite speed", &cannon, at, at, float3(0.0f, 0.0f, -Inf), 0.0f},
	    {"non-finite gravity", &cannon, at, at, float3(), NaN},
	};
	for (const Case& c : cases) {
		ProjectileParams p;
		p.weaponDef = c.def;
		p.pos = c.pos;
		p.end = c.end;
		p.speed = c.speed;
		p.gravity = c.gravity;
		EXPECT_EQ(WeaponProjectileFactory::LoadProjectile(p), 0xFFFFFFFFu) << c.name;
		EXPECT_TRUE(Registry(true).empty()) << c.name;
		// A refusal must also leave no pool slot behind: a shot that was built and then dropped
		// would show here.
		EXPECT_EQ(projMemPool.NumLive(), 0u) << c.name;
	}
	// The same definition and position with finite values do give a shot, so the refusals above
	// come from the bad inputs and not from the setup.
	ProjectileParams p;
	p.weaponDef = &cannon;
	p.pos = at;
	const std::uint32_t id = WeaponProjectileFactory::LoadProjectile(p);
	ASSERT_NE(id, 0xFFFFFFFFu);
	EXPECT_EQ(projectileHandler.GetProjectile(static_cast<int>(id), true)->projectileType, 8);
}

TEST_F(CWeaponProjectileTest, AFullPoolMakesNothingAndRegistersNothing)
{
	const WeaponDef& cannon = NewDef();
	std::vector<void*> slots;
	// Takes raw slots until the pool returns null. No object is built in them, so they go back
	// through Free and not through Delete, which is for objects.
	while (void* s = projMemPool.Alloc(64))
		slots.push_back(s);
	ProjectileParams p;
	p.weaponDef = &cannon;
	p.pos = float3(100.0f, 50.0f, 100.0f);
	// Listens from before the attempts, so that a creation event sent for a shot that was never
	// made would be caught.
	CProjectileEventLog events;
	EXPECT_EQ(WeaponProjectileFactory::LoadProjectile(p), 0xFFFFFFFFu);
	EXPECT_EQ(NewProjectile<CTestProjectile>(p.pos, float3(), false), nullptr);
	EXPECT_TRUE(Registry(true).empty());
	EXPECT_TRUE(Registry(false).empty());
	EXPECT_TRUE(events.log.empty());
	for (void* s : slots)
		projMemPool.Free(s);
}

TEST_F(CWeaponProjectileTest, OwnerlessShotsTakeTheirTeamAndOnlyALiveWeaponsDamages)
{
	CUnit* shooter = Spawn("tank", 300.0f, 300.0f, 2);
	ASSERT_NE(shooter, nullptr);
	ASSERT_EQ(shooter->weapons.size(), 1u);
	const WeaponDef& cannon = NewDef();
	struct Case {
		const char* name;
		std::uint32_t ownerID, teamID, weaponID;
		int allyteam;
		bool weaponsDamages;
	};
	const std::uint32_t owner = static_cast<std::uint32_t>(shooter->id);
	// The shooter has one weapon, so 0 is the only valid number. 0x80000000 is negative when read
	// as signed, and a test for -1 alone would let it through as an index. The last row shows that
	// team and weapon are judged separately: team 99 has no ally team and gives -1, yet the live
	// weapon's damages are still used.
	const Case cases[] = {
	    {"the live weapon", owner, 2, 0, 1, true},
	    {"no weapon number", owner, 2, ~0u, 1, false},
	    {"a number past the weapons", owner, 2, 1, 1, false},
	    {"a negative number other than -1", owner, 2, 0x80000000u, 1, false},
	    {"no such unit", 5000, 0, 0, 0, false},
	    {"a team outside the table", owner, 99, 0, -1, true},
	};
	for (const Case& c : cases) {
		ProjectileParams p;
		p.weaponDef = &cannon;
		p.pos = float3(100.0f, 50.0f, 100.0f);
		// Only the number is given and p.owner stays null, so the unit has to be found through its
		// id.
		p.ownerID = c.ownerID;
		p.teamID = c.teamID;
		p.weaponID = c.weaponID;
		const std::uint32_t id = WeaponProjectileFactory::LoadProjectile(p);
		ASSERT_NE(id, ~0u) << c.name;
		const auto* shot = static_cast<const CWeaponProjectile*>(projectileHandler.GetProjectile(int(id), true));
		EXPECT_EQ(shot->allyteamID, c.allyteam) << c.name;
		// Compares addresses, not values: the shot points at the weapon's damages or at the
		// definition's, and equal numbers in a copy would not pass.
		EXPECT_EQ(shot->damages, c.weaponsDamages ? shooter->weapons[0]->damages : &cannon.damages) << c.name;
	}
}

TEST_F(CWeaponProjectileTest, ABounceReversesTheNormalPartAndFliesOnTheRestOfTheFrame)
{
	WeaponDef& def = NewDef();
	def.groundBounce = true;
	// Rebound scales the speed along the ground's normal and slip the speed along the ground; at 1
	// neither loses anything, so (3, -4) becomes (3, 4).
	def.bounceRebound = 1.0f;
	def.bounceSlip = 1.0f;
	// After its first move the shot is half a frame's travel (5) above flat ground at 10.
	CTestShot* shot = Fire(def, float3(97.0f, 16.0f, 100.0f), float3(3.0f, -4.0f, 0.0f));
	ASSERT_NE(shot, nullptr);
	projectileHandler.Update();
	// The first Update moves the shot from (97, 16) to (100, 12) and only notes the contact that
	// lies ahead. Speed and bounce count change in the next frame, when the bounce is carried out.
	ASSERT_TRUE(shot->bounced);
	EXPECT_EQ(shot->bounces, 0);
	EXPECT_EQ(BounceCalls(), 0);

	// From (100, 12) half a frame at (3, -4) reaches the ground at (101.5, 10), and the other half
	// at (3, 4) ends at (103, 12). Stopping at the contact point would lose half a frame of flight
	// with each bounce.
	projectileHandler.Update();
	EXPECT_FALSE(shot->bounced);
	EXPECT_EQ(shot->bounces, 1);
	EXPECT_EQ(BounceCalls(), 1);
	EXPECT_NEAR(shot->speed.x, 3.0f, 1e-4f);
	EXPECT_NEAR(shot->speed.y, 4.0f, 1e-4f);
	EXPECT_NEAR(shot->pos.x, 103.0f, 1e-3f) << "the bounce point plus half a frame along the new direction";
	EXPECT_NEAR(shot->pos.y, 12.0f, 1e-3f);
	EXPECT_FALSE(shot->deleteMe);
}

TEST_F(CWeaponProjectileTest, NoBounceIsArmedAtRestNorAppliedOnceTheLifetimeIsOver)
{
	WeaponDef& def = NewDef();
	def.groundBounce = true;
	def.bounceRebound = 1.0f;
	def.bounceSlip = 1.0f;
	// Lies exactly on the ground with zero speed, so there is no travel by which to divide the
	// distance to the ground; the finite height checked below guards against that.
	CTestShot* resting = Fire(def, float3(300.0f, GroundHeight, 300.0f), float3());
	CTestShot* expiring = Fire(def, float3(97.0f, 16.0f, 100.0f), float3(3.0f, -4.0f, 0.0f));
	ASSERT_TRUE(resting != nullptr && expiring != nullptr);
	// Kept out of the collision tests, so that what is seen afterwards is the work of the bounce
	// code alone.
	resting->checkCol = false;
	projectileHandler.Update();
	EXPECT_FALSE(resting->bounced);
	EXPECT_TRUE(math::isfinite(resting->pos.y));
	ASSERT_TRUE(expiring->bounced);

	// The order matters: the bounce is armed by the first Update and the lifetime ends after it,
	// so the second Update meets both at once and the lifetime has to win.
	expiring->ttl = 0;
	projectileHandler.Update();
	EXPECT_FALSE(expiring->bounced) << "the pending bounce is dropped";
	EXPECT_EQ(expiring->bounces, 0);
	EXPECT_EQ(BounceCalls(), 0);
	// The whole downward step of 4 from a height of 12 ends near 8, under the ground at 10.
	EXPECT_LT(expiring->pos.y, GroundHeight) << "it went on through the ground";
}

TEST_F(CWeaponProjectileTest, AfterItsLastBounceTheNextContactIsAnImpact)
{
	WeaponDef& def = NewDef();
	def.groundBounce = true;
	def.bounceRebound = 1.0f;
	def.bounceSlip = 1.0f;
	def.numBounce = 2;
	CExplosionLog explosions;
	CTestShot* shot = Fire(def, float3(97.0f, 16.0f, 100.0f), float3(3.0f, -4.0f, 0.0f));
	ASSERT_NE(shot, nullptr);
	// Pulls the shot down again after each rebound; in straight upward flight it would not meet
	// the ground a second time.
	shot->mygravity = -0.5f;
	// Copied while the shot exists. The loop asks the handler for this id before it touches the
	// pointer, because the Update that destroys the shot leaves the pointer dangling.
	const int id = shot->id;
	// The frame limit ends the loop if the shot is never destroyed, and the lookup below then
	// fails.
	for (int frame = 0; frame < 200 && projectileHandler.GetProjectile(id, true) != nullptr; ++frame) {
		if (explosions.entries.empty()) {
			EXPECT_LE(shot->bounces, 2);
		}
		projectileHandler.Update();
	}
	EXPECT_EQ(projectileHandler.GetProjectile(id, true), nullptr) << "exploded and destroyed";
	EXPECT_EQ(BounceCalls(), 2);
	ASSERT_EQ(explosions.entries.size(), 1u);
	EXPECT_NEAR(explosions.entries[0].pos.y, GroundHeight, 0.05f) << "put onto the ground it met";
	EXPECT_EQ(explosions.entries[0].kind, ExplosionHitObject::None);
	EXPECT_EQ(explosions.entries[0].projectileID, id);
}

TEST_F(CWeaponProjectileTest, ANoExplodeShotExplodesOnEveryUnitUntilItIsOutOfRange)
{
	WeaponDef& def = NewDef();
	def.noExplode = true;
	// Measured from the start at x = 100, the limit lies at 600. The units at 200 to 560 are 100
	// to 460 away and the shot survives them; the one at 680 is 580 away, so that hit is its last
	// and the unit at 800 is never reached.
	def.range = 500.0f;
	// Each unit's sphere (radius 12) lies inside one frame's 40-unit step: one hit each.
	const float xs[] = {200.0f, 320.0f, 440.0f, 560.0f, 680.0f, 800.0f};
	std::vector<CUnit*> units;
	for (float x : xs) {
		units.push_back(Spawn("tank", x, 300.0f, 2));
		ASSERT_NE(units.back(), nullptr);
	}
	CExplosionLog explosions;
	CTestShot* shot = Fire(def, float3(100.0f, GroundHeight + 8.0f, 300.0f), float3(40.0f, 0.0f, 0.0f));
	ASSERT_NE(shot, nullptr);
	const int id = shot->id;
	// Thirty frames of 40 cover 1200, well past the last unit at a distance of 700, so a shot that
	// wrongly survived would have hit it too.
	for (int frame = 0; frame < 30 && projectileHandler.GetProjectile(id, true) != nullptr; ++frame)
		projectileHandler.Update();
	EXPECT_EQ(projectileHandler.GetProjectile(id, true), nullptr);
	ASSERT_EQ(explosions.entries.size(), 5u) << "four within range, the fifth ends it";
	for (std::size_t i = 0; i < explosions.entries.size(); ++i) {
		EXPECT_EQ(explosions.entries[i].hit, units[i]);
		EXPECT_EQ(explosions.entries[i].effectScale, 0.3f);
		EXPECT_TRUE(explosions.entries[i].spareOwner);
	}
}

TEST_F(CWeaponProjectileTest, ATargetIsToldApartByItsClassRecordAsACastWouldTellIt)
{
	CUnit* unit = Spawn("tank", 300.0f, 300.0f, 2);
	CFeature* feature = Place("rock", 500.0f, 500.0f);
	const WeaponDef& def = NewDef();
	CTestShot* other = Fire(def, float3(700.0f, 50.0f, 700.0f), float3(0.0f, 0.0f, 5.0f));
	CTestProjectile* effect = NewProjectile<CTestProjectile>(float3(600.0f, 50.0f, 600.0f), float3(), true);
	ASSERT_TRUE(unit != nullptr && feature != nullptr && other != nullptr && effect != nullptr);
	CTestShot* shot = Fire(def, float3(100.0f, 50.0f, 100.0f), float3(0.0f, 0.0f, 5.0f));
	ASSERT_NE(shot, nullptr);
	// The targets cover null, two kinds of solid object, another weapon shot and a projectile that
	// is no weapon shot. dynamic_cast serves as the reference, so each wrong match or miss shows
	// up, including the match of a unit through its base class.
	CWorldObject* const targets[] = {nullptr, unit, feature, other, effect};
	for (CWorldObject* t : targets) {
		shot->target = t;
		const char* name = (t == nullptr) ? "none" : t->GetClass()->name;
		EXPECT_EQ(shot->TargetAs<CSolidObject>(), dynamic_cast<CSolidObject*>(t)) << name;
		EXPECT_EQ(shot->TargetAs<const CUnit>(), dynamic_cast<const CUnit*>(t)) << name;
		EXPECT_EQ(shot->TargetAs<CFeature>(), dynamic_cast<CFeature*>(t)) << name;
		EXPECT_EQ(shot->TargetAs<CWeaponProjectile>(), dynamic_cast<CWeaponProjectile*>(t)) << name;
	}
	// The field was written directly, so it is cleared before the fixture takes the objects down
	// and the shot is not left pointing at one already destroyed.
	shot->target = nullptr;
}

TEST_F(CWeaponProjectileTest, TheHitObjectIsTheLastOneGivenAndTheDirectionIsNormalised)
{
	CUnit* unit = Spawn("tank", 300.0f, 300.0f, 2);
	CFeature* feature = Place("rock", 500.0f, 500.0f);
	ASSERT_TRUE(unit != nullptr && feature != nullptr);
	WeaponDef& def = NewDef();
	def.impactOnly = true;
	def.damages.damageAreaOfEffect = 48.0f;
	// Stands in for a shield hit. It has no owner, and the test uses it only as an address to find
	// again in the explosion's record.
	CWeapon shield(nullptr, &def);
	struct Case {
		const char* name;
		CUnit* unit;
		CFeature* feature;
		CWeapon* weapon;
		int kind;
	};
	// Later arguments win over earlier ones: weapon over feature, feature over unit.
	const Case cases[] = {
	    {"none", nullptr, nullptr, nullptr, ExplosionHitObject::None},
	    {"unit", unit, nullptr, nullptr, ExplosionHitObject::Unit},
	    {"unit and feature", unit, feature, nullptr, ExplosionHitObject::Feature},
	    {"all three", unit, feature, &shield, ExplosionHitObject::Weapon},
	    {"unit and weapon", unit, nullptr, &shield, ExplosionHitObject::Weapon},
	};
	for (const Case& c : cases) {
		CTestShot* shot = Fire(def, float3(100.0f, 50.0f, 100.0f), float3(0.0f, 0.0f, 5.0f));
		ASSERT_NE(shot, nullptr);
		// A new log for each row, so exactly one entry is expected and it belongs to this shot.
		CExplosionLog explosions;
		shot->Explode(c.unit, c.feature, c.weapon, float3(120.0f, 20.0f, 100.0f), float3(0.0f, -3.0f, 4.0f));
		ASSERT_EQ(explosions.entries.size(), 1u) << c.name;
		const CExplosionLog::Entry& e = explosions.entries[0];
		EXPECT_EQ(e.kind, c.kind) << c.name;
		EXPECT_EQ(e.weapon, c.weapon) << c.name;
		EXPECT_EQ(e.pos, float3(120.0f, 20.0f, 100.0f)) << c.name;
		// The direction (0, -3, 4) has length 5, so its y comes out as -3 / 5 = -0.6.
		EXPECT_NEAR(e.dir.y, -0.6f, 1e-5f) << c.name;
		EXPECT_EQ(e.damageAreaOfEffect, 48.0f) << c.name;
		EXPECT_EQ(e.projectileID, shot->id) << c.name;
		EXPECT_TRUE(shot->deleteMe) << c.name;
		// Explode only marks the shot; this Update lets the handler remove it before the next one
		// is fired.
		projectileHandler.Update();
	}
}

TEST_F(CWeaponProjectileTest, HitScanShotsSpanTheirRayAndAreNotTested)
{
	const WeaponDef& beam = NewDef(2);
	// Lends the test shot to code 2 for a single creation. The table is shared, so the entry is
	// reset straight after the call and before the ASSERT, which would leave the test early and
	// keep it set.
	WeaponProjectileFactory::SetCreator(2, &CTestShot::Make);
	ProjectileParams p;
	p.weaponDef = &beam;
	p.pos = float3(100.0f, 50.0f, 100.0f);
	p.end = float3(100.0f, 50.0f, 400.0f);
	const std::uint32_t id = WeaponProjectileFactory::LoadProjectile(p);
	WeaponProjectileFactory::SetCreator(2, nullptr);
	ASSERT_NE(id, ~0u);
	const CProjectile* shot = projectileHandler.GetProjectile(static_cast<int>(id), true);
	EXPECT_TRUE(shot->hitscan);
	EXPECT_FALSE(shot->checkCol);
	// No speed was given: the length of the ray from z = 100 to z = 400 is 300, and it serves as
	// both speed and radius. As the position stays at the start, the radius has to reach to the
	// far end.
	EXPECT_EQ(shot->speed.w, 300.0f);
	EXPECT_EQ(shot->dir, float3(0.0f, 0.0f, 1.0f));
	EXPECT_EQ(shot->radius, 300.0f);
	EXPECT_EQ(shot->pos, p.pos);
}

TEST_F(CWeaponProjectileTest, ASavedShotComesBackWithItsDefinitionAndBounceState)
{
	// A definition the handler knows by name, as the loaded shot has to find its way back to this
	// same object and not to a copy.
	const WeaponDef* gun = weaponDefHandler->GetWeaponDef("gun");
	ASSERT_NE(gun, nullptr);
	ProjectileParams p;
	p.weaponDef = gun;
	p.pos = float3(100.0f, 50.0f, 100.0f);
	p.end = float3(400.0f, 10.0f, 100.0f);
	p.speed = float3(4.0f, 0.0f, 0.0f);
	p.ttl = 33;
	p.weaponID = 0;
	ASSERT_NE(WeaponProjectileFactory::LoadProjectile(p), ~0u);
	auto* shot = static_cast<CWeaponProjectile*>(Registry(true)[0]);
	// The bounce state is written by hand with values that differ from each other, so a member
	// lost or swapped in saving would show.
	shot->bounced = true;
	shot->bounceHitPos = float3(1.0f, 2.0f, 3.0f);
	shot->bounceParams = float3(2.0f, 4.0f, 0.5f);
	shot->bounces = 2;
	const creg_test::Bytes package = creg_test::SavePackage(projectileHandler);
	// The running handler is emptied only after the package has been made, so what is examined
	// next can only have come from the package.
	projectileHandler.Kill();
	projectileHandler.Init();

	CProjectileHandler* loaded = creg_test::LoadPackage<CProjectileHandler>(package);
	ASSERT_NE(loaded, nullptr);
	ASSERT_EQ(loaded->projectiles[true].size(), 1u);
	// A cast that succeeds shows the shot was rebuilt as its own class and not as the base it is
	// stored under.
	const auto* back = dynamic_cast<const CTestShot*>(loaded->projectiles[true][0]);
	ASSERT_NE(back, nullptr);
	EXPECT_EQ(back->weaponDef, gun);
	ASSERT_NE(back->damages, nullptr);
	// Compares the numbers, as the loaded shot need not point at the same damages record.
	EXPECT_EQ(back->damages->damages, gun->damages.damages);
	EXPECT_EQ(back->startPos, p.pos);
	EXPECT_EQ(back->targetPos, p.end);
	EXPECT_EQ(back->ttl, 33);
	EXPECT_EQ(back->weaponNum, 0);
	EXPECT_TRUE(back->bounced);
	EXPECT_EQ(back->bounceHitPos, float3(1.0f, 2.0f, 3.0f));
	EXPECT_EQ(back->bounceParams, float3(2.0f, 4.0f, 0.5f));
	EXPECT_EQ(back->bounces, 2);
	// The loaded projectiles pass to the running handler, which will destroy them in the fixture's
	// clean-up. The temporary handler's lists are emptied before it is deleted, so that no
	// projectile has two owners.
	projectileHandler.projectiles = loaded->projectiles;
	loaded->projectiles = {};
	CProjectileHandler::creg_class.DeleteInstance(loaded);
}
