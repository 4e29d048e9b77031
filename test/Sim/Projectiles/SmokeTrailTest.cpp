// Smoke-trail segments: their straight or curved shape as the newer end moves,
// the ribbon they draw (side vectors, widths, fading, hidden ends of a trail's
// first and last segments, the shadow pass), their lifetime and air sight.
#include "EffectTestUtil.h"

#include "Rendering/Env/Particles/Draw/ProjectileDraw.h"
#include "Rendering/Env/Particles/ProjectileRenderList.h"
#include "Sim/Projectiles/Unsynced/SmokeTrailProjectile.h"
#include "Sim/World/GlobalSynced.h"

#include <gtest/gtest.h>

#include <cmath>

using SmokeTrailTest = CEffectWorldTest;

namespace {
CSmokeTrailProjectile* Segment(const float3& pos1, const float3& pos2, const float3& dir1, const float3& dir2,
                               bool first = false, bool last = false, AtlasedTexture* texture = nullptr)
{
	return NewProjectile<CSmokeTrailProjectile>(nullptr, pos1, pos2, dir1, dir2, first, last, 14.0f, 40, 8, 1.0f,
	                                            texture, false);
}

/// The segment's quads as the drawer's passes add them: picked by its kind.
void DrawOf(const CSmokeTrailProjectile& s)
{
	SProjectileDrawRecord record;
	record.drawPos = s.pos;
	ProjectileDraw::DrawProjectile(s, record);
}

void ExpectNear(const float3& a, const float3& b, float eps = 1e-3f)
{
	EXPECT_NEAR(a.x, b.x, eps);
	EXPECT_NEAR(a.y, b.y, eps);
	EXPECT_NEAR(a.z, b.z, eps);
}
} // namespace

TEST_F(SmokeTrailTest, DirectionsCloserThanTheLimitDrawStraightOthersCurveThroughTheMiddle)
{
	const float3 p1(10.0f, 50.0f, 0.0f), p2(0.0f, 50.0f, 0.0f), x(1.0f, 0.0f, 0.0f);
	struct Case {
		float3 dir2;
		bool segmented;
	};
	const Case cases[] = {
	    {float3(0.98f, 0.2f, 0.0f), false},
	    {float3(std::nextafter(0.98f, 0.0f), 0.2f, 0.0f), true},
	};
	for (const Case& c : cases) {
		CSmokeTrailProjectile* s = Segment(p1, p2, x, c.dir2);
		ASSERT_NE(s, nullptr);
		EXPECT_EQ(s->drawSegmented, c.segmented) << c.dir2.x;
		DrawOf(*s);
		EXPECT_EQ(Quads(), c.segmented ? 2u : 1u) << c.dir2.x;
		Buffer().Clear();
	}

	// A right-angle turn: the inner control points a third of the length along each direction.
	CSmokeTrailProjectile* s = Segment(p1, p2, x, float3(0.0f, 0.0f, 1.0f));
	ASSERT_NE(s, nullptr);
	EXPECT_TRUE(s->drawSegmented);
	ExpectNear(s->dirpos1, float3(6.7f, 50.0f, 0.0f));
	ExpectNear(s->dirpos2, float3(0.0f, 50.0f, 3.3f));
	ExpectNear(s->midpos, float3(3.7625f, 50.0f, 1.2375f));
	ExpectNear(s->middir, float3(0.7071f, 0.0f, 0.7071f));
	ExpectNear(s->pos, float3(5.0f, 50.0f, 0.0f));
	EXPECT_FLOAT_EQ(s->radius, 10.0f);
	EXPECT_FLOAT_EQ(s->drawRadius, 10.0f);
	EXPECT_FLOAT_EQ(s->sqRadius, 100.0f);
	EXPECT_EQ(s->height, 0.0f);
	EXPECT_FLOAT_EQ(s->sortDistOffset, 15.0f);

	// The head catching up with the tail: no length, control points on the ends.
	s->UpdateEndPos(p2, x);
	EXPECT_EQ(s->radius, 0.0f);
	EXPECT_EQ(s->dirpos1, p2);
	EXPECT_EQ(s->dirpos2, p2);
	EXPECT_EQ(s->midpos, p2);
	EXPECT_FLOAT_EQ(s->sortDistOffset, 10.0f);

	// Turned back into line, it is straight again.
	s->UpdateEndPos(p1, float3(0.0f, 0.0f, 1.0f));
	EXPECT_FALSE(s->drawSegmented);
}

TEST_F(SmokeTrailTest, AStraightRibbonFadesWithAgeAndHidesTheOpenEndsOfATrail)
{
	const float3 along(1.0f, 0.0f, 0.0f), ahead(0.0f, 0.0f, 1.0f);
	struct Case {
		const char* name;
		int camType;
		float3 forward;
		float3 pos1, pos2, dir;
		bool first, last;
		int newer, older; // grey and alpha of each end, colour 1
	};
	const Case cases[] = {
	    // Seen from the side: 0.7 at age 0, the older end 8 of 40 frames on (0.7 * 0.8).
	    {"side", 2, ahead, float3(10, 0, 100), float3(0, 0, 100), along, false, false, 178, 142},
	    {"first segment", 2, ahead, float3(10, 0, 100), float3(0, 0, 100), along, true, false, 178, 0},
	    {"last segment", 2, ahead, float3(10, 0, 100), float3(0, 0, 100), along, false, true, 0, 142},
	    // Seen along its length: full alpha, so full white.
	    {"along the view", 0, ahead, float3(0, 0, 110), float3(0, 0, 100), ahead, false, false, 255, 255},
	    // The shadow pass takes the camera's forward vector, not the way to each end.
	    {"shadow along", 2, along, float3(10, 0, 100), float3(0, 0, 100), along, false, false, 255, 255},
	    {"camera along", 0, along, float3(10, 0, 100), float3(0, 0, 100), along, false, false, 203, 142},
	};
	for (const Case& c : cases) {
		CProjectileTextures::SetCamera(float3(), c.forward, float3(0, 0, -1), float3(0, 1, 0), c.camType);
		CSmokeTrailProjectile* s = Segment(c.pos1, c.pos2, c.dir, c.dir, c.first, c.last);
		ASSERT_NE(s, nullptr);
		DrawOf(*s);
		ASSERT_EQ(Quads(), 1u) << c.name;
		EXPECT_EQ(Bytes(Corner(0, 0).color), (std::array<int, 4>{c.newer, c.newer, c.newer, c.newer})) << c.name;
		EXPECT_EQ(Bytes(Corner(0, 3).color), Bytes(Corner(0, 0).color)) << c.name;
		EXPECT_EQ(Bytes(Corner(0, 1).color), (std::array<int, 4>{c.older, c.older, c.older, c.older})) << c.name;
		EXPECT_EQ(Bytes(Corner(0, 2).color), Bytes(Corner(0, 1).color)) << c.name;
		Buffer().Clear();
	}

	// The side case's corners: newer end half-width 1, older end 1 + 0.2 * 14, up the screen.
	CProjectileTextures::SetCamera(float3(), ahead, float3(0, 0, -1), float3(0, 1, 0), 2);
	CSmokeTrailProjectile* s = Segment(float3(10, 0, 100), float3(0, 0, 100), along, along);
	DrawOf(*s);
	ASSERT_EQ(Quads(), 1u);
	const float3 corners[4] = {float3(10, -1, 100), float3(0, -3.8f, 100), float3(0, 3.8f, 100), float3(10, 1, 100)};
	const float us[4] = {0.25f, 0.5f, 0.5f, 0.25f}, vs[4] = {0.5f, 0.5f, 0.75f, 0.75f};
	for (int k = 0; k < 4; ++k) {
		ExpectNear(Corner(0, k).pos, corners[k]);
		EXPECT_EQ(Corner(0, k).uvw.x, us[k]) << k;
		EXPECT_EQ(Corner(0, k).uvw.y, vs[k]) << k;
		EXPECT_EQ(Corner(0, k).uvw.z, PageOf("smoketrail")) << k;
	}
}

TEST_F(SmokeTrailTest, ACurvedRibbonKeepsItsMiddleVisibleWhenBothEndsAreHidden)
{
	CProjectileTextures::SetCamera(float3(), float3(0, -1, 0), float3(1, 0, 0), float3(0, 0, 1), 2);
	CSmokeTrailProjectile* s = Segment(float3(10, 50, 0), float3(0, 50, 0), float3(1, 0, 0), float3(0, 0, 1), true, true);
	ASSERT_NE(s, nullptr);
	DrawOf(*s);
	ASSERT_EQ(Quads(), 2u);
	// Middle: 4 of 40 frames older than the head, alpha 0.7 * 0.9; half-width (0.1 + 0.2) * 14.
	const std::array<int, 4> hidden{0, 0, 0, 0}, middle{160, 160, 160, 160};
	const int midCorners[2][2] = {{1, 2}, {0, 3}};
	const int endCorners[2][2] = {{0, 3}, {1, 2}};
	for (int q = 0; q < 2; ++q) {
		for (const int k : midCorners[q]) {
			EXPECT_EQ(Bytes(Corner(q, k).color), middle) << q << k;
			EXPECT_NEAR((Corner(q, k).pos - s->midpos).Length(), 4.2f, 1e-2f) << q << k;
			EXPECT_EQ(Corner(q, k).uvw.x, 0.375f) << q << k;
		}
		for (const int k : endCorners[q])
			EXPECT_EQ(Bytes(Corner(q, k).color), hidden) << q << k;
	}
	ExpectNear(Corner(0, 1).pos, s->midpos + float3(0.7071f, 0, -0.7071f) * 4.2f, 1e-2f);
}

TEST_F(SmokeTrailTest, ASegmentEndsWhenItsLifetimeIsUpWhateverItsCreatorDoes)
{
	gs->frameNum = 100;
	CSmokeTrailProjectile* s = Segment(float3(10, 50, 0), float3(0, 50, 0), float3(1, 0, 0), float3(1, 0, 0));
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(s->creationTime, 100);
	EXPECT_EQ(s->GetProjectilesCount(), 2);
	for (; gs->frameNum < 140; ++gs->frameNum) {
		s->UpdateEndPos(s->pos1 + float3(1, 0, 0), float3(1, 0, 0));
		s->Update();
		ASSERT_FALSE(s->deleteMe) << gs->frameNum;
	}
	s->UpdateEndPos(s->pos1 + float3(1, 0, 0), float3(1, 0, 0));
	s->Update();
	EXPECT_TRUE(s->deleteMe);
	gs->frameNum = 0;

	// A segment with no lifetime draws nothing rather than infinite widths.
	CSmokeTrailProjectile* none = NewProjectile<CSmokeTrailProjectile>(
	    nullptr, float3(10, 50, 0), float3(0, 50, 0), float3(1, 0, 0), float3(1, 0, 0), false, false, 14.0f, 0, 8,
	    1.0f, nullptr, false);
	ASSERT_NE(none, nullptr);
	DrawOf(*none);
	EXPECT_EQ(Quads(), 0u);
}

TEST_F(SmokeTrailTest, SightFromTheAirAboveTenAndTheTrailTextureUnlessOneIsGiven)
{
	const float g = CUnitWorldTest::GroundHeight;
	struct Case {
		float y;
		bool airLos;
	};
	for (const Case c : {Case{g + 10.0f, false}, Case{g + 10.5f, true}}) {
		CSmokeTrailProjectile* s = Segment(float3(110, c.y, 100), float3(90, c.y, 100), float3(1, 0, 0), float3(1, 0, 0));
		ASSERT_NE(s, nullptr);
		EXPECT_EQ(s->useAirLos, c.airLos) << c.y;
		EXPECT_EQ(s->texture, effectResources.textureAtlas->GetTexture("smoketrail"));
		EXPECT_FALSE(s->checkCol);
	}
	AtlasedTexture* wake = effectResources.textureAtlas->GetTexture("wake");
	CSmokeTrailProjectile* own = Segment(float3(10, 50, 0), float3(0, 50, 0), float3(1, 0, 0), float3(1, 0, 0),
	                                     false, false, wake);
	ASSERT_NE(own, nullptr);
	EXPECT_EQ(own->texture, wake);
}
