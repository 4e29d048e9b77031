// Bitmap muzzle flames: the axis and speed their generator leaves them, their
// growth over the life, the axes of their quads, which quads a texture set
// draws, and lifetimes content gets wrong.
#include "Rendering/Env/Particles/Effects/BitmapMuzzleFlame.h"
#include "../../System/Log/LogCapture.h"
#include "EffectTestUtil.h"
#include "Sim/World/GlobalSynced.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {
class BitmapMuzzleFlameTest : public CEffectWorldTest {
protected:
	CBitmapMuzzleFlame* Spawn(const float3& dir, float length, int ttl, bool side = true, bool front = true)
	{
		auto* f = static_cast<CBitmapMuzzleFlame*>(CExpGenSpawnable::CreateSpawnable(3));
		EXPECT_NE(f, nullptr);
		f->dir = dir;
		f->length = length;
		f->size = 1.0f;
		f->ttl = ttl;
		f->airdrag = 1.0f;
		f->sideTexture = side ? effectResources.textureAtlas->GetTexture("heatcloud") : nullptr;
		f->frontTexture = front ? effectResources.textureAtlas->GetTexture("wake") : nullptr;
		f->Init(nullptr, float3(100, 50, 100));
		return f;
	}
};
} // namespace

TEST_F(BitmapMuzzleFlameTest, AxisLengthAndGrowth)
{
	CBitmapMuzzleFlame* f = Spawn(float3(0, 0, 3), 2.0f, 10);
	EXPECT_FLOAT_EQ(f->length, 6.0f) << "the length times the axis's length";
	EXPECT_EQ(f->dir, float3(0, 0, 1));
	EXPECT_EQ(f->GetProjectilesCount(), 3);

	// sizeGrowth 1 at half life: 1 + (1 - 0.25) = 1.75 times the birth size
	f->sizeGrowth = 1.0f;
	f->createFrame = gs->frameNum - 5;
	f->Draw(f->pos);
	ASSERT_EQ(Quads(), 3u);
	// the front quad (the third): its first edge, B - A to A + B, is twice the grown half-width
	EXPECT_NEAR(Corner(2, 0).pos.distance(Corner(2, 1).pos), 2.0f * 1.75f, 1e-2f);
	// the update sets the culling radius for the frame ahead: from half life (1.75) to
	// six tenths (1 + (1 - 0.16) = 1.84)
	f->Update();
	EXPECT_NEAR(f->drawRadius, 6.0f * 1.84f, 1e-3f);
}

TEST_F(BitmapMuzzleFlameTest, FixedSideAxesAndTexturesThatDraw)
{
	const auto [side, up] = CBitmapMuzzleFlame::Axes(float3(0, 1, 0), true, float3());
	EXPECT_NEAR(side.x, 1.0f, 1e-4f);
	EXPECT_NEAR(up.z, -1.0f, 1e-4f);
	EXPECT_NEAR(up.y, 0.0f, 1e-4f);

	struct Case {
		bool side;
		bool front;
		int count;
		std::size_t quads;
	};
	const Case cases[] = {{true, false, 2, 2}, {false, true, 1, 1}, {false, false, 0, 0}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.count);
		Buffer().Clear();
		CBitmapMuzzleFlame* f = Spawn(float3(1, 0, 0), 1.0f, 10, c.side, c.front);
		EXPECT_EQ(f->GetProjectilesCount(), c.count);
		f->Draw(f->pos);
		EXPECT_EQ(Quads(), c.quads);
	}
	Buffer().Clear();
	CBitmapMuzzleFlame* grey = Spawn(float3(1, 0, 0), 1.0f, 10);
	grey->Draw(grey->pos);
	EXPECT_EQ(Bytes(Corner(0, 0).color), (std::array<int, 4>{128, 128, 128, 255})) << "no colour map: grey";
}

TEST_F(BitmapMuzzleFlameTest, LifetimeEndsAfterTtlPlusOneUpdatesAndBadOnesGetOneFrame)
{
	struct Case {
		int ttl;
		int updates;
		bool warned;
	};
	const Case cases[] = {{3, 4, false}, {0, 2, true}, {-7, 2, true}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.ttl);
		CLogCapture log;
		CBitmapMuzzleFlame* f = Spawn(float3(1, 0, 0), 1.0f, c.ttl);
		EXPECT_TRUE(std::isfinite(f->invttl));
		EXPECT_EQ(!log.Texts().empty(), c.warned);
		int updates = 0;
		while (!f->deleteMe && updates < 100) {
			f->Update();
			++updates;
		}
		EXPECT_EQ(updates, c.updates);
	}
}
