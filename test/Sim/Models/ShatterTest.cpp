#include "Sim/Models/3DModel.h"

#include "ModelTestTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <latch>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

using model_test::ModelTree;

namespace {
/// A closed box of 12 triangles facing six directions.
void AddBox(S3DModelPiece* p)
{
	const float3 c[8] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
	                     {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
	const int faces[12][3] = {{0, 1, 2}, {0, 2, 3}, {4, 6, 5}, {4, 7, 6}, {0, 4, 5}, {0, 5, 1},
	                          {3, 2, 6}, {3, 6, 7}, {0, 3, 7}, {0, 7, 4}, {1, 5, 6}, {1, 6, 2}};
	for (const auto& f : faces)
		ModelTree::AddTriangle(p, c[f[0]], c[f[1]], c[f[2]]);
}

std::vector<std::uint32_t> VariationIndices(const S3DModelPiece& p, int v)
{
	std::vector<std::uint32_t> out;
	const std::size_t n = p.indices.size();
	for (const ShatterGroup& g : p.shatterGroups[v]) {
		EXPECT_EQ(g.indxCount % 3, 0u);
		EXPECT_GE(g.indxStart, v * n);
		EXPECT_LE(g.indxStart + g.indxCount, (v + 1) * n);
		out.insert(out.end(), p.shatterIndices.begin() + g.indxStart,
		           p.shatterIndices.begin() + g.indxStart + g.indxCount);
	}
	return out;
}
} // namespace

TEST(PieceShatter, OneTriangleGivesOneGroupPerVariationAtItsStart)
{
	S3DModelPiece p;
	ModelTree::AddTriangle(&p, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
	p.CreateShatterPieces();
	ASSERT_EQ(p.shatterIndices.size(), 6u);
	for (int v = 0; v < 2; ++v) {
		SCOPED_TRACE(v);
		const auto& groups = p.shatterGroups[v];
		const auto full = std::count_if(groups.begin(), groups.end(), [](auto& g) { return g.indxCount > 0; });
		EXPECT_EQ(full, 1);
		EXPECT_EQ(groups[0].indxCount, 3u) << "the non-empty group is moved to the front";
		EXPECT_EQ(groups[0].indxStart, 3u * v);
		EXPECT_EQ(VariationIndices(p, v), (std::vector<std::uint32_t>{0, 1, 2}));
	}
}

TEST(PieceShatter, ZeroCentroidGoesToTheLastGroup)
{
	S3DModelPiece p;
	ModelTree::AddTriangle(&p, {0, 0, 0}, {0, 0, 0}, {0, 0, 0});
	p.CreateShatterPiecesVariation(0);
	// all dot products are 0 and ties fall to group 9, which the compaction
	// then swaps with the empty group 0
	const auto& groups = p.shatterGroups[0];
	ASSERT_FALSE(groups.empty());
	EXPECT_EQ(groups[0].indxCount, 3u);
	EXPECT_EQ(groups.size(), 2u);
	EXPECT_EQ(groups[1].indxCount, 0u) << "the scan stops on a swap with an empty record at k";
}

TEST(PieceShatter, TrianglesAtNonFinitePositionsStillJoinAGroup)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	for (const float bad : {nan, inf}) {
		S3DModelPiece p;
		ModelTree::AddTriangle(&p, {bad, 0, 0}, {0, 1, 0}, {0, 0, 1});
		ModelTree::AddTriangle(&p, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
		p.CreateShatterPieces();
		EXPECT_EQ(p.shatterIndices.size(), 12u) << bad;
		for (int v = 0; v < 2; ++v) {
			std::vector<std::uint32_t> all = VariationIndices(p, v);
			std::sort(all.begin(), all.end());
			EXPECT_EQ(all, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5})) << bad;
		}
	}
}

TEST(PieceShatter, EachVariationIsAPermutationWithUnitDirections)
{
	S3DModelPiece p;
	AddBox(&p);
	p.CreateShatterPieces();
	const std::size_t n = p.indices.size();
	ASSERT_EQ(p.shatterIndices.size(), 2 * n);
	for (int v = 0; v < 2; ++v) {
		SCOPED_TRACE(v);
		std::vector<std::uint32_t> got = VariationIndices(p, v);
		std::vector<std::uint32_t> want = p.indices;
		std::sort(got.begin(), got.end());
		std::sort(want.begin(), want.end());
		EXPECT_EQ(got, want);
		for (const ShatterGroup& g : p.shatterGroups[v])
			EXPECT_NEAR(g.dir.Length(), 1.0f, 1e-4f);
		// triangles stay whole: each group's index triples are triangles of the piece
		for (const ShatterGroup& g : p.shatterGroups[v]) {
			for (std::uint32_t i = g.indxStart; i < g.indxStart + g.indxCount; i += 3) {
				const std::uint32_t* tri = &p.shatterIndices[i];
				bool found = false;
				for (std::size_t k = 0; k < n && !found; k += 3)
					found = std::equal(tri, tri + 3, &p.indices[k]);
				EXPECT_TRUE(found);
			}
		}
	}
	p.ReleaseShatterIndices();
	EXPECT_TRUE(p.shatterIndices.empty());
	EXPECT_FALSE(p.shatterGroups[1].empty()) << "the groups outlive the CPU index copy";
}

TEST(PieceShatter, PiecesWithoutATriangleGetNothing)
{
	S3DModelPiece p;
	ModelTree::AddTriangle(&p, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
	p.indices.resize(2);
	p.CreateShatterPieces();
	EXPECT_TRUE(p.shatterIndices.empty());
	EXPECT_TRUE(p.shatterGroups[0].empty());
	EXPECT_TRUE(p.shatterGroups[1].empty());
}

TEST(PieceShatter, ShatterHandsTheDebrisToTheProjectileHandler)
{
	S3DModelPiece p;
	p.mins = {-3, -1, -2};
	p.maxs = {1, 4, 2};
	p.Shatter(0.5f, 1, 7, 3, {}, {}, CMatrix44f()); // no handler installed: nothing happens

	static float2 radiusChance;
	static int2 texTeam;
	static int modelType = -1;
	S3DModelPiece::addFlyingPiece = [](int type, const S3DModelPiece*, const CMatrix44f&, const float3&, const float3&,
	                                   const float2& rc, const int2& tt) {
		modelType = type;
		radiusChance = rc;
		texTeam = tt;
	};
	p.Shatter(0.5f, 1, 7, 3, {}, {}, CMatrix44f());
	S3DModelPiece::addFlyingPiece = nullptr;
	EXPECT_EQ(modelType, 1);
	EXPECT_FLOAT_EQ(radiusChance.x, std::sqrt(9.0f + 16.0f + 4.0f));
	EXPECT_EQ(radiusChance.y, 0.5f);
	EXPECT_EQ(texTeam.x, 7);
	EXPECT_EQ(texTeam.y, 3);
}

// Preload threads split the pieces of different models at the same time; the
// shared unsynced generator must not be drawn from two of them at once.
TEST(PieceShatter, ConcurrentSplitsOnSeveralThreadsStayValid)
{
	constexpr int Threads = 4;
	std::vector<std::unique_ptr<S3DModelPiece>> pieces;
	for (int i = 0; i < Threads; ++i) {
		pieces.push_back(std::make_unique<S3DModelPiece>());
		AddBox(pieces.back().get());
	}
	std::latch start(Threads);
	std::vector<std::thread> threads;
	for (int i = 0; i < Threads; ++i) {
		threads.emplace_back([&, i] {
			start.arrive_and_wait();
			for (int round = 0; round < 50; ++round) {
				pieces[i]->shatterIndices.clear();
				pieces[i]->CreateShatterPieces();
			}
		});
	}
	for (std::thread& t : threads)
		t.join();
	for (const auto& p : pieces) {
		EXPECT_EQ(p->shatterIndices.size(), 2 * p->indices.size());
		for (const ShatterGroup& g : p->shatterGroups[0])
			EXPECT_NEAR(g.dir.Length(), 1.0f, 1e-4f);
	}
}
