/*
 * Checks the steps that turn raw mesh data into a finished model: normals and tangents, overall
 * dimensions, parameters from a Lua table, and the assignment of skinned triangles to pieces.
 * Meshes are written by hand with Vert and Skinned, and FlatModel supplies the pieces that stand
 * for the bones. The skinning tests hand both to a Skinning function and then read the vertices
 * and indices that arrived in each piece. Expected values are small enough to work out by hand,
 * except in the deduplication test, which compares with a plain scan.
 */
#include "Sim/Models/ModelUtils.h"

#include "LuaHosting/LuaMemPool.h"
#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "ModelTestTree.h"
#include "System/GlobalRNG.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {
// Leaving out the normal or the texture coordinate gives zeros, which the normal tests overwrite
// and the flat tangent case relies on.
SVertexData Vert(const float3& pos, const float3& normal = ZeroVector, const float2& uv = {})
{
	SVertexData v;
	v.pos = pos;
	v.normal = normal;
	v.texCoords[0] = uv;
	return v;
}

/// A vertex bound to up to four (bone, weight) pairs.
SVertexData Skinned(const float3& pos, std::initializer_list<std::pair<int, int>> bones)
{
	SVertexData v = Vert(pos, {0, 1, 0});
	int s = 0;
	// Unused slots get weight 0, so they add nothing to a bone's sum.
	v.boneWeights = {0, 0, 0, 0};
	for (const auto& [bone, weight] : bones) {
		// A bone number is split into two bytes: 700 becomes low 188 and high 2, as 2 * 256 + 188
		// = 700.
		v.boneIDsLow[s] = static_cast<std::uint8_t>(bone & 0xFF);
		v.boneIDsHigh[s] = static_cast<std::uint8_t>(bone >> 8);
		v.boneWeights[s] = static_cast<std::uint8_t>(weight);
		++s;
	}
	return v;
}

/// A flat model of n pieces, all children of the root, at identity rest poses.
struct FlatModel {
	// The root is piece 0 and child "b3" is piece 3, so a bone number in a test is also the index
	// given to Piece.
	explicit FlatModel(int n)
	{
		S3DModelPiece* root = tree.Add("root", nullptr);
		for (int i = 1; i < n; ++i)
			tree.Add("b" + std::to_string(i), root);
		tree.Finish();
	}
	S3DModelPiece* Piece(int i) { return tree.model.pieceObjects[i]; }
	model_test::ModelTree tree;
};

class LuaParamsTest : public testing::Test {
protected:
	void SetUp() override
	{
		// The pool is killed first so that the test starts with a new one even if an earlier test
		// left its own.
		LuaMemPool::KillStatic();
		LuaMemPool::InitStatic(true);
	}
	void TearDown() override { LuaMemPool::KillStatic(); }
};
} // namespace

TEST(ModelUtils, NormalsFollowTheWindingAndReplaceDegenerateSums)
{
	const std::vector<SVertexData> tri = {Vert({0, 0, 0}), Vert({1, 0, 0}), Vert({0, 0, 1})};
	struct Case {
		std::vector<std::uint32_t> indices;
		float3 start;
		float3 expected;
	};
	// The edges (1,0,0) and (0,0,1) have the cross product (0,-1,0), and swapping two indices
	// turns it round. The start value takes part in the sum: (0,1,0) + (0,-1,0) is zero. When the
	// triangle is skipped, the start value is still normalised, so (0,0,2) ends as (0,0,1).
	const Case cases[] = {
	    {{0, 1, 2}, ZeroVector, {0, -1, 0}},
	    {{0, 2, 1}, ZeroVector, {0, 1, 0}},
	    {{0, 1, 2}, {0, 1, 0}, {0, 1, 0}}, // the sum is zero: replaced by up
	    {{0, 0xFFFFFFFF, 2}, {std::numeric_limits<float>::quiet_NaN(), 0, 0}, {0, 1, 0}},
	    {{0, 1, 7}, {0, 0, 2}, {0, 0, 1}}, // an index past the list skips the triangle
	};
	for (const Case& c : cases) {
		// The function works in place, so each case gets its own copy of the triangle.
		std::vector<SVertexData> verts = tri;
		for (SVertexData& v : verts)
			v.normal = c.start;
		ModelUtils::CalculateNormals(verts, c.indices);
		for (const SVertexData& v : verts)
			EXPECT_EQ(v.normal, c.expected) << c.indices[1] << " from " << c.start.str();
	}

	std::vector<SVertexData> two = tri;
	two[0].normal = {0, 0, 5};
	// The normal keeps its length of 5, so not even the normalising step has run.
	ModelUtils::CalculateNormals(two, {0, 1});
	EXPECT_EQ(two[0].normal, float3(0, 0, 5)) << "fewer than three indices touch nothing";
}

TEST(ModelUtils, TangentsFollowTheTextureAxesAndAreOrthonormal)
{
	// a quad in the xz plane, u along x, v along z, normal up
	std::vector<SVertexData> verts = {Vert({0, 0, 0}, {0, 2, 0}, {0, 0}), Vert({2, 0, 0}, {0, 2, 0}, {1, 0}),
	                                  Vert({2, 0, 2}, {0, 2, 0}, {1, 1}), Vert({0, 0, 2}, {0, 2, 0}, {0, 1})};
	// The normals start with length 2 to show that they are normalised as well. The bitangent
	// starts at zero, so its result comes from the triangles alone.
	for (SVertexData& v : verts) {
		v.sTangent = {1, 0, 0};
		v.tTangent = ZeroVector;
	}
	ModelUtils::CalculateTangents(verts, {0, 1, 2, 0, 2, 3});
	for (const SVertexData& v : verts) {
		EXPECT_EQ(v.normal, float3(0, 1, 0));
		EXPECT_EQ(v.sTangent, float3(1, 0, 0));
		EXPECT_EQ(v.tTangent, float3(0, 0, 1));
	}

	// equal texture coordinates: skipped; the start values are only orthonormalised
	std::vector<SVertexData> flat = {Vert({0, 0, 0}, {0, 1, 0}), Vert({1, 0, 0}, {0, 1, 0}),
	                                 Vert({0, 0, 1}, {0, 1, 0})};
	for (SVertexData& v : flat) {
		v.sTangent = {1, 1, 0};
		v.tTangent = {0, 0, -1};
	}
	// Taking the part along the normal out of (1,1,0) leaves (1,0,0). The cross product of normal
	// and tangent is (0,0,-1), on the same side as the start value; the quad above covers the
	// other side.
	ModelUtils::CalculateTangents(flat, {0, 1, 2});
	EXPECT_EQ(flat[0].sTangent, float3(1, 0, 0));
	EXPECT_EQ(flat[0].tTangent, float3(0, 0, -1)) << "the bitangent keeps the side of the start value";
}

TEST(ModelUtils, DimensionsRadiusAndHeightFromOverridesOrPieces)
{
	FlatModel m(2);
	model_test::ModelTree::AddTriangle(m.Piece(1), {0, 0, 0}, {1, 2, 0}, {0, 0, 1});
	m.Piece(1)->offset = {10, 0, 0};
	S3DModel& model = m.tree.model;

	// The box runs from (-2,0,-2) to (2,6,2), so its middle is (0,3,0). Its sides 4, 6 and 4 give
	// a squared diagonal of 16 + 36 + 16 = 68, and the radius is half of that diagonal.
	ModelUtils::ModelParams params;
	params.mins = float3(-2, 0, -2);
	params.maxs = float3(2, 6, 2);
	ModelUtils::ApplyModelProperties(model, params);
	EXPECT_EQ(model.relMidPos, float3(0, 3, 0));
	EXPECT_NEAR(model.radius, 0.5f * std::sqrt(68.0f), 1e-4f);
	EXPECT_FLOAT_EQ(model.height, 6.0f);
	EXPECT_EQ(m.Piece(1)->goffset, float3(10, 0, 0));

	// A model without vertices keeps its inverted starting extents. The height keeps the negative
	// sign, while squaring removes it from the radius: half the diagonal of a cube with side 20000
	// is about 17320.5.
	FlatModel empty(1);
	empty.tree.model.mins = S3DModelPiece::DefaultMins;
	empty.tree.model.maxs = S3DModelPiece::DefaultMaxs;
	ModelUtils::ApplyModelProperties(empty.tree.model, {});
	EXPECT_FLOAT_EQ(empty.tree.model.height, -20000.0f);
	EXPECT_NEAR(empty.tree.model.radius, 17320.5f, 0.1f);
	EXPECT_GT(empty.tree.model.GetRootPiece()->colvol.GetScales().x, 0.0f) << "the box is raised to its least size";
}

TEST_F(LuaParamsTest, ParametersTakeTheKeysPresentAndWrongTypesGiveDefaults)
{
	// The table mixes good values with wrong types: a string where a vector belongs and a table
	// where a number belongs.
	LuaParser parser("return {radius = 12, tex1 = 'skin.png', mins = 'up', height = {}, fliptextures = true, "
	                 "midpos = {1, 2, 3}}",
	                 "", 0);
	ASSERT_TRUE(parser.Execute()) << parser.GetErrorLog();
	ModelUtils::ModelParams params;
	// The field is filled beforehand because the table has no tex2 key, which shows that a missing
	// key does not clear it.
	params.tex2 = "kept.png";
	ModelUtils::GetModelParams(parser.GetRoot(), params);
	EXPECT_EQ(params.radius, 12.0f);
	EXPECT_EQ(params.tex1, "skin.png");
	EXPECT_EQ(params.tex2, "kept.png") << "a missing key leaves the field";
	EXPECT_EQ(params.mins, ZeroVector) << "a wrong type gives the default";
	EXPECT_EQ(params.height, 0.0f);
	EXPECT_EQ(params.relMidPos, float3(1, 2, 3));
	EXPECT_EQ(params.flipTextures, true);
	// Fields that were never set and have no key stay without a value, which is different from
	// holding a default.
	EXPECT_FALSE(params.maxs.has_value());
	EXPECT_FALSE(params.q3oCompat.has_value());
}

TEST(Skinning, TrianglesGoToTheHeaviestSharedBoneWithReorderedInfluences)
{
	FlatModel m(8);
	Skinning::SkinnedMesh mesh;
	// all on bone 3: the triangle moves as it is; a second one shares two vertices
	mesh.verts = {Skinned({0, 0, 0}, {{3, 255}}), Skinned({1, 0, 0}, {{3, 255}}), Skinned({0, 1, 0}, {{3, 255}}),
	              Skinned({1, 1, 0}, {{3, 255}})};
	// The triangles share vertices 1 and 2, so the piece must end up with 4 vertices and not 6.
	mesh.indices = {0, 1, 2, 1, 2, 3};
	// {5: 200, 6: 55}, {5: 100, 7: 155}, {6: 255}: no bone is shared, 6 is heaviest
	mesh.verts.push_back(Skinned({0, 0, 5}, {{5, 200}, {6, 55}}));
	mesh.verts.push_back(Skinned({1, 0, 5}, {{5, 100}, {7, 155}}));
	mesh.verts.push_back(Skinned({0, 1, 5}, {{6, 255}}));
	// The sums are 200 + 100 = 300 for bone 5, 55 + 255 = 310 for bone 6 and 155 for bone 7, so
	// bone 6 wins although the second vertex does not use it.
	mesh.indices.insert(mesh.indices.end(), {4, 5, 6});
	Skinning::ReparentMeshesTrianglesToBones(m.tree.model, {mesh});

	EXPECT_EQ(m.Piece(3)->vertices.size(), 4u);
	EXPECT_EQ(m.Piece(3)->indices, (std::vector<std::uint32_t>{0, 1, 2, 1, 2, 3}));
	const std::vector<SVertexData>& six = m.Piece(6)->vertices;
	ASSERT_EQ(six.size(), 3u);
	EXPECT_EQ(Skinning::GetBoneID(six[0], 0), 6) << "slot 1 moved to the front";
	EXPECT_EQ(Skinning::GetBoneID(six[0], 1), 5);
	EXPECT_EQ(six[0].boneWeights[0], 55);
	EXPECT_EQ(Skinning::GetBoneID(six[1], 0), 6);
	EXPECT_EQ(six[1].boneWeights[0], 0) << "a vertex without the bone gets it with weight 0";
	EXPECT_EQ(Skinning::GetBoneID(six[1], 3), 5) << "its former first slot goes last";
	EXPECT_EQ(six[1].boneWeights[3], 100);
}

TEST(Skinning, EqualSumsPreferTheFirstMetUnlessOnlyTheLaterIsShared)
{
	FlatModel m(6);
	Skinning::SkinnedMesh mesh;
	mesh.verts = {Skinned({0, 0, 0}, {{2, 100}}), Skinned({1, 0, 0}, {{4, 100}}),
	              Skinned({0, 1, 0}, {{1, 1}}),   Skinned({0, 0, 1}, {{2, 100}, {4, 1}}),
	              Skinned({1, 0, 1}, {{4, 49}}),  Skinned({0, 1, 1}, {{4, 50}})};
	// In the second triangle bone 4 sums to 1 + 49 + 50 = 100, level with bone 2, but it appears
	// in all three vertices while bone 2 appears in one.
	mesh.indices = {0, 1, 2, 3, 4, 5};
	Skinning::ReparentMeshesTrianglesToBones(m.tree.model, {mesh});
	EXPECT_EQ(m.Piece(2)->indices.size(), 3u) << "2 and 4 weigh 100 each, none is shared, 2 was met first";
	EXPECT_EQ(m.Piece(4)->indices.size(), 3u) << "2 and 4 weigh 100 each again, but only 4 is shared by all three";
}

TEST(Skinning, BadBonesAndBonelessTrianglesGoToTheRoot)
{
	// Both ways of moving meshes get the same input and must agree on the result.
	for (const bool whole : {false, true}) {
		FlatModel m(3);
		Skinning::SkinnedMesh noBones;
		noBones.verts = {Skinned({0, 0, 0}, {}), Skinned({1, 0, 0}, {}), Skinned({0, 1, 0}, {})};
		noBones.verts[0].boneIDsLow = noBones.verts[0].boneIDsHigh = {255, 255, 255, 255};
		noBones.indices = {0, 1, 2, 0, 1, 9}; // the second triangle names a vertex that is not there
		Skinning::SkinnedMesh farBone;
		// The model has three pieces, so bone 700 does not exist and the mesh falls back to the
		// root.
		farBone.verts = {Skinned({0, 0, 0}, {{700, 255}}), Skinned({1, 0, 0}, {{700, 255}}),
		                 Skinned({0, 1, 0}, {{700, 255}})};
		farBone.indices = {0, 1, 2};
		if (whole)
			Skinning::ReparentCompleteMeshesToBones(m.tree.model, {noBones, farBone});
		else
			Skinning::ReparentMeshesTrianglesToBones(m.tree.model, {noBones, farBone});
		// Each mesh adds one triangle of three indices; the triangle naming vertex 9 adds none.
		EXPECT_EQ(m.Piece(0)->indices.size(), 6u) << whole;
		EXPECT_TRUE(m.Piece(1)->indices.empty());
		EXPECT_EQ(Skinning::GetBoneID(m.Piece(0)->vertices.back(), 0), 0) << "the vertex names the piece it is in";
	}
}

TEST(Skinning, CompleteMeshesMoveWholeToTheirHeaviestBone)
{
	FlatModel m(4);
	m.Piece(2)->offset = {0, 10, 0};
	// The offset was changed after the tree was finished, so the matrices must be set again before
	// vertices are moved into the bone's space.
	m.tree.model.SetPieceMatrices();
	Skinning::SkinnedMesh mesh;
	// Bone 2 sums to 50 + 3 * 255 = 815 against 100 for bone 1, so the whole mesh goes to bone 2,
	// including the vertex that leans towards bone 1. The fourth vertex repeats the third.
	mesh.verts = {Skinned({0, 10, 0}, {{1, 100}, {2, 50}}), Skinned({1, 10, 0}, {{2, 255}}),
	              Skinned({0, 11, 0}, {{2, 255}}), Skinned({0, 11, 0}, {{2, 255}})};
	mesh.indices = {0, 1, 2, 0, 2, 3};
	Skinning::ReparentCompleteMeshesToBones(m.tree.model, {mesh});
	const S3DModelPiece* p = m.Piece(2);
	EXPECT_EQ(p->vertices.size(), 3u) << "the repeated vertex is stored once";
	// Index 3 now names stored vertex 2. The second triangle becomes 0, 2, 2 and is kept, so the
	// index count does not change.
	EXPECT_EQ(p->indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 2}));
	// The bone rests at (0,10,0), which is taken off the vertex position (0,10,0).
	EXPECT_EQ(p->vertices[0].pos, float3(0, 0, 0)) << "moved into the bone's own space";
	EXPECT_EQ(Skinning::GetBoneID(p->vertices[0], 0), 2);
	EXPECT_TRUE(m.Piece(1)->vertices.empty());
}

// The hashed look-up must find exactly the vertex a plain scan finds, also for
// positions within the tolerance of each other and across the range of scales.
TEST(Skinning, DeduplicationMatchesAPlainFirstMatchScan)
{
	// The seed is fixed, so each run checks the same positions.
	std::mt19937 rng(7);
	std::uniform_int_distribution<int> pick(0, 40);
	// For small coordinates, two draws two steps apart differ by 8e-5 and fall within the
	// tolerance of 1e-4, while three steps make 1.2e-4 and fall outside it.
	std::uniform_int_distribution<int> jitter(-2, 2);
	std::vector<float3> bases;
	for (int i = 0; i < 41; ++i) {
		const float s = (i % 3 == 0) ? 0.001f : (i % 3 == 1) ? 1.0f : 5000.0f;
		bases.push_back(float3(i * 0.37f, -i * 0.11f, 1.0f + i) * s);
	}
	// one mesh per bone, moved whole
	std::vector<Skinning::SkinnedMesh> meshes(2);
	for (int k = 0; k < 3000; ++k) {
		float3 p = bases[pick(rng)];
		// offsets around the tolerance: some match, some do not
		p.x += p.x * 4e-5f * jitter(rng) + 4e-5f * jitter(rng);
		// Vertices go to the two meshes in turn, 1500 to each, which makes 500 whole triangles per
		// mesh and leaves no index over.
		Skinning::SkinnedMesh& mesh = meshes[k % 2];
		mesh.verts.push_back(Skinned(p, {{1 + (k % 2), 255}}));
		mesh.indices.push_back(static_cast<std::uint32_t>(mesh.indices.size()));
	}
	// The pieces rest at identity, so positions arrive unchanged and can be compared with those of
	// the source meshes.
	FlatModel m(3);
	Skinning::ReparentCompleteMeshesToBones(m.tree.model, meshes);

	// the reference: the first earlier vertex that matches, by a plain scan
	for (int piece = 1; piece <= 2; ++piece) {
		const S3DModelPiece* p = m.Piece(piece);
		std::vector<SVertexData> ref;
		std::vector<std::uint32_t> refIndices;
		const float3 eps(0.0001f, 0.0001f, 0.0001f);
		for (const SVertexData& v : meshes[piece - 1].verts) {
			std::uint32_t found = static_cast<std::uint32_t>(ref.size());
			// Being close is not transitive: a vertex can match two stored ones that do not match
			// each other. The scan stops at the first match, and the hashed look-up has to choose
			// the same one.
			for (std::uint32_t i = 0; i < ref.size(); ++i) {
				if (ref[i].pos.equals(v.pos, eps) && ref[i].normal.equals(v.normal, eps)) {
					found = i;
					break;
				}
			}
			if (found == ref.size())
				ref.push_back(v);
			refIndices.push_back(found);
		}
		EXPECT_EQ(p->indices, refIndices) << piece;
		EXPECT_EQ(p->vertices.size(), ref.size()) << piece;
	}
}

TEST(SVertexData, TransformByMovesPointsAndTurnsDirections)
{
	SVertexData v = Vert({1, 0, 0}, {1, 0, 0});
	v.sTangent = {0, 1, 0};
	// No rotation, a shift of 5 along y and a scale of 2: the point (1,0,0) is scaled to (2,0,0)
	// and then moved to (2,5,0).
	const Transform t(CQuaternion::FromEulerYPR({0, 0, 0}), {0, 5, 0}, 2.0f);
	v.TransformBy(t);
	EXPECT_EQ(v.pos, float3(2, 5, 0));
	EXPECT_EQ(v.normal, float3(2, 0, 0)) << "directions are scaled, not moved, not re-normalised";
	EXPECT_EQ(v.sTangent, float3(0, 2, 0));
}
