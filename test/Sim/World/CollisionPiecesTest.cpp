#include "Sim/Models/ModelTestTree.h"
#include "Sim/Objects/SolidObject.h"
#include "Sim/World/CollisionHandler.h"
#include "Sim/World/SimWorldTestUtil.h"

#include <gtest/gtest.h>

namespace {
// root at the object's origin and piece A 20 units ahead (+z), each with a box
// volume 4 units wide; the root's geometry spans the model's bounding box.
class CollisionPiecesTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		S3DModelPiece* root = tree.Add("root", nullptr);
		S3DModelPiece* a = tree.Add("A", root, {0, 0, 20});
		model_test::ModelTree::AddTriangle(root, {-10, -10, -10}, {10, 10, 10}, {0, 0, 30});
		model_test::ModelTree::AddTriangle(a, {-1, -1, -1}, {1, 1, 1}, {0, 1, 0});
		for (S3DModelPiece* p : {root, a})
			p->colvol.InitShape({4, 4, 4}, float3(), CollisionVolume::COLVOL_TYPE_BOX,
			                    CollisionVolume::COLVOL_HITTEST_CONT, CollisionVolume::COLVOL_AXIS_Z);
		tree.Finish();
		obj.localModel.SetModel(&tree.model);
		obj.collisionVolume.SetDefaultToPieceTree(true);
		m.SetPos({100, 0, 100});
	}
	const LocalModelPiece* Piece(int i) const { return obj.localModel.GetPiece(i); }

	model_test::ModelTree tree;
	sim_world_test::CPlainSolidObject obj;
	CMatrix44f m;
};

TEST_F(CollisionPiecesTest, NearestVisiblePieceIsHit)
{
	CollisionQuery q;
	ASSERT_TRUE(CCollisionHandler::DetectHit(&obj, m, {100, 0, 50}, {100, 0, 150}, &q, false));
	EXPECT_EQ(q.hitPiece, Piece(0));
	EXPECT_NEAR(q.entryPos.z, 98, 1e-3);

	ASSERT_TRUE(CCollisionHandler::DetectHit(&obj, m, {100, 0, 150}, {100, 0, 50}, &q, false));
	EXPECT_EQ(q.hitPiece, Piece(1)) << "from the other side A comes first";

	obj.collisionVolume.SetIgnoreHits(true);
	EXPECT_TRUE(CCollisionHandler::DetectHit(&obj, m, {100, 0, 50}, {100, 0, 150}, nullptr, false))
	    << "a volume that defers to its pieces is hit through them despite ignoreHits";
}

TEST_F(CollisionPiecesTest, HiddenPieceTreeIsNeverHit)
{
	for (LocalModelPiece& p : obj.localModel.pieces)
		p.scriptSetVisible = false;
	CollisionQuery q;
	EXPECT_FALSE(CCollisionHandler::DetectHit(&obj, m, {100, 0, 50}, {100, 0, 150}, &q, false));
	EXPECT_EQ(q.hitPiece, nullptr);
	EXPECT_FALSE(CCollisionHandler::MouseHit(&obj, m, {100, 0, 50}, {100, 0, 150}, &obj.collisionVolume, &q));
}

TEST_F(CollisionPiecesTest, InsideHitRanksFirst)
{
	// Starts inside A and runs on into the root: the inside hit is at distance 0.
	CollisionQuery q;
	ASSERT_TRUE(CCollisionHandler::DetectHit(&obj, m, {100, 0, 120}, {100, 0, 90}, &q, false));
	EXPECT_EQ(q.hitPiece, Piece(1));
	EXPECT_EQ(q.entryCode, 2);
}

TEST_F(CollisionPiecesTest, ScaledPieceVolumeScalesWithItsPiece)
{
	obj.localModel.pieces[1].SetScale(2.0f);
	// 3 units beside A's axis: outside its 2-unit half width, inside the doubled one.
	CollisionQuery q;
	ASSERT_TRUE(CCollisionHandler::DetectHit(&obj, m, {103, 0, 150}, {103, 0, 110}, &q, false));
	EXPECT_EQ(q.hitPiece, Piece(1));
	EXPECT_NEAR(q.entryPos.z, 124, 1e-3);
}
} // namespace
