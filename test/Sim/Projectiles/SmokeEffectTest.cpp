// Smoke puffs: growth, drift with the wind, lifetime, their colours and quads,
// and the texture a generator-spawned puff gets; vent smoke rising around the
// building on its vent.
#include "EffectTestUtil.h"

#include "Rendering/Env/Particles/Effects/GeoThermSmokeProjectile.h"
#include "Rendering/Env/Particles/Effects/SmokeProjectile.h"
#include "Sim/Features/Feature.h"
#include "Sim/Teams/EnvResourceHandler.h"

#include <gtest/gtest.h>

using SmokeEffectTest = CEffectWorldTest;

TEST_F(SmokeEffectTest, APuffGrowsTowardsItsStartSizeAndDriftsWithTheWindOnceAged)
{
	// The wind is shared by the tests, so it is set here and cleared at the end.
	envResHandler.curWindVec = float3(10.0f, 0.0f, 0.0f);
	CSmokeProjectile* p = NewProjectile<CSmokeProjectile>(nullptr, float3(100.0f, 50.0f, 100.0f),
	                                                      float3(0.0f, 1.0f, 0.0f), 4.0f, 10.0f, 0.0f, 0.5f);
	ASSERT_NE(p, nullptr);
	EXPECT_TRUE(p->alwaysVisible) << "no owner";
	EXPECT_TRUE(p->useAirLos) << "40 above the ground";
	// The size starts at 0 and closes a fifth of the gap to 10 in an update: 2, then 2 + 0.2 * 8 =
	// 3.6, then 3.6 + 0.2 * 6.4 = 4.88.
	const float sizes[] = {2.0f, 3.6f, 4.88f};
	// A lifetime of 4 adds 0.25 to the age in an update, after the move. The wind of 10 is scaled
	// by the old age and 0.05, so the steps are 0, 0.125 and 0.25, ending at 100.375.
	const float xs[] = {100.0f, 100.0f + 10.0f * 0.25f * 0.05f, 100.0f + 10.0f * 0.25f * 0.05f + 10.0f * 0.5f * 0.05f};
	for (int i = 0; i < 3; ++i) {
		p->Update();
		EXPECT_FLOAT_EQ(p->size, sizes[i]) << "update " << i;
		EXPECT_FLOAT_EQ(p->pos.x, xs[i]) << "no wind at age 0, then wind times age";
		EXPECT_EQ(p->drawRadius, p->size);
		EXPECT_FALSE(p->deleteMe);
	}
	p->Update();
	EXPECT_TRUE(p->deleteMe) << "the update that brings the age to 1";
	envResHandler.curWindVec = float3();
}

TEST_F(SmokeEffectTest, APlainPuffDrawsGreyFadingWithAgeOnItsSmokeTexture)
{
	struct Case {
		float color, age;
		std::array<int, 4> bytes;
	};
	// Grey is colour times remaining life: 0.5 * (1 - 0.5) * 255 = 63.75, cut to 63, with alpha
	// 127. A colour of 3 must be held at 1, since 765 does not fit in a byte.
	const Case cases[] = {{1.0f, 0.0f, {255, 255, 255, 255}}, {0.0f, 0.0f, {0, 0, 0, 255}},
	                      {0.5f, 0.5f, {63, 63, 63, 127}},    {3.0f, 0.0f, {255, 255, 255, 255}}};
	for (const Case& c : cases) {
		Buffer().Clear();
		CSmokeProjectile s;
		s.color = c.color;
		s.age = c.age;
		s.size = 2.0f;
		s.textureNum = 1;
		s.Draw(float3(10.0f, 20.0f, 30.0f));
		ASSERT_EQ(Quads(), 1u);
		EXPECT_EQ(Bytes(Corner(0, 0).color), c.bytes) << c.color << " at " << c.age;
		EXPECT_EQ(Corner(0, 0).pos, float3(8.0f, 18.0f, 30.0f));
		EXPECT_EQ(Corner(0, 1).pos, float3(12.0f, 18.0f, 30.0f));
		EXPECT_EQ(Corner(0, 2).pos, float3(12.0f, 22.0f, 30.0f));
		EXPECT_EQ(Corner(0, 3).pos, float3(8.0f, 22.0f, 30.0f));
		EXPECT_EQ(Corner(0, 0).uvw.z, PageOf("ismoke01"));
	}
}

TEST_F(SmokeEffectTest, AGlowingPuffStartsYellowAndSlidesTowardsItsWantedPosition)
{
	CSmokeProjectile2 s;
	s.color = 0.5f;
	s.glowFalloff = 0.0f;
	s.age = 0.04f;
	s.ageSpeed = 0.1f;
	s.pos = float3(10.0f, 10.0f, 10.0f);
	s.wantedPos = float3(20.0f, 20.0f, 20.0f);
	s.Draw(s.pos);
	ASSERT_EQ(Quads(), 1u);
	EXPECT_EQ(Bytes(Corner(0, 0).color), (std::array<int, 4>{175, 175, 0, 96}));

	// The gap is 10 on each axis; one update closes 0.07 of it sideways, to 10.7, and 0.02 of it
	// upwards, to 10.2.
	s.Update();
	EXPECT_FLOAT_EQ(s.pos.x, 10.0f + 10.0f * 0.07f);
	EXPECT_FLOAT_EQ(s.pos.y, 10.0f + 10.0f * 0.02f) << "the vertical share is smaller";
	EXPECT_EQ(s.radius, s.size);
	EXPECT_FLOAT_EQ(s.age, 0.14f);
}

TEST_F(SmokeEffectTest, SpawnedPuffsTakeTheirTextureAsTheirClassSays)
{
	CSmokeProjectile2* glow = static_cast<CSmokeProjectile2*>(CExpGenSpawnable::CreateSpawnable(10));
	ASSERT_NE(glow, nullptr);
	// Before Init the wanted position is an offset from the spawn point; Init makes it absolute,
	// 30 + 5 = 35.
	glow->wantedPos = float3(0.0f, 5.0f, 0.0f);
	glow->Init(nullptr, float3(100.0f, 30.0f, 100.0f));
	EXPECT_EQ(glow->textureNum, 0) << "a spawned glowing puff never draws its texture";
	EXPECT_EQ(glow->wantedPos, float3(100.0f, 35.0f, 100.0f));
	EXPECT_GE(glow->id, 0) << "registered by Init";

	// The texture is picked at random, so one puff proves nothing. Even with just two equally
	// likely textures, forty zeros in a row would have a chance of about one in 10^12. The loop
	// stops at the first other texture, and the range is checked for each puff made.
	bool otherTexture = false;
	for (int i = 0; i < 40 && !otherTexture; ++i) {
		CSmokeProjectile* plain = static_cast<CSmokeProjectile*>(CExpGenSpawnable::CreateSpawnable(9));
		ASSERT_NE(plain, nullptr);
		plain->Init(nullptr, float3(100.0f, 30.0f, 100.0f));
		ASSERT_LT(plain->textureNum, SmokeTextures);
		otherTexture = plain->textureNum != 0;
	}
	EXPECT_TRUE(otherTexture) << "a spawned plain puff picks one of the smoke textures";
}

TEST_F(SmokeEffectTest, VentSmokeRisesWithTheWindAndSlidesUpAroundTheBuildingOnItsVent)
{
	CUnit* building = Spawn("post", 500.0f, 500.0f);
	ASSERT_NE(building, nullptr);
	const float3 s = building->pos;
	const float r = building->radius;
	ASSERT_GT(r, 0.0f);
	CFeature vent;
	vent.solidOnTop = building;

	struct Case {
		const char* what;
		float3 offset;
		/// Where UpdateDir leaves the puff, from the building, in radii; and its velocity (null: kept).
		float3 movedTo;
		bool turned;
	};
	// A puff inside the radius is pushed outwards by 0.7 of the distance left: 0.5 + 0.7 * 0.5 =
	// 0.85 and 0.6 + 0.7 * 0.4 = 0.88. At the centre there is no outward direction, and at the
	// radius nothing is left to move, so both stay put.
	const Case cases[] = {
	    {"level with the centre at half the radius", {0.5f * r, 0.0f, 0.0f}, {0.85f, 0.0f, 0.0f}, true},
	    {"high on the building", {0.0f, 0.6f * r, 0.0f}, {0.0f, 0.88f, 0.0f}, false},
	    {"at the centre", {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, false},
	    {"at the radius", {r, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, false},
	};
	const float3 start(0.3f, 2.0f, 0.0f);
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		CGeoThermSmokeProjectile* p = NewProjectile<CGeoThermSmokeProjectile>(s + c.offset, start, 50, &vent);
		ASSERT_NE(p, nullptr);
		EXPECT_EQ(p->startSize, 6.0f);
		EXPECT_EQ(p->sizeExpansion, 0.35f);
		EXPECT_EQ(p->color, 0.8f);
		const float w = p->speed.w;
		p->UpdateDir();
		for (int i = 0; i < 3; ++i)
			EXPECT_NEAR(p->pos[i], s[i] + c.movedTo[i] * r, 0.01f * r) << "axis " << i;
		const float3 v(p->speed.x, p->speed.y, p->speed.z);
		// Level with the centre, the way along the building's sphere is straight up, so the whole
		// speed goes into y. Otherwise the starting velocity is kept.
		const float3 expected = c.turned ? float3(0.0f, w, 0.0f) : start;
		for (int i = 0; i < 3; ++i)
			EXPECT_NEAR(v[i], expected[i], 1e-3f) << "axis " << i;
		EXPECT_FLOAT_EQ(p->speed.w, w) << "the magnitude stays";
		p->Delete();
	}

	// without a building the puff only rises and drifts with the horizontal wind over 30
	vent.solidOnTop = nullptr;
	// The vertical wind of 50 is there to be ignored: over 30, only (1, 0, -2) is added.
	envResHandler.curWindVec = float3(30.0f, 50.0f, -60.0f);
	CGeoThermSmokeProjectile* p = NewProjectile<CGeoThermSmokeProjectile>(s, start, 50, &vent);
	ASSERT_NE(p, nullptr);
	const float w = p->speed.w;
	// Start, rise and wind add up to (1.3, 3, -2), about 3.83 long; the puff's direction is this
	// vector normalised.
	const float3 push = start + float3(0.0f, 1.0f, 0.0f) + float3(1.0f, 0.0f, -2.0f);
	p->Update();
	const float3 dir = push / push.Length();
	for (int i = 0; i < 3; ++i) {
		EXPECT_NEAR(p->dir[i], dir[i], 1e-5f) << "axis " << i;
		EXPECT_NEAR((&p->speed.x)[i], dir[i] * w * w / push.Length(), 1e-5f) << "axis " << i;
	}
	EXPECT_FLOAT_EQ(p->speed.w, w);
	envResHandler.curWindVec = float3();
	p->Delete();
}
