// Flames and torpedoes: how long a flame collides, its slide along the ground,
// its growth and push; a torpedo's fall above the water, its steering, aim
// point and acceleration, its bubbles and its drawn body.
#include "Rendering/Env/Particles/Effects/BubbleProjectile.h"
#include "Rendering/Env/Particles/Effects/EffectsMaker.h"
#include "Sim/Projectiles/WeaponProjectiles/FlameProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/TorpedoProjectile.h"
#include "WeaponShotsTestUtil.h"

#include <gtest/gtest.h>

namespace {
class DriftingShotsTest : public CWeaponShotsTest {
protected:
	// Size 10 times collision size 0.5 gives these flames a starting radius of 5. The duration
	// decides which share of the life collides.
	WeaponDef& FlameDef(float duration)
	{
		WeaponDef& d = NewDef(32);
		d.size = 10.0f;
		d.collisionSize = 0.5f;
		d.duration = duration;
		return d;
	}
	WeaponDef& TorpedoDef(bool submissile)
	{
		WeaponDef& d = NewDef(2048);
		d.projectilespeed = 5.0f;
		d.submissile = submissile;
		return d;
	}
	// Without a target the aim point is p.end, 300 along +x from the start, whatever direction the
	// torpedo is launched in.
	CTorpedoProjectile* Torpedo(const WeaponDef& def, const float3& pos, const float3& speed, float tracking,
	                            CWorldObject* target = nullptr, int ttl = 50)
	{
		ProjectileParams p;
		p.weaponDef = &def;
		p.pos = pos;
		p.end = pos + float3(300.0f, 0.0f, 0.0f);
		p.speed = speed;
		p.ttl = ttl;
		p.tracking = tracking;
		p.target = target;
		return Shoot<CTorpedoProjectile>(p);
	}
	// Counts the bubbles of every torpedo so far, so the tests compare it before and after an
	// update.
	static std::size_t Bubbles() { return projectileHandler.GetProjectilesOf<CBubbleProjectile>().size(); }
};
} // namespace

TEST_F(DriftingShotsTest, AFlameCollidesForTheFirstPartOfItsLifeOrAllOfItAndEndsAtItsEnd)
{
	struct Case {
		float duration;
		int collidingFrames;
	};
	// 8 frames of life: 1 / duration of it collides
	const Case cases[] = {{2.0f, 4}, {1.0f, 8}, {0.5f, 8}};
	// A duration of 2 gives 8 / 2 = 4 colliding frames. A duration of 0.5 would give 16, but the
	// flame ends after 8.
	for (const Case& c : cases) {
		CFlameProjectile* f = Shoot<CFlameProjectile>(FlameDef(c.duration), float3(100, 50, 100), float3(1, 0, 0), 8);
		ASSERT_NE(f, nullptr);
		EXPECT_EQ(f->projectileType, 32);
		EXPECT_FLOAT_EQ(f->radius, 5.0f) << "size x collision size";
		int colliding = 0;
		int frames = 0;
		// The limit of 20 makes a flame that never ends fail the frame count instead of hanging
		// the test.
		while (!f->deleteMe && frames < 20) {
			f->Update();
			++frames;
			colliding += f->checkCol ? 1 : 0;
		}
		EXPECT_EQ(frames, 8) << c.duration;
		EXPECT_EQ(colliding, c.collidingFrames) << c.duration;
	}

	// no lifetime: gone in the first update
	CFlameProjectile* none = Shoot<CFlameProjectile>(FlameDef(1.0f), float3(100, 50, 100), float3(1, 0, 0), 0);
	none->Update();
	EXPECT_TRUE(none->deleteMe);
}

TEST_F(DriftingShotsTest, AFlameSlidesOnTheGroundRisingAndAgingAndGrowsAndDrifts)
{
	WeaponDef& def = FlameDef(1.0f);
	def.sizeGrowth = 0.5f;
	ProjectileParams p;
	p.weaponDef = &def;
	p.pos = float3(100, 12, 100);
	p.speed = float3(3, -2, 1);
	p.spread = float3(0, 0.1f, 0);
	p.ttl = 20;
	CFlameProjectile* f = Shoot<CFlameProjectile>(p);
	const float y = f->pos.y;
	// Called directly, so the effect of touching the ground is seen apart from that of an update.
	// The downward -2 is taken out of the speed and the horizontal part stays.
	f->Collision();
	EXPECT_FALSE(f->deleteMe) << "the ground does not end a flame";
	EXPECT_NEAR(f->speed.x, 3.0f, 1e-4f);
	EXPECT_NEAR(f->speed.y, 0.0f, 1e-4f);
	EXPECT_NEAR(f->speed.z, 1.0f, 1e-4f);
	EXPECT_FLOAT_EQ(f->pos.y, y + 0.05f);
	// One twentieth of the life, as the lifetime is 20 frames: the contact ages the flame by a
	// frame, and the update below adds another.
	EXPECT_FLOAT_EQ(f->curTime, 0.05f);

	f->Update();
	EXPECT_NEAR(f->speed.y, 0.1f, 1e-4f) << "the spread is added each frame";
	EXPECT_FLOAT_EQ(f->curTime, 0.1f);
	// The starting radius of 5 plus one frame's growth of 0.5; the draw radius follows as 0.5 x
	// 5.5.
	EXPECT_FLOAT_EQ(f->radius, 5.5f);
	EXPECT_FLOAT_EQ(f->drawRadius, 2.75f) << "collision size x radius";
	EXPECT_EQ(f->ShieldRepulse(float3(90, 12, 100), 1.0f, 100.0f), 2) << "a shield pushes flames";
}

TEST_F(DriftingShotsTest, ADroppedTorpedoSpendsNoLifetimeAboveWaterAndASubMissileSteersThere)
{
	CTorpedoProjectile* t = Torpedo(TorpedoDef(false), float3(100, 40, 100), float3(2, 0, 0), 0.5f);
	ASSERT_NE(t, nullptr);
	EXPECT_EQ(t->projectileType, 2048);
	// The speed meant here is the definition's 5, not the launch speed of 2.
	EXPECT_FLOAT_EQ(t->drawRadius, 40.0f) << "8 x the speed";
	const float g = t->mygravity;
	// Without a downward pull the torpedo would not reach the water and the loop below would prove
	// nothing.
	ASSERT_LT(g, 0.0f);
	int frames = 0;
	while (t->pos.y > 0.0f && frames < 200) {
		t->Update();
		++frames;
		// The frame that crosses the surface is left out here. The check for 49 after one more
		// update covers it: the crossing must have cost no lifetime either.
		if (t->pos.y > 0.0f) {
			EXPECT_EQ(t->ttl, 50) << "frame " << frames;
		}
	}
	EXPECT_FLOAT_EQ(t->speed.x, 2.0f) << "it only falls";
	t->Update();
	EXPECT_EQ(t->ttl, 49) << "in the water the lifetime runs";

	// Launched along +z with its aim point towards +x, so a positive dir.x can only come from
	// steering. The high tracking makes one update enough to see it.
	CTorpedoProjectile* sub = Torpedo(TorpedoDef(true), float3(100, 40, 100), float3(0, 0, 2), 2.0f);
	sub->Update();
	EXPECT_EQ(sub->ttl, 49);
	EXPECT_GT(sub->dir.x, 0.5f) << "it turned towards its aim point in the air";
}

TEST_F(DriftingShotsTest, ATorpedoAimsAtTheSurfaceBelowATargetAboveTheWater)
{
	CUnit* target = Spawn("tank", 300.0f, 100.0f, 2);
	// With an aim position at or below the surface, both kinds of torpedo could aim at the same
	// height and the test would not tell them apart.
	ASSERT_GT(target->aimPos.y, 0.0f);
	for (const bool sub : {false, true}) {
		CTorpedoProjectile* t = Torpedo(TorpedoDef(sub), float3(100, -20, 100), float3(2, 0, 0), 0.1f, target);
		// The aim point is compared exactly with the target's position, so no targeting error may
		// be mixed in.
		t->ignoreError = true;
		t->UpdateTargetingPos();
		EXPECT_FLOAT_EQ(t->targetPos.x, target->aimPos.x);
		// Only the height differs: the plain torpedo stops at the surface, the submissile keeps
		// the target's own height.
		EXPECT_FLOAT_EQ(t->targetPos.y, sub ? float(target->aimPos.y) : 0.0f) << sub;
	}
}

TEST_F(DriftingShotsTest, ATorpedoSpeedsUpByItsTrackingButAtLeastTwoTenthsUpToItsMaximum)
{
	struct Case {
		float tracking;
		std::vector<float> speeds;
	};
	// from 4.05 towards 5: the last step may overshoot
	const Case cases[] = {{0.05f, {4.25f, 4.45f, 4.65f, 4.85f, 5.05f, 5.05f}}, {0.3f, {4.35f, 4.65f, 4.95f, 5.25f, 5.25f}}};
	// A tracking of 0.05 is raised to steps of 0.2, while 0.3 is used as it is. A step is taken as
	// long as the speed is below 5, so 4.85 becomes 5.05 and stays there. From 4.05 neither step
	// size lands on 5 itself, so rounding cannot decide the outcome.
	for (const Case& c : cases) {
		// Starts under water, since a plain torpedo above it only falls and would not accelerate.
		CTorpedoProjectile* t = Torpedo(TorpedoDef(false), float3(100, -20, 100), float3(4.05f, 0, 0), c.tracking);
		for (const float expected : c.speeds) {
			t->Update();
			EXPECT_NEAR(t->speed.w, expected, 1e-4f) << c.tracking;
		}
	}
}

TEST_F(DriftingShotsTest, ADeepTorpedoBubblesEveryOneOrTwoFramesAfterItsFirstFour)
{
	// Has to live through both halves: without it no bubbles would be built, and the check on the
	// shallow torpedo would pass at any depth.
	const CEffectsMaker effects; // the effects side builds what the simulation announces
	CTorpedoProjectile* t = Torpedo(TorpedoDef(false), float3(100, -10, 100), float3(), 0.1f);
	t->luaMoveCtrl = true;
	std::vector<int> bubbleFrames;
	for (int frame = 1; frame <= 20; ++frame) {
		const std::size_t before = Bubbles();
		t->Update();
		if (Bubbles() > before)
			bubbleFrames.push_back(frame);
	}
	// Gaps of at most 2 from frame 4 to 20 give 9 bubbles at the fewest, so 8 leaves a little
	// room. The check also guards the access to the first element below.
	ASSERT_GE(bubbleFrames.size(), 8u);
	EXPECT_EQ(bubbleFrames[0], 4);
	for (std::size_t i = 1; i < bubbleFrames.size(); ++i) {
		const int gap = bubbleFrames[i] - bubbleFrames[i - 1];
		EXPECT_TRUE(gap == 1 || gap == 2) << gap;
	}

	// shallower than 2: no bubbles
	CTorpedoProjectile* shallow = Torpedo(TorpedoDef(false), float3(200, -1, 100), float3(), 0.1f);
	shallow->luaMoveCtrl = true;
	// The deep torpedo's bubbles may still be there, so the count is compared with this value and
	// not with zero.
	const std::size_t before = Bubbles();
	for (int frame = 0; frame < 10; ++frame)
		shallow->Update();
	EXPECT_EQ(Bubbles(), before);
}

TEST_F(DriftingShotsTest, ATorpedoWithoutAModelIsDrawnAsEightQuads)
{
	// Flying along +x puts the nose straight ahead on that axis, so the tip can be checked by x
	// alone.
	CTorpedoProjectile* t = Torpedo(TorpedoDef(false), float3(100, -10, 100), float3(2, 0, 0), 0.1f);
	EXPECT_EQ(t->GetProjectilesCount(), 8);
	DrawAt(*t, t->pos);
	ASSERT_EQ(Quads(), 8u);
	EXPECT_EQ(Corner(0, 0).color.b, 100);
	EXPECT_EQ(Corner(0, 0).color.a, 255);
	// the nose quads meet at the tip, 14.4 ahead
	EXPECT_NEAR(Corner(7, 2).pos.x, t->pos.x + 14.4f, 1e-3f);
	// Corners 2 and 3 coincide, which narrows the last quad to a triangle at the tip.
	EXPECT_NEAR(Corner(7, 3).pos.x, t->pos.x + 14.4f, 1e-3f);
}
