/*
 * Builds small piece trees and checks how a model flattens them, stores their transforms and
 * handles its geometry. ModelTree supplies the pieces and Finish completes the model, after which
 * pieceObjects holds the pieces in order and transformsOffset points at a block of
 * transformsMemStorage with one entry per piece. That storage is shared by all models, so several
 * tests follow who owns which block when a model is flattened again or moved. The piece tests
 * mostly work on a lone S3DModelPiece without a model.
 */
#include "Sim/Models/3DModel.h"

#include "ModelTestTree.h"
#include "Rendering/GL/UpdateListMarks.h"
#include "Sim/Models/ModelsMemStorage.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using model_test::BuildRootACB;
using model_test::ModelTree;

namespace {
std::vector<std::string> Names(const S3DModel& m)
{
	std::vector<std::string> names;
	for (const S3DModelPiece* p : m.pieceObjects)
		names.push_back(p->name);
	return names;
}

// Compares through equals rather than exactly, as composed rotations carry rounding errors; the
// message prints the parts since a bare failure would show only false.
void ExpectTransformEq(const Transform& a, const Transform& b)
{
	EXPECT_TRUE(a.equals(b)) << "rotation (" << a.r.x << ", " << a.r.y << ", " << a.r.z << ", " << a.r.r
	                         << ") translation (" << a.t.x << ", " << a.t.y << ", " << a.t.z << ") scale " << a.s
	                         << " vs translation (" << b.t.x << ", " << b.t.y << ", " << b.t.z << ")";
}
} // namespace

TEST(SVertexData, DefaultsAndConstructedRecordLeaveBonesUnset)
{
	const SVertexData d;
	EXPECT_EQ(d.normal, float3(0.0f, 1.0f, 0.0f));
	EXPECT_EQ(d.sTangent, float3(1.0f, 0.0f, 0.0f));
	// The full weight of 255 sits on the first bone slot. A bone id is split into a low and a high
	// byte, and 255 in both marks a slot that names no bone.
	EXPECT_EQ(d.boneWeights, (std::array<std::uint8_t, 4>{255, 0, 0, 0}));
	const SVertexData v({1, 2, 3}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0.5f, 0.25f}, {1.0f, 1.0f});
	EXPECT_EQ(v.texCoords[1].x, 1.0f);
	EXPECT_EQ(v.boneIDsLow, (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
	EXPECT_EQ(v.boneIDsHigh, (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
}

TEST(S3DModel, FlattensPreOrderAndFindsPiecesByExactName)
{
	ModelTree t;
	BuildRootACB(t);
	t.Finish();
	// Pre-order puts a piece's whole subtree before its next sibling: C is a child of A and so
	// comes ahead of B. An offset is the index in this list, hence 2 for C and 3 for B.
	EXPECT_EQ(Names(t.model), (std::vector<std::string>{"root", "A", "C", "B"}));
	EXPECT_EQ(t.model.GetRootPiece(), t.root);
	EXPECT_EQ(t.model.FindPieceOffset("C"), 2u);
	EXPECT_EQ(t.model.FindPieceOffset("B"), 3u);
	EXPECT_EQ(t.model.FindPiece("a"), nullptr) << "names are case-sensitive";
	EXPECT_EQ(t.model.FindPieceOffset("missing"), S3DModel::NoPiece);
}

TEST(S3DModel, PieceMatricesEqualTheirStorageEntries)
{
	CUpdateListMarks marks;
	// Attached before Finish so that the writes made while flattening are marked.
	transformsMemStorage.SetUpdateMarks(&marks);
	ModelTree t;
	BuildRootACB(t);
	t.root->children[0]->scale = 2.0f; // A scales C's offset
	t.Finish();
	ASSERT_EQ(t.model.transformsCount, 4u);
	// Positions add up from the root: A is 2 above the root's (1, 0, 0), C's z offset of 3 is
	// doubled to 6 by A's scale, and B, which hangs from the root, is not affected by that scale.
	const float3 expected[] = {{1, 0, 0}, {1, 2, 0}, {1, 2, 6}, {5, 0, 0}};
	for (std::size_t j = 0; j < 4; ++j) {
		SCOPED_TRACE(t.model.pieceObjects[j]->name);
		const Transform& stored = transformsMemStorage[t.model.transformsOffset + j];
		ExpectTransformEq(stored, t.model.pieceObjects[j]->bposeTransform);
		EXPECT_TRUE(stored.t.equals(expected[j], float3(1e-6f, 1e-6f, 1e-6f)));
		EXPECT_TRUE(marks.list.IsMarked(t.model.transformsOffset + j));
	}
	// The storage outlives this test while marks is a local, so the pointer must be taken back
	// before the scope ends.
	transformsMemStorage.SetUpdateMarks(nullptr);
}

TEST(S3DModel, ReflatteningReleasesThePreviousBlockZeroed)
{
	ModelTree t;
	BuildRootACB(t);
	t.Finish();
	const std::uint64_t oldOffset = t.model.transformsOffset;
	ModelTree keeper; // a block after the first keeps the old one from being trimmed
	keeper.Add("k", nullptr);
	keeper.Finish();

	t.model.FlattenPieceTree(t.root);
	// The new block is not laid over the old one, which turns into a gap. Its entries can still be
	// read only because keeper's block lies behind them; a scale of 0 shows that they were wiped.
	EXPECT_NE(t.model.transformsOffset, oldOffset);
	EXPECT_TRUE(transformsMemStorage.GetAllocator().GetGapsByPos().contains(oldOffset));
	for (std::size_t j = 0; j < 4; ++j)
		EXPECT_EQ(transformsMemStorage[oldOffset + j].s, 0.0f);
}

TEST(S3DModel, BlockIsSizedFromTheFlattenedTreeNotTheReadersCount)
{
	ModelTree t;
	BuildRootACB(t);
	// A wrong but non-negative count is replaced by the number of pieces found in the tree, 4
	// here; a negative one is refused with an exception.
	t.model.numPieces = 1; // a reader that miscounted
	t.Finish();
	EXPECT_EQ(t.model.transformsCount, 4u);
	EXPECT_EQ(t.model.numPieces, 4);

	ModelTree negative;
	negative.Add("r", nullptr);
	negative.model.numPieces = -1;
	EXPECT_THROW(negative.model.FlattenPieceTree(negative.root), std::length_error);
}

TEST(S3DModel, MoveAssignmentRepointsPiecesAndSwapsBlocks)
{
	ModelTree a;
	BuildRootACB(a);
	a.model.name = "a.q3o";
	a.Finish();
	const std::uint64_t aBlock = a.model.transformsOffset;
	{
		// The inner scope makes b die before the last check, which shows that a's block survived
		// b's destruction.
		ModelTree b;
		b.Add("only", nullptr);
		b.Finish();
		const std::uint64_t bBlock = b.model.transformsOffset;
		// Assignment swaps the blocks instead of freeing one, so each block keeps exactly one
		// owner. The pieces point back at their model and have to be redirected to b.model, or
		// they would still refer to the source.
		b.model = std::move(a.model);
		EXPECT_EQ(b.model.name, "a.q3o");
		EXPECT_TRUE(a.model.name.empty());
		EXPECT_EQ(b.model.transformsOffset, aBlock);
		EXPECT_EQ(a.model.transformsOffset, bBlock) << "the source releases the target's former block";
		for (const S3DModelPiece* p : b.model.pieceObjects)
			EXPECT_EQ(p->model, &b.model);
		// b.model must give back a's block when b dies: hand it back first
		a.model = std::move(b.model);
	}
	EXPECT_EQ(a.model.transformsOffset, aBlock);
}

TEST(S3DModelPiece, ComposeTransformPlacesTheBakedTransformBetweenTranslationAndRotation)
{
	S3DModelPiece p;
	const float3 t(1, 2, 3);
	const float3 r(0.3f, 0.2f, 0.1f);
	const Transform rotScale(CQuaternion::FromEulerYPR(r), ZeroVector, 2.0f);
	ExpectTransformEq(p.ComposeTransform(t, r, 2.0f), Transform(CQuaternion(), t, 1.0f) * rotScale);

	p.hasBakedMat = true;
	// A turn combined with a shift does not commute with the other factors, so a wrong order of
	// multiplication would give a different result.
	p.bakedTransform = Transform(CQuaternion::FromEulerYPR({0.0f, 1.0f, 0.0f}), float3(0, 5, 0), 1.0f);
	ExpectTransformEq(p.ComposeTransform(t, r, 2.0f), Transform(CQuaternion(), t, 1.0f) * p.bakedTransform * rotScale);
}

TEST(S3DModelPiece, EmitPositionAndDirectionFallbacks)
{
	struct Case {
		std::vector<float3> verts;
		float3 pos;
		float3 dir;
		const char* why;
	};
	// With two vertices the first is the position and the difference to the second is the
	// direction: (4, 6, 3) - (1, 2, 3) = (3, 4, 0), of length 5. With a single vertex there is no
	// difference to take, so the position falls back to the origin.
	const Case cases[] = {
	    {{}, {0, 0, 0}, {0, 0, 1}, "no vertex"},
	    {{{1, 2, 3}}, {0, 0, 0}, {1, 2, 3}, "one vertex: its position is the direction"},
	    {{{1, 2, 3}, {4, 6, 3}}, {1, 2, 3}, {3, 4, 0}, "two vertices: not normalised"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		S3DModelPiece p;
		for (const float3& v : c.verts)
			p.vertices.emplace_back().pos = v;
		EXPECT_EQ(p.GetEmitPos(), c.pos);
		EXPECT_EQ(p.GetEmitDir(), c.dir);
	}
}

TEST(S3DModelPiece, PostProcessingBindsUnboundVerticesToThePiece)
{
	S3DModelPiece p;
	ModelTree::AddTriangle(&p, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
	p.vertices[2].boneIDsLow = {7, 255, 255, 255};
	// Bone 300 does not fit in one byte: 300 = 1 * 256 + 44, so the low byte is 44 and the high
	// byte 1. Only the first slot of an unbound vertex is filled.
	p.PostProcessGeometry(300);
	EXPECT_EQ(p.vertices[0].boneIDsLow[0], 44);
	EXPECT_EQ(p.vertices[0].boneIDsHigh[0], 1);
	EXPECT_EQ(p.vertices[0].boneIDsLow[1], 255);
	EXPECT_EQ(p.vertices[2].boneIDsLow[0], 7) << "a vertex that names a bone keeps it";
	EXPECT_EQ(p.vertices[2].boneIDsHigh[0], 255);

	S3DModelPiece twoIndices;
	ModelTree::AddTriangle(&twoIndices, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
	// Two indices form no triangle, so the piece counts as having no geometry and its vertices
	// stay unbound.
	twoIndices.indices.resize(2);
	twoIndices.PostProcessGeometry(3);
	EXPECT_FALSE(twoIndices.HasGeometry());
	EXPECT_EQ(twoIndices.vertices[0].boneIDsLow[0], 255);
}

TEST(S3DModelPiece, ClearKeepsTheBakedTransformAndOwner)
{
	ModelTree t;
	S3DModelPiece* p = t.Add("p", nullptr, {1, 1, 1});
	ModelTree::AddTriangle(p, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
	// Set to something other than the default, so that the checks can tell a value that was kept
	// from one that was reset.
	p->hasBakedMat = true;
	p->indxCount = 3;
	p->Clear();
	EXPECT_TRUE(p->name.empty());
	EXPECT_TRUE(p->indices.empty());
	EXPECT_EQ(p->offset, ZeroVector);
	EXPECT_EQ(p->mins, S3DModelPiece::DefaultMins);
	EXPECT_EQ(p->indxCount, S3DModelPiece::NoIndex);
	EXPECT_TRUE(p->hasBakedMat);
	EXPECT_EQ(p->model, &t.model);
}

TEST(S3DModel, ExtentsFoldIntoWhatThePiecesHeld)
{
	ModelTree t;
	S3DModelPiece* p = t.Add("p", nullptr);
	p->vertices.emplace_back().pos = {1, -2, 3};
	p->vertices.emplace_back().pos = {-1, 4, 0};
	// A bound held beforehand takes part in the fold: the largest vertex z is 3, yet maxs.z stays
	// 10, while x and y grow from 0 to 1 and 4.
	p->maxs = {0, 0, 10};
	t.Finish();
	t.model.UpdatePiecesMinMaxExtents();
	EXPECT_EQ(p->mins, float3(-1, -2, 0));
	EXPECT_EQ(p->maxs, float3(1, 4, 10));
}
