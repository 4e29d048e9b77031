// The drawer data's slots and bins over objects with in-memory models: how many
// slots an object owns, one write per simulation frame and only of what moved, an
// object transform written again only past the tolerance, a hidden piece's zero
// transforms, the pieces' own flags left alone, the dummy range of an unlisted
// object, and the bins by model type and texture type.
#include "Rendering/Common/ModelDrawerData.h"

#include "Sim/Models/ModelTestTree.h"
#include "Sim/Models/UpdateMarks.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {
// The least an object needs for the drawer data here: a model, its local pieces, the transform of
// the frame before and the current matrix. Without a model it stays a valid object with no pieces.
struct SDrawObj {
	S3DModel* model = nullptr;
	LocalModel localModel;
	Transform preFrameTra;
	CMatrix44f matrix;
	CMatrix44f GetTransformMatrix() const { return matrix; }
};

/// Records which slots were written.
class CRecordingMarks final : public IUpdateMarks {
public:
	std::size_t Size() const override { return size; }
	void Trim(std::size_t count) override { size = count; }
	void SetUpdate(std::size_t i) override { marked.insert(i); }
	void SetUpdate(std::size_t first, std::size_t count) override
	{
		for (std::size_t i = 0; i < count; ++i)
			marked.insert(first + i);
	}
	void EmplaceBackUpdate() override { ++size; }
	// Left empty, so a request to update everything does not appear as single written slots.
	void SetNeedUpdateAll() override {}
	void Reset() override { marked.clear(); }

	// Holds indices into the whole storage, not relative to an object. As a set it counts a slot
	// once, however often it is written.
	std::set<std::size_t> marked;
	std::size_t size = 0;
};

/// A chain of n pieces, each one unit above its parent.
void BuildChain(model_test::ModelTree& tree, int n)
{
	// The first piece gets no parent and becomes the root. Each later one hangs below the piece
	// before it, so moving a piece also moves all that follow.
	S3DModelPiece* parent = nullptr;
	for (int i = 0; i < n; ++i)
		parent = tree.Add("p" + std::to_string(i), parent, {0.0f, 1.0f, 0.0f});
	tree.Finish();
}
} // namespace

class ModelDrawerDataTest : public testing::Test {
protected:
	void SetUp() override
	{
		BuildChain(tree, 5);
		tree.model.textureType = 3;
		tree.model.modelType = MODELTYPE_Q3O;
		obj.model = &tree.model;
		obj.localModel.SetModel(&tree.model);
		transformsMemStorage.SetUpdateMarks(&marks);
	}
	// The storage outlives the fixture and would otherwise keep a pointer to a destroyed recorder.
	void TearDown() override { transformsMemStorage.SetUpdateMarks(nullptr); }

	/// The slots marked since the last call, relative to the object's first slot.
	std::set<std::size_t> Written(const SDrawObj& o)
	{
		const std::size_t s = data.GetObjectTransformAlloc(&o).GetOffset();
		std::set<std::size_t> rel;
		// A slot in front of the object's range would wrap to a huge number, so a stray write
		// still shows up in the result.
		for (std::size_t i : marks.marked)
			rel.insert(i - s);
		marks.marked.clear();
		return rel;
	}

	model_test::ModelTree tree;
	SDrawObj obj;
	CRecordingMarks marks;
	// Declared last and so destroyed first, while the object and the model above still exist.
	CModelDrawerDataBase<SDrawObj> data;
};

TEST_F(ModelDrawerDataTest, ObjectsOwnTwoSlotsPerPiecePlusTwo)
{
	SDrawObj bare;
	SDrawObj unlisted;
	data.AddObject(&obj, true);
	data.AddObject(&bare, true);
	// Five pieces give 2 * 5 + 2 = 12 slots; an object without a model keeps just the 2 for
	// itself.
	EXPECT_EQ(data.GetObjectTransformAlloc(&obj).GetCount(), 12u);
	EXPECT_EQ(data.GetObjectTransformAlloc(&bare).GetCount(), 2u);
	EXPECT_EQ(&data.GetObjectTransformAlloc(&unlisted), &ScopedTransformMemAlloc::Dummy());
	EXPECT_EQ(data.GetObjectTransformAlloc(&unlisted).GetCount(), 0u);
	EXPECT_EQ(data.GetTypeContainer(MODELTYPE_Q3O).GetNumObjects(), 1u) << "the bare object is never binned";

	data.DelObject(&obj, true);
	EXPECT_EQ(&data.GetObjectTransformAlloc(&obj), &ScopedTransformMemAlloc::Dummy());
	EXPECT_EQ(data.GetTypeContainer(MODELTYPE_Q3O).GetNumObjects(), 0u);
	EXPECT_EQ(data.GetAllObjects().size(), 1u);
}

TEST_F(ModelDrawerDataTest, SlotsAreWrittenOncePerFrameAndOnlyWhereSomethingMoved)
{
	data.AddObject(&obj, true);
	obj.matrix.SetPos(float3(10.0f, 0.0f, 0.0f));
	obj.preFrameTra = Transform::FromMatrix(obj.matrix);

	data.UpdateObjectTrasform(&obj, 5);
	const std::set<std::size_t> first = Written(obj);
	EXPECT_TRUE(first.count(0) && first.count(1)) << "the first update of a new object writes";
	EXPECT_EQ(first.size(), 12u);

	obj.matrix.SetPos(float3(20.0f, 0.0f, 0.0f));
	// The new position is not lost: the update for frame 6 below picks it up without a further
	// change.
	data.UpdateObjectTrasform(&obj, 5);
	EXPECT_TRUE(Written(obj).empty()) << "a second update in the same frame writes nothing";

	data.UpdateObjectTrasform(&obj, 6);
	// preFrameTra was not touched, so slot 0 stays as it is.
	EXPECT_EQ(Written(obj), (std::set<std::size_t>{1})) << "only the current object transform moved";

	// the third piece moves: it and the pieces below it change in model space
	obj.localModel.pieces[2].SetPosition(float3(0.0f, 2.0f, 0.0f));
	// Read after SetPosition has run, so that a difference can only come from the update.
	const auto flagsBefore = obj.localModel.pieces[2].wasUpdated;
	data.UpdateObjectTrasform(&obj, 7);
	const std::set<std::size_t> moved = Written(obj);
	// Piece i owns slots 2 + 2 * i and the one after. Pieces 2 and 4 must therefore write slots 7
	// and 11, while slots 3 and 5 of pieces 0 and 1 stay unwritten.
	EXPECT_TRUE(moved.count(2 + 2 * 2 + 1) && moved.count(2 + 2 * 4 + 1)) << "the moved piece and its child";
	EXPECT_FALSE(moved.count(2 + 2 * 0 + 1) || moved.count(2 + 2 * 1 + 1)) << "the pieces above it stay";
	EXPECT_EQ(obj.localModel.pieces[2].wasUpdated, flagsBefore) << "drawing leaves the piece's flags alone";
}

TEST_F(ModelDrawerDataTest, AnObjectTransformIsWrittenAgainOnlyPastTheTolerance)
{
	const struct {
		float moveX;
		bool written;
		const char* why;
	} cases[] = {
	    {0.0f, false, "the same bits"},
	    {5e-5f, false, "a move within the tolerance"},
	    {1e-2f, true, "a move past it"},
	};
	data.AddObject(&obj, true);
	obj.matrix.SetPos(float3(10.0f, 0.0f, 0.0f));
	int frame = 1;
	data.UpdateObjectTrasform(&obj, frame);
	// Throws away the marks of the first update, which writes a new object in any case.
	Written(obj);
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		obj.matrix.SetPos(float3(10.0f + c.moveX, 0.0f, 0.0f));
		// Each row needs a new frame number; within one frame nothing is written anyway, and the
		// rows that expect no write would prove nothing.
		data.UpdateObjectTrasform(&obj, ++frame);
		EXPECT_EQ(Written(obj).count(1), c.written ? 1u : 0u);
	}
}

TEST_F(ModelDrawerDataTest, AHiddenPieceGetsZeroTransforms)
{
	data.AddObject(&obj, true);
	obj.localModel.pieces[1].scriptSetVisible = false;
	data.UpdateObjectTrasform(&obj, 1);
	const std::size_t s = data.GetObjectTransformAlloc(&obj).GetOffset();
	// Slots 4 and 5 belong to piece 1, since 2 + 2 * 1 = 4. Slot 3 below belongs to its visible
	// parent and must not be zero.
	for (const std::size_t slot : {s + 4, s + 5})
		EXPECT_EQ(std::memcmp(&transformsMemStorage[slot], &Transform::Zero(), sizeof(Transform)), 0) << slot - s;
	EXPECT_NE(std::memcmp(&transformsMemStorage[s + 3], &Transform::Zero(), sizeof(Transform)), 0);
}

TEST_F(ModelDrawerDataTest, ObjectsAreBinnedByModelTypeAndTextureType)
{
	model_test::ModelTree other;
	BuildChain(other, 1);
	other.model.textureType = 8;
	other.model.modelType = MODELTYPE_Q3O;
	SDrawObj second;
	second.model = &other.model;
	second.localModel.SetModel(&other.model);
	SDrawObj third;
	third.model = &tree.model;
	third.localModel.SetModel(&tree.model);

	data.AddObject(&obj, true);
	data.AddObject(&second, true);
	data.AddObject(&third, false);
	const ModelRenderContainer<const SDrawObj>& q3o = data.GetTypeContainer(MODELTYPE_Q3O);
	ASSERT_EQ(q3o.GetNumBins(), 2u);
	EXPECT_EQ(q3o.GetBinKey(0), 3);
	// The first and the third object share one model with texture type 3. The second has type 8
	// and gets a bin of its own, although the model type is the same.
	EXPECT_EQ(q3o.GetBin(0).size(), 2u);
	EXPECT_EQ(q3o.GetBinKey(1), 8);
	EXPECT_EQ(data.GetTypeContainer(MODELTYPE_3DO).GetNumObjects(), 0u);
	EXPECT_EQ(data.GetAllObjects().size(), 2u) << "binned without the list flag: not listed";
}
