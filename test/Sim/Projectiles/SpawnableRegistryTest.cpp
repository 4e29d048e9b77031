// The class registry of generator-spawnable effects, member lookup through it,
// the effect vertex layout, colour channels and the pool's refusals.
#include "EffectTestUtil.h"

#include "Rendering/Env/Particles/Effects/HeatCloudProjectile.h"
#include "Rendering/Env/Particles/Effects/SmokeProjectile.h"
#include "Rendering/Env/Particles/Effects/SpherePartProjectile.h"
#include "Sim/Projectiles/GroundFlash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>

using SpawnableRegistryTest = CEffectWorldTest;

TEST_F(SpawnableRegistryTest, ClassesAreFoundByExactNameAndCreatedByIdInThePool)
{
	EXPECT_EQ(CExpGenSpawnable::GetSpawnableID("CHeatCloudProjectile"), 6);
	EXPECT_EQ(CExpGenSpawnable::GetSpawnableID("cheatcloudprojectile"), -1) << "case counts in class names";
	EXPECT_EQ(CExpGenSpawnable::GetSpawnableID("CStandardGroundFlash"), 1);
	EXPECT_EQ(CExpGenSpawnable::GetSpawnableID("CSpherePartSpawner"), 11);
	EXPECT_EQ(CExpGenSpawnable::GetSpawnableID("CTracerProjectile"), 12);
	// The highest id looked up above is 12, so 13 and -1 probe both sides of the range. Since -1
	// is also what a failed name lookup returns, passing such a result straight on gives null and
	// not some other class.
	EXPECT_EQ(CExpGenSpawnable::CreateSpawnable(13), nullptr);
	EXPECT_EQ(CExpGenSpawnable::CreateSpawnable(-1), nullptr);
	for (int id = 0; id < CExpGenSpawnable::NumSpawnables; ++id) {
		CExpGenSpawnable* made = CExpGenSpawnable::CreateSpawnable(id);
		EXPECT_NE(made, nullptr) << "every class of the registry exists: " << id;
		// EXPECT_NE records a failure and carries on, so a null still gets here and must not reach
		// Delete. An object made without Init is in no registry, which leaves its release to the
		// caller.
		if (made != nullptr)
			projMemPool.Delete(made);
	}

	// Slots are counted relative to this value, so the check does not depend on what the fixture
	// already holds in the pool.
	const std::size_t live = projMemPool.NumLive();
	CExpGenSpawnable* cloud = CExpGenSpawnable::CreateSpawnable(6);
	// Fatal on a mismatch, because the static_casts below are only valid if id 6 really made this
	// class.
	ASSERT_NE(dynamic_cast<CHeatCloudProjectile*>(cloud), nullptr);
	EXPECT_EQ(projMemPool.NumLive(), live + 1);
	// The default texture is already in place before Init has run.
	EXPECT_EQ(static_cast<CHeatCloudProjectile*>(cloud)->texture, effectResources.textures.heatcloudtex);
	EXPECT_EQ(static_cast<CProjectile*>(cloud)->id, -1) << "registered only by Init";
	projMemPool.Delete(cloud);
}

TEST_F(SpawnableRegistryTest, MemberNamesInAnyCaseFindTheClassMembersBaseFirst)
{
	using Info = SExpGenSpawnableMemberInfo;
	// Here size is the bytes of one element and length the number of elements, so three floats
	// read as 4 and 3, not as 12. Rows with found set to false leave the other columns at zero,
	// and the loop does not use them.
	struct Case {
		const char* className;
		const char* member;
		bool found;
		std::size_t size, length;
		std::uint32_t type;
	};
	// Several rows come in pairs that differ in one thing: wantedPos belongs to CSmokeProjectile2
	// but not to CSmokeProjectile, and "color.i" is a member name while plain "color" is not.
	// depthMask shows that TYPE_INT also covers a member of one byte, so size has to be read
	// together with type.
	const Case cases[] = {
	    {"CHeatCloudProjectile", "ROTPARAMS", true, 4, 3, Info::TYPE_FLOAT},
	    {"CHeatCloudProjectile", "sizemodmod", true, 4, 1, Info::TYPE_FLOAT},
	    {"CHeatCloudProjectile", "Texture", true, sizeof(void*), 1, Info::TYPE_PTR},
	    {"CSmokeProjectile2", "wantedPos", true, 4, 3, Info::TYPE_FLOAT},
	    {"CSmokeProjectile", "wantedPos", false, 0, 0, 0},
	    {"CSmokeProjectile", "age", false, 0, 0, 0},
	    {"CStandardGroundFlash", "color.i", true, 4, 1, Info::TYPE_INT},
	    {"CStandardGroundFlash", "color", false, 0, 0, 0},
	    {"CStandardGroundFlash", "depthMask", true, 1, 1, Info::TYPE_INT},
	    {"CSimpleGroundFlash", "colorMap", true, sizeof(void*), 1, Info::TYPE_PTR},
	    {"CSpherePartSpawner", "ttl", true, 4, 1, Info::TYPE_INT},
	    {"CSpherePartSpawner", "speed", true, 4, 4, Info::TYPE_FLOAT},
	    {"CNoSuchClass", "pos", false, 0, 0, 0},
	};
	for (const Case& c : cases) {
		// A fresh record for each row; a size left over from an earlier match would spoil the
		// "left untouched" check.
		Info info;
		info.nameHash = Info::HashName(c.member);
		EXPECT_EQ(CExpGenSpawnable::GetSpawnableMemberInfo(c.className, info), c.found) << c.className << c.member;
		if (!c.found) {
			EXPECT_EQ(info.size, 0u) << "left untouched";
			continue;
		}
		EXPECT_EQ(info.size, c.size) << c.className << " " << c.member;
		EXPECT_EQ(info.length, c.length) << c.className << " " << c.member;
		EXPECT_EQ(info.type, c.type) << c.className << " " << c.member;
		// Only pointer members carry a parse function, as their text has to be resolved to an
		// object; numbers leave it null.
		EXPECT_EQ(info.parseFunc != nullptr, c.type == Info::TYPE_PTR) << c.className << " " << c.member;
	}
}

TEST_F(SpawnableRegistryTest, ParsedPointerMembersComeFromTheAtlasesAndTheColourMaps)
{
	using Info = SExpGenSpawnableMemberInfo;
	// One record serves several lookups: nameHash is the input and stays set, while a successful
	// lookup replaces the outputs. The same "texture" hash therefore yields a parse function for
	// the texture atlas from one class and for the ground effects atlas from the other.
	Info info;
	info.nameHash = Info::HashName("texture");
	ASSERT_TRUE(CHeatCloudProjectile::GetMemberInfo(info));
	EXPECT_EQ(info.parseFunc("WAKE"), effectResources.textureAtlas->GetTexture("wake"));
	// An unknown name gives the atlas's default texture and not null.
	EXPECT_EQ(info.parseFunc("nothing"), effectResources.textureAtlas->GetDefaultTexture());
	ASSERT_TRUE(CSimpleGroundFlash::GetMemberInfo(info));
	EXPECT_EQ(info.parseFunc("burn"), effectResources.groundFXAtlas->GetTexture("burn"));

	info.nameHash = Info::HashName("colorMap");
	ASSERT_TRUE(CSimpleGroundFlash::GetMemberInfo(info));
	// Eight numbers make two RGBA colours. The second call spaces them differently and still gets
	// the same map, so reuse goes by the parsed values and not by the text.
	void* map = info.parseFunc("1 0 0 1  0 0 1 0.5");
	ASSERT_NE(map, nullptr);
	EXPECT_EQ(info.parseFunc("1 0 0 1 0 0 1 0.5"), map) << "an identical map is reused";
	unsigned char rgba[4] = {};
	effectResources.GetColor(static_cast<CColorMap*>(map), rgba, 0.5f);
	// Halfway between the two colours red and blue are 0.5, which is 127 of 255 after truncation,
	// and alpha is 0.75, which is 191.
	EXPECT_EQ((std::array<int, 4>{rgba[0], rgba[1], rgba[2], rgba[3]}), (std::array<int, 4>{127, 0, 127, 191}));
}

TEST(EffectVertex, LayoutIsPositionUvwAtlasRectangleSheetAndColour)
{
	EXPECT_EQ(sizeof(VA_TYPE_PROJ), 56u);
	// offsetof is only conditionally supported on a type that is not standard-layout
	const VA_TYPE_PROJ v{};
	// Measures the byte distance from the start of v, which is captured by reference so that the
	// members passed in belong to the same object.
	const auto offset = [&v](const void* member) {
		return static_cast<size_t>(static_cast<const char*>(member) - reinterpret_cast<const char*>(&v));
	};
	// The members follow each other without padding: 12 + 12 + 16 + 12 + 4 = 56 bytes. Inserting
	// or resizing one shifts all that come after it.
	EXPECT_EQ(offset(&v.pos), 0u);
	EXPECT_EQ(offset(&v.uvw), 12u);
	EXPECT_EQ(offset(&v.uvInfo), 24u);
	EXPECT_EQ(offset(&v.aparams), 40u);
	EXPECT_EQ(offset(&v.color), 52u);
	EXPECT_EQ(sizeof(VA_TYPE_TC), 24u);
}

TEST(EffectVertex, AQuadOnPageTwoCarriesItsRectangleAndPageOnEveryCorner)
{
	// This buffer is shared by everything that draws effects and outlives the test, so it is
	// cleared before use, for the counts and indices to start at zero, and again at the end.
	CpuRenderBuffer<VA_TYPE_PROJ>& rb = CExpGenSpawnable::GetPrimaryRenderBuffer();
	rb.Clear();
	const auto v = [](float u, float w) { return VA_TYPE_TC{float3(), u, w, SColor()}; };
	CExpGenSpawnable::AddEffectsQuadImpl(2, v(0.25f, 0.5f), v(0.5f, 0.5f), v(0.5f, 0.75f), v(0.25f, 0.75f));
	ASSERT_EQ(rb.NumVertices(), 4u);
	for (const VA_TYPE_PROJ& p : rb.vertices) {
		// The rectangle is the lowest u and v followed by width and height: u runs from 0.25 to
		// 0.5 and v from 0.5 to 0.75, so both extents are 0.25.
		EXPECT_EQ(p.uvInfo, float4(0.25f, 0.5f, 0.25f, 0.25f));
		EXPECT_EQ(p.uvw.z, 2.0f);
	}
	// Two triangles that share the diagonal from corner 3 to corner 1.
	EXPECT_EQ(std::vector<std::uint32_t>(rb.indices.begin(), rb.indices.end()),
	          (std::vector<std::uint32_t>{3, 0, 1, 3, 1, 2}));
	rb.Clear();
}

TEST(EffectVertex, ColourChannelsSaturateAndNaNIsZero)
{
	// Fractions are cut off, not rounded: 127.9 gives 127. In C++ converting NaN or a float
	// outside the integer's range is undefined, so the huge, infinite and NaN rows pin results
	// that a bare cast would not guarantee.
	const struct {
		float in;
		int out;
	} cases[] = {{-1.0f, 0},
	             {0.0f, 0},
	             {127.9f, 127},
	             {255.0f, 255},
	             {300.0f, 255},
	             {1e30f, 255},
	             {-1e30f, 0},
	             {std::numeric_limits<float>::quiet_NaN(), 0},
	             {std::numeric_limits<float>::infinity(), 255}};
	for (const auto& c : cases)
		EXPECT_EQ(EffectByte(c.in), c.out) << c.in;
}

TEST_F(SpawnableRegistryTest, ASheetWithoutPeriodStandsOnItsFirstFrame)
{
	CSmokeProjectile s;
	gs->frameNum = 25;
	// The period is the third component. Both signed zeros are tried, as a division by them would
	// give infinities of opposite sign.
	for (const float period : {0.0f, -0.0f}) {
		// Starts at a value that is not the expected one, so a call that wrote nothing would fail.
		float progress = -1.0f;
		s.UpdateAnimParamsImpl(float3(4.0f, 4.0f, period), progress);
		EXPECT_EQ(progress, 0.0f);
	}
}

TEST_F(SpawnableRegistryTest, AFullPoolBuildsNothingAndCountsTheRefusals)
{
	std::vector<CSmokeProjectile*> held;
	// Fills only what is left, since the fixture may already hold slots.
	for (std::size_t i = projMemPool.NumLive(); i < ProjMemPool::MaxSlots; ++i)
		held.push_back(projMemPool.New<CSmokeProjectile>());
	ASSERT_EQ(projMemPool.NumLive(), ProjMemPool::MaxSlots);

	EXPECT_EQ(CExpGenSpawnable::CreateSpawnable(9), nullptr);
	EXPECT_EQ(NewProjectile<CSmokeProjectile>(nullptr, float3(), float3(), 10.0f, 1.0f, 0.0f, 0.5f), nullptr);
	CSpherePartProjectile::CreateSphere(nullptr, 10, 1.0f, 1.0f, float3(100.0f, 50.0f, 100.0f),
	                                    float3(1.0f, 1.0f, 1.0f));
	// One refusal each for CreateSpawnable and NewProjectile, then 32 for the sphere, whose
	// patches are refused one by one.
	EXPECT_EQ(projectileHandler.refusedSpawnables, 1 + 1 + 32);

	// The slot freed last is the next one handed out.
	CSmokeProjectile* freed = held[1234];
	projMemPool.Delete(freed);
	// Goes back into the same place in held, so the loop below deletes each object exactly once.
	// No other allocation may come between the Delete and this call, or it would take the freed
	// slot.
	held[1234] = NewSpawnable<CSmokeProjectile>();
	EXPECT_EQ(static_cast<void*>(held[1234]), static_cast<void*>(freed));
	for (CSmokeProjectile* p : held)
		projMemPool.Delete(p);
}
