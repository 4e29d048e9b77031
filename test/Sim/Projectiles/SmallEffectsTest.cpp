// Bubbles, dirt clods, heat clouds, muzzle flames, wakes, wreck fragments, the
// segments of line figures and the repulse visual: their motion and lifetime,
// the colours and corners they draw, and the sound answers to values their
// formulas cannot take; and every effect class drawn through the record a render
// list made for it, as through its own drawing.
#include "EffectTestUtil.h"

#include "Rendering/Env/Particles/Draw/ProjectileDraw.h"
#include "Rendering/Env/Particles/Effects/BitmapMuzzleFlame.h"
#include "Rendering/Env/Particles/Effects/BubbleProjectile.h"
#include "Rendering/Env/Particles/Effects/DirtProjectile.h"
#include "Rendering/Env/Particles/Effects/ExploSpikeProjectile.h"
#include "Rendering/Env/Particles/Effects/GeoThermSmokeProjectile.h"
#include "Rendering/Env/Particles/Effects/HeatCloudProjectile.h"
#include "Rendering/Env/Particles/Effects/MuzzleFlame.h"
#include "Rendering/Env/Particles/Effects/NanoProjectile.h"
#include "Rendering/Env/Particles/Effects/RepulseGfx.h"
#include "Rendering/Env/Particles/Effects/SimpleParticleSystem.h"
#include "Rendering/Env/Particles/Effects/SmokeProjectile.h"
#include "Rendering/Env/Particles/Effects/SpherePartProjectile.h"
#include "Rendering/Env/Particles/Effects/TracerProjectile.h"
#include "Rendering/Env/Particles/Effects/WakeProjectile.h"
#include "Rendering/Env/Particles/Effects/WreckProjectile.h"
#include "Rendering/Env/Particles/ProjectileRenderList.h"
#include "Sim/Projectiles/Unsynced/EffectQuad.h"
#include "Sim/Projectiles/Unsynced/GeoSquareProjectile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

using SmallEffectsTest = CEffectWorldTest;

// The fields are rewritten between updates so that one bubble meets three conditions in turn:
// under water within its lifetime, at the surface after it, and at the surface within it.
TEST_F(SmallEffectsTest, ABubbleGrowsRisesToTheSurfaceAndFades)
{
	CBubbleProjectile* b =
	    NewProjectile<CBubbleProjectile>(nullptr, float3(100.0f, -100.0f, 100.0f), float3(0.0f, 1.0f, 0.0f), 2, 10.0f,
	                                     0.0f, 0.09f);
	ASSERT_NE(b, nullptr);
	// The size starts at 0.4 of the start size 10 and closes a fifth of the remaining gap in an
	// update: 4 + 0.2 * 6 = 5.2, then 5.2 + 0.2 * 4.8 = 6.16.
	EXPECT_EQ(b->size, 4.0f);
	const float sizes[] = {5.2f, 6.16f};
	for (const float s : sizes) {
		b->Update();
		EXPECT_FLOAT_EQ(b->size, s);
		EXPECT_EQ(b->alpha, 0.09f) << "no fading under water within its lifetime";
	}
	// Two updates have used up the lifetime of 2, so lifting the bubble to the water line lets the
	// next one test surfacing and old age together. Its depth is checked against the size after
	// growth, 6.16 + 0.2 * 3.84 = 6.928.
	b->pos.y = 0.0f;
	b->Update();
	EXPECT_FLOAT_EQ(b->pos.y, -0.7f * b->size) << "kept just under the surface";
	EXPECT_FLOAT_EQ(b->alpha, 0.09f - 0.06f) << "at the surface after its lifetime: 0.06 a frame";
	// With lifetime left again, the surface alone costs 0.03 a frame, which lands on exactly 0.
	// Deletion needs the alpha to fall below 0, so it takes one more update, and the alpha is then
	// held at 0 instead of going negative.
	b->alpha = 0.03f;
	b->ttl = 100;
	b->Update();
	EXPECT_EQ(b->alpha, 0.0f);
	EXPECT_FALSE(b->deleteMe) << "an alpha of exactly 0 stays";
	b->Update();
	EXPECT_TRUE(b->deleteMe);
	EXPECT_EQ(b->alpha, 0.0f);
}

TEST_F(SmallEffectsTest, AClodFadesFallsAndEndsBelowTheGround)
{
	CDirtProjectile* d = NewProjectile<CDirtProjectile>(nullptr, float3(100.0f, 50.0f, 100.0f), float3(), 255.0f,
	                                                    5.0f, 0.0f, 1.0f, float3(1.0f, 0.5f, 0.0f));
	ASSERT_NE(d, nullptr);
	// Gravity is set by hand to make the speed after one update a known number: 0 - 0.1 = -0.1.
	d->mygravity = -0.1f;
	d->Update();
	EXPECT_EQ(d->alpha, 254.0f);
	EXPECT_FLOAT_EQ(d->speed.y, -0.1f);
	EXPECT_EQ(d->GetProjectilesCount(), 1);

	// The drawn colour is the clod's colour scaled by its alpha, 200 * (1, 0.5, 0) = (200, 100,
	// 0), with the alpha itself in the fourth byte. At height 20 the clod of size 5 is clear of
	// the water line, so nothing is cut.
	d->alpha = 200.0f;
	d->pos.y = 20.0f;
	d->Draw(float3(0.0f, 20.0f, 0.0f));
	ASSERT_EQ(Quads(), 1u);
	EXPECT_EQ(Bytes(Corner(0, 0).color), (std::array<int, 4>{200, 100, 0, 200}));
	EXPECT_EQ(Corner(0, 0).uvw.z, PageOf("randdots"));

	// Full alpha rules out fading as the reason for deletion. The clod starts exactly 40 below the
	// ground and, with gravity off, moves 0.9 further down, to 40.9.
	d->alpha = 255.0f;
	d->pos.y = CUnitWorldTest::GroundHeight - 40.0f;
	d->SetVelocityAndSpeed(float3(0.0f, -0.9f, 0.0f));
	d->mygravity = 0.0f;
	d->Update();
	EXPECT_TRUE(d->deleteMe) << "41 below the ground, at full alpha";
}

// The table runs through a camera with a vertical up vector, where the quad has height and can be
// cut, and one with up.y = 0, where the share h would divide by zero. In the second the clod is
// drawn whole above the water and not at all at height 0 or below.
TEST_F(SmallEffectsTest, AClodIsCutAtTheWaterLineAndWholeOrGoneUnderAFlatCamera)
{
	struct Case {
		float3 up;
		float y;
		std::size_t quads;
		float lowerY;
	};
	// Size 4: the share h is y / (4 up.y); the lower corners sit at y - 4 h up.y.
	const Case cases[] = {
	    {{0.0f, 1.0f, 0.0f}, 2.0f, 1, 0.0f},   {{0.0f, 1.0f, 0.0f}, 20.0f, 1, 16.0f}, {{0.0f, 1.0f, 0.0f}, -4.0f, 1, 0.0f},
	    {{0.0f, 1.0f, 0.0f}, -4.5f, 0, 0.0f},  {{0.0f, 0.0f, 1.0f}, 3.0f, 1, 3.0f},   {{0.0f, 0.0f, 1.0f}, -3.0f, 0, 0.0f},
	    {{0.0f, 0.0f, 1.0f}, 0.0f, 0, 0.0f},
	};
	for (const Case& c : cases) {
		// Quads() and Corner() read the shared buffer, so what the last case drew must go before
		// this one is counted.
		Buffer().Clear();
		CProjectileTextures::SetCamera(float3(), float3(0.0f, -1.0f, 0.0f), float3(1.0f, 0.0f, 0.0f), c.up, 0);
		CDirtProjectile d;
		d.size = 4.0f;
		d.pos = float3(0.0f, c.y, 0.0f);
		d.Draw(d.pos);
		ASSERT_EQ(Quads(), c.quads) << c.y << " up.y " << c.up.y;
		// Without a quad there is no corner to read.
		if (c.quads == 0)
			continue;
		EXPECT_FLOAT_EQ(Corner(0, 0).pos.y, c.lowerY) << c.y << " up.y " << c.up.y;
		// The cut moves the texture coordinate too, so a division by up.y = 0 would show here as
		// an infinity or NaN even where the position looks right.
		EXPECT_TRUE(std::isfinite(Corner(0, 0).uvw.x));
	}
}

TEST_F(SmallEffectsTest, AHeatCloudIsAsBrightAsItsHeatAndNeverDividesByNothing)
{
	CHeatCloudProjectile* h =
	    NewProjectile<CHeatCloudProjectile>(nullptr, float3(100.0f, 50.0f, 100.0f), float3(), 20.0f, 10.0f);
	ASSERT_NE(h, nullptr);
	// The growth is size over heat, 10 / 20 = 0.5, and the radius allows for all the growth to
	// come: 10 + 0.5 * 20 = 20.
	EXPECT_FLOAT_EQ(h->sizeGrowth, 0.5f);
	EXPECT_FLOAT_EQ(h->radius, 20.0f);
	// A small round size makes the corner easy to check: 2 to the left of and 2 below the drawing
	// position (1, 2, 3) is (-1, 0, 3). The position passed to Draw counts here, not the cloud's
	// own.
	h->size = 2.0f;
	const float3 drawnAt(1.0f, 2.0f, 3.0f);
	h->Draw(drawnAt);
	ASSERT_EQ(Quads(), 1u);
	EXPECT_EQ(Bytes(Corner(0, 0).color), (std::array<int, 4>{255, 255, 255, 1}));
	EXPECT_EQ(Corner(0, 0).pos, float3(-1.0f, 0.0f, 3.0f));
	EXPECT_EQ(Corner(0, 0).uvw.z, PageOf("heatcloud"));

	Buffer().Clear();
	h->sizemod = 1.0f;
	h->Draw(drawnAt);
	for (std::size_t k = 0; k < 4; ++k)
		EXPECT_EQ(Corner(0, k).pos, drawnAt) << "sizemod 1 draws a quad of size 0";

	// Zero heat would be the divisor both in size / heat and in heat / maxheat. Growth and
	// brightness must come out as 0, not as NaN, and the radius is then the plain size 10.
	CHeatCloudProjectile* cold =
	    NewProjectile<CHeatCloudProjectile>(nullptr, float3(100.0f, 50.0f, 100.0f), float3(), 0.0f, 10.0f);
	EXPECT_EQ(cold->sizeGrowth, 0.0f);
	EXPECT_EQ(cold->radius, 10.0f);
	Buffer().Clear();
	cold->Draw(cold->pos);
	EXPECT_EQ(Bytes(Corner(0, 0).color), (std::array<int, 4>{0, 0, 0, 1})) << "maxheat 0: brightness 0";
	cold->Update();
	EXPECT_TRUE(cold->deleteMe);

	// A spawned cloud gets its fields from the generator instead of constructor arguments. None
	// are set here, so it reaches its first update with no heat.
	auto* spawned = static_cast<CHeatCloudProjectile*>(CExpGenSpawnable::CreateSpawnable(6));
	spawned->Init(nullptr, float3(10.0f, 20.0f, 30.0f));
	spawned->Update();
	EXPECT_TRUE(spawned->deleteMe) << "spawned without heat it dies first update";
}

TEST_F(SmallEffectsTest, AMuzzleFlameBurnsThenSmokesAndCountsTwoQuadsAPuff)
{
	// A flame of size 0 still gets one puff. A puff costs two quads, smoke and flame, with the
	// smoke quads coming first in the buffer; that is why quad 0 is read as smoke and quad 1 as
	// flame.
	CMuzzleFlame* m = NewProjectile<CMuzzleFlame>(float3(100.0f, 50.0f, 100.0f), float3(), float3(1.0f, 0.0f, 0.0f), 0.0f);
	ASSERT_NE(m, nullptr);
	EXPECT_EQ(m->numSmoke, 1);
	m->Draw(m->pos);
	ASSERT_EQ(Quads(), 2u);
	EXPECT_EQ(Bytes(Corner(0, 0).color), (std::array<int, 4>{0, 0, 0, 0})) << "smoke transparent at age 0";
	EXPECT_EQ(Bytes(Corner(1, 0).color), (std::array<int, 4>{255, 255, 255, 1})) << "flame at full brightness";
	EXPECT_EQ(Corner(0, 0).uvw.z, PageOf("ismoke00"));
	EXPECT_EQ(Corner(1, 0).uvw.z, PageOf("muzzleflametexture"));
	// At size 0 the flame must survive four updates and end in the fifth, so the flag is checked
	// after each of them.
	for (int i = 1; i <= 5; ++i) {
		m->Update();
		EXPECT_EQ(m->deleteMe, i == 5) << "update " << i;
	}

	// Size 1 gives 12 / 2 = 6 puffs, against one at size 0.
	EXPECT_EQ(NewProjectile<CMuzzleFlame>(float3(), float3(), float3(1.0f, 0.0f, 0.0f), 1.0f)->GetProjectilesCount(), 12);
	// A negative size could give a negative puff count, and converting NaN to an integer is
	// undefined in C++. Both must end up as zero puffs before the count is used to size the vector
	// of directions.
	for (const float bad : {-1.0f, std::numeric_limits<float>::quiet_NaN()}) {
		CMuzzleFlame* none = NewProjectile<CMuzzleFlame>(float3(), float3(), float3(1.0f, 0.0f, 0.0f), bad);
		EXPECT_EQ(none->numSmoke, 0);
		EXPECT_TRUE(none->randSmokeDir.empty());
		Buffer().Clear();
		none->Draw(none->pos);
		EXPECT_EQ(Quads(), 0u);
		none->Update();
		EXPECT_TRUE(none->deleteMe) << "it ends in its first update";
	}
}

TEST_F(SmallEffectsTest, AWakeLiesOnTheWaterFadesInAndOut)
{
	CWakeProjectile* w = NewProjectile<CWakeProjectile>(nullptr, float3(100.0f, 40.0f, 100.0f), float3(1.0f, 2.0f, 0.0f),
	                                                    5.0f, 0.5f, 1.0f, 0.1f, 0.0f);
	ASSERT_NE(w, nullptr);
	// The wake was made at height 40 with an upward speed of 2. Both are flattened to 0, which
	// keeps the quad on the water plane.
	EXPECT_EQ(w->pos.y, 0.0f);
	EXPECT_EQ(w->speed.y, 0.0f);
	w->Draw(w->pos);
	ASSERT_EQ(Quads(), 1u);
	for (std::size_t k = 0; k < 4; ++k)
		EXPECT_EQ(Corner(0, k).pos.y, 0.0f);
	// With no fade-in time nothing raises the alpha, so the falloff of 0.1 takes it below 0 in the
	// first update.
	w->Update();
	EXPECT_TRUE(w->deleteMe) << "no fade-in time and a positive falloff: it ends at once";

	// Fading in over 4 frames adds 1 / 4 an update while the falloff already takes 0.1. Four
	// updates from 0 therefore leave 1 - 0.4 = 0.6, not the full alpha of 1.
	CWakeProjectile* in = NewProjectile<CWakeProjectile>(nullptr, float3(), float3(), 5.0f, 0.5f, 1.0f, 0.1f, 4.0f);
	for (int i = 0; i < 4; ++i)
		in->Update();
	EXPECT_FLOAT_EQ(in->alpha, 4.0f * 0.25f - 4.0f * 0.1f);
	EXPECT_FALSE(in->deleteMe);

	// The ID matters while the wake is being made. It is put back at once, so the early end below
	// comes from the zero alpha and size set then, and later wakes are not hidden as well.
	effectResources.waterRendererID = 2;
	CWakeProjectile* hidden = NewProjectile<CWakeProjectile>(nullptr, float3(), float3(), 5.0f, 0.5f, 1.0f, 0.1f, 4.0f);
	effectResources.waterRendererID = 0;
	EXPECT_EQ(hidden->alpha, 0.0f);
	EXPECT_EQ(hidden->size, 0.0f);
	hidden->Update();
	EXPECT_TRUE(hidden->deleteMe) << "that water renderer draws its own wakes";
}

TEST_F(SmallEffectsTest, AWreckFragmentSmokesLessOftenWhenParticlesAreMany)
{
	const auto smokes = [] { return projectileHandler.GetProjectilesOf<CSmokeProjectile>().size(); };
	for (const bool crowded : {false, true}) {
		// Restarting the handler empties it, so the crowded pass does not count the puffs of the
		// first one.
		projectileHandler.Kill();
		projectileHandler.Init();
		projectileHandler.maxParticles = crowded ? 1 : 1000000;
		CWreckProjectile* w =
		    NewProjectile<CWreckProjectile>(nullptr, float3(100.0f, 500.0f, 100.0f), float3(0.0f, 1.0f, 0.0f), 0.0f);
		ASSERT_NE(w, nullptr);
		// Eight consecutive frames hold four multiples of 2 and two multiples of 4, which gives
		// the expected counts of 4 and 2. The frame number must advance with the updates, since it
		// decides when a puff is due.
		for (int f = 0; f < 8; ++f) {
			gs->frameNum = f;
			w->Update();
		}
		EXPECT_EQ(smokes(), crowded ? 2u : 4u) << (crowded ? "every fourth frame" : "every second frame");
		// Only the fragment is updated in this loop, so the puffs still have the size they were
		// made with.
		for (const CSmokeProjectile* s : projectileHandler.GetProjectilesOf<CSmokeProjectile>())
			EXPECT_EQ(s->size, 0.1f);
	}

	// It starts exactly on the ground. Speed and gravity, both -0.2, make a step of about 0.4
	// down, which passes the limit of 0.3; the speed alone would not.
	CWreckProjectile* w = NewProjectile<CWreckProjectile>(nullptr, float3(100.0f, CUnitWorldTest::GroundHeight, 100.0f),
	                                                      float3(0.0f, -0.2f, 0.0f), 0.0f);
	w->mygravity = -0.2f;
	w->Update();
	EXPECT_TRUE(w->deleteMe) << "0.3 below the ground";
	w->Draw(float3());
	// The last vertex in the buffer belongs to the draw just made. Being marked for deletion does
	// not stop the fragment from drawing.
	EXPECT_EQ(Bytes(Buffer().vertices.back().color), (std::array<int, 4>{30, 20, 10, 200}));
}

TEST_F(SmallEffectsTest, ALineSegmentFacesTheCameraAtEachEndAndComesToAPointWithoutAFarWidth)
{
	// the fixture's entry spans u 0.25..0.5 and v 0.5..0.75: the middle column is u 0.375
	struct Case {
		const char* what;
		float3 camera;
		// How far the far corners lie to either side of the line; the near ones use 4 in all
		// cases.
		float w2;
		std::array<float3, 4> corners;
		std::array<float, 4> v;
	};
	// Corners come in the order of two at the start, then two at the end. In the last case the
	// camera sits on the line, so there is no sideways direction to widen along: the corners must
	// fall onto the line's ends instead of becoming NaN.
	const Case cases[] = {
	    {"seen from above",
	     {0.0f, 100.0f, 0.0f},
	     2.0f,
	     {float3(0, 0, -4), float3(0, 0, 4), float3(100, 0, 2), float3(100, 0, -2)},
	     {0.75f, 0.5f, 0.5f, 0.75f}},
	    {"a pointed end",
	     {0.0f, 100.0f, 0.0f},
	     0.0f,
	     {float3(0, 0, -4), float3(0, 0, 4), float3(100, 0, 0), float3(100, 0, 0)},
	     {0.75f, 0.5f, 0.625f, 0.875f}},
	    {"looked at along the line from its start",
	     {0.0f, 0.0f, 0.0f},
	     2.0f,
	     {float3(0, 0, 0), float3(0, 0, 0), float3(100, 0, 0), float3(100, 0, 0)},
	     {0.75f, 0.5f, 0.5f, 0.75f}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		Buffer().Clear();
		CProjectileTextures::SetCamera(c.camera, float3(0.0f, 0.0f, 1.0f), float3(1.0f, 0.0f, 0.0f),
		                               float3(0.0f, 1.0f, 0.0f), 0);
		const float3 along(1.0f, 0.0f, 0.0f);
		CGeoSquareProjectile* s =
		    NewProjectile<CGeoSquareProjectile>(float3(), float3(100.0f, 0.0f, 0.0f), along, along, 4.0f, c.w2);
		ASSERT_NE(s, nullptr);
		// The strip's position is the middle of its ends, and its radius of 55 reaches 5 beyond
		// each of them, for a half length of 50.
		EXPECT_EQ(s->pos, float3(50.0f, 0.0f, 0.0f));
		EXPECT_FLOAT_EQ(s->radius, 55.0f);
		EXPECT_FLOAT_EQ(s->drawRadius, 55.0f);
		EXPECT_FLOAT_EQ(s->sqRadius, 55.0f * 55.0f);
		// drawn by its kind, not by its draw position: a strip never moves
		SProjectileDrawRecord record;
		record.drawPos = float3(1000.0f, 0.0f, 0.0f);
		ProjectileDraw::DrawProjectile(*s, record);
		ASSERT_EQ(Quads(), 1u);
		for (std::size_t k = 0; k < 4; ++k) {
			const VA_TYPE_PROJ& v = Corner(0, k);
			for (int i = 0; i < 3; ++i)
				EXPECT_NEAR(v.pos[i], c.corners[k][i], 1e-3f) << "corner " << k;
			EXPECT_FLOAT_EQ(v.uvw.x, 0.375f) << "corner " << k;
			EXPECT_FLOAT_EQ(v.uvw.y, c.v[k]) << "corner " << k;
			EXPECT_EQ(v.uvw.z, PageOf("geosquaretexture"));
			// Light green (0.5, 1, 0.5) at alpha 0.5 gives (0.25, 0.5, 0.25, 0.5); times 255 and
			// cut to whole bytes, that is (63, 127, 63, 127).
			EXPECT_EQ(Bytes(v.color), (std::array<int, 4>{63, 127, 63, 127})) << "light green at half opacity";
		}
		s->Delete();
	}
}

TEST_F(SmallEffectsTest, ARepulseFadesInAsAPatchBeforeTheShotJoinedToTheUnitByAFunnel)
{
	CUnit* unit = Spawn("post", 500.0f, 500.0f);
	ASSERT_NE(unit, nullptr);
	const float3 o = unit->pos;
	CTestProjectile* shot = Make(o + float3(0.0f, 0.0f, 100.0f), float3(), false);
	ASSERT_NE(shot, nullptr);
	const float4 tint(0.5f, 1.0f, 0.25f, 1.0f);
	CRepulseGfx* r = NewProjectile<CRepulseGfx>(unit, shot, 120.0f, tint);
	ASSERT_NE(r, nullptr);
	// The patch is a grid of 5 by 5 vertices, hence 16 quads, and the funnel adds 4, numbered from
	// 16. Vertex 12 is the middle of the grid; 0, 4, 20 and 24 are its corners, which must bulge
	// equally.
	EXPECT_EQ(r->GetProjectilesCount(), 20);
	EXPECT_NEAR(r->vertexDists[12], 0.0f, 1e-5f) << "the centre does not bulge";
	EXPECT_NEAR(r->vertexDists[0], 16.9f, 0.1f);
	for (const std::size_t corner : {4u, 20u, 24u})
		EXPECT_EQ(r->vertexDists[corner], r->vertexDists[0]);

	// patch min(10 age, 255) x tint, alpha x 0.2; funnel min(age / 2, 10) x tint, alpha x 0.4
	struct Case {
		int age;
		std::array<int, 4> patch;
		std::array<int, 4> funnel;
	};
	// At age 30 the ramp of 300 is held at 255: 255 * 0.5 = 127.5 is cut to 127, and the alpha is
	// 255 * 0.2 = 51. The funnel has reached its limit of 10 by age 20, so its bytes no longer
	// change.
	const Case cases[] = {
	    {1, {5, 10, 2, 2}, {0, 0, 0, 0}},
	    {20, {100, 200, 50, 40}, {5, 10, 2, 4}},
	    {30, {127, 255, 63, 51}, {5, 10, 2, 4}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.age);
		Buffer().Clear();
		r->age = c.age;
		r->Draw(float3());
		ASSERT_EQ(Quads(), 20u);
		EXPECT_EQ(Bytes(Corner(0, 0).color), c.patch);
		EXPECT_EQ(Bytes(Corner(16, 2).color), c.funnel) << "at the patch";
		EXPECT_EQ(Bytes(Corner(16, 0).color), (std::array<int, 4>{0, 0, 0, 0})) << "clear at the unit";
	}

	// facing the unit from 10 in front of the shot: x = (-1, 0, 0), y = (0, 1, 0), d = (0, 0, 1)
	const float3 p = o + float3(0.0f, 0.0f, 90.0f);
	const auto near = [](const float3& a, const float3& b) {
		return std::abs(a.x - b.x) < 1e-3f && std::abs(a.y - b.y) < 1e-3f && std::abs(a.z - b.z) < 1e-3f;
	};
	EXPECT_TRUE(near(Corner(5, 2).pos, p)) << "the centre vertex, third corner of quad (1, 1)";
	EXPECT_TRUE(near(Corner(0, 0).pos, p + float3(20.0f, -20.0f, r->vertexDists[0])));
	EXPECT_FLOAT_EQ(Corner(0, 1).uvw.x, 0.3125f) << "a quarter of the entry's width per quad";
	EXPECT_EQ(Corner(0, 0).uvw.z, PageOf("repulsetexture"));
	// The funnel is narrow at the unit, 1.4 to each side, and five times as wide where it meets
	// the patch, 7 to each side. There it takes the bulge of the patch's inner vertex 6, so the
	// two join up.
	EXPECT_TRUE(near(Corner(16, 0).pos, o + float3(1.4f, 1.4f, 0.0f)));
	EXPECT_TRUE(near(Corner(16, 2).pos, p + float3(-7.0f, 7.0f, r->vertexDists[6])));
	EXPECT_EQ(Corner(16, 0).uvw.z, PageOf("repulsegfxtexture"));
	EXPECT_FLOAT_EQ(Corner(16, 0).uvw.x, 0.375f) << "the funnel samples its entry's centre";

	// straight above the unit the patch folds onto the vertical line
	Buffer().Clear();
	// The direction to the shot is now parallel to the vertical, so their cross product is zero
	// and gives no sideways axis. The comparisons with the unit's x and z also fail on NaN, which
	// normalising a zero vector could produce.
	shot->pos = o + float3(0.0f, 100.0f, 0.0f);
	r->Draw(float3());
	ASSERT_EQ(Quads(), 20u);
	for (std::size_t k = 0; k < 4; ++k) {
		EXPECT_FLOAT_EQ(Corner(0, k).pos.x, o.x);
		EXPECT_FLOAT_EQ(Corner(0, k).pos.z, o.z);
	}

	// the shot ends it once farther than the radius (and 10) from the unit
	r->Update();
	EXPECT_FALSE(r->deleteMe);
	EXPECT_TRUE(near(r->pos, o + float3(0.0f, 90.0f, 0.0f))) << "the update keeps the patch before the shot";
	// The limit is 120 + 10 = 130 from the unit: the shot stood at 100 during the update before
	// and is now just outside.
	shot->pos = o + float3(0.0f, 0.0f, 131.0f);
	r->Update();
	EXPECT_TRUE(r->deleteMe);

	// without a shot nothing is drawn and only deletion by others ends it
	CRepulseGfx* lone = NewProjectile<CRepulseGfx>(unit, nullptr, 0.0f, tint);
	ASSERT_NE(lone, nullptr);
	// With a radius of 0 only the margin of 10 remains, squared to 100.
	EXPECT_EQ(lone->sqMaxOwnerDist, 100.0f);
	Buffer().Clear();
	lone->Draw(float3());
	lone->Update();
	EXPECT_EQ(Quads(), 0u);
	EXPECT_FALSE(lone->deleteMe);
	lone->Delete();
	Buffer().Clear();
}

namespace {
/// The bytes of the effect quads and the tracer lines drawn so far.
std::vector<unsigned char> DrawnBytes()
{
	std::vector<unsigned char> bytes;
	// The two buffers may hold different vertex types, so the lambda is generic and takes the
	// element size from the container. Quads are appended before lines, which keeps results
	// comparable between calls.
	const auto append = [&bytes](const auto& vertices) {
		const auto* first = reinterpret_cast<const unsigned char*>(vertices.data());
		bytes.insert(bytes.end(), first, first + vertices.size() * sizeof(vertices[0]));
	};
	append(CExpGenSpawnable::GetPrimaryRenderBuffer().vertices);
	append(CTracerProjectile::GetLinesRB().vertices);
	return bytes;
}

void ClearDrawn()
{
	// Both buffers are emptied, because DrawnBytes joins them and leftovers in either would be
	// taken for part of the next drawing.
	CExpGenSpawnable::GetPrimaryRenderBuffer().Clear();
	CTracerProjectile::GetLinesRB().Clear();
}

/// The class's own drawing member.
template <typename T> std::function<void(const CProjectile&, const float3&)> Own()
{
	// The cast is unchecked: the object must be a T or derived from it, so the table below has to
	// pair each maker with a matching class.
	return [](const CProjectile& p, const float3& at) { static_cast<const T&>(p).Draw(at); };
}
} // namespace

TEST_F(SmallEffectsTest, EveryEffectClassDrawsThroughTheRecordItsListingMadeAsThroughItsOwnDrawing)
{
	CUnit* unit = Spawn("post", 500.0f, 500.0f);
	ASSERT_NE(unit, nullptr);
	CTestProjectile* shot = Make(unit->pos + float3(0.0f, 0.0f, 100.0f), float3(), false);
	ASSERT_NE(shot, nullptr);
	const float3 at(100.0f, 50.0f, 100.0f);
	struct Case {
		const char* name;
		// A maker instead of a ready object, so that an effect is created only when its case runs
		// and is deleted at the end of it.
		std::function<CProjectile*()> make;
		std::function<void(const CProjectile&, const float3&)> own;
	};
	const Case cases[] = {
	    {"smoke", [&] { return NewProjectile<CSmokeProjectile>(nullptr, at, float3(0, 1, 0), 30.0f, 4.0f, 0.5f, 0.7f); }, Own<CSmokeProjectile>()},
	    {"smoke2", [&] { return NewProjectile<CSmokeProjectile2>(nullptr, at, at, float3(0, 1, 0), 30.0f, 4.0f, 0.5f, 0.7f); }, Own<CSmokeProjectile2>()},
	    // a class derived from an effect draws as its base does
	    {"geothermal smoke", [&] { return NewProjectile<CGeoThermSmokeProjectile>(at, float3(0, 1, 0), 50, nullptr); }, Own<CSmokeProjectile>()},
	    {"bubble", [&] { return NewProjectile<CBubbleProjectile>(nullptr, at - float3(0, 100, 0), float3(0, 1, 0), 30, 4.0f, 0.5f, 0.7f); }, Own<CBubbleProjectile>()},
	    {"dirt", [&] { return NewProjectile<CDirtProjectile>(nullptr, at, float3(), 255.0f, 5.0f, 0.0f, 1.0f, float3(1, 0.5f, 0)); }, Own<CDirtProjectile>()},
	    {"heat cloud", [&] { return NewProjectile<CHeatCloudProjectile>(nullptr, at, float3(0, 1, 0), 30.0f, 4.0f); }, Own<CHeatCloudProjectile>()},
	    {"muzzle flame", [&] { return NewProjectile<CMuzzleFlame>(at, float3(), float3(0, 0, 1), 1.0f); }, Own<CMuzzleFlame>()},
	    {"wake", [&] { return NewProjectile<CWakeProjectile>(nullptr, at, float3(1, 0, 0), 4.0f, 0.5f, 1.0f, 0.1f, 3.0f); }, Own<CWakeProjectile>()},
	    {"wreck", [&] { return NewProjectile<CWreckProjectile>(nullptr, at, float3(1, 2, 0), 0.0f); }, Own<CWreckProjectile>()},
	    {"spike", [&] { return NewProjectile<CExploSpikeProjectile>(nullptr, at, float3(1, 2, 0), 3.0f, 1.0f, 1.0f, 0.1f); }, Own<CExploSpikeProjectile>()},
	    {"sphere part", [&] { return NewProjectile<CSpherePartProjectile>(nullptr, at, 4, 8, 2.0f, 1.0f, 20, float3(1, 0, 0)); }, Own<CSpherePartProjectile>()},
	    {"nano", [&] { return NewProjectile<CNanoProjectile>(at, float3(1, 0, 0), 10, ::effects::Rgba(10, 20, 30, 40)); }, Own<CNanoProjectile>()},
	    {"tracer", [&] { return NewProjectile<CTracerProjectile>(nullptr, at, float3(5, 0, 0), 100.0f); }, Own<CTracerProjectile>()},
	    {"repulse", [&] { return NewProjectile<CRepulseGfx>(unit, shot, 120.0f, float4(0.5f, 1.0f, 0.25f, 1.0f)); }, Own<CRepulseGfx>()},
	    {"bitmap muzzle flame",
	     [&] {
		     // Spawnables are created first and configured afterwards. The fields must be set
		     // before Init, which starts the effect with them at the given position.
		     auto* f = static_cast<CBitmapMuzzleFlame*>(CExpGenSpawnable::CreateSpawnable(3));
		     f->dir = float3(1, 0, 0);
		     f->length = 4.0f;
		     f->size = 1.0f;
		     f->ttl = 10;
		     f->airdrag = 1.0f;
		     f->sideTexture = effectResources.textureAtlas->GetTexture("heatcloud");
		     f->frontTexture = effectResources.textureAtlas->GetTexture("wake");
		     f->Init(nullptr, at);
		     return f;
	     },
	     Own<CBitmapMuzzleFlame>()},
	    {"particle system",
	     [&] {
		     auto* s = static_cast<CSimpleParticleSystem*>(CExpGenSpawnable::CreateSpawnable(8));
		     s->emitVector = float3(0, 1, 0);
		     s->particleSpeed = 2.0f;
		     s->particleLife = 10.0f;
		     s->particleSize = 1.0f;
		     s->airdrag = 1.0f;
		     s->sizeMod = 1.0f;
		     s->numParticles = 3;
		     s->texture = effectResources.textureAtlas->GetTexture("heatcloud");
		     s->colorMap = effectResources.colorMaps->LoadFromDefString("1 0 0 1 0 0 1 1");
		     s->Init(nullptr, at);
		     return s;
	     },
	     Own<CSimpleParticleSystem>()},
	};
	for (const Case& c : cases) {
		CProjectile* p = c.make();
		ASSERT_NE(p, nullptr) << c.name;
		ClearDrawn();
		c.own(*p, at);
		const std::vector<unsigned char> own = DrawnBytes();
		// Two empty drawings would compare equal, so the comparison below proves something only if
		// this one added vertices.
		EXPECT_FALSE(own.empty()) << c.name << ": its own drawing adds something";

		CProjectileRenderList list;
		// The record comes from a real listing, so the kind stored by the list is what selects the
		// drawing. Its position is replaced by the one used above, and no update runs in between,
		// so the bytes can differ only through the choice of drawing.
		list.Add(p);
		SProjectileDrawRecord record = list.RecordOf(p);
		record.drawPos = at;
		ClearDrawn();
		ProjectileDraw::DrawProjectile(*p, record);
		EXPECT_EQ(DrawnBytes(), own) << c.name << ": drawn as the passes draw it";
		ClearDrawn();
		p->Delete();
	}
}
