// Shield weapons: the starting power, absorbing and letting through, what a
// repulser pays for mirrored and pushed shots, which ally teams a smart shield
// lets through, hits from inside an exterior shield, overlapping shields, the
// quad-field registration of a moving shield, regeneration, beams blocked at
// the surface, the pool of bubble colours and the colour itself.
#include "Rendering/Env/Particles/Effects/EffectsMaker.h"
#include "Rendering/Env/Particles/Effects/RepulseGfx.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectile.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Weapons/PlasmaRepulser.h"
#include "Sim/World/QuadField.h"
#include "WeaponTestUtil.h"

#include <gtest/gtest.h>

namespace {
class ShieldTest : public CWeaponWorldTest {
protected:
	void SetUp() override
	{
		CWeaponWorldTest::SetUp();
		// the shells and lasers of this file fly
		WeaponProjectileFactory::SetCreator(8, nullptr);
		carrier = SpawnSeen("tank", 500.0f, 500.0f, 2);
		// Enough metal and energy that costs are met unless a test lowers them. Energy is the
		// second number, the one the tests read back.
		teamHandler.Team(2)->res = SResourcePack(1000.0f, 1000.0f);
	}

	/// A shield of radius 50 with 100 power that stops shields' type 1.
	WeaponDef& ShieldDef()
	{
		WeaponDef& d = NewDef("Shield");
		d.projectileType = 1;
		d.isShield = true;
		d.shieldRadius = 50.0f;
		d.shieldPower = 100.0f;
		d.shieldStartingPower = 100.0f;
		// This mask must share a bit with a shot's interceptedByShieldType, which Shot sets to 1,
		// or the shield ignores the shot.
		d.shieldInterceptType = 1;
		return d;
	}
	CPlasmaRepulser* ArmShield(CUnit* u, const WeaponDef& def)
	{
		auto* s = dynamic_cast<CPlasmaRepulser*>(Arm(u, def));
		EXPECT_NE(s, nullptr);
		return s;
	}

	/// A shot of the type code, with that default damage, at pos flying along speed.
	CWeaponProjectile* Shot(int code, float damage, const float3& pos, const float3& speed)
	{
		// Type code 128 needs the laser weapon; the other code used here, 8, is a shell. Each shot
		// gets a fresh definition, so damages do not mix.
		WeaponDef& d = NewDef(code == 128 ? "LaserCannon" : "Cannon");
		d.projectileType = code;
		d.interceptedByShieldType = 1;
		d.damages.SetDefaultDamage(damage);
		d.duration = 0.1f;
		d.intensity = 1.0f;
		ProjectileParams p;
		p.weaponDef = &d;
		p.pos = pos;
		p.end = pos + speed * 20.0f;
		p.speed = speed;
		p.ttl = 100;
		const std::uint32_t id = WeaponProjectileFactory::LoadProjectile(p);
		// The factory reports a projectile it did not create with the id ~0u, which must not be
		// used for the lookup below.
		EXPECT_NE(id, ~0u);
		auto* shot = static_cast<CWeaponProjectile*>(projectileHandler.GetProjectile(static_cast<int>(id), true));
		// Without gravity the shot keeps its straight, level course, so the positions in the tests
		// can be worked out by hand.
		shot->mygravity = 0.0f;
		return shot;
	}

	static std::size_t RepulseVisuals() { return projectileHandler.GetProjectilesOf<CRepulseGfx>().size(); }

	CUnit* carrier = nullptr;
};
} // namespace

TEST_F(ShieldTest, AShieldStartsAtTheSingleFloatSumAndOneWithoutPowerHoldsTenMillionForEver)
{
	struct Case {
		float power;
		float starting;
		float expected;
	};
	// 10,000,000 + (start - 10,000,000) in single precision: halves round to even
	const Case cases[] = {{0.0f, 500.0f, 10000000.0f}, {100.0f, 0.5f, 0.0f}, {100.0f, 1.5f, 2.0f}, {100.0f, 40.0f, 40.0f}};
	for (const Case& c : cases) {
		WeaponDef& def = ShieldDef();
		def.shieldPower = c.power;
		def.shieldStartingPower = c.starting;
		def.shieldPowerRegen = 100.0f;
		CPlasmaRepulser* s = ArmShield(carrier, def);
		// No Update has run yet, so the regeneration set above has not touched the value.
		EXPECT_EQ(s->curPower, c.expected) << c.power << ", " << c.starting;
		CWeaponLoader::GetInstance()->FreeWeapons(carrier);
	}

	// without power: nothing drains it and nothing regrows it
	WeaponDef& def = ShieldDef();
	def.shieldPower = 0.0f;
	def.shieldPowerRegen = 100.0f;
	CPlasmaRepulser* s = ArmShield(carrier, def);
	CWeaponProjectile* shell = Shot(8, 400.0f, float3(400.0f, 20.0f, 500.0f), float3(10.0f, 0.0f, 0.0f));
	EXPECT_TRUE(s->IncomingProjectile(shell, float3(450.0f, 20.0f, 500.0f)));
	// At 100 a second the shield would gain over 3 a frame, which is large enough to show even at
	// ten million.
	for (int f = 1; f <= 40; ++f) {
		gs->frameNum = f;
		s->Update();
	}
	EXPECT_EQ(s->curPower, 10000000.0f);
}

TEST_F(ShieldTest, AShotIsAbsorbedWhileThePowerLastsAndOneThatExceedsItPassesUncharged)
{
	WeaponDef& def = ShieldDef();
	def.shieldRechargeDelay = 60;
	def.visibleShieldHitFrames = 5;
	def.shieldResourceUse = SResourcePack(0.0f, 10.0f);
	CPlasmaRepulser* s = ArmShield(carrier, def);
	// The western point of the bubble: 50, the radius, away from the carrier at x 500.
	const float3 hit(450.0f, 20.0f, 500.0f);

	CWeaponProjectile* first = Shot(8, 40.0f, float3(400.0f, 20.0f, 500.0f), float3(10.0f, 0.0f, 0.0f));
	// 40 damage against 100 power is absorbed. It costs the power, 10 energy, the recharge delay
	// and the highlight, and the shot itself.
	EXPECT_TRUE(s->IncomingProjectile(first, hit));
	EXPECT_EQ(s->curPower, 60.0f);
	EXPECT_EQ(s->rechargeDelay, 60);
	EXPECT_EQ(s->hitFrameCount, 5);
	EXPECT_TRUE(first->deleteMe) << "the shot exploded on the shield";
	EXPECT_FLOAT_EQ(teamHandler.Team(2)->res.energy, 990.0f);

	// 30 is less than the shot's 40. The delay and the hit frames get values that a charged hit
	// would overwrite with 60 and 5.
	s->curPower = 30.0f;
	s->rechargeDelay = 7;
	s->hitFrameCount = 0;
	CWeaponProjectile* strong = Shot(8, 40.0f, float3(400.0f, 20.0f, 500.0f), float3(10.0f, 0.0f, 0.0f));
	EXPECT_FALSE(s->IncomingProjectile(strong, hit));
	EXPECT_EQ(s->curPower, 30.0f);
	EXPECT_EQ(s->rechargeDelay, 7) << "a shot that passes leaves the delay alone";
	EXPECT_EQ(s->hitFrameCount, 0);
	EXPECT_FALSE(strong->deleteMe);

	// a team without the shield's running cost has no shield
	teamHandler.Team(2)->res = SResourcePack(1000.0f, 5.0f);
	CWeaponProjectile* weak = Shot(8, 10.0f, float3(400.0f, 20.0f, 500.0f), float3(10.0f, 0.0f, 0.0f));
	// The power of 30 would cover this shot's 10 damage, so the team's 5 energy against a cost of
	// 10 is what lets it through.
	EXPECT_FALSE(s->IncomingProjectile(weak, hit));
	EXPECT_EQ(s->curPower, 30.0f);
}

TEST_F(ShieldTest, ARepulserPaysOnceForAMirroredLaserAndAThirtiethAFrameForAPushedShell)
{
	const CEffectsMaker effects; // the effects side builds what the simulation announces
	WeaponDef& def = ShieldDef();
	def.shieldPower = 1000.0f;
	def.shieldStartingPower = 1000.0f;
	def.shieldRepulser = true;
	def.visibleShieldRepulse = true;
	def.shieldForce = 2.0f;
	def.shieldMaxSpeed = 100.0f;
	def.shieldResourceUse = SResourcePack(0.0f, 30.0f);
	CPlasmaRepulser* s = ArmShield(carrier, def);
	const float3 hit(450.0f, 20.0f, 500.0f);

	CWeaponProjectile* laser = Shot(128, 60.0f, float3(440.0f, 20.0f, 500.0f), float3(10.0f, 0.0f, 0.0f));
	// False tells the caller that the shot lives on, although the shield has acted on it and
	// charged 60 power and 30 energy.
	EXPECT_FALSE(s->IncomingProjectile(laser, hit)) << "a repulser absorbs nothing";
	EXPECT_FLOAT_EQ(s->curPower, 940.0f);
	EXPECT_FLOAT_EQ(teamHandler.Team(2)->res.energy, 970.0f);
	EXPECT_LT(laser->speed.x, 0.0f) << "mirrored";
	EXPECT_EQ(RepulseVisuals(), 1u);
	// going away now: not affected, nothing paid
	EXPECT_FALSE(s->IncomingProjectile(laser, hit));
	EXPECT_FLOAT_EQ(s->curPower, 940.0f);

	CWeaponProjectile* shell = Shot(8, 60.0f, float3(440.0f, 20.0f, 510.0f), float3(10.0f, 0.0f, 0.0f));
	for (int frame = 0; frame < 3; ++frame)
		EXPECT_FALSE(s->IncomingProjectile(shell, hit));
	// Each call stands for one frame and takes a thirtieth: 60 / 30 = 2 power and 30 / 30 = 1
	// energy. Three frames leave 934 power and 967 energy.
	EXPECT_FLOAT_EQ(s->curPower, 940.0f - 3.0f * (60.0f / 30.0f));
	EXPECT_FLOAT_EQ(teamHandler.Team(2)->res.energy, 970.0f - 3.0f);
	EXPECT_EQ(RepulseVisuals(), 2u) << "one visual for each projectile, in its first frame";
	// The laser stays listed after its single payment, next to the shell.
	EXPECT_EQ(s->repulsedProjectiles.size(), 2u);
	EXPECT_TRUE(s->IsRepulsing(shell));

	// a dead projectile leaves the list
	shell->Delete();
	// The handler's pass takes the deleted shell away, and the shield must drop it then or keep a
	// pointer to a dead object.
	projectileHandler.Update();
	EXPECT_FALSE(s->IsRepulsing(shell));
	EXPECT_EQ(s->repulsedProjectiles.size(), 1u);
}

TEST_F(ShieldTest, ASmartShieldLetsThroughOnlyAllyTeamsThatCountItsOwnAsAnAlly)
{
	WeaponDef& def = ShieldDef();
	def.smartShield = true;
	CPlasmaRepulser* s = ArmShield(carrier, def);
	const int own = carrier->allyteam;
	// The world of these tests has the ally teams 0 and 1, so this is the one that is not the
	// carrier's.
	const int other = 1 - own;
	struct Case {
		const char* name;
		unsigned mask;
		int allyTeam;
		bool stops;
	};
	// A shot without an ally team, or with a number the table does not hold, counts as hostile.
	// The last row fails on the mask before friendship matters.
	const Case cases[] = {
	    {"its own ally team", 1, own, false},    {"an enemy", 1, other, true},
	    {"no ally team", 1, -1, true},            {"a number outside the table", 1, 99, true},
	    {"a mask it does not stop", 2, other, false},
	};
	for (const Case& c : cases)
		EXPECT_EQ(s->CanIntercept(c.mask, c.allyTeam), c.stops) << c.name;

	// The ally table has a direction: this entry says that the shield's side counts the shooter's
	// as an ally, and the shield asks for the reverse.
	teamHandler.SetAllied(own, other, true);
	EXPECT_TRUE(s->CanIntercept(1, other)) << "the shield's friendship is not the shooter's";
	teamHandler.SetAllied(other, own, true);
	EXPECT_FALSE(s->CanIntercept(1, other));

	// The armed shield reads its definition live, so the flag takes effect without arming it
	// again.
	def.smartShield = false;
	EXPECT_TRUE(s->CanIntercept(1, own)) << "a plain shield stops everybody";
	s->isEnabled = false;
	EXPECT_FALSE(s->CanIntercept(1, other)) << "switched off";
	// Switched on again so that the stun is the sole reason for the refusal below.
	s->isEnabled = true;
	carrier->stunned = true;
	EXPECT_FALSE(s->CanIntercept(1, other)) << "its unit stunned";
}

TEST_F(ShieldTest, AnExteriorShieldIgnoresShotsFromInsideUnlessItIsPushingThem)
{
	WeaponDef& def = ShieldDef();
	CPlasmaRepulser* s = ArmShield(carrier, def);
	// The shell starts at the carrier's own place, well inside the radius of 50.
	CWeaponProjectile* shell = Shot(8, 10.0f, float3(500.0f, 20.0f, 500.0f), float3(10.0f, 0.0f, 0.0f));
	EXPECT_FALSE(s->IgnoreInteriorHit(shell));
	def.exteriorShield = true;
	EXPECT_TRUE(s->IgnoreInteriorHit(shell));
	def.shieldRepulser = true;
	def.shieldMaxSpeed = 100.0f;
	def.shieldForce = 1.0f;
	EXPECT_TRUE(s->IgnoreInteriorHit(shell)) << "not pushed yet";
	// Called for its side effect: the shield starts to push the shell and lists it. From then on
	// the shell must not be ignored, or the push would end halfway.
	s->IncomingProjectile(shell, float3(550.0f, 20.0f, 500.0f));
	EXPECT_FALSE(s->IgnoreInteriorHit(shell));
}

TEST_F(ShieldTest, ASecondOverlappingShieldIsAskedOnlyWhenTheFirstDidNotAbsorb)
{
	// Five units apart with radius 50 each, so the two bubbles overlap almost completely.
	CUnit* second = SpawnSeen("tank", 505.0f, 500.0f, 2);
	WeaponDef& def = ShieldDef();
	CPlasmaRepulser* a = ArmShield(carrier, def);
	CPlasmaRepulser* b = ArmShield(second, def);
	// The shell goes from x 420 to 480 in three updates of 20, which takes it past both western
	// surfaces, at 450 and 455.
	const auto fire = [&] {
		Shot(8, 40.0f, float3(420.0f, carrier->pos.y + 1.0f, 500.0f), float3(20.0f, 0.0f, 0.0f));
		for (int i = 0; i < 3; ++i)
			projectileHandler.Update();
	};
	fire();
	// Which of the two is asked first is left open here, so the sum is checked: 200 - 40.
	EXPECT_EQ(a->curPower + b->curPower, 160.0f) << "one of them took it";
	a->curPower = 10.0f;
	// The first shot may have drained this one, so both powers are set anew. Only b can pay for 40
	// damage now.
	b->curPower = 100.0f;
	fire();
	EXPECT_EQ(a->curPower, 10.0f);
	EXPECT_EQ(b->curPower, 60.0f) << "too weak the first, the second took it";
}

TEST_F(ShieldTest, AMovedShieldIsListedInItsNewQuadsInTheSameFrame)
{
	CPlasmaRepulser* s = ArmShield(carrier, ShieldDef());
	gs->frameNum = 1;
	s->Update();
	EXPECT_EQ(s->deltaMuzzlePos, float3()) << "the first frame has nothing to measure against";
	// A copy, because the shield replaces its own list when it moves.
	const std::vector<int> before = s->quads;

	// A relative move of 300, far enough to change the quads that the shield covers.
	carrier->Move(float3(300.0f, 0.0f, 0.0f), true);
	gs->frameNum = 2;
	s->Update();
	QuadFieldQuery q;
	quadField.GetQuads(q, s->weaponMuzzlePos, s->radius);
	EXPECT_EQ(s->quads, *q.quads);
	EXPECT_NE(s->quads, before);
	EXPECT_FLOAT_EQ(s->deltaMuzzlePos.x, 300.0f);
	for (int qi : s->quads) {
		const auto& list = quadField.GetQuad(qi).repulsers;
		// Exactly one entry in each quad: a missing one would let shots through and a second one
		// would ask the shield twice.
		EXPECT_EQ(std::count(list.begin(), list.end(), s), 1);
	}
}

TEST_F(ShieldTest, ADeadShieldsBubbleEntryGoesToTheNextShield)
{
	const WeaponDef& def = ShieldDef();
	CPlasmaRepulser* first = ArmShield(carrier, def);
	// The index is copied out since the shield is gone after FreeWeapons.
	const int index = first->scIndex;
	const std::size_t entries = sscPool.sscs.size();
	CWeaponLoader::GetInstance()->FreeWeapons(carrier);
	// A dead shield's entry stays in the pool with no owner, so the indices held by other shields
	// remain valid.
	EXPECT_EQ(sscPool.sscs[static_cast<std::size_t>(index)].shield, nullptr);
	CPlasmaRepulser* next = ArmShield(carrier, def);
	EXPECT_EQ(next->scIndex, index);
	// An unchanged size shows that the freed entry was reused and not that a new one was added.
	EXPECT_EQ(sscPool.sscs.size(), entries);
	EXPECT_EQ(sscPool.sscs[static_cast<std::size_t>(index)].shield, next);
}

TEST_F(ShieldTest, AShieldRegrowsFromResourcesOnceItsDelayRanOutAndOnlyWhileActive)
{
	WeaponDef& def = ShieldDef();
	def.shieldStartingPower = 50.0f;
	def.shieldPowerRegen = 30.0f;
	// Given per second like the power: 60 energy a second is 2 a frame.
	def.shieldPowerRegenResource = SResourcePack(0.0f, 60.0f);
	CPlasmaRepulser* s = ArmShield(carrier, def);
	s->rechargeDelay = 3;
	const auto frames = [&](int n) {
		for (int i = 0; i < n; ++i) {
			++gs->frameNum;
			s->Update();
		}
	};
	// A delay of 3 holds the shield back for two frames; in the third it runs out and the power
	// already grows.
	frames(2);
	EXPECT_EQ(s->curPower, 50.0f) << "the delay runs";
	frames(1);
	EXPECT_FLOAT_EQ(s->curPower, 51.0f) << "30 a second is 1 a frame";
	EXPECT_FLOAT_EQ(teamHandler.Team(2)->res.energy, 998.0f);
	s->isEnabled = false;
	frames(1);
	EXPECT_FLOAT_EQ(s->curPower, 51.0f) << "switched off";
	s->isEnabled = true;
	teamHandler.Team(2)->res = SResourcePack(0.0f, 0.0f);
	frames(1);
	EXPECT_FLOAT_EQ(s->curPower, 51.0f) << "no energy";
	teamHandler.Team(2)->res = SResourcePack(1000.0f, 1000.0f);
	s->curPower = 99.5f;
	// The first frame finds 99.5, below the maximum of 100, and adds a full 1. The second finds
	// 100.5 and adds nothing.
	frames(2);
	EXPECT_FLOAT_EQ(s->curPower, 100.5f) << "the last frame's growth is not clamped";
}

TEST_F(ShieldTest, ABeamIsStoppedAtTheSurfaceWithoutResourcesDelayOrHighlight)
{
	WeaponDef& def = ShieldDef();
	def.visibleShieldHitFrames = 5;
	def.shieldRechargeDelay = 60;
	def.shieldResourceUse = SResourcePack(0.0f, 10.0f);
	CPlasmaRepulser* s = ArmShield(carrier, def);
	CUnit* shooter = SpawnSeen("tank", 200.0f, 500.0f, 0);
	WeaponDef& beamDef = NewDef("BeamLaser");
	beamDef.projectileType = 2;
	beamDef.damages.SetDefaultDamage(40.0f);
	CWeapon* beam = Arm(shooter, beamDef);

	// The last argument scales the damage charged: 40 * 0.5 = 20, which leaves 80.
	EXPECT_TRUE(s->IncomingBeam(beam, shooter->pos, float3(450.0f, 20.0f, 500.0f), 0.5f));
	EXPECT_EQ(s->curPower, 80.0f) << "the damage times the multiplier";
	EXPECT_EQ(s->rechargeDelay, 0);
	EXPECT_EQ(s->hitFrameCount, 0);
	EXPECT_FLOAT_EQ(teamHandler.Team(2)->res.energy, 1000.0f);
	// 30 would cover the scaled 20 but not the full 40, so the beam goes through.
	s->curPower = 30.0f;
	EXPECT_FALSE(s->IncomingBeam(beam, shooter->pos, float3(450.0f, 20.0f, 500.0f), 0.5f))
	    << "the full damage counts against the power, before the multiplier";

	def.shieldPower = 0.0f;
	// The starting power is worked out when the weapon is armed, so the shield has to be built
	// again for a maximum of 0.
	CWeaponLoader::GetInstance()->FreeWeapons(carrier);
	CPlasmaRepulser* endless = ArmShield(carrier, def);
	EXPECT_TRUE(endless->IncomingBeam(beam, shooter->pos, float3(450.0f, 20.0f, 500.0f), 1.0f));
	EXPECT_EQ(endless->curPower, 10000000.0f) << "a shield without power never loses any";
}

TEST_F(ShieldTest, TheBubbleRunsFromTheBadToTheGoodColourAndFlaresAfterAHit)
{
	WeaponDef& def = ShieldDef();
	def.visibleShield = false;
	def.visibleShieldHitFrames = 10;
	def.shieldAlpha = 0.5f;
	def.shieldGoodColor = float4(0.0f, 1.0f, 0.0f, 1.0f);
	def.shieldBadColor = float4(1.0f, 0.0f, 0.0f, 1.0f);
	CPlasmaRepulser* s = ArmShield(carrier, def);
	const ShieldSegmentCollection& c = sscPool.sscs[static_cast<std::size_t>(s->scIndex)];
	EXPECT_FLOAT_EQ(c.size, 50.0f);
	s->Update();
	EXPECT_EQ(c.color.a, 0) << "an invisible shield shows only a hit";

	// Update counts the hit frames down before it colours the bubble, so 11 leaves 10 of 10, a
	// full flare: 0.5 * 255 = 127.5, cut to 127.
	s->hitFrameCount = 11;
	s->Update();
	EXPECT_EQ(c.color.r, 0);
	EXPECT_EQ(c.color.g, 127) << "good at full power, times the alpha 0.5";
	EXPECT_EQ(c.color.a, 127);

	// Shown all the time from here on, so the colour no longer depends on a hit and follows the
	// power alone.
	def.visibleShield = true;
	s->hitFrameCount = 0;
	s->curPower = 0.0f;
	s->Update();
	EXPECT_EQ(c.color.r, 127) << "bad without power";
	EXPECT_EQ(c.color.g, 0);
}

// A save holds no bubble (it is drawn state): a shield read back takes an entry of the
// pool again and shows its bubble there.
TEST_F(ShieldTest, ALoadedShieldTakesABubbleAgain)
{
	WeaponDef& def = ShieldDef();
	def.visibleShield = true;
	CPlasmaRepulser* s = ArmShield(carrier, def);
	// what a load leaves: the pool without the saving game's bubbles, the entry unknown
	sscPool.sscs[static_cast<std::size_t>(s->scIndex)].Kill();
	// Gives the index back to the pool as free, as a shield's death would, so PostLoad may take it
	// again.
	sscPool.idcs.push_back(s->scIndex);
	s->scIndex = -1;
	s->PostLoad();
	// An index of -1 would be used to look up the pool below, so the test stops here if no entry
	// was taken.
	ASSERT_GE(s->scIndex, 0);
	const ShieldSegmentCollection& c = sscPool.sscs[static_cast<std::size_t>(s->scIndex)];
	EXPECT_EQ(c.shield, s);
	EXPECT_FLOAT_EQ(c.size, 50.0f);
	EXPECT_EQ(c.shieldSegments.size(), static_cast<std::size_t>(ShieldSegmentCollection::NumSegments));
}

TEST_F(ShieldTest, EveryShieldKeepsItsOwnBubbleWhileThePoolGrows)
{
	const WeaponDef& def = ShieldDef();
	std::vector<CPlasmaRepulser*> shields;
	// Enough shields to make the pool grow while earlier ones are in use, which is why a shield
	// keeps an index and not a pointer.
	for (int i = 0; i < 40; ++i)
		shields.push_back(ArmShield(SpawnSeen("tank", 100.0f + i * 20.0f, 200.0f, 2), def));
	for (CPlasmaRepulser* s : shields) {
		ASSERT_GE(s->scIndex, 0);
		EXPECT_EQ(sscPool.sscs[static_cast<std::size_t>(s->scIndex)].shield, s);
		s->hitFrameCount = 3;
		// Update reaches the bubble through the index, so this runs every shield against its entry
		// after the last growth.
		s->Update();
	}
}
