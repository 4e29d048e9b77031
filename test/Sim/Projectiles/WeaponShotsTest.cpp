// The weapon projectiles that fly by themselves: the laser (growth, stop and
// stay, fading, the shield mirror, its ribbon), emg bolts, shells, fireballs,
// missiles and starburst missiles (arc, turning, smoke segments, climb, fuel
// and distance), each built through the factory from a definition of the
// test's own.
#include "Sim/Projectiles/Unsynced/SmokeTrailProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/EmgProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/ExplosiveProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/FireBallProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/LaserProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/MissileProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/StarburstProjectile.h"
#include "Sim/Projectiles/EffectResources.h"
#include "Sim/World/GlobalSynced.h"
#include "WeaponShotsTestUtil.h"
#include "streflop/streflop_math.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
// Adds only the suite name. Definitions made with NewDef belong to the fixture's list and are
// freed with the fixture, after TearDown, so a reference to one stays good for the whole test,
// also when later definitions make the list grow.
class WeaponShotsTest : public CWeaponShotsTest {};

// The angle between two vectors of any length above zero; a zero vector would divide by zero.
float Degrees(const float3& a, const float3& b)
{
	// Rounding can push the quotient for parallel vectors just past 1, where acos gives NaN, so it
	// is clamped first.
	return math::acos(std::clamp(a.dot(b) / (a.Length() * b.Length()), -1.0f, 1.0f)) * 180.0f / math::PI;
}
} // namespace

TEST_F(WeaponShotsTest, ALaserGrowsToItsLengthThenStopsAtAHitAndStaysAsLongAsItLacks)
{
	WeaponDef& def = NewDef(128);
	def.duration = 0.1f;
	def.intensity = 1.0f;
	def.laserHardStop = true;
	CLaserProjectile* l = Shoot<CLaserProjectile>(def, float3(100, 50, 100), float3(10, 0, 0), 40);
	// Shoot gives null both when the factory makes no projectile and when the type code builds
	// another class, so this checks the code 128 as well.
	ASSERT_NE(l, nullptr);
	EXPECT_FLOAT_EQ(l->maxLength, 30.0f) << "speed x 30 x duration";
	l->Update();
	EXPECT_FLOAT_EQ(l->curLength, 10.0f);
	// Copied before the hit, because the position is compared again after Collision.
	const float3 head = l->pos;
	l->Collision();
	EXPECT_FALSE(l->deleteMe);
	EXPECT_FALSE(l->checkCol);
	EXPECT_EQ(float3(l->pos), head) << "it stays where its head was";
	EXPECT_EQ(l->stayTime, 3) << "int((30 - 10) / 10) + 1";
	// The three stay frames hold the length at 10; the fourth update takes one frame's travel off
	// it, 10 - 10 = 0, and that ends the laser.
	const std::vector<float> lengths = {10.0f, 10.0f, 10.0f, 0.0f};
	for (const float expected : lengths) {
		l->Update();
		EXPECT_FLOAT_EQ(l->curLength, expected);
	}
	EXPECT_TRUE(l->deleteMe) << "a hard stop is gone once it has no length";

	// hit at full length: no stay, it shrinks at once
	CLaserProjectile* full = Shoot<CLaserProjectile>(def, float3(100, 50, 300), float3(10, 0, 0), 40);
	// Growth is 10 a frame, so three updates reach the full 30. Nothing is lacking then, and the
	// first update after the hit already shortens it to 20.
	for (int i = 0; i < 3; ++i)
		full->Update();
	full->Collision();
	EXPECT_EQ(full->stayTime, 0);
	full->Update();
	EXPECT_FLOAT_EQ(full->curLength, 20.0f);
}

TEST_F(WeaponShotsTest, ALaserThatPassesThroughExplodesOnEachHitAndFliesOn)
{
	CExplosionLog log;
	WeaponDef& def = NewDef(128);
	def.duration = 0.1f;
	def.intensity = 1.0f;
	def.noExplode = true;
	CLaserProjectile* l = Shoot<CLaserProjectile>(def, float3(100, 50, 100), float3(10, 0, 0), 40);
	// Two hits in a row without an update between them: each must log its own explosion, and
	// neither may stop the laser, so the speed's length in w is still 10.
	l->Collision();
	l->Collision();
	EXPECT_EQ(log.entries.size(), 2u);
	EXPECT_FALSE(l->deleteMe);
	EXPECT_FLOAT_EQ(l->speed.w, 10.0f);
}

TEST_F(WeaponShotsTest, AFadingLaserLosesIntensityAfterItsTimeAndIsGoneNearNone)
{
	WeaponDef& def = NewDef(128);
	def.duration = 0.1f;
	def.intensity = 1.0f;
	def.falloffRate = 2.0f;
	// With a ttl of 1 only the first update passes at full intensity.
	CLaserProjectile* l = Shoot<CLaserProjectile>(def, float3(100, 50, 100), float3(10, 0, 0), 1);
	std::vector<float> seen;
	// The count of 10 ends the loop should the laser never be deleted, so a failure shows as a
	// wrong size and not as a hang.
	while (!l->deleteMe && seen.size() < 10) {
		l->Update();
		seen.push_back(l->intensity);
	}
	// the first update still has time; then max(0.2, 2 x 0.2) a frame
	EXPECT_EQ(seen.size(), 4u);
	// The intensities seen are 1.0, 0.6, 0.2 and 0: a step of 0.4 a frame, with the last one
	// stopping at zero instead of going to -0.2.
	EXPECT_FLOAT_EQ(seen[1], 0.6f);
	EXPECT_NEAR(seen[3], 0.0f, 1e-6f);
}

TEST_F(WeaponShotsTest, AShieldMirrorsALaserComingAtItAndLetsOneGoingAwayPass)
{
	WeaponDef& def = NewDef(128);
	def.duration = 0.1f;
	CLaserProjectile* l = Shoot<CLaserProjectile>(def, float3(100, 50, 100), float3(10, 0, 0), 40);
	// The laser is at x 100 flying towards the shield's centre at x 200. The second call passes
	// the same arguments, so only the reversed direction can make its answer differ.
	EXPECT_EQ(l->ShieldRepulse(float3(200, 50, 100), 1.0f, 1.0f), 1);
	EXPECT_NEAR(l->speed.x, -10.0f, 1e-3f);
	EXPECT_EQ(l->ShieldRepulse(float3(200, 50, 100), 1.0f, 1.0f), 0) << "now moving away";
	EXPECT_NEAR(l->speed.x, -10.0f, 1e-3f);
}

TEST_F(WeaponShotsTest, ALaserDrawsCapsAndBodyNearAndTheBodyAloneFar)
{
	WeaponDef& def = NewDef(128);
	def.duration = 0.1f;
	def.intensity = 1.0f;
	def.visuals.thickness = 2.0f;
	def.visuals.coreThickness = 0.5f;
	def.visuals.lodDistance = 1000;
	def.visuals.color = float3(1.0f, 0.0f, 0.0f);
	def.visuals.color2 = float3(0.0f, 0.0f, 1.0f);
	// tex1 lies on page 3 and tex2 on page 4, so the page in a corner's uvw.z tells a body quad
	// from a cap quad.
	def.visuals.texturePtrs = {&tex1, &tex2, nullptr, nullptr};
	// The camera is 450 above the laser, inside the lodDistance of 1000; the later height of 5000
	// puts it 4950 away, beyond it.
	effectResources.camera.pos = float3(100, 500, 100);
	CLaserProjectile* l = Shoot<CLaserProjectile>(def, float3(100, 50, 100), float3(10, 0, 0), 40);
	EXPECT_EQ(l->GetProjectilesCount(), 6);
	// Two updates give a visible length of 20, still short of the full 30; the check of the body's
	// far end relies on it.
	l->Update();
	l->Update();

	DrawAt(*l, l->pos);
	// Must stop the test on a mismatch, since the corner reads below index straight into the
	// buffer's vertices.
	ASSERT_EQ(Quads(), 6u);
	// head cap (page 4), body (page 3), tail cap (page 4); outer then core
	const std::uint8_t reds[] = {255, 0, 255, 0, 255, 0};
	for (std::size_t q = 0; q < 6; ++q) {
		EXPECT_EQ(Corner(q, 0).uvw.z, (q == 2 || q == 3) ? 3.0f : 4.0f) << q;
		EXPECT_EQ(Corner(q, 0).color.r, reds[q]) << q;
	}
	// the head cap's first corner reaches ahead of the head by the outer half-width
	const float3 head = l->pos;
	EXPECT_NEAR(Corner(0, 1).pos.distance(head), 2.0f, 1e-3f);
	EXPECT_GT(Corner(0, 0).pos.x, head.x + 1.9f);
	// the body runs back by the visible length
	EXPECT_NEAR(Corner(2, 1).pos.x, head.x - 20.0f, 1e-3f);

	// Drawing appends to the buffer; without clearing, the count would still hold the six near
	// quads.
	CExpGenSpawnable::GetPrimaryRenderBuffer().Clear();
	effectResources.camera.pos = float3(100, 5000, 100);
	DrawAt(*l, l->pos);
	EXPECT_EQ(Quads(), 2u);

	// nothing left in front of the muzzle: nothing drawn
	CExpGenSpawnable::GetPrimaryRenderBuffer().Clear();
	// The drawing position is 5 behind the point the laser started from, along its course.
	DrawAt(*l, l->startPos - float3(5, 0, 0));
	EXPECT_EQ(Quads(), 0u);
	effectResources.camera = EffectCamera();
}

TEST_F(WeaponShotsTest, ShellsExplodeWhenTheirTimeEndsAndDrawFadingStages)
{
	CExplosionLog log;
	WeaponDef& def = NewDef(8);
	CExplosiveProjectile* once = Shoot<CExplosiveProjectile>(def, float3(100, 80, 100), float3(1, 0, 0), 1);
	CExplosiveProjectile* never = Shoot<CExplosiveProjectile>(def, float3(100, 80, 300), float3(1, 0, 0), 0);
	once->Update();
	never->Update();
	EXPECT_TRUE(once->deleteMe) << "ttl 1 explodes in its first update";
	EXPECT_FALSE(never->deleteMe) << "ttl 0 never counts down to 0";
	ASSERT_EQ(log.entries.size(), 1u);

	struct Case {
		int stages;
		std::vector<std::uint8_t> reds;
	};
	// Each stage multiplies the one before: 255, then 255 x 2/3 = 170, then 170 x 1/3 = 56.7, cut
	// to 56. No stages means no quads, and the colour loop has nothing to visit.
	const Case cases[] = {{3, {255, 170, 56}}, {0, {}}};
	for (const Case& c : cases) {
		WeaponDef& look = NewDef(8);
		look.visuals.stages = c.stages;
		look.visuals.alphaDecay = 1.0f;
		look.visuals.color = float3(1.0f, 1.0f, 1.0f);
		look.intensity = 1.0f;
		look.size = 4.0f;
		look.visuals.texturePtrs = {&tex1, nullptr, nullptr, nullptr};
		CExplosiveProjectile* s = Shoot<CExplosiveProjectile>(look, float3(100, 80, 500), float3(1, 0, 0), 30);
		EXPECT_EQ(s->GetProjectilesCount(), c.stages);
		CExpGenSpawnable::GetPrimaryRenderBuffer().Clear();
		DrawAt(*s, s->pos);
		ASSERT_EQ(Quads(), c.reds.size());
		for (std::size_t q = 0; q < c.reds.size(); ++q)
			EXPECT_EQ(Corner(q, 0).color.r, c.reds[q]) << "stage " << q << ": 1, 2/3, then 2/9 of the base";
	}
}

TEST_F(WeaponShotsTest, EmgBoltsFadeAfterTheirTimeAndFireballsOutliveTheirImpactBySparks)
{
	WeaponDef& emgDef = NewDef(4);
	emgDef.intensity = 0.25f;
	// The first update takes 0.25 to 0.15. At 0.1 a frame the bolt has nothing left by the third
	// update, so the four made here are enough to see it deleted.
	CEmgProjectile* emg = Shoot<CEmgProjectile>(emgDef, float3(100, 80, 100), float3(1, 0, 0), 0);
	emg->Update();
	EXPECT_FLOAT_EQ(emg->intensity, 0.15f) << "ttl 0 fades from the first update";
	for (int i = 0; i < 3; ++i)
		emg->Update();
	EXPECT_TRUE(emg->deleteMe);

	WeaponDef& dgun = NewDef(16);
	CFireBallProjectile* ball = Shoot<CFireBallProjectile>(dgun, float3(100, 80, 300), float3(5, 0, 0), 1);
	// This update has to come before the impact: it makes the one spark that the ball then waits
	// for.
	ball->Update();
	ASSERT_EQ(ball->numSparks, 1u);
	ball->Collision();
	EXPECT_FALSE(ball->deleteMe) << "a ground impact leaves the ball until its sparks are gone";
	int frames = 0;
	while (!ball->deleteMe && frames < 20) {
		ball->Update();
		++frames;
	}
	EXPECT_EQ(frames, 12) << "the spark's remaining 11 frames, then the update that finds none";
}

TEST_F(WeaponShotsTest, AnArcingMissileClimbsByHalfTheDistanceAndTurnsAtItsRate)
{
	WeaponDef& def = NewDef(512);
	def.projectilespeed = 10.0f;
	def.trajectoryHeight = 0.5f;
	CMissileProjectile* m =
	    Shoot<CMissileProjectile>(def, float3(100, 80, 100), float3(10, 0, 0), 100, float3(700, 80, 100));
	ASSERT_NE(m, nullptr);
	// The target is 600 away: 600 x 0.5 gives the extra height of 300, 600 / 10 gives 60 frames,
	// and 300 / 60 gives the decay of 5 a frame.
	EXPECT_FLOAT_EQ(m->extraHeight, 300.0f);
	EXPECT_EQ(m->extraHeightTime, 60);
	EXPECT_FLOAT_EQ(m->extraHeightDecay, 5.0f);

	WeaponDef& turner = NewDef(512);
	turner.projectilespeed = 10.0f;
	turner.turnrate = 0.1f;
	struct Case {
		float3 target;
		float degrees;
	};
	// A target square to the course adds 0.1 sideways to a unit direction, and atan(0.1) is 5.7106
	// degrees. One straight behind gives no sideways part to turn by, so the course stays as it
	// was.
	const Case cases[] = {{float3(100, 80, 900), 5.7106f}, {float3(-700, 80, 100), 0.0f}};
	for (const Case& c : cases) {
		CMissileProjectile* t = Shoot<CMissileProjectile>(turner, float3(100, 80, 100), float3(10, 0, 0), 100, c.target);
		const float3 before = t->dir;
		t->Update();
		EXPECT_NEAR(Degrees(before, t->dir), c.degrees, 1e-3f);
	}
}

TEST_F(WeaponShotsTest, AMissileStartsSmokeSegmentsEveryPeriodAndAClosingOneAtImpact)
{
	for (const int period : {3, 0}) {
		WeaponDef& def = NewDef(512);
		def.projectilespeed = 10.0f;
		def.visuals.smokeTrail = true;
		def.visuals.smokePeriod = period;
		// Longer than the nine frames flown, and long enough for the segments to survive the
		// handler update after the impact, so the count there can only grow by the closing one.
		def.visuals.smokeTime = 30;
		CMissileProjectile* m = Shoot<CMissileProjectile>(def, float3(100, 200, 100), float3(10, 0, 0), 100);
		std::vector<std::pair<int, bool>> starts;
		for (int age = 1; age <= 9; ++age) {
			// A new segment is recognised by its changed address. That works because the missile
			// is updated directly: the handler does not run in this loop and so frees no segment
			// whose slot a new one could take.
			const CSmokeTrailProjectile* before = m->smokeTrail;
			m->Update();
			if (m->smokeTrail != before)
				starts.push_back({age, m->smokeTrail->firstSegment});
		}
		if (period == 3) {
			EXPECT_EQ(starts, (std::vector<std::pair<int, bool>>{{3, true}, {6, false}, {9, false}}));
		} else {
			EXPECT_EQ(starts.size(), 9u) << "a period of 0 counts as 1";
		}
		const std::size_t segments = projectileHandler.GetProjectilesOf<CSmokeTrailProjectile>().size();
		m->Collision();
		projectileHandler.Update();
		const auto all = projectileHandler.GetProjectilesOf<CSmokeTrailProjectile>();
		EXPECT_EQ(all.size(), segments + 1);
		EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const CSmokeTrailProjectile* s) { return s->lastSegment; }));
	}
}

// A trail segment whose smoke time is up goes while its missile still flies; the missile
// must let go of it then, or it moves a freed pool slot (or whatever took the slot since).
TEST_F(WeaponShotsTest, AMissileOnlyMovesTrailSegmentsThatAreStillThere)
{
	struct Case {
		int type;
		int period;
		int time;
	};
	// Where the time is below the period, the segment ends before the next one starts and leaves a
	// gap with nothing to follow. The two cases with a time of 30 have no such gap and check that
	// segments are still moved.
	const Case cases[] = {{512, 4, 1}, {512, 3, 0}, {512, 4, -5}, {512, 2, 30}, {1024, 4, 1}, {1024, 3, 30}};
	for (const Case& c : cases) {
		WeaponDef& def = NewDef(c.type);
		def.projectilespeed = 10.0f;
		def.visuals.smokeTrail = true;
		def.visuals.smokePeriod = c.period;
		def.visuals.smokeTime = c.time;
		CWeaponProjectile* shot = Shoot<CWeaponProjectile>(def, float3(100, 200, 100), float3(10, 0, 0), 100);
		ASSERT_NE(shot, nullptr);
		// The two classes share no base member for the trail, so the type code picks the cast; it
		// must match the class the factory built.
		const auto trail = [shot, &c]() -> CSmokeTrailProjectile* {
			if (c.type == 512)
				return static_cast<CMissileProjectile*>(shot)->smokeTrail;
			return static_cast<CStarburstProjectile*>(shot)->smokeTrail;
		};
		int moved = 0;
		for (int f = 0; f < 12; ++f) {
			++gs->frameNum;
			projectileHandler.Update();
			const CSmokeTrailProjectile* segment = trail();
			// Null is a right answer here: the shot has let go of its segment or has not started
			// one yet.
			if (segment == nullptr)
				continue;
			const auto live = projectileHandler.GetProjectilesOf<CSmokeTrailProjectile>();
			// Compares addresses only and must come before pos1 is read, since a segment that is
			// not in the live list may already be freed memory.
			ASSERT_NE(std::find(live.begin(), live.end(), segment), live.end())
			    << "type " << c.type << " period " << c.period << " time " << c.time << " frame " << f;
			moved += (segment->pos1 == float3(shot->pos)) ? 1 : 0;
		}
		// Frames before the first segment have nothing to move, which is why a whole period is
		// allowed for: at least 10 of 12 frames for a period of 2, and 9 for a period of 3.
		if (c.time >= c.period) {
			EXPECT_GE(moved, 12 - c.period) << "a segment that outlives the period follows to the next";
		}
		shot->Delete();
		projectileHandler.Update();
	}
}

// Trail segments are effects the pool may refuse; what the trailing shot keeps of them is
// synced, so a refused segment must leave it as a made one does, and the shot must not
// keep following an older segment the pool frees meanwhile.
TEST_F(WeaponShotsTest, AFullPoolLeavesTheTrailersSyncedStateAsASegmentDoes)
{
	// What is compared frame by frame between a run with segments and a run without; the defaulted
	// equality lets whole vectors of frames be compared.
	struct Frame {
		int numParts;
		bool useAirLos;
		bool operator==(const Frame&) const = default;
	};
	// Low over the ground (at 10), so a segment is not seen from the air while the shot
	// starts out seen from it.
	const auto fly = [this](int type, bool fullPool) {
		WeaponDef& def = NewDef(type);
		def.projectilespeed = 10.0f;
		def.visuals.smokeTrail = true;
		def.visuals.smokePeriod = 3;
		def.visuals.smokeTime = 30;
		CWeaponProjectile* shot = Shoot<CWeaponProjectile>(def, float3(100, 14, 100), float3(10, 0, 0), 100);
		std::vector<CSmokeTrailProjectile*> held;
		if (fullPool) {
			// Filled only after the shot was made, as the shot needs a slot itself. Every slot
			// still free gets a filler, so each segment the shot asks for is refused.
			for (std::size_t i = projMemPool.NumLive(); i < ProjMemPool::MaxSlots; ++i)
				held.push_back(projMemPool.New<CSmokeTrailProjectile>());
		}
		std::vector<Frame> frames;
		for (int f = 0; f < 10; ++f) {
			// Only the shot is updated, not the handler, so the fillers stay in place and the pool
			// stays full through all ten frames.
			shot->Update();
			const bool missile = type == 512;
			const CSmokeTrailProjectile* trail = missile ? static_cast<CMissileProjectile*>(shot)->smokeTrail
			                                             : static_cast<CStarburstProjectile*>(shot)->smokeTrail;
			if (fullPool) {
				EXPECT_EQ(trail, nullptr);
			}
			frames.push_back({missile ? static_cast<CMissileProjectile*>(shot)->numParts
			                          : static_cast<CStarburstProjectile*>(shot)->numParts,
			                  shot->useAirLos});
		}
		// The fillers were taken straight from the pool and are given back the same way; otherwise
		// the next run would find no slot for its shot.
		for (CSmokeTrailProjectile* p : held)
			projMemPool.Delete(p);
		shot->Delete();
		projectileHandler.Update();
		return frames;
	};
	for (const int type : {512, 1024}) {
		const std::vector<Frame> made = fly(type, false);
		// Makes sure that a made segment really changes the flag. Without this, the comparison
		// below could hold just because neither run touched it.
		EXPECT_FALSE(made.back().useAirLos) << type;
		EXPECT_EQ(fly(type, true), made) << type;
	}
}

TEST_F(WeaponShotsTest, AStrongShieldTurnsAMissileStraightAway)
{
	WeaponDef& def = NewDef(512);
	def.projectilespeed = 10.0f;
	def.turnrate = 0.05f;
	CMissileProjectile* m = Shoot<CMissileProjectile>(def, float3(100, 80, 100), float3(10, 0, 0), 100);
	// The missile flies along x with the shield beside it at greater z, so straight away is -z.
	// One call turns it fully, although its own turn rate is 0.05.
	EXPECT_EQ(m->ShieldRepulse(float3(100, 80, 200), 100.0f, 1.0f), 2);
	EXPECT_NEAR(m->dir.z, -1.0f, 1e-3f);
	m->ttl = 0;
	EXPECT_EQ(m->ShieldRepulse(float3(100, 80, 200), 100.0f, 1.0f), 0) << "out of fuel";
}

TEST_F(WeaponShotsTest, AStarburstClimbsThenTurnsAndFallsWhenItsDistanceIsUsed)
{
	WeaponDef& def = NewDef(1024);
	def.projectilespeed = 10.0f;
	def.uptime = 1.0f;
	def.range = 1000.0f;
	CStarburstProjectile* s = Shoot<CStarburstProjectile>(def, float3(100, 20, 100), float3(0, 10, 0), 0);
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(s->ttl, 230) << "uptime 30 + range / speed 100 + 100";
	EXPECT_EQ(s->uptime, 30);

	// climbing 60 frames for an uptime of 2 s, whatever the target
	def.uptime = 2.0f;
	// Filled by hand because the Shoot overload with separate arguments has no way to set maxRange
	// or upTime.
	ProjectileParams p;
	p.weaponDef = &def;
	p.pos = float3(300, 20, 300);
	p.end = float3(800, 20, 300);
	p.speed = float3(0, 10, 0);
	p.maxRange = CStarburstProjectile::Unlimited;
	p.ttl = 500;
	auto* climber = static_cast<CStarburstProjectile*>(
	    projectileHandler.GetProjectile(static_cast<int>(WeaponProjectileFactory::LoadProjectile(p)), true));
	// Stops one frame short of the 60 that 2 s x 30 frames make, where the direction must still be
	// exactly upright.
	for (int f = 0; f < 59; ++f)
		climber->Update();
	EXPECT_EQ(climber->dir, float3(0, 1, 0));
	climber->Update();
	climber->Update();
	// The target lies 500 away towards +x at the starting height, so the turn shows as a loss in y
	// and a gain in x.
	EXPECT_LT(climber->dir.y, 1.0f) << "the turn-over starts after 60 frames";
	EXPECT_FLOAT_EQ(climber->distanceToTravel, CStarburstProjectile::Unlimited);
	// without a turn rate the turn-over turns 0.06 a frame
	EXPECT_NEAR(climber->dir.x, 0.06f * 2.0f, 0.02f);

	// a level course at 10 a frame with 500 to travel: powered for 50 frames
	def.uptime = 0.0f;
	p.pos = float3(100, 300, 500);
	p.end = float3(3000, 300, 500);
	p.speed = float3(10, 0, 0);
	p.maxRange = 500.0f;
	p.upTime = 0.0f;
	auto* level = static_cast<CStarburstProjectile*>(
	    projectileHandler.GetProjectile(static_cast<int>(WeaponProjectileFactory::LoadProjectile(p)), true));
	int powered = 0;
	// The cap of 100 is twice the expected count and ends the loop if the distance is never used
	// up.
	while (level->distanceToTravel > 0.0f && powered < 100) {
		level->Update();
		++powered;
	}
	// 50 frames of exactly 10; the fast normalisation of the course may leave a last sliver
	EXPECT_NEAR(powered, 50, 1);
}
