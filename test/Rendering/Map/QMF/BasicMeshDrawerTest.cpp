/*
 * Checks the basic mesh drawer's geometry and its choice of detail level on flat maps. Build loads
 * a map, creates a ground drawer and switches it to the basic mesh, whose buffers the tests then
 * read from the CPU side. The level tests pass hand-made views straight to CalcDrawPassLOD, so
 * nothing has to be drawn.
 */
#include "Rendering/Map/QMF/Basic/BasicMeshDrawer.h"

#include "Rendering/Map/QMF/QMFGroundDrawer.h"
#include "Map/QMF/QMFReadMap.h"
#include "TerrainTestEnv.h"
#include "Rendering/Map/MapRenderer.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
class BasicMeshDrawerTest : public CTerrainTest {
protected:
	void SetUp() override { ASSERT_TRUE(context->ok); }

	void Build(int mapx, int mapy, uint16_t height = 0)
	{
		LoadFlatMap(mapx, mapy, height);
		groundDrawer =
		    std::make_unique<CQMFGroundDrawer>(static_cast<CQMFReadMap*>(readMap), &CMapRenderer::Get()->GL());
		groundDrawer->SwitchMeshDrawer(1);
		// Borrowed from the ground drawer, which owns it; the pointer has to be fetched again
		// after each switch of mesh drawer.
		mesh = dynamic_cast<CBasicMeshDrawer*>(groundDrawer->GetMeshDrawer());
		ASSERT_NE(mesh, nullptr);
	}

	std::unique_ptr<CQMFGroundDrawer> groundDrawer;
	CBasicMeshDrawer* mesh = nullptr;
};
} // namespace

TEST_F(BasicMeshDrawerTest, PatchesAndMeshSizesFollowTheMap)
{
	// A patch is 128 squares wide, so 512 x 256 squares make 4 x 2 = 8 patches.
	Build(512, 256);
	EXPECT_EQ(mesh->GetNumPatchesX(), 4);
	EXPECT_EQ(mesh->GetNumPatchesY(), 2);
	EXPECT_EQ(mesh->GetVisPatches().size(), 8u);

	size_t verts = 0, indcs = 0;
	for (int lod = 0; lod < CBasicMeshDrawer::NumLODs; ++lod) {
		// Quads along a patch edge, halved at each level: 128 at level 0 down to 1 at level 7.
		const size_t n = size_t(128 >> lod);
		const auto& rb = mesh->GetSquareBuffer(lod);
		EXPECT_EQ(rb.Vertices().size(), (n + 1) * (n + 1)) << "lod " << lod;
		EXPECT_TRUE(rb.frozen);
		verts += rb.Vertices().size();
		indcs += rb.Indices().size();
		for (int b = 0; b < CBasicMeshDrawer::MAP_BORDER_COUNT; ++b) {
			EXPECT_EQ(mesh->GetBorderBuffer(lod, b).Vertices().size(), 2 * (n + 1));
			EXPECT_EQ(mesh->GetBorderBuffer(lod, b).Indices().size(), 6 * n);
		}
	}
	// The squares of 128, 64, ... 1 add up to 21845. Six indices per quad give 131070, and the
	// extra row and column of vertices at each of the 8 levels bring the vertices to 21845 + 510 +
	// 8 = 22363.
	EXPECT_EQ(verts, 22363u);
	EXPECT_EQ(indcs, 131070u);
}

TEST_F(BasicMeshDrawerTest, TheCoarsestLevelIsTwoTrianglesAndTheSkirtHangsOutwards)
{
	Build(128, 128);
	const auto& rb = mesh->GetSquareBuffer(7);
	ASSERT_EQ(rb.Indices().size(), 6u);
	const float3 expected[6] = {{0, 0, 0}, {0, 0, 1024}, {1024, 0, 0}, {1024, 0, 0}, {0, 0, 1024}, {1024, 0, 1024}};
	for (int i = 0; i < 6; ++i)
		EXPECT_EQ(rb.Vertices()[rb.Indices()[i]].pos, expected[i]) << "index " << i;

	// The upper edge's n + 1 vertices come first, then the lower edge's; with n = 1, index 2 is
	// the first lower vertex.
	const auto& left = mesh->GetBorderBuffer(7, CBasicMeshDrawer::MAP_BORDER_LEFT);
	ASSERT_EQ(left.Vertices().size(), 4u);
	EXPECT_EQ(left.Vertices()[0].pos, float3(0, 0, 0));
	EXPECT_EQ(left.Vertices()[1].pos, float3(0, 0, 1024));
	EXPECT_EQ(left.Vertices()[2].pos, float3(0, -1, 0));
	EXPECT_EQ(left.Vertices()[0].color.a, 255);
	EXPECT_EQ(left.Vertices()[2].color.a, 0) << "the lower edge fades out";

	// every surface triangle faces up: counter-clockwise seen from above is clockwise in (x, z)
	for (size_t i = 0; i < rb.Indices().size(); i += 3) {
		const float3& a = rb.Vertices()[rb.Indices()[i]].pos;
		const float3& b = rb.Vertices()[rb.Indices()[i + 1]].pos;
		const float3& c = rb.Vertices()[rb.Indices()[i + 2]].pos;
		EXPECT_GT((b - a).cross(c - a).y, 0.0f);
	}
}

TEST_F(BasicMeshDrawerTest, LevelFollowsTheViewDistanceShiftedByTheDetail)
{
	Build(256, 256, 0);
	// Returns a copy, so the views below can be altered without touching the shared test camera.
	const STerrainView down = [] {
		STestCamera::Place({500.0f, 1000.0f, 500.0f}, {0.0f, -1.0f, 0.0f});
		return *STestCamera::view;
	}();
	STerrainView sky = down;
	sky.forward = float3(0.0f, 1.0f, 0.0f);

	const struct {
		int detail;
		const STerrainView* cam;
		DrawPass::e pass;
		int lod;
		const char* why;
	} cases[] = {
	    {60, &down, DrawPass::Normal, 0, "1000 < 1280 gives 3, shifted by 60 % 8 = 4"},
	    {64, &down, DrawPass::Normal, 3, "64 % 8 = 0 shifts nothing"},
	    {64, &sky, DrawPass::Normal, 7, "above the horizon"},
	    {60, &sky, DrawPass::WaterRefraction, 7, "above the horizon: no shift and no cap"},
	    {64, &down, DrawPass::WaterRefraction, 3, "under the cap"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		// The detail is changed while the other mesh drawer is active, and switching back gives
		// the basic mesh to be measured with it.
		groundDrawer->SwitchMeshDrawer(2);
		groundDrawer->SetDetail(c.detail);
		groundDrawer->SwitchMeshDrawer(1);
		mesh = dynamic_cast<CBasicMeshDrawer*>(groundDrawer->GetMeshDrawer());
		ASSERT_NE(mesh, nullptr);
		EXPECT_EQ(mesh->CalcDrawPassLOD(*c.cam, c.pass), c.lod);
	}

	// far enough for level 7, the mirrored passes stop at 4
	groundDrawer->SwitchMeshDrawer(2);
	groundDrawer->SetDetail(64);
	groundDrawer->SwitchMeshDrawer(1);
	mesh = dynamic_cast<CBasicMeshDrawer*>(groundDrawer->GetMeshDrawer());
	// 30000 up is still within the far distance of 40000, so level 7 comes from distance alone.
	// The cap of 4 then applies to the reflection pass, unlike the view above the horizon, which
	// stays at 7 even in a mirrored pass.
	STerrainView far = down;
	far.pos.y = 30000.0f;
	far.farDist = 40000.0f;
	EXPECT_EQ(mesh->CalcDrawPassLOD(far, DrawPass::Normal), 7);
	EXPECT_EQ(mesh->CalcDrawPassLOD(far, DrawPass::TerrainReflection), 4);
	EXPECT_EQ(mesh->CalcDrawPassLOD(std::nullopt, DrawPass::Normal), 7) << "no camera";
}
