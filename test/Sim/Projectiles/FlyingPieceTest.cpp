// Flying pieces: the random vectors they are made from, which polygon groups
// become shards, the closed-form flight, the ground test they skip every 30th
// frame, their sort order and the drawing state they change.
#include "EffectTestUtil.h"

#include "Rendering/Env/Particles/Draw/FlyingPieceDraw.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Models/3DModelVAO.h"
#include "Sim/Models/ModelTestTree.h"
#include "Sim/Projectiles/FlyingPiece.h"
#include "System/GlobalRNG.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

namespace {
/// Writes one line per drawing call.
class CRecordingPieceDrawer : public IFlyingPieceDrawer {
public:
	// The order of the lines is what the tests compare. The matrix of a shard and the second
	// argument of SetTeamColor are left out, so the log says nothing about motion.
	void SetBatchState(bool begin) override { log.push_back(begin ? "begin" : "end"); }
	void SetTeamColor(int team, float) override { log.push_back("team " + std::to_string(team)); }
	void BindModelTypeTexture(int modelType, int texType) override
	{
		log.push_back("bind " + std::to_string(modelType) + " " + std::to_string(texType));
	}
	void UnbindModelTypeTexture(int modelType) override { log.push_back("unbind " + std::to_string(modelType)); }
	void DrawShard(const CMatrix44f&, std::uint32_t first, std::uint32_t count) override
	{
		log.push_back("shard " + std::to_string(first) + " " + std::to_string(count));
	}
	std::vector<std::string> log;
};
} // namespace

class FlyingPieceTest : public CEffectWorldTest {
protected:
	void SetUp() override
	{
		CEffectWorldTest::SetUp();
		model.modelType = 1;
		piece.model = &model;
		piece.indxStart = 100;
		piece.indxCount = 12;
		// The shatter indices begin right behind the main ones: 100 + 12 = 112.
		piece.shatterIndxStart = 112;
		// Every slot gets the same four groups of three indices, starting at 0, 3, 6 and 9, so the
		// shards of a piece don't depend on the slot it reads.
		for (auto& groups : piece.shatterGroups) {
			groups.clear();
			for (std::uint32_t g = 0; g < 4; ++g)
				groups.push_back(ShatterGroup{float3(0.0f, 1.0f, 0.0f), g * 3, 3});
		}
	}

	// The matrix and the start position get the same point. Without a piece of its own, a call
	// uses the fixture's.
	FlyingPiece Make(float3 pos, float chance, int texType = 2, int team = 0, const S3DModelPiece* p = nullptr)
	{
		CMatrix44f m;
		m.SetPos(pos);
		return FlyingPiece(p != nullptr ? p : &piece, m, pos, float3(), float2(5.0f, chance), int2(texType, team));
	}

	S3DModel model;
	S3DModelPiece piece;
};

TEST(GlobalRNGVector, RandomVectorsStayInTheUnitBallOrFlatDisc)
{
	// A generator of its own with a fixed seed: the samples are the same in each run and the
	// shared generators aren't touched.
	CGlobalRNG<PCG32, false, false> rng;
	rng.SetSeed(99, true);
	for (int i = 0; i < 2000; ++i) {
		const float3 flat = rng.NextVector(0.0f);
		EXPECT_EQ(flat.y, 0.0f);
		EXPECT_LE(flat.x * flat.x + flat.z * flat.z, 1.0f);
		// Rounding may lift a vector on the edge slightly above length one, hence the small
		// margin.
		EXPECT_LE(rng.NextVector(1.0f).SqLength(), 1.0f + 1e-6f);
	}
}

TEST_F(FlyingPieceTest, EveryGroupBecomesAShardAtChanceOneAndNoneAtZero)
{
	const FlyingPiece all = Make(float3(100.0f, 50.0f, 100.0f), 1.0f);
	ASSERT_EQ(all.GetSplitterCount(), 4u);
	for (std::size_t i = 0; i < 4; ++i) {
		// The start is relative to the piece's shatter indices, 0, 3, 6, 9; the 112 is added only
		// when drawing, as the log of StateChangesOnlyWhenTeamOrTextureTypeDiffer shows.
		EXPECT_EQ(all.splitterParts[i].indexStart, i * 3);
		EXPECT_EQ(all.splitterParts[i].indexCount, 3u);
		EXPECT_NEAR(all.splitterParts[i].axis.Length(), 1.0f, 1e-4f);
		EXPECT_LT(all.splitterParts[i].rotationSpeed, 0.1f);
	}
	EXPECT_EQ(all.drawRadius, 15.0f);

	FlyingPiece none = Make(float3(100.0f, 50.0f, 100.0f), 0.0f);
	EXPECT_EQ(none.GetSplitterCount(), 0u);
	EXPECT_FALSE(none.Update()) << "no shards: finished at once";
}

TEST_F(FlyingPieceTest, AtAgeZeroAShardIsOneFrameOfItsSpeedAway)
{
	// Compared bit by bit, so even a change in the last place of the constant fails, which a
	// tolerance would let through.
	EXPECT_EQ(std::bit_cast<std::uint32_t>(FlyingPiece::DragSum), 0x4348000Du);
	const FlyingPiece p = Make(float3(100.0f, 50.0f, 100.0f), 1.0f);
	// At age 0 the factors are 1, 0, 0: the full speed counts once and the other two terms drop
	// out, which is why the shard has moved by exactly its speed.
	const float3 f = p.GetDragFactors();
	EXPECT_NEAR(f.x, 1.0f, 1e-5f);
	EXPECT_EQ(f.y, 0.0f);
	EXPECT_EQ(f.z, 0.0f);
	const FlyingPiece::SplitterData& s = p.splitterParts[0];
	const float3 moved = p.GetMatrixOf(s, f).GetPos() - p.pos0;
	EXPECT_NEAR(moved.x, s.speed.x, 1e-4f);
	EXPECT_NEAR(moved.y, s.speed.y, 1e-4f);
}

TEST_F(FlyingPieceTest, EveryThirtiethUpdateSkipsTheGroundTest)
{
	// So far below the ground that each ground test must end the piece; an update that returns
	// true has skipped the test.
	FlyingPiece p = Make(float3(100.0f, -1000.0f, 100.0f), 1.0f);
	EXPECT_FALSE(p.Update()) << "far below the ground";
	for (const unsigned int age : {29u, 59u}) {
		// Update counts the age up first: from 29 it becomes 30 and the test is skipped, then 31
		// and the test ends the piece.
		p.age = age;
		EXPECT_TRUE(p.Update()) << "age " << age + 1;
		EXPECT_FALSE(p.Update()) << "age " << age + 2;
	}
	FlyingPiece high = Make(float3(100.0f, 500.0f, 100.0f), 1.0f);
	EXPECT_TRUE(high.Update());
	EXPECT_EQ(high.age, 1u);
}

TEST_F(FlyingPieceTest, ListsSortStablyByTextureTypePieceAndTeam)
{
	S3DModelPiece other;
	other.shatterGroups = piece.shatterGroups;
	// The sort compares piece addresses, which differ from run to run, so the test first finds out
	// which piece is lower. std::less orders pointers to separate objects reliably, which a plain
	// < doesn't promise.
	const S3DModelPiece* lo = std::min(&piece, &other, std::less<const S3DModelPiece*>());
	const S3DModelPiece* hi = (lo == &piece) ? &other : &piece;
	std::vector<FlyingPiece> list;
	const struct {
		int texType;
		const S3DModelPiece* p;
		int team;
	} specs[] = {{3, lo, 0}, {1, hi, 2}, {1, lo, 5}, {1, hi, 1}, {1, lo, 5}, {-1, hi, 0}};
	// The x position carries the place in specs through the sort, so the result can be read from
	// it.
	for (std::size_t i = 0; i < std::size(specs); ++i)
		list.push_back(Make(float3(static_cast<float>(i), 0.0f, 0.0f), 1.0f, specs[i].texType, specs[i].team, specs[i].p));
	std::stable_sort(list.begin(), list.end());
	// Texture type -1 comes first. Among those of type 1 the lower piece leads, with its equal
	// entries 2 and 4 in their old order; then the higher piece follows with team 1 before team 2.
	const float order[] = {5, 2, 4, 3, 1, 0};
	for (std::size_t i = 0; i < list.size(); ++i)
		EXPECT_EQ(list[i].pos0.x, order[i]) << i;
}

TEST_F(FlyingPieceTest, StateChangesOnlyWhenTeamOrTextureTypeDiffer)
{
	CRecordingPieceDrawer rec;
	const FlyingPiece a = Make(float3(100.0f, 50.0f, 100.0f), 1.0f, 2, 1);
	const FlyingPiece b = Make(float3(100.0f, 50.0f, 100.0f), 1.0f, 2, 1);
	const FlyingPiece c = Make(float3(100.0f, 50.0f, 100.0f), 1.0f, -1, 3);
	FlyingPieceDraw::BeginBatch(rec);
	// With no previous piece, team and texture are both set; later calls pass the piece drawn
	// before and set only what differs from it.
	FlyingPieceDraw::DrawPiece(rec, a, nullptr);
	FlyingPieceDraw::DrawPiece(rec, b, &a);
	FlyingPieceDraw::DrawPiece(rec, c, &b);
	FlyingPieceDraw::EndBatch(rec);
	// The second piece adds nothing but shards. The third changes the team but binds no texture,
	// its type being -1, so type 1 is the only one to unbind.
	const std::vector<std::string> expected = {
	    "begin",        "team 1",       "bind 1 2",     "shard 112 3",  "shard 115 3", "shard 118 3", "shard 121 3",
	    "shard 112 3",  "shard 115 3",  "shard 118 3",  "shard 121 3",  "team 3",      "shard 112 3", "shard 115 3",
	    "shard 118 3",  "shard 121 3",  "end",          "unbind 1"};
	EXPECT_EQ(rec.log, expected);
}

TEST_F(FlyingPieceTest, EachPieceOfAModelDrawsItsOwnShatterIndices)
{
	// three pieces: the shatter indices of all of them follow the model's whole main range
	model_test::ModelTree tree;
	S3DModelPiece* root = tree.Add("root", nullptr);
	S3DModelPiece* a = tree.Add("a", root);
	S3DModelPiece* b = tree.Add("b", root);
	for (S3DModelPiece* p : {root, a, b}) {
		model_test::ModelTree::AddTriangle(p, {0, 0, 0}, {1, 0, 0}, {0, 0, 1});
		// The second triangle runs backwards, so the two groups can be told apart in the index
		// buffer.
		p->shatterIndices = {0, 1, 2, 2, 1, 0};
		for (auto& groups : p->shatterGroups)
			groups = {ShatterGroup{float3(0.0f, 1.0f, 0.0f), 0, 3}, ShatterGroup{float3(1.0f, 0.0f, 0.0f), 3, 3}};
	}
	tree.Finish();
	S3DModelVAO vao;
	vao.ProcessVertices(tree.model);
	vao.ProcessIndicies(tree.model);
	// Layout of the buffer: 0 to 8 the main indices of the three pieces, 9 to 14 the shatter
	// indices of root, 15 to 20 those of a, then those of b.
	const std::vector<std::uint32_t> all = vao.GetIndices();

	CRecordingPieceDrawer rec;
	const FlyingPiece shards = Make(float3(100.0f, 50.0f, 100.0f), 1.0f, 2, 0, a);
	FlyingPieceDraw::DrawPiece(rec, shards, nullptr);
	const std::vector<std::string> expected = {"team 0", "bind 3 2", "shard 15 3", "shard 18 3"};
	EXPECT_EQ(rec.log, expected) << "after the model's nine main indices and the root's six shatter indices";
	// The loop reads up to entry 20, so a shorter buffer has to stop the test here.
	ASSERT_GE(all.size(), 21u);
	for (std::uint32_t j = 0; j < 6; ++j)
		EXPECT_EQ(all[15 + j], a->shatterIndices[j] + a->vertStart) << "the shards draw a's own triangles";

	// This piece never went through a vertex array object. Its team and texture are still set, but
	// no shard may be drawn from indices it doesn't have.
	S3DModelPiece unbuffered;
	unbuffered.model = &model;
	unbuffered.shatterGroups = piece.shatterGroups;
	rec.log.clear();
	FlyingPieceDraw::DrawPiece(rec, Make(float3(100.0f, 50.0f, 100.0f), 1.0f, 2, 0, &unbuffered), nullptr);
	EXPECT_EQ(rec.log, (std::vector<std::string>{"team 0", "bind 1 2"})) << "no buffers, no shards";
}
