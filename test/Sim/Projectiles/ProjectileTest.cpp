/*
 * Pins down the projectile and effect base classes: motion, ownership, draw matrix, minimap marks,
 * member lookup by hashed name, sprite-sheet progress and quad output. The cases set fields or
 * gs->frameNum by hand and call the method under test directly, so expected values can be worked
 * out on paper. The frame counter and render buffers are shared beyond a single case, so tests set
 * the frame they need, clear buffers before counting vertices, and unlock and clear them when
 * done.
 */
#include "ProjectileTestUtil.h"

#include "Rendering/Env/Particles/Draw/ProjectileDraw.h"
#include "Sim/Units/UnitHandler.h"
#include "System/Quaternion.h"
#include "streflop/streflop_math.h"

#include <gtest/gtest.h>

#include <cstddef>

using ProjectileTest = CProjectileWorldTest;

TEST_F(ProjectileTest, AtRestItKeepsItsDirectionAndMarksAMinimapPoint)
{
	CTestProjectile* p = Make(float3(100.0f, 50.0f, 100.0f), float3(), true);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(p->dir, float3(0.0f, 0.0f, 1.0f));
	EXPECT_EQ(p->speed.w, 0.0f);
	const CQuaternion expected = CQuaternion::MakeFrom(float3(0.0f, 1.0f, 0.0f), float3(0.0f, 0.0f, 1.0f));
	const CQuaternion& r = p->preFrameTra.r;
	// Components are compared one by one, so the negated quaternion would not match although it
	// describes the same rotation.
	EXPECT_EQ((float4{r.x, r.y, r.z, r.r}), (float4{expected.x, expected.y, expected.z, expected.r}));

	CpuRenderBuffer<VA_TYPE_C>& points = ProjectileDraw::MinimapPoints();
	CpuRenderBuffer<VA_TYPE_C>& lines = ProjectileDraw::MinimapLines();
	// The buffers keep what was added earlier, so the counts below hold only from an empty start.
	points.Clear();
	lines.Clear();
	ProjectileDraw::AddMinimapMark(*p);
	ASSERT_EQ(points.NumVertices(), 1u);
	EXPECT_EQ(lines.NumVertices(), 0u);
	const SColor c = points.vertices[0].color;
	EXPECT_EQ((std::array<int, 4>{c.r, c.g, c.b, c.a}), (std::array<int, 4>{255, 255, 255, 25}));

	p->SetVelocityAndSpeed(float3(0.0f, 0.0f, 2.0f));
	ProjectileDraw::AddMinimapMark(*p);
	EXPECT_EQ(lines.NumVertices(), 2u) << "a moving projectile draws a line from pos to pos + speed";
	EXPECT_EQ(lines.vertices[1].pos, float3(100.0f, 50.0f, 102.0f));

	lines.SetLocked(true);
	ProjectileDraw::AddMinimapMark(*p);
	EXPECT_EQ(lines.NumVertices(), 2u) << "a locked buffer is left alone";
	lines.SetLocked(false);
	points.Clear();
	lines.Clear();
}

TEST_F(ProjectileTest, DefaultMotionAddsGravityUnlessLuaMovesIt)
{
	CTestProjectile* p = Make(float3(100.0f, 50.0f, 100.0f), float3(3.0f, 0.0f, 4.0f), false);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(p->speed.w, 5.0f);
	EXPECT_EQ(p->dir, float3(0.6f, 0.0f, 0.8f));
	p->mygravity = -0.5f;
	// The qualified call bypasses CTestProjectile::Update with its counting, spawning and
	// deletion. Gravity enters the speed before the move: y = 50 - 0.5 = 49.5, where moving first
	// would leave 50.
	p->CProjectile::Update();
	EXPECT_EQ(float3(p->speed.x, p->speed.y, p->speed.z), float3(3.0f, -0.5f, 4.0f));
	EXPECT_EQ(p->pos, float3(103.0f, 49.5f, 104.0f)) << "the move uses the speed just set";

	// Lua control stops gravity as well as the move: one more step of gravity would take speed.y
	// to -1.
	p->luaMoveCtrl = true;
	p->CProjectile::Update();
	EXPECT_EQ(p->pos, float3(103.0f, 49.5f, 104.0f));
	EXPECT_EQ(p->speed.y, -0.5f);
}

TEST_F(ProjectileTest, OwnerIdsComeFromTheUnitAndOwnerIsNoneOnceItDied)
{
	CUnit* u = Spawn("tank", 300.0f, 300.0f, 2);
	ASSERT_NE(u, nullptr);
	CTestProjectile* p = Make(u->pos, float3(1.0f, 0.0f, 0.0f), true, u);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(p->ownerID, u->id);
	EXPECT_EQ(p->teamID, 2);
	EXPECT_EQ(p->allyteamID, 1);
	EXPECT_EQ(p->owner(), u);
	// Copied first, because u must not be dereferenced after DeleteUnit. The projectile keeps the
	// number while owner() turns null, so a set ownerID does not prove that the owner is alive.
	const int id = u->id;
	unitHandler->DeleteUnit(u);
	EXPECT_EQ(p->owner(), nullptr);
	EXPECT_EQ(p->ownerID, id);
}

TEST_F(ProjectileTest, TransformMatrixLooksAlongTheDirectionWithAFixedRightVectorNearVertical)
{
	// Straight up is the awkward case: a cross product of the direction with the up axis is zero
	// and gives no right vector.
	CTestProjectile* p = Make(float3(10.0f, 20.0f, 30.0f), float3(0.0f, 2.0f, 0.0f), false);
	ASSERT_NE(p, nullptr);
	const float3 drawnAt(1.0f, 2.0f, 3.0f);
	const CMatrix44f m = p->GetTransformMatrix(drawnAt, true);
	EXPECT_EQ(float3(m.m[0], m.m[1], m.m[2]), float3(-1.0f, 0.0f, 0.0f)) << "right (1, 0, 0), negated";
	EXPECT_EQ(float3(m.m[8], m.m[9], m.m[10]), float3(0.0f, 1.0f, 0.0f));
	// The translation starts from drawnAt, not from the projectile's own position (10, 20, 30).
	// Passing true raises y by 1.7 * 0.9 = 1.53, to 3.53; passing false leaves that out.
	EXPECT_EQ(float3(m.m[12], m.m[13], m.m[14]), float3(1.0f, 2.0f + 1.7f * 0.9f, 3.0f));
	EXPECT_EQ(float3(m.m[12], m.m[13], m.m[14]).y, (p->GetTransformMatrix(drawnAt, false).m[13] + 1.7f * 0.9f));
}

TEST(ProjectileMembers, NamesAreFoundCaseInsensitivelyBaseMembersFirst)
{
	struct Case {
		const char* name;
		bool found;
		// size is the bytes of one element and length the number of elements: dir is three floats,
		// so 4 and 3, while speed has a fourth component and length 4.
		std::size_t offset, size, length;
		std::uint32_t type;
	};
	using Info = SExpGenSpawnableMemberInfo;
	const auto off = [](auto member) -> std::size_t { return creg::detail::MemberOffset<CProjectile>(member); };
	const Case cases[] = {
	    {"CASTSHADOW", true, off(&CProjectile::castShadow), 1, 1, Info::TYPE_INT},
	    {"dir", true, off(&CProjectile::dir), 4, 3, Info::TYPE_FLOAT},
	    {"drawOrder", true, off(&CProjectile::drawOrder), 4, 1, Info::TYPE_INT},
	    {"speed", true, off(&CProjectile::speed), 4, 4, Info::TYPE_FLOAT},
	    {"AnimParams3", true, off(&CProjectile::animParams3), 4, 3, Info::TYPE_FLOAT},
	    {"useairlos", true, off(&CProjectile::useAirLos), 1, 1, Info::TYPE_INT},
	    {"myrange", false, 7, 7, 7, 7},
	};
	for (const Case& c : cases) {
		Info info;
		// Filled with 7 so that the myrange row can show that a failed lookup leaves the record
		// untouched.
		info.offset = info.size = info.length = 7;
		info.type = 7;
		info.nameHash = Info::HashName(c.name);
		EXPECT_EQ(CProjectile::GetMemberInfo(info), c.found) << c.name;
		EXPECT_EQ(info.offset, c.offset) << c.name;
		EXPECT_EQ(info.size, c.size) << c.name;
		EXPECT_EQ(info.length, c.length) << c.name;
		EXPECT_EQ(info.type, c.type) << c.name;
	}
}

namespace {
// Answers with a constant, so the test drives the sheet progress itself through
// UpdateAnimParamsImpl.
class CSpawnableProbe : public CExpGenSpawnable {
public:
	bool UpdateAnimParams() const override { return true; }
};
} // namespace

TEST_F(ProjectileTest, SpriteSheetProgressAndRotationFollowTheTimeSinceCreation)
{
	struct Case {
		float3 params;
		int frames;
		float progress;
	};
	// Sheet sizes count as whole numbers, so 1.9 by 1.9 is a single frame and stays at 0. With 30,
	// frame 45 is 15 into the second pass: 15 / 30 = 0.5. With -30, frame 30 gives 1 instead of
	// wrapping to 0.
	const Case cases[] = {
	    {{1.0f, 1.0f, 30.0f}, 45, 0.0f}, {{1.9f, 1.9f, 30.0f}, 45, 0.0f}, {{4.0f, 1.0f, 30.0f}, 45, 0.5f},
	    {{4.0f, 4.0f, -30.0f}, 45, 0.5f}, {{4.0f, 4.0f, -30.0f}, 15, 0.5f}, {{4.0f, 4.0f, -30.0f}, 30, 1.0f},
	};
	for (const Case& c : cases) {
		// Init takes createFrame from the counter, so the counter is set before it and moved on
		// afterwards.
		gs->frameNum = 100;
		CSpawnableProbe s;
		s.Init(nullptr, float3());
		gs->frameNum = 100 + c.frames;
		float progress = -1.0f;
		s.UpdateAnimParamsImpl(c.params, progress);
		EXPECT_FLOAT_EQ(progress, c.progress) << c.params.x << " " << c.params.z << " at " << c.frames;
	}

	gs->frameNum = -5;
	CSpawnableProbe s;
	// Must be set before Init, which converts it in place: 90 degrees per second becomes PI / 2 /
	// 30 = PI / 60 per frame, and the 45 degree start becomes PI / 4. After 30 frames that makes
	// PI / 4 + PI / 2 = 3 PI / 4.
	s.rotParams = float3(90.0f, 0.0f, 45.0f);
	s.Init(nullptr, float3());
	EXPECT_EQ(s.createFrame, 0) << "never below frame 0";
	EXPECT_FLOAT_EQ(s.rotParams.x, math::PI / 60.0f);
	EXPECT_FLOAT_EQ(s.rotParams.z, math::PI / 4.0f);
	gs->frameNum = 30;
	s.UpdateRotation();
	EXPECT_FLOAT_EQ(s.rotVal, 3.0f * math::PI / 4.0f);
}

TEST(EffectsQuad, AppendsFourVerticesWithTheAtlasRectangleAndSixIndices)
{
	CpuRenderBuffer<VA_TYPE_PROJ>& rb = CExpGenSpawnable::GetPrimaryRenderBuffer();
	rb.Clear();
	// A vertex already in the buffer makes the quad start at 1, so indices that ignored the
	// buffer's fill would show up.
	rb.AddVertex({});
	const auto v = [](float u, float w) { return VA_TYPE_TC{float3(u, w, 0.0f), u, w, SColor()}; };
	CExpGenSpawnable::AddEffectsQuadImpl(3, v(0.25f, 0.5f), v(0.75f, 0.5f), v(0.75f, 0.125f), v(0.25f, 0.125f));
	ASSERT_EQ(rb.NumVertices(), 5u);
	EXPECT_EQ(rb.vertices[1].uvw, float3(0.25f, 0.5f, 3.0f));
	// Lowest u and v, then width and height: 0.75 - 0.25 = 0.5 and 0.5 - 0.125 = 0.375.
	EXPECT_EQ(rb.vertices[4].uvInfo, float4(0.25f, 0.125f, 0.5f, 0.375f));
	EXPECT_EQ(rb.vertices[2].aparams, float3(1.0f, 1.0f, 0.0f));
	EXPECT_EQ(std::vector<std::uint32_t>(rb.indices.begin(), rb.indices.end()), (std::vector<std::uint32_t>{4, 1, 2, 4, 2, 3}));

	rb.SetLocked(true);
	CExpGenSpawnable::AddEffectsQuadImpl(3, v(0, 0), v(1, 0), v(1, 1), v(0, 1), float3(4.0f, 4.0f, 30.0f), 0.5f);
	EXPECT_EQ(rb.NumVertices(), 5u);
	rb.SetLocked(false);
	rb.Clear();
}

TEST_F(ProjectileTest, AnimationAdvancesOnlyValidSlotsAndAnswersWhetherAnyTextureIsValid)
{
	struct Case {
		// Entry 0 is the summary flag and entries 1 to 4 belong to the slots, so valid[i + 1]
		// pairs with advanced[i].
		std::array<bool, 5> valid;
		bool answer;
		std::array<bool, 4> advanced;
	};
	const Case cases[] = {
	    {{false, false, false, false, false}, false, {false, false, false, false}},
	    {{true, true, false, false, false}, true, {true, false, false, false}},
	    {{true, false, true, false, true}, true, {false, true, false, true}},
	    // a slot flag without the summary flag: nothing is valid to draw with
	    {{false, true, true, true, true}, false, {false, false, false, false}},
	};
	for (const Case& c : cases) {
		gs->frameNum = 100;
		CTestProjectile* p = Make(float3(100.0f, 50.0f, 100.0f), float3(), true);
		ASSERT_NE(p, nullptr);
		p->validTextures = c.valid;
		// four frames of 30 game frames each: 45 frames in, the sheet is half through
		p->animParams1 = p->animParams2 = p->animParams3 = p->animParams4 = float3(4.0f, 1.0f, 30.0f);
		// Progress is not negative in these cases, so a slot still at -1 was skipped.
		p->animProgress1 = p->animProgress2 = p->animProgress3 = p->animProgress4 = -1.0f;
		gs->frameNum = p->createFrame + 45;
		EXPECT_EQ(p->UpdateAnimParams(), c.answer);
		const float progress[4] = {p->animProgress1, p->animProgress2, p->animProgress3, p->animProgress4};
		for (int i = 0; i < 4; ++i)
			EXPECT_FLOAT_EQ(progress[i], c.advanced[static_cast<std::size_t>(i)] ? 0.5f : -1.0f) << "slot " << i + 1;
	}
}
