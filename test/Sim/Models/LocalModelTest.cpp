/*
 * Checks how a LocalModel's pieces keep their transforms, dirty flags and child links in step with
 * one another. Most tests share a fixture that builds a four-piece tree, attaches it to a fresh
 * LocalModel and then writes to pieces and reads them back. A write marks a piece and its subtree
 * dirty, and a later read or subtree update recomputes them, so the order of writes, reads and
 * flag checks is part of what is tested. The last test runs random operations on two copies of a
 * larger model, one of them driven by a plain recursive descent, and compares the two after each
 * step.
 */
#include "Sim/Models/LocalModel.h"

#include "ModelTestTree.h"
#include "System/Exceptions.h"
#include "System/creg/CregTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using model_test::ModelTree;

namespace {
/// A loaded root is made by the class registry and freed through it.
struct RegistryDelete {
	void operator()(LocalModel* lm) const { LocalModel::creg_class.DeleteInstance(lm); }
};
using LoadedModel = std::unique_ptr<LocalModel, RegistryDelete>;

// Goes through Transform::equals; where the exact bits matter, the tests below use memcmp instead.
bool SameTransform(const Transform& a, const Transform& b)
{
	return a.equals(b);
}

/// root -> {A -> {C}, B}; A and B carry one triangle each.
class LocalModelTest : public testing::Test {
protected:
	void SetUp() override
	{
		model_test::BuildRootACB(tree);
		ModelTree::AddTriangle(A(), {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
		ModelTree::AddTriangle(B(), {0, 0, 0}, {0, 0, 2}, {0, 1, 0});
		tree.Finish();
		lm.SetModel(&tree.model);
	}
	S3DModelPiece* A() { return tree.root->children[0]; }
	S3DModelPiece* B() { return tree.root->children[1]; }
	// The index is the place in the flattened list, where a child comes before its parent's next
	// child: 0 is the root, 1 is A, 2 is C and 3 is B.
	LocalModelPiece& Piece(int i) { return lm.pieces[i]; }
	// Reading a transform refreshes a dirty piece although the piece is const, so the loop is run
	// for that side effect. The bounds flag is cleared by hand, so that a later check sees only
	// the writes made after this call.
	void CleanAll()
	{
		for (const LocalModelPiece& p : lm.pieces)
			p.GetModelSpaceTransform();
		lm.needsBoundariesRecalc = false;
	}

	// Declared before lm so that it is destroyed after it: the pieces of lm point at the model
	// pieces held here.
	ModelTree tree;
	LocalModel lm;
};
} // namespace

TEST_F(LocalModelTest, PiecesFollowTheFlattenedListAndStartWithPreviousEqualCurrent)
{
	ASSERT_EQ(lm.pieces.size(), 4u);
	for (int i = 0; i < 4; ++i) {
		SCOPED_TRACE(i);
		EXPECT_EQ(Piece(i).original, tree.model.pieceObjects[i]);
		EXPECT_EQ(Piece(i).lmodelPieceIndex, i);
		EXPECT_EQ(Piece(i).scriptPieceIndex, i);
		EXPECT_EQ(Piece(i).localModel, &lm);
		EXPECT_FALSE(Piece(i).dirty);
		EXPECT_TRUE(SameTransform(Piece(i).prevModelSpaceTra, Piece(i).modelSpaceTra));
		EXPECT_TRUE(SameTransform(Piece(i).modelSpaceTra, tree.model.pieceObjects[i]->bposeTransform));
	}
	EXPECT_EQ(Piece(2).parent, &Piece(1));
	EXPECT_EQ(Piece(0).GetChildren(), (std::vector<LocalModelPiece*>{&Piece(1), &Piece(3)}));
	EXPECT_FALSE(lm.needsBoundariesRecalc);
}

TEST_F(LocalModelTest, WritesMarkTheSubtreeOnlyWhenTheValueChanges)
{
	CleanAll();
	Piece(1).SetPosition(Piece(1).pos);
	EXPECT_FALSE(Piece(1).dirty) << "the same value leaves the piece clean";
	EXPECT_FALSE(lm.needsBoundariesRecalc);

	// The mark travels down only: A and its child C become dirty, while the root above and the
	// sibling B stay clean.
	Piece(1).SetRotation({0.0f, 0.5f, 0.0f});
	EXPECT_TRUE(Piece(1).dirty);
	EXPECT_TRUE(Piece(2).dirty);
	EXPECT_FALSE(Piece(0).dirty);
	EXPECT_FALSE(Piece(3).dirty);
	EXPECT_TRUE(lm.needsBoundariesRecalc);

	CleanAll();
	// NaN compares unequal to everything, itself included, so it can't be mistaken for the value
	// already stored.
	Piece(3).SetScale(std::nanf(""));
	EXPECT_TRUE(Piece(3).dirty) << "a NaN counts as a change";

	Piece(2).blockScriptAnims = true;
	const float3 before = Piece(2).pos;
	Piece(2).SetPosition({9, 9, 9});
	EXPECT_EQ(Piece(2).pos, before) << "a blocked piece ignores the write entirely";
}

TEST_F(LocalModelTest, ReadingADeepPieceRefreshesOnlyItsChain)
{
	CleanAll();
	Piece(0).SetPosition({0, 10, 0});
	ASSERT_TRUE(Piece(3).dirty);
	// Nothing is rotated, so the offsets along the chain add up: root (0,10,0), A (0,2,0) and C
	// (0,0,3) give (0,12,3).
	const Transform& c = Piece(2).GetModelSpaceTransform();
	EXPECT_TRUE(c.t.equals(float3(0, 12, 3), float3(1e-6f, 1e-6f, 1e-6f)));
	EXPECT_FALSE(Piece(0).dirty);
	EXPECT_FALSE(Piece(1).dirty);
	EXPECT_TRUE(Piece(3).dirty) << "a sibling of the chain stays dirty";
	EXPECT_TRUE(Piece(2).wasUpdated[0]);

	// B is still dirty from the first write while the rest of the tree is clean, so this marks and
	// then refreshes a tree in a mixed state.
	Piece(0).SetPosition({0, 20, 0});
	Piece(0).UpdateChildTransformRec(false);
	for (int i = 0; i < 4; ++i)
		EXPECT_FALSE(Piece(i).dirty);
	EXPECT_TRUE(Piece(3).modelSpaceTra.t.equals(float3(4, 20, 0), float3(1e-6f, 1e-6f, 1e-6f)));
	// Element 13 is the y translation, here the root's 20 plus B's 0.
	EXPECT_EQ(Piece(3).GetModelSpaceMatrix()[13], 20.0f);
}

TEST_F(LocalModelTest, APieceMovedUnderALaterOneDoesNotEndTheWalks)
{
	// C (2) re-parented under B (3), as Lua moves pieces: its parent now lies after it, and
	// the walks in list order must still reach B
	LocalModelPiece& c = Piece(2);
	// C is A's only child, so clearing the list removes just C. This has to come before the parent
	// pointer changes, since A is reached through it; afterwards pointer and child lists agree
	// again.
	c.parent->EditChildren().clear();
	c.parent = &Piece(3);
	Piece(3).EditChildren().push_back(&c);
	CleanAll();

	Piece(0).SetPosition({0, 10, 0});
	EXPECT_TRUE(Piece(3).dirty);
	Piece(0).UpdateChildTransformRec(false);
	EXPECT_FALSE(Piece(3).dirty);
	EXPECT_TRUE(Piece(3).modelSpaceTra.t.equals(float3(4, 10, 0), float3(1e-6f, 1e-6f, 1e-6f)));
}

TEST_F(LocalModelTest, EffectivePreviousTransformFollowsTheNoInterpolationFlags)
{
	LocalModelPiece& p = Piece(3);
	// Stores the unrotated pose as the previous one, so that the writes below make previous and
	// current differ in both position and rotation.
	p.SavePrevModelSpaceTransform();
	const Transform prev = p.prevModelSpaceTra;
	p.SetPosition({7, 0, 0});
	p.SetRotation({0, 1, 0});
	EXPECT_TRUE(SameTransform(p.GetEffectivePrevModelSpaceTransform(), prev)) << "no flag: stored as is";
	EXPECT_TRUE(p.dirty) << "and the piece is not refreshed";

	p.noInterpolation[LocalModelPiece::NoInterpTra] = true;
	const Transform eff = p.GetEffectivePrevModelSpaceTransform();
	EXPECT_TRUE(eff.t.equals(p.modelSpaceTra.t, float3(1e-6f, 1e-6f, 1e-6f)));
	EXPECT_TRUE(eff.r.equals(prev.r)) << "rotation still interpolates";
	// This also shows that the getter refreshed the piece: a stale modelSpaceTra would still hold
	// the saved rotation and compare equal.
	EXPECT_FALSE(eff.r.equals(p.modelSpaceTra.r));

	p.noInterpolation[LocalModelPiece::NoInterpRot] = true;
	EXPECT_TRUE(p.GetEffectivePrevModelSpaceTransform().r.equals(p.modelSpaceTra.r));

	// Slot 0 is handed on to slot 1 and then cleared, and all three no-interpolation flags are
	// dropped.
	p.ResetWasUpdated();
	EXPECT_EQ(p.wasUpdated, (std::array<bool, 2>{false, true}));
	EXPECT_EQ(p.noInterpolation, (std::array<bool, 3>{false, false, false}));
}

TEST_F(LocalModelTest, PreviousTransformIsTheLastOneComputed)
{
	CleanAll();
	const Transform before = Piece(2).modelSpaceTra;
	Piece(0).SetRotation({0, 0.5f, 0});
	// Copies the transform last computed, without refreshing the piece, although the root's turn
	// has already made it out of date.
	Piece(2).SavePrevModelSpaceTransform();
	EXPECT_TRUE(SameTransform(Piece(2).prevModelSpaceTra, before)) << "this frame's write to the root is not in it";
	EXPECT_TRUE(Piece(1).dirty) << "keeping it refreshes nothing";
	EXPECT_TRUE(Piece(2).dirty);

	Piece(0).UpdateChildTransformRec(false);
	Piece(2).SavePrevModelSpaceTransform();
	EXPECT_TRUE(SameTransform(Piece(2).prevModelSpaceTra, Piece(2).modelSpaceTra));
	EXPECT_FALSE(SameTransform(Piece(2).prevModelSpaceTra, before));
}

TEST_F(LocalModelTest, PieceSpaceMatrixFromLuaIsKeptWhileItBlocksAnimation)
{
	LocalModelPiece& p = Piece(3);
	CMatrix44f m;
	m.SetPos(float3(0, 0, 8));
	p.SetPieceSpaceMatrix(m);
	ASSERT_TRUE(p.blockScriptAnims);
	p.SetDirty();
	// The root stands at (1,0,0), so the matrix's (0,0,8) ends at (1,0,8); B's own offset of 4 in
	// x no longer counts.
	EXPECT_TRUE(p.GetModelSpaceTransform().t.equals(float3(1, 0, 8), float3(1e-6f, 1e-6f, 1e-6f)))
	    << "the matrix is the new piece-space transform under the root";
	p.SetPosition({50, 50, 50});
	EXPECT_FALSE(p.dirty);

	CMatrix44f skewed;
	// One off-diagonal entry leaves two axes no longer perpendicular, which no rotation can
	// express.
	skewed[1] = 0.5f;
	p.SetPieceSpaceMatrix(skewed);
	EXPECT_FALSE(p.blockScriptAnims) << "not a rotation: the piece is unblocked";
}

TEST_F(LocalModelTest, BoundingBoxCoversThePiecesWithGeometry)
{
	// The union spans x 1..5, y 0..3 and z 0..2, which gives sizes (4,3,2) and centre (3,1.5,1). C
	// has no geometry and must not count: its origin (1,2,3) would stretch z to 3.
	lm.UpdateBoundingVolume();
	// A's triangle spans (1..2, 2..3, 0); B's (5, 0..1, 0..2)
	EXPECT_TRUE(lm.boundingVolume.GetScales().equals(float3(4, 3, 2), float3(1e-5f, 1e-5f, 1e-5f)));
	EXPECT_TRUE(lm.boundingVolume.GetOffsets().equals(float3(3, 1.5f, 1), float3(1e-5f, 1e-5f, 1e-5f)));
	EXPECT_FALSE(lm.needsBoundariesRecalc);
}

TEST_F(LocalModelTest, EmitPointsAreMirroredInX)
{
	float3 pos;
	float3 dir;
	ASSERT_TRUE(Piece(1).GetEmitDirPos(pos, dir));
	// A sits at (1, 2, 0); vertex 0 at its origin, vertex 1 - vertex 0 = +x
	EXPECT_EQ(pos, float3(-1, 2, 0));
	EXPECT_EQ(dir, float3(-1, 0, 0));
	ASSERT_TRUE(Piece(2).GetEmitDirPos(pos, dir));
	EXPECT_EQ(pos, float3(-1, 2, 3)) << "C has no vertex: origin and +z";
	EXPECT_EQ(dir, float3(0, 0, 1));

	// A piece that belongs to no model has nothing to emit from, so the call reports failure.
	LocalModelPiece detached;
	EXPECT_FALSE(detached.GetEmitDirPos(pos, dir));
}

TEST_F(LocalModelTest, LevelsOfDetailResizeEveryPiece)
{
	lm.SetLODCount(2);
	for (const LocalModelPiece& p : lm.pieces)
		EXPECT_EQ(p.GetLODDispLists(), (std::vector<unsigned>{0, 0}));
	EXPECT_EQ(lm.luaMaterialData.GetLODLengths(), (std::vector<float>{-1.0f, -1.0f}));
}

TEST_F(LocalModelTest, SaveAndLoadRestoresPiecesAgainstTheSameModelOnly)
{
	Piece(1).SetRotation({0, 0.25f, 0});
	Piece(3).SetScriptVisible(false);
	// Needed before the next line: modelSpaceTra is read there as a plain field and would
	// otherwise still hold the pose from before A's rotation.
	Piece(2).GetModelSpaceTransform();
	const Transform expectC = Piece(2).modelSpaceTra;
	const creg_test::Bytes bytes = creg_test::SavePackage(lm);

	LoadedModel loaded(creg_test::LoadPackage<LocalModel>(bytes));
	ASSERT_NE(loaded, nullptr);
	ASSERT_EQ(loaded->pieces.size(), 4u);
	for (const LocalModelPiece& p : loaded->pieces) {
		EXPECT_EQ(p.wasUpdated, (std::array<bool, 2>{true, false}));
		// The link to the model doesn't survive loading; SetModel below restores it.
		EXPECT_EQ(p.original, nullptr);
		EXPECT_EQ(p.localModel, loaded.get());
		ASSERT_NE(p.colvol, nullptr);
	}
	EXPECT_EQ(loaded->pieces[2].parent, &loaded->pieces[1]);
	// the child lists live outside the pieces' saved members
	EXPECT_EQ(loaded->pieces[0].GetChildren(), (std::vector<LocalModelPiece*>{&loaded->pieces[1], &loaded->pieces[3]}));
	EXPECT_TRUE(loaded->pieces[2].GetChildren().empty());
	EXPECT_FALSE(loaded->pieces[3].scriptSetVisible);

	// With false the loaded pieces are kept and only tied to the model again, so A's saved
	// rotation still shows in C's transform.
	loaded->SetModel(&tree.model, false);
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(loaded->pieces[i].original, tree.model.pieceObjects[i]);
	EXPECT_TRUE(SameTransform(loaded->pieces[2].GetModelSpaceTransform(), expectC));
	const CMatrix44f loadedMatrix = loaded->pieces[2].GetModelSpaceMatrix();
	const CMatrix44f expectMatrix = expectC.ToMatrix();
	EXPECT_EQ(std::memcmp(&loadedMatrix, &expectMatrix, sizeof(CMatrix44f)), 0);
	EXPECT_TRUE(loaded->pieces[3].dirty == false);

	// a model of one piece, and one of four pieces in another tree shape
	ModelTree single;
	single.Add("only", nullptr);
	single.Finish();
	ModelTree flat;
	S3DModelPiece* flatRoot = flat.Add("root", nullptr);
	for (const char* name : {"A", "B", "C"})
		flat.Add(name, flatRoot);
	flat.Finish();
	// The second model also has four pieces, so a count alone would accept it: its piece 2 hangs
	// under the root, while the saved piece 2 hangs under piece 1. Each round loads a new object,
	// as the failed SetModel may have changed the last one.
	for (const S3DModel* other : {&single.model, &flat.model}) {
		LoadedModel mismatched(creg_test::LoadPackage<LocalModel>(bytes));
		ASSERT_NE(mismatched, nullptr);
		EXPECT_THROW(mismatched->SetModel(other, false), content_error);
	}
}

namespace {
/// The descent the subtree walks replace, over pieces with no local model (which the
/// walks leave to the tree descent): marks and refreshes by following child lists.
void MarkByDescent(LocalModelPiece& p)
{
	p.dirty = true;
	for (LocalModelPiece* child : p.GetChildren()) {
		// A child that is already dirty ends the descent, so a clean piece below it stays clean.
		// The subtree walk has to reproduce this too.
		if (!child->dirty)
			MarkByDescent(*child);
	}
}

void RefreshByDescent(const LocalModelPiece& p, bool recompose)
{
	if (p.dirty) {
		p.dirty = false;
		p.wasUpdated[0] = true;
		p.UpdatePieceSpaceTransform();
		recompose = true;
	}
	// A refreshed piece forces its whole subtree to be recomposed, clean pieces included. The
	// parent is done before its children because their transforms build on its result.
	if (recompose)
		p.UpdateModelSpaceTransform(p.parent);
	for (const LocalModelPiece* child : p.GetChildren())
		RefreshByDescent(*child, recompose);
}
} // namespace

TEST(LocalModelSubtreeWalks, MatchTheDescentThroughChildLists)
{
	// 40 pieces under random parents; flattening puts them in pre-order
	ModelTree tree;
	std::vector<S3DModelPiece*> made{tree.Add("p0", nullptr, {1, 0, 0})};
	unsigned seed = 12345;
	// The fixed seed makes each run repeat the same steps. The unsigned product wraps by
	// definition, and the high bits are used because the low bits of such a generator repeat
	// quickly. The result lies in 0..n-1, so n must not be 0.
	const auto next = [&seed](unsigned n) {
		seed = seed * 1103515245u + 12345u;
		return (seed >> 16) % n;
	};
	for (int i = 1; i < 40; ++i) {
		const float3 offset(0.25f * i, 1.0f, -0.5f * (i % 3));
		// The parent is picked from the pieces already made, so no cycle can arise; the first pick
		// is next(1), which is 0, so p1 hangs under p0.
		made.push_back(tree.Add("p" + std::to_string(i), made[next(static_cast<unsigned>(made.size()))], offset));
	}
	tree.Finish();
	LocalModel walked;
	walked.SetModel(&tree.model);
	LocalModel reference;
	reference.SetModel(&tree.model);
	// Must follow SetModel, which fills in this pointer.
	for (LocalModelPiece& p : reference.pieces)
		p.localModel = nullptr;

	// writes through the setters, direct dirty flags as unit scripts set them (also ones
	// that leave a dirty piece above a clean one), matrices from Lua, refreshes of subtrees
	// and of one chain
	for (int step = 0; step < 3000; ++step) {
		SCOPED_TRACE(step);
		// Each random value is drawn once and given to both models; a draw per model would make
		// them diverge.
		const std::size_t at = next(40);
		LocalModelPiece& w = walked.pieces[at];
		LocalModelPiece& r = reference.pieces[at];
		switch (next(7)) {
		case 0:
		case 1: {
			const float3 rot(0.0f, 0.01f * static_cast<float>(next(300)), 0.0f);
			w.SetRotation(rot);
			r.SetRotation(rot);
			break;
		}
		case 2:
			w.SetDirty();
			MarkByDescent(r);
			break;
		case 3:
			// Sets the flag on this piece alone, with no mark passed down.
			w.dirty = r.dirty = (next(2) == 0);
			break;
		case 4: {
			// One time in four the whole subtree is recomposed, even where nothing is dirty.
			const bool all = next(4) == 0;
			w.UpdateChildTransformRec(all);
			RefreshByDescent(r, all);
			break;
		}
		case 5: {
			// a turn and shift from Lua blocks the piece and stands for its pose until a
			// scaled matrix unblocks it; the caller marks a blocked piece
			CMatrix44f mat;
			mat.Translate(float3(0.5f, 0.0f, 0.1f * static_cast<float>(next(10))));
			mat.RotateY(0.01f * static_cast<float>(next(300)));
			if (next(3) == 0)
				mat.Scale(float3(2.0f, 2.0f, 2.0f));
			w.SetPieceSpaceMatrix(mat);
			r.SetPieceSpaceMatrix(mat);
			if (w.blockScriptAnims) {
				w.SetDirty();
				MarkByDescent(r);
			}
			break;
		}
		default: {
			// the matrix is made on request, from the transform as it is then
			const CMatrix44f expected = r.GetModelSpaceTransform().ToMatrix();
			// Both sides are read, since a read refreshes the chain above the piece; reading only
			// one would leave the flags different in the check below.
			const CMatrix44f made = w.GetModelSpaceMatrix();
			ASSERT_EQ(std::memcmp(&made, &expected, sizeof(CMatrix44f)), 0);
			break;
		}
		}
		// Comparing all pieces after each step ties a failure to the step that caused it. The
		// bytes must match, so even a rounding difference from composing in another order would
		// fail.
		for (std::size_t i = 0; i < 40; ++i) {
			ASSERT_EQ(walked.pieces[i].dirty, reference.pieces[i].dirty) << "piece " << i;
			ASSERT_EQ(walked.pieces[i].wasUpdated[0], reference.pieces[i].wasUpdated[0]) << "piece " << i;
			ASSERT_EQ(
			    std::memcmp(&walked.pieces[i].modelSpaceTra, &reference.pieces[i].modelSpaceTra, sizeof(Transform)), 0)
			    << "piece " << i;
		}
	}
}
