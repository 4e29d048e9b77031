/*
 * Builds small models by hand, appends them to an S3DModelVAO and checks where the vertex and
 * index ranges of models and pieces land. ProcessVertices runs before ProcessIndicies for each
 * model, because the stored indices have the first vertex of their piece added to them. A model's
 * main indices come first and its shatter indices follow. Once UploadVBOs has moved the data to
 * the GPU side, later ranges go on from those totals.
 */
#include "Sim/Models/3DModelVAO.h"

#include "ModelTestTree.h"

#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {
/// A root with one triangle and an empty child, with shatter indices.
struct TriangleModel {
	// The shatter indices are the main ones 0, 1, 2 reversed, so a test can tell the two ranges
	// apart in the array.
	TriangleModel()
	{
		S3DModelPiece* root = tree.Add("root", nullptr);
		model_test::ModelTree::AddTriangle(root, {0, 0, 0}, {1, 0, 0}, {0, 0, 1});
		tree.Add("empty", root);
		tree.Finish();
		root->shatterIndices = {2, 1, 0};
	}
	S3DModel& Model() { return tree.model; }
	model_test::ModelTree tree;
};

class S3DModelVAOTest : public testing::Test {
protected:
	S3DModelVAO vao;
};
} // namespace

TEST_F(S3DModelVAOTest, AppendsEachModelOnceWithShatterIndicesAfterItsRange)
{
	TriangleModel a;
	vao.ProcessVertices(a.Model());
	vao.ProcessIndicies(a.Model());
	// The second pass over the same model has to add nothing, which leaves 3 vertices and 6
	// indices.
	vao.ProcessVertices(a.Model());
	vao.ProcessIndicies(a.Model());
	EXPECT_EQ(vao.GetVertices().size(), 3u);
	EXPECT_EQ(vao.GetIndices(), (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 0}));
	EXPECT_EQ(a.Model().indxStart, 0);
	EXPECT_EQ(a.Model().indxCount, 3) << "the model's range holds its main indices only";
	const S3DModelPiece* empty = a.Model().pieceObjects[1];
	// The start is 3 and not 6, because the main indices of the pieces are laid down before the
	// shatter indices.
	EXPECT_EQ(empty->indxStart, 3u) << "an empty piece starts at the end of the array";
	EXPECT_EQ(empty->indxCount, 0u);

	TriangleModel b;
	vao.ProcessVertices(b.Model());
	vao.ProcessIndicies(b.Model());
	EXPECT_EQ(b.Model().indxStart, 6);
	EXPECT_EQ(vao.GetIndices()[6], 3u) << "indices include the piece's first vertex";
}

TEST_F(S3DModelVAOTest, ModelsAfterDroppedCpuCopiesGoAfterTheGpuData)
{
	TriangleModel a;
	vao.ProcessVertices(a.Model());
	vao.ProcessIndicies(a.Model());
	vao.discardCpuData = true;
	vao.UploadVBOs();
	EXPECT_TRUE(vao.GetVertices().empty());
	EXPECT_EQ(vao.gpuVertCount, 3u);

	TriangleModel b;
	vao.ProcessVertices(b.Model());
	vao.ProcessIndicies(b.Model());
	// With the CPU arrays empty, the starts count from the GPU totals of 3 vertices and 6 indices,
	// while GetIndices()[0] is the first entry of b alone.
	EXPECT_EQ(b.Model().pieceObjects[0]->vertStart, 3u);
	EXPECT_EQ(b.Model().indxStart, 6);
	EXPECT_EQ(vao.GetIndices()[0], 3u);
	vao.UploadVBOs();
	EXPECT_EQ(vao.gpuVertCount, 6u) << "the second model went after the first";
	EXPECT_EQ(vao.gpuIndexCount, 12u);

	vao.UploadVBOs();
	EXPECT_EQ(vao.gpuVertCount, 6u) << "nothing new, nothing uploaded";
	EXPECT_EQ(vao.gpuIndexCount, 12u);
}

TEST_F(S3DModelVAOTest, EachPieceKnowsWhereItsShatterIndicesLie)
{
	// three pieces with geometry, each with shatter indices of its own
	model_test::ModelTree tree;
	S3DModelPiece* root = tree.Add("root", nullptr);
	S3DModelPiece* a = tree.Add("a", root);
	S3DModelPiece* b = tree.Add("b", root);
	for (S3DModelPiece* p : {root, a, b})
		model_test::ModelTree::AddTriangle(p, {0, 0, 0}, {1, 0, 0}, {0, 0, 1});
	root->shatterIndices = {0, 1, 2};
	a->shatterIndices = {2, 1, 0, 0, 2, 1};
	b->shatterIndices = {1, 2, 0};
	tree.Finish();
	TriangleModel before;
	vao.ProcessVertices(before.Model());
	vao.ProcessIndicies(before.Model());
	vao.ProcessVertices(tree.model);
	vao.ProcessIndicies(tree.model);
	const std::vector<std::uint32_t> all = vao.GetIndices();
	for (const S3DModelPiece* p : {root, a, b}) {
		SCOPED_TRACE(p->name);
		ASSERT_NE(p->shatterIndxStart, S3DModelPiece::NoIndex);
		ASSERT_LE(p->shatterIndxStart + p->shatterIndices.size(), all.size());
		for (std::size_t j = 0; j < p->shatterIndices.size(); ++j)
			EXPECT_EQ(all[p->shatterIndxStart + j], p->shatterIndices[j] + p->vertStart);
	}
	// One triangle model takes 6 entries and the three pieces take 9 main ones, so root starts at
	// 15, a at 15 + 3 = 18 and b at 18 + 6 = 24.
	EXPECT_EQ(root->shatterIndxStart, 6u + 9u) << "after the other model and this model's main range";
	EXPECT_EQ(a->shatterIndxStart, 18u);
	EXPECT_EQ(b->shatterIndxStart, 24u);
}

// Models loading on several threads append at once while the store grows far
// past its first room: every range must still hold its own model's indices.
TEST_F(S3DModelVAOTest, ConcurrentAppendsPastTheReservedRoomKeepEveryModel)
{
	constexpr int Threads = 4;
	constexpr int ModelsPerThread = 2;
	constexpr std::size_t IndicesPerModel = std::size_t(5) << 18; // about 2.5 times the first room in all
	std::vector<std::unique_ptr<TriangleModel>> models;
	for (int m = 0; m < Threads * ModelsPerThread; ++m) {
		models.push_back(std::make_unique<TriangleModel>());
		S3DModelPiece* root = models.back()->Model().pieceObjects[0];
		root->indices.resize(IndicesPerModel);
		// The pattern shifts by one from a model to the next and stays within the three vertices,
		// so indices of a neighbour written into this range count as wrong.
		for (std::size_t k = 0; k < IndicesPerModel; ++k)
			root->indices[k] = static_cast<std::uint32_t>((k + m) % 3);
	}
	// The latch holds each thread until all four have arrived, so that the appends overlap.
	std::latch start(Threads);
	std::vector<std::thread> threads;
	for (int t = 0; t < Threads; ++t) {
		// t is captured by value because the loop changes it while the thread runs; the rest is
		// taken by reference and stays alive until the joins below.
		threads.emplace_back([&, t] {
			start.arrive_and_wait();
			for (int i = 0; i < ModelsPerThread; ++i) {
				S3DModel& model = models[t * ModelsPerThread + i]->Model();
				vao.ProcessVertices(model);
				vao.ProcessIndicies(model);
			}
		});
	}
	for (std::thread& th : threads)
		th.join();
	const std::vector<std::uint32_t> all = vao.GetIndices();
	ASSERT_EQ(all.size(), models.size() * (IndicesPerModel + 3));
	for (std::size_t m = 0; m < models.size(); ++m) {
		SCOPED_TRACE(m);
		const S3DModel& model = models[m]->Model();
		const S3DModelPiece* root = model.pieceObjects[0];
		std::size_t wrong = 0;
		for (std::size_t k = 0; k < IndicesPerModel; ++k)
			wrong += (all[model.indxStart + k] != root->indices[k] + root->vertStart) ? 1 : 0;
		EXPECT_EQ(wrong, 0u);
		EXPECT_EQ(all[root->shatterIndxStart], 2u + root->vertStart);
	}
}
