// Ground flashes: the ground normal and sides, the standard flash's ring and
// flare with their fades, the seismic mark, generator-made flashes, and their
// life in the handler's list.
#include "EffectTestUtil.h"

#include "Rendering/Env/Particles/Draw/ProjectileDraw.h"
#include "Sim/Projectiles/GroundFlash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

// The fixture's world has flat ground, so the expected corners, normals and heights can be written
// down as plain numbers.
class GroundFlashTest : public CEffectWorldTest {
protected:
	static constexpr float H = CUnitWorldTest::GroundHeight;

	// The height of 500 is far above the ground on purpose: a flash that kept it would fail the
	// position checks. Both size arguments are 10, so ring and flare cover the same square.
	static CStandardGroundFlash* Standard(float ttl, float circleAlpha = 1.0f, float flashAlpha = 1.0f)
	{
		return NewSpawnable<CStandardGroundFlash>(float3(100.0f, 500.0f, 200.0f), circleAlpha, flashAlpha, 10.0f, 10.0f,
		                                          ttl, float3(1.0f, 0.5f, 0.0f));
	}
};

TEST_F(GroundFlashTest, OnFlatGroundTheNormalPointsDownAndTheSidesAreTheAxes)
{
	CStandardGroundFlash* f = Standard(10.0f);
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(f->CalcNormal(f->pos, float3(0.0f, 0.0f, -1000.0f), 0.5f), float3(0.0f, -1.0f, 0.0f));
	EXPECT_EQ(f->side1, float3(0.0f, 0.0f, 1.0f));
	EXPECT_EQ(f->side2, float3(1.0f, 0.0f, 0.0f));
	EXPECT_EQ(f->pos.y, H + 1.0f) << "laid on the ground whatever the height given";
	// The green channel of 0.5 gives 127.5, which is cut to 127 and not rounded up.
	EXPECT_EQ(Bytes(f->color), (std::array<int, 4>{255, 127, 0, 255}));
	EXPECT_EQ(projectileHandler.groundFlashes.back(), f);
}

TEST_F(GroundFlashTest, TheStandardFlashDrawsItsFlareAndRingAtTheExactCorners)
{
	CStandardGroundFlash* f = Standard(10.0f);
	ProjectileDraw::DrawGroundFlash(*f);
	ASSERT_EQ(Quads(), 2u) << "ring, then flare";
	// With both sizes at 10 around (100, 200), each quad spans x 90 to 110 and z 190 to 210. The
	// flare lists its corners mirrored in x, so the two run round in opposite directions and the
	// arrays can't be shared.
	const float y = H + 1.0f;
	const float3 ring[] = {{90.0f, y, 190.0f}, {90.0f, y, 210.0f}, {110.0f, y, 210.0f}, {110.0f, y, 190.0f}};
	const float3 flare[] = {{110.0f, y, 190.0f}, {110.0f, y, 210.0f}, {90.0f, y, 210.0f}, {90.0f, y, 190.0f}};
	for (std::size_t k = 0; k < 4; ++k) {
		EXPECT_EQ(Corner(0, k).pos, ring[k]) << k;
		EXPECT_EQ(Corner(1, k).pos, flare[k]) << k;
	}
	EXPECT_EQ(Corner(0, 0).uvw.z, PageOf("groundring", true));
	EXPECT_EQ(Corner(1, 0).uvw.z, PageOf("groundflash", true));
	EXPECT_EQ(Corner(0, 0).color.a, 255);
	EXPECT_EQ(Corner(1, 0).color.a, 0) << "the flare starts at age 0";

	Buffer().Clear();
	// At age 0 the flare's alpha is 0 and still its quad is emitted, whereas a ring without alpha
	// is left out. That is why one quad remains here and not none.
	ProjectileDraw::DrawGroundFlash(*NewSpawnable<CStandardGroundFlash>(float3(), 0.0f, 1.0f, 10.0f, 10.0f, 10.0f, float3()));
	EXPECT_EQ(Quads(), 1u) << "no ring without ring alpha";
}

TEST_F(GroundFlashTest, TheFlareFlaresUpAndFadesAndTheFlashLivesItsTTL)
{
	struct Case {
		float age;
		int alpha;
	};
	// The falling side follows 1 - age: 0.5 x 255 gives 127 and 0.05 x 255 = 12.75 is cut to 12.
	// The rising side is much steeper and has reached half strength at age 0.05 already. An alpha
	// of -1 marks the case that draws nothing.
	const Case cases[] = {{0.05f, 127}, {0.5f, 127}, {0.95f, 12}, {1.0f, -1}};
	for (const Case& c : cases) {
		Buffer().Clear();
		// A ring alpha of 0 leaves the flare as the sole quad, so index 0 below is the flare and
		// not the ring.
		CStandardGroundFlash* f = Standard(10.0f, 0.0f, 1.0f);
		f->flashAge = c.age;
		ProjectileDraw::DrawGroundFlash(*f);
		if (c.alpha < 0) {
			EXPECT_EQ(Quads(), 0u) << "no flare once its age reaches 1";
			continue;
		}
		ASSERT_EQ(Quads(), 1u);
		EXPECT_EQ(Corner(0, 0).color.a, c.alpha) << "at age " << c.age;
	}

	// The flashes made by the cases above are still listed and would upset the size checks that
	// follow.
	projectileHandler.groundFlashes.clear();
	CStandardGroundFlash* f = Standard(10.0f);
	EXPECT_FLOAT_EQ(f->flashAgeSpeed, 0.1f);
	EXPECT_FLOAT_EQ(f->circleAlphaDec, 0.1f);
	// A ttl of 10 gives an age step of 1 / 10, so nine updates must leave the flash alive and the
	// tenth takes its age to 1.
	for (int i = 1; i < 10; ++i) {
		projectileHandler.Update();
		EXPECT_EQ(projectileHandler.groundFlashes.size(), 1u) << "update " << i;
	}
	projectileHandler.Update();
	EXPECT_TRUE(projectileHandler.groundFlashes.empty()) << "the 10th update ends it";

	// A ttl of 0 must give a speed of 0 and not a division by zero; the flash then has to end in
	// its first update, although its age doesn't advance.
	CStandardGroundFlash* none = Standard(0.0f);
	EXPECT_EQ(none->flashAgeSpeed, 0.0f);
	projectileHandler.Update();
	EXPECT_TRUE(projectileHandler.groundFlashes.empty());
}

TEST_F(GroundFlashTest, TheSeismicMarkFadesOverItsLastFrames)
{
	CSeismicGroundFlash* f =
	    NewSpawnable<CSeismicGroundFlash>(float3(300.0f, 0.0f, 300.0f), 30, 15, 0.0f, 2.0f, 1.0f, float3(0.8f, 0.0f, 0.0f));
	ASSERT_NE(f, nullptr);
	EXPECT_TRUE(f->alwaysVisible);
	EXPECT_EQ(f->pos.y, H + 1.0f);
	// The flash is made with a ttl of 30 and a fade of 15 frames. It stays opaque down to ttl 15,
	// then alpha is 255 x ttl / 15: 14 gives 238 and 1 gives 17.
	const struct {
		int ttl, alpha;
	} cases[] = {{30, 255}, {15, 255}, {14, 238}, {1, 17}};
	for (const auto& c : cases) {
		Buffer().Clear();
		// Setting the ttl directly tests the fade by itself, without running the updates between
		// the cases.
		f->ttl = c.ttl;
		ProjectileDraw::DrawGroundFlash(*f);
		ASSERT_EQ(Quads(), 1u);
		EXPECT_EQ(Bytes(Corner(0, 0).color), (std::array<int, 4>{204, 0, 0, c.alpha})) << c.ttl;
		EXPECT_EQ(Corner(0, 0).uvw.z, PageOf("seismic", true));
	}
}

TEST_F(GroundFlashTest, ASpawnedStandardFlashSetsItselfUpKeepingItsWrittenColour)
{
	// A flash made this way gets no constructor arguments. Its fields are written first and Init
	// then works out position, sides and sizes from them, so the order below matters.
	auto* f = static_cast<CStandardGroundFlash*>(CExpGenSpawnable::CreateSpawnable(1));
	ASSERT_NE(f, nullptr);
	SExpGenSpawnableMemberInfo info;
	info.nameHash = SExpGenSpawnableMemberInfo::HashName("color.i");
	ASSERT_TRUE(CStandardGroundFlash::GetMemberInfo(info));
	// On a little-endian machine the lowest byte comes first in memory, so 0x80402010 is read back
	// as red 0x10, green 0x20, blue 0x40 and alpha 0x80.
	const std::uint32_t rgba = 0x80402010u;
	std::memcpy(reinterpret_cast<char*>(f) + info.offset, &rgba, sizeof(rgba));
	f->flashSize = 10.0f;
	f->circleGrowth = 2.0f;
	f->circleAlpha = 1.0f;
	f->Init(nullptr, float3(100.0f, 0.0f, 200.0f));
	EXPECT_EQ(Bytes(f->color), (std::array<int, 4>{0x10, 0x20, 0x40, 0x80})) << "all four bytes written at once";
	EXPECT_EQ(f->pos, float3(100.0f, H + 1.0f, 200.0f));
	EXPECT_EQ(f->side2, float3(1.0f, 0.0f, 0.0f));
	EXPECT_EQ(f->size, 10.0f);
	EXPECT_EQ(f->circleSize, 2.0f);
	ASSERT_EQ(projectileHandler.groundFlashes.size(), 1u) << "listed, so updated and freed";
	projectileHandler.Update();
	EXPECT_TRUE(projectileHandler.groundFlashes.empty()) << "no lifetime can be written: it ends at once";
}

TEST_F(GroundFlashTest, ASimpleFlashFollowsItsColourMapAndTurnsAboutTheNormal)
{
	auto* f = static_cast<CSimpleGroundFlash*>(CExpGenSpawnable::CreateSpawnable(2));
	ASSERT_NE(f, nullptr);
	f->size = 4.0f;
	f->sizeGrowth = 1.0f;
	f->ttl = 4;
	f->Init(nullptr, float3(100.0f, 0.0f, 100.0f));
	EXPECT_EQ(f->normal, float3(0.0f, -1.0f, 0.0f));
	EXPECT_FLOAT_EQ(f->agerate, 0.25f);
	ProjectileDraw::DrawGroundFlash(*f);
	ASSERT_EQ(Quads(), 1u);
	EXPECT_EQ(Bytes(Corner(0, 0).color), (std::array<int, 4>{128, 128, 128, 255})) << "no map: the empty-map grey";
	EXPECT_EQ(Corner(0, 0).uvw.z, 0.0f) << "no texture: the atlas default entry";
	// These corners are the reference for both turns below, so they are taken before an angle is
	// set.
	const float3 unturned[4] = {Corner(0, 0).pos, Corner(0, 1).pos, Corner(0, 2).pos, Corner(0, 3).pos};

	Buffer().Clear();
	f->rotVal = 0.005f;
	// The third component is an angle in radians. This one is too small to turn the quad, while
	// HALFPI below turns it by a whole corner.
	f->rotParams = float3(0.0f, 0.0f, 0.005f);
	// The map runs from opaque white to transparent black; at age 0 the flash shows the first
	// entry.
	f->colorMap = effectResources.colorMaps->LoadFromDefString("1 1 1 1 0 0 0 0");
	f->texture = effectResources.groundFXAtlas->GetTexture("burn");
	ProjectileDraw::DrawGroundFlash(*f);
	EXPECT_EQ(Corner(0, 0).pos, unturned[0]) << "a tiny angle leaves the corners";
	EXPECT_EQ(Corner(0, 0).uvw.z, PageOf("burn", true));
	EXPECT_EQ(Bytes(Corner(0, 0).color), (std::array<int, 4>{255, 255, 255, 255}));

	Buffer().Clear();
	f->rotParams = float3(0.0f, 0.0f, math::HALFPI);
	ProjectileDraw::DrawGroundFlash(*f);
	for (std::size_t k = 0; k < 4; ++k) {
		// After a quarter turn corner k lies where corner k - 1 was. Adding 3 instead of
		// subtracting 1 keeps the unsigned index from wrapping at k = 0, which maps to 3.
		const float3 expected = unturned[(k + 3) % 4];
		EXPECT_NEAR(Corner(0, k).pos.x, expected.x, 1e-4f) << k;
		EXPECT_NEAR(Corner(0, k).pos.z, expected.z, 1e-4f) << k;
	}

	// The age goes 0.25, 0.5, 0.75 and then 1. The final update still grows the flash, so the size
	// ends at 4 + 4 x 1 = 8.
	for (int i = 0; i < 3; ++i)
		EXPECT_TRUE(f->Update());
	EXPECT_FALSE(f->Update()) << "the age reaches 1 in the ttl-th update";
	EXPECT_EQ(f->size, 8.0f);
}
