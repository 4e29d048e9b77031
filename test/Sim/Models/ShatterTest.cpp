/*
 * Checks how a model piece's triangles are split into shatter groups, once for each of two
 * variations. Small pieces are built with ModelTree and split by CreateShatterPieces. The result
 * is judged by properties that hold for random directions or, when the directions are passed in,
 * by exact comparison with a second, simpler split. A group holds a direction and a range into the
 * piece's shatterIndices, counted from 0 in variation 0 and from the piece's index count in
 * variation 1. Further tests cover the hand-over to the static projectile callback and splits on
 * several threads.
 */
#include "Sim/Models/3DModel.h"

#include "ModelTestTree.h"
#include "System/GlobalRNG.h"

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
	// Each pair of rows is one side of the box. The split goes by the direction of a triangle's
	// centroid from the origin, and the halves of a side differ there: the first row has its
	// centroid at (1/3, -1/3, -1), the second at (-1/3, 1/3, -1), so they may land in different
	// groups.
	const int faces[12][3] = {{0, 1, 2}, {0, 2, 3}, {4, 6, 5}, {4, 7, 6}, {0, 4, 5}, {0, 5, 1},
	                          {3, 2, 6}, {3, 6, 7}, {0, 3, 7}, {0, 7, 4}, {1, 5, 6}, {1, 6, 2}};
	for (const auto& f : faces)
		ModelTree::AddTriangle(p, c[f[0]], c[f[1]], c[f[2]]);
}

// Joins the index ranges of variation v in group order, checking that each holds whole triangles
// and lies inside [v * n, (v + 1) * n). For the 36 indices of the box, variation 1 must stay
// within 36 to 72. The offsets are used as they are, so shatterIndices must have been empty before
// the split.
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
		// Groups ahead of the full one add nothing to the running offset, so whichever group the
		// directions pick, its range starts at 0 in variation 0 and at 3 in variation 1.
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
	// The first swap brings group 9 to slot 0 and the front moves on to slot 1. That slot is empty
	// too, so the back end steps down from 8 until it meets slot 1, which leaves slots 0 and 1.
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
			// Grouping changes the order of the triangles, so the indices are sorted first; a
			// dropped triangle then shows as missing numbers and one stored twice as repeated
			// ones.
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
				// Stepping by 3 compares only with whole triangles of the piece, and std::equal
				// wants the corners in the same order, so a changed winding counts as not found.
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

	// Static storage lets the lambda below write these without a capture.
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
	// The callback is shared by all pieces, so it is cleared again; otherwise later Shatter calls
	// in this process would still reach the lambda.
	S3DModelPiece::addFlyingPiece = nullptr;
	EXPECT_EQ(modelType, 1);
	// Each axis counts with its larger distance from the origin: 3 from mins.x, 4 from maxs.y and
	// 2 from either z bound, which gives sqrt(29), about 5.39.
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
	// Holds every thread until all have started, so that their splits really overlap.
	std::latch start(Threads);
	std::vector<std::thread> threads;
	for (int i = 0; i < Threads; ++i) {
		// The index is captured by value because the loop goes on changing it. The vector of
		// pieces is complete by now, and each thread touches only its own entry.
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

namespace {
/// The split as the plain rule states it, one index list per group: triangles
/// in order go to the group of the largest dot product (ties to the later
/// group), lists are laid out in group order, empty groups move back.
void SplitByTheRule(const S3DModelPiece& p, int v, const float3* dirs, std::vector<std::uint32_t>& shatter,
                    std::vector<ShatterGroup>& out)
{
	constexpr int G = S3DModelPiece::ShatterGroupsPerVariation;
	ShatterGroup groups[G];
	std::vector<std::uint32_t> lists[G];
	for (int g = 0; g < G; ++g)
		groups[g].dir = dirs[g];
	// A tail of fewer than three indices is ignored: with 29 indices the last triangle starts at
	// 24, since 27 + 2 is not below 29.
	for (std::size_t k = 0; k + 2 < p.indices.size(); k += 3) {
		const std::uint32_t* tri = &p.indices[k];
		float3 c = (ZeroVector + p.vertices[tri[0]].pos + p.vertices[tri[1]].pos + p.vertices[tri[2]].pos) *
		           (1.0f / 3.0f);
		c.SafeNormalize();
		// Dot products of unit vectors do not come near -2, so any finite centroid picks a group.
		// A NaN fails every >= comparison, so such a triangle keeps the preset last group.
		float best = -2.0f;
		int chosen = G - 1;
		for (int g = 0; g < G; ++g) {
			if (groups[g].dir.dot(c) >= best) {
				best = groups[g].dir.dot(c);
				chosen = g;
			}
		}
		lists[chosen].insert(lists[chosen].end(), tri, tri + 3);
	}
	std::uint32_t sum = 0;
	for (int g = 0; g < G; ++g) {
		// Offsets are fixed before the reordering below, so a record still points at its own
		// indices after it changes place.
		groups[g].indxStart = static_cast<std::uint32_t>(v * p.indices.size()) + sum;
		groups[g].indxCount = static_cast<std::uint32_t>(lists[g].size());
		shatter.insert(shatter.end(), lists[g].begin(), lists[g].end());
		sum += groups[g].indxCount;
	}
	int l = 0;
	int k = G - 1;
	// After a swap l stays put, because the list that came in from the back may be empty as well.
	// Records and lists are swapped together, as emptiness is read from the lists.
	while (l < G && k > l) {
		if (!lists[l].empty()) {
			++l;
			continue;
		}
		std::swap(groups[l], groups[k]);
		std::swap(lists[l], lists[k]);
		--k;
	}
	// The loop ends with l equal to k and the record there unchecked, so the last one kept may be
	// empty. With nine of ten groups filled, 10 records remain if the empty group was the last,
	// otherwise 9.
	out.assign(groups, groups + k + 1);
}

void ExpectSameGroups(const std::vector<ShatterGroup>& got, const std::vector<ShatterGroup>& want)
{
	// A size mismatch leaves this helper at once, so the loop cannot index past the shorter list;
	// the calling test goes on.
	ASSERT_EQ(got.size(), want.size());
	for (std::size_t i = 0; i < got.size(); ++i) {
		SCOPED_TRACE(i);
		EXPECT_EQ(got[i].indxStart, want[i].indxStart);
		EXPECT_EQ(got[i].indxCount, want[i].indxCount);
		EXPECT_EQ(got[i].dir.x, want[i].dir.x);
		EXPECT_EQ(got[i].dir.y, want[i].dir.y);
		EXPECT_EQ(got[i].dir.z, want[i].dir.z);
	}
}
} // namespace

// Group membership, the order of triangles inside a group, the offsets and the
// records, against the rule on pieces of every shape a thread meets one after the
// other (a large one first, so what a smaller one leaves behind shows).
TEST(PieceShatter, SplitsFollowTheRuleTriangleByTriangle)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	struct Case {
		const char* name;
		int triangles;
		bool box;
		bool zeroAndNaN;
		int extraIndices;
	};
	const Case cases[] = {
	    {"many scattered triangles", 600, false, false, 0},
	    {"box", 0, true, false, 0},
	    {"one triangle", 1, false, false, 0},
	    {"zero and NaN centroids", 20, false, true, 0},
	    {"an index count that is not a multiple of three", 9, false, false, 2},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		S3DModelPiece p;
		if (c.box)
			AddBox(&p);
		for (int t = 0; t < c.triangles; ++t) {
			const float a = 0.37f * t, b = 0.11f * t;
			const float3 q(std::cos(a) * 5, std::sin(b) * 3, std::sin(a) * 4);
			ModelTree::AddTriangle(&p, q, q + float3(0.5f, 0, 0), q + float3(0, 0.5f, 0.25f));
		}
		if (c.zeroAndNaN) {
			ModelTree::AddTriangle(&p, {0, 0, 0}, {0, 0, 0}, {0, 0, 0});
			ModelTree::AddTriangle(&p, {nan, 0, 0}, {0, 1, 0}, {0, 0, 1});
		}
		for (int i = 0; i < c.extraIndices; ++i)
			p.indices.push_back(0);

		// The first half holds the directions of variation 0, the second half those of variation
		// 1, one per group.
		float3 dirs[S3DModelPiece::ShatterDirections];
		for (int round = 0; round < 3; ++round) {
			SCOPED_TRACE(round);
			guRNG.SetSeed(1234 + round, false);
			for (float3& d : dirs)
				d = guRNG.NextVector().SafeNormalize();
			if (round == 2) {
				// directions that tie: the later group takes the triangle
				for (int g = 0; g < S3DModelPiece::ShatterGroupsPerVariation; ++g)
					dirs[g] = dirs[S3DModelPiece::ShatterGroupsPerVariation + g] = float3(0, 1, 0);
			}
			std::vector<std::uint32_t> wantIndices;
			std::vector<ShatterGroup> want[2];
			// Both calls append to wantIndices, so variation 0 has to come first.
			SplitByTheRule(p, 0, dirs, wantIndices, want[0]);
			SplitByTheRule(p, 1, dirs + S3DModelPiece::ShatterGroupsPerVariation, wantIndices, want[1]);
			p.shatterIndices.clear();
			p.CreateShatterPieces(dirs);
			EXPECT_EQ(p.shatterIndices, wantIndices);
			ExpectSameGroups(p.shatterGroups[0], want[0]);
			ExpectSameGroups(p.shatterGroups[1], want[1]);
		}

		// one variation on its own, from the thread's own directions, into shatter
		// indices that already hold some: each triangle in the group it faces most
		const std::size_t before = p.shatterIndices.size();
		p.CreateShatterPiecesVariation(1);
		const std::size_t tris = p.indices.size() / 3;
		ASSERT_EQ(p.shatterIndices.size(), before + 3 * tris);
		std::vector<std::uint32_t> got;
		for (const ShatterGroup& g : p.shatterGroups[1]) {
			EXPECT_GE(g.indxStart, p.indices.size());
			for (std::uint32_t i = g.indxStart; i < g.indxStart + g.indxCount; i += 3) {
				// Offsets count as if variation 0 stood in front, so they are rebased to where
				// this call began to append. For the box, before is 72 and the piece has 36
				// indices, so offset 36 reads element 72.
				const std::uint32_t* tri = &p.shatterIndices[before - p.indices.size() + i];
				got.insert(got.end(), tri, tri + 3);
				float3 c = (ZeroVector + p.vertices[tri[0]].pos + p.vertices[tri[1]].pos + p.vertices[tri[2]].pos) *
				           (1.0f / 3.0f);
				c.SafeNormalize();
				// A NaN centroid would fail each comparison below; its triangle has already been
				// counted in got.
				if (std::isnan(c.x))
					continue;
				for (const ShatterGroup& other : p.shatterGroups[1])
					EXPECT_GE(g.dir.dot(c), other.dir.dot(c));
			}
		}
		EXPECT_EQ(got.size(), 3 * tris);
	}
}
