// The Assimp reader's conversion of imported scenes, on scenes built in memory:
// piece names, parents from the meta-file, transforms, rigid geometry and the
// skinned meshes moved onto bone pieces.
#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "ModelFormatsTestEnv.h"
#include "Sim/Models/AssParser.h"

#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {
// The influences of one bone as pairs of vertex index and weight. The indices go into the mesh
// unchecked, so a test can name vertex 99 of a mesh with three vertices.
struct SBoneWeights {
	std::string bone;
	std::vector<std::pair<unsigned, float>> weights;
};

/// A scene under construction; the scene owns every node and mesh it is given.
class CSceneBuilder {
public:
	CSceneBuilder() { scene->mRootNode = new aiNode("root"); }

	aiNode* Root() { return scene->mRootNode; }

	// Appends a node below the parent and returns it, so that calls can nest. The meshes are
	// indices returned by Mesh(), which may be called within the argument list, as it runs before
	// the node is made.
	aiNode* Node(aiNode* parent, const std::string& name, const std::vector<unsigned>& meshes = {})
	{
		auto* node = new aiNode(name);
		node->mNumMeshes = static_cast<unsigned>(meshes.size());
		node->mMeshes = meshes.empty() ? nullptr : new unsigned[meshes.size()];
		std::copy(meshes.begin(), meshes.end(), node->mMeshes);
		// The parent takes the pointer into its child array and with it the ownership, so the
		// caller must not delete the node.
		parent->addChildren(1, &node);
		node->mParent = parent;
		return node;
	}

	/// Triangles over the vertices; a face with another count of indices as given.
	unsigned Mesh(const std::string& name, const std::vector<aiVector3D>& verts,
	              const std::vector<std::vector<unsigned>>& faces, const std::vector<SBoneWeights>& bones = {})
	{
		auto* mesh = new aiMesh();
		mesh->mName = name;
		mesh->mNumVertices = static_cast<unsigned>(verts.size());
		mesh->mVertices = new aiVector3D[verts.size()];
		std::copy(verts.begin(), verts.end(), mesh->mVertices);
		mesh->mNumFaces = static_cast<unsigned>(faces.size());
		mesh->mFaces = new aiFace[faces.size()];
		for (std::size_t f = 0; f < faces.size(); ++f) {
			mesh->mFaces[f].mNumIndices = static_cast<unsigned>(faces[f].size());
			mesh->mFaces[f].mIndices = new unsigned[faces[f].size()];
			std::copy(faces[f].begin(), faces[f].end(), mesh->mFaces[f].mIndices);
		}
		// Without bones mNumBones stays 0 and mBones null, which is how a rigid mesh looks in
		// Assimp.
		if (!bones.empty()) {
			mesh->mNumBones = static_cast<unsigned>(bones.size());
			mesh->mBones = new aiBone*[bones.size()];
			for (std::size_t b = 0; b < bones.size(); ++b) {
				auto* bone = new aiBone();
				bone->mName = bones[b].bone;
				bone->mNumWeights = static_cast<unsigned>(bones[b].weights.size());
				bone->mWeights = new aiVertexWeight[bones[b].weights.size()];
				for (std::size_t w = 0; w < bones[b].weights.size(); ++w)
					bone->mWeights[w] = aiVertexWeight(bones[b].weights[w].first, bones[b].weights[w].second);
				mesh->mBones[b] = bone;
			}
		}
		meshes.push_back(mesh);
		// The index is the position in meshes, which Scene() keeps when it copies the pointers, so
		// it stays valid in the finished scene.
		return static_cast<unsigned>(meshes.size() - 1);
	}

	/// The finished scene; call once.
	const aiScene& Scene()
	{
		// Hands the meshes over to the scene. A second call would find the list empty and replace
		// the filled array by one of length 0. The reference is good as long as the builder lives.
		scene->mNumMeshes = static_cast<unsigned>(meshes.size());
		scene->mMeshes = new aiMesh*[meshes.size()];
		std::copy(meshes.begin(), meshes.end(), scene->mMeshes);
		meshes.clear();
		return *scene;
	}

private:
	std::unique_ptr<aiScene> scene = std::make_unique<aiScene>();
	// Holds the meshes between Mesh() and Scene(); raw pointers, since the scene deletes them in
	// the end.
	std::vector<aiMesh*> meshes;
};

const std::vector<aiVector3D> Triangle = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};

// Holds one model and one parser; a test that converts a further scene brings its own S3DModel, so
// that the pieces of two scenes do not mix.
class AssSceneTest : public CModelFormatsTest {
protected:
	AssSceneTest() { Mount({{"readme.txt", "no textures here"}}); }

	/// Converts the scene with the meta-file given as Lua text ("" for none).
	void Convert(const aiScene& scene, const std::string& lua = "")
	{
		// An empty text becomes a chunk that returns nil, so that LoadScene is handed a root table
		// in either case.
		LuaParser meta(lua.empty() ? "return nil" : lua, "Mmeb", 0, false, true);
		meta.Execute();
		// No file of this name is mounted: the scene comes from memory, and the path shows up in
		// messages, split into model "unit" and path "objects3d/".
		parser.LoadScene(model, "objects3d/unit.dae", scene, meta.GetRoot());
	}

	// Null when the model has no piece of that name, which tests use to show that a node gave
	// none.
	const S3DModelPiece* Piece(const std::string& name) const { return model.FindPiece(name); }

	S3DModel model;
	CAssParser parser;
};

// Nine nodes give eight pieces. A repeated name gets a two-digit number counted from 00, so three
// nodes "arm" become arm, arm00 and arm01; empty names count the same way from "$$piece$$", and an
// empty root name becomes "$$root$$".
TEST_F(AssSceneTest, PieceNamesAreMadeUniqueAndParentsFollowNodeNames)
{
	CSceneBuilder b;
	b.Root()->mName = "";
	b.Node(b.Root(), "arm");
	aiNode* arm2 = b.Node(b.Root(), "arm");
	b.Node(arm2, "claw");
	b.Node(b.Root(), "arm");
	aiNode* unnamed = b.Node(b.Root(), "");
	b.Node(unnamed, "hand");
	b.Node(b.Root(), "");
	b.Node(b.Root(), "");
	Convert(b.Scene());

	std::vector<std::string> names = PieceNames(model);
	std::sort(names.begin(), names.end());
	EXPECT_EQ(names, (std::vector<std::string>{"$$piece$$", "$$piece$$00", "$$piece$$01", "$$root$$", "arm", "arm00",
	                                           "arm01", "claw"}));
	EXPECT_EQ(model.pieceObjects[0]->name, "$$root$$");
	// the second "arm" became arm00; its child names the node, so it hangs below "arm"
	EXPECT_EQ(Piece("claw")->parent, Piece("arm"));
	// the unnamed node's piece is "$$piece$$": "hand" looks for a parent named ""
	EXPECT_TRUE(Logged("Missing piece '' declared as parent of 'hand'."));
	// A piece whose parent is missing is left out of the model, not hung below the root.
	EXPECT_EQ(Piece("hand"), nullptr);
}

TEST_F(AssSceneTest, NestedMetaTablesSetParentsInLowerCase)
{
	CSceneBuilder b;
	for (const char* name : {"base", "turret", "barrel", "Gun", "Muzzle"})
		b.Node(b.Root(), name);
	// The table "loop" contains itself, so the walk through nested tables has to notice the
	// repetition or it would never end. Neither of its keys names a node, so it adds no piece.
	Convert(b.Scene(), R"(local loop = {}
		loop.again = loop
		return {pieces = {
			base = {turret = {barrel = {parent = "base"}}},
			Gun = {Muzzle = {}},
			a = loop,
		}})");

	EXPECT_EQ(Piece("turret")->parent, Piece("base"));
	EXPECT_EQ(Piece("barrel")->parent, Piece("turret")) << "a nested entry's own parent key is ignored";
	EXPECT_EQ(Piece("base")->parent, model.pieceObjects[0]);
	// the nesting records the key as the table layer keeps it: lower case
	EXPECT_TRUE(Logged("Missing piece 'gun' declared as parent of 'Muzzle'."));
	// The node "Gun" exists, but names compare by case, so "gun" finds nothing and the child is
	// lost.
	EXPECT_EQ(Piece("Muzzle"), nullptr);
}

TEST_F(AssSceneTest, MetaFileOverridesTransformsAndWarnsOfNonUniformScale)
{
	struct SCase {
		const char* what;
		const char* piece;
		bool warns;
		float scale;
		float3 offset;
		std::optional<float3> rotateDegrees;
	};
	// The node itself has scale 1, no rotation and the offset (1, 2, 3), and a key replaces just
	// the part it names: offsety = 7 gives (1, 7, 3). A scale of {1, 2, 1} is warned about and the
	// piece ends with the single factor 1.
	const SCase cases[] = {
	    {"node values", "{}", false, 1.0f, float3(1, 2, 3), std::nullopt},
	    {"non-uniform scale", "{scale = {1, 2, 1}}", true, 1.0f, float3(1, 2, 3), std::nullopt},
	    {"uniform scale by components", "{scalex = 3, scaley = 3, scalez = 3}", false, 3.0f, float3(1, 2, 3),
	     std::nullopt},
	    {"one offset component", "{offsety = 7}", false, 1.0f, float3(1, 7, 3), std::nullopt},
	    {"offset and rotation", "{offset = {4, 5, 6}, rotate = {0, 90, 0}}", false, 1.0f, float3(4, 5, 6),
	     float3(0, 90, 0)},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.what);
		// Without this the warning of the second case would still be found in the third, which
		// expects none.
		log.Clear();
		S3DModel m;
		CSceneBuilder b;
		aiNode* arm = b.Node(b.Root(), "arm");
		arm->mTransformation = aiMatrix4x4(aiVector3D(1, 1, 1), aiQuaternion(), aiVector3D(1, 2, 3));
		LuaParser meta(std::string("return {pieces = {arm = ") + c.piece + "}}", "Mmeb", 0, false, true);
		meta.Execute();
		parser.LoadScene(m, "objects3d/unit.dae", b.Scene(), meta.GetRoot());

		const S3DModelPiece& p = *m.FindPiece("arm");
		EXPECT_EQ(LoggedPart("Quenor doesn't support non-uniform scaling"), c.warns);
		EXPECT_FLOAT_EQ(p.scale, c.scale);
		EXPECT_EQ(p.offset, c.offset);
		ASSERT_EQ(p.hasBakedMat, c.rotateDegrees.has_value());
		if (c.rotateDegrees) {
			EXPECT_TRUE(p.bakedTransform.r.equals(CQuaternion::FromEulerYPR(*c.rotateDegrees * 0.017453292f)));
		}
	}
}

// The quaternion (0, 1, 0, 0) is a half turn about the y axis. The child needs none of its own,
// since it turns with its parent.
TEST_F(AssSceneTest, CompatibilityRotationTurnsOnlyTheRoot)
{
	CSceneBuilder b;
	b.Node(b.Root(), "arm");
	Convert(b.Scene(), "return {Q3OCompat = true}");

	ASSERT_TRUE(model.pieceObjects[0]->hasBakedMat);
	EXPECT_TRUE(model.pieceObjects[0]->bakedTransform.r.equals(CQuaternion(0, 1, 0, 0)));
	EXPECT_FALSE(Piece("arm")->hasBakedMat);
}

TEST_F(AssSceneTest, RigidGeometryStaysInNodeSpaceAndDropsFacesItCannotUse)
{
	CSceneBuilder b;
	// One triangle, one line of two indices and one triangle naming vertex 99 of four; the first
	// alone yields indices.
	const unsigned mesh = b.Mesh("m", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {5, 5, 5}}, {{0, 1, 2}, {0, 3}, {0, 1, 99}});
	aiNode* node = b.Node(b.Root(), "body", {mesh});
	// The translation belongs to the piece, so vertex 3 stays at (5, 5, 5) and does not become
	// (15, 5, 5).
	node->mTransformation = aiMatrix4x4(aiVector3D(1, 1, 1), aiQuaternion(), aiVector3D(10, 0, 0));
	Convert(b.Scene());

	const S3DModelPiece& body = *Piece("body");
	ASSERT_EQ(body.vertices.size(), 4u) << "the vertices of a line stay";
	EXPECT_EQ(body.vertices[3].pos, float3(5, 5, 5)) << "no transform applied";
	EXPECT_EQ(body.indices, (std::vector<std::uint32_t>{0, 1, 2})) << "lines and faces past the vertices add nothing";
	EXPECT_EQ(body.vertices[0].normal, float3(0, 1, 0));
	EXPECT_EQ(BoneID(body.vertices[0], 0), 0xFFFF) << "rigid vertices name no bone";
}

TEST_F(AssSceneTest, NodeTreesDeeperThanReadersAcceptFail)
{
	CSceneBuilder b;
	aiNode* node = b.Root();
	for (int i = 0; i < 1100; ++i)
		node = b.Node(node, "n" + std::to_string(i));
	EXPECT_EQ(ContentErrorText([&] { Convert(b.Scene()); }), "An assimp model's node tree is deeper than 1024 levels");
}

/// Bones b1, b2, b3 under the root; the mesh nodes are named like their meshes.
/// Mesh 0 has three triangles, two on b1 and one on b2; the others one triangle on b3.
const aiScene& SkinnedScene(CSceneBuilder& b, int meshCount)
{
	for (const char* bone : {"b1", "b2", "b3"})
		b.Node(b.Root(), bone);
	const auto all = [](std::initializer_list<unsigned> verts, float w) {
		std::vector<std::pair<unsigned, float>> out;
		for (unsigned v : verts)
			out.emplace_back(v, w);
		return out;
	};
	std::vector<aiVector3D> nine;
	for (int i = 0; i < 9; ++i)
		nine.emplace_back(float(i), float(i % 2), float(i % 3));
	b.Node(b.Root(), "m0",
	       {b.Mesh("m0", nine, {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}},
	               {{"b1", all({0, 1, 2, 3, 4, 5}, 1.0f)}, {"b2", all({6, 7, 8}, 1.0f)}})});
	for (int m = 1; m < meshCount; ++m) {
		const std::string name = "m" + std::to_string(m);
		b.Node(b.Root(), name, {b.Mesh(name, Triangle, {{0, 1, 2}}, {{"b3", all({0, 1, 2}, 1.0f)}})});
	}
	return b.Scene();
}

// Two meshes are fewer than the three bones, so the triangles of mesh 0 part by bone: 6 indices on
// b1, 3 on b2. Three meshes are not fewer, so mesh 0 goes whole to b1, which holds two of its
// three triangles, and the 9 indices stay together; b3 gets both other meshes, 2 x 3 = 6.
TEST_F(AssSceneTest, FewerMeshesThanBonesMoveTrianglesElseWholeMeshes)
{
	struct SCase {
		int meshes;
		std::size_t b1, b2, b3;
	};
	const SCase cases[] = {
	    {2, 6, 3, 3}, // triangle by triangle
	    {3, 9, 0, 6}, // whole meshes
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.meshes);
		S3DModel m;
		CSceneBuilder b;
		LuaParser meta("return nil", "Mmeb", 0, false, true);
		parser.LoadScene(m, "objects3d/unit.dae", SkinnedScene(b, c.meshes), meta.GetRoot());

		EXPECT_EQ(m.FindPiece("m0"), nullptr) << "mesh nodes are no pieces";
		EXPECT_EQ(m.FindPiece("b1")->indices.size(), c.b1);
		EXPECT_EQ(m.FindPiece("b2")->indices.size(), c.b2);
		EXPECT_EQ(m.FindPiece("b3")->indices.size(), c.b3);
	}
}

// 0.75 / 1.25 x 255 = 153 and 0.25 / 1.25 x 255 = 51. The triangle lands on the piece of its
// strongest bone, "y", and the free fourth slot keeps 0xFFFF with weight 0.
TEST_F(AssSceneTest, InfluencesSortKeepFourAndScaleToBytes)
{
	CSceneBuilder b;
	for (const char* bone : {"x", "y", "z"})
		b.Node(b.Root(), bone);
	// every vertex: x 0.25, y 0.75, z 0.25, in that order; a weight for vertex 99 is ignored
	const auto w = [](float weight) {
		return std::vector<std::pair<unsigned, float>>{{0, weight}, {1, weight}, {2, weight}, {99, weight}};
	};
	b.Node(b.Root(), "skin",
	       {b.Mesh("skin", Triangle, {{0, 1, 2}}, {{"x", w(0.25f)}, {"y", w(0.75f)}, {"z", w(0.25f)}})});
	Convert(b.Scene());

	// Vertices store piece indices, so the names are looked up; max and min keep the check free of
	// the order in which the pieces were made.
	const std::size_t x = model.FindPieceOffset("x");
	const std::size_t y = model.FindPieceOffset("y");
	const std::size_t z = model.FindPieceOffset("z");
	const S3DModelPiece& target = *Piece("y");
	ASSERT_EQ(target.vertices.size(), 3u);
	const SVertexData& v = target.vertices[0];
	// equal weights: the larger piece index first
	EXPECT_EQ((std::array<std::size_t, 4>{BoneID(v, 0), BoneID(v, 1), BoneID(v, 2), BoneID(v, 3)}),
	          (std::array<std::size_t, 4>{y, std::max(x, z), std::min(x, z), 0xFFFF}));
	EXPECT_EQ(v.boneWeights, (std::array<std::uint8_t, 4>{153, 51, 51, 0})) << "the sum 1.25 scales the weights";
}

TEST_F(AssSceneTest, TopLevelOffsetMovesSkinnedMeshesOnly)
{
	const auto lowest = [](const S3DModelPiece& p) {
		float y = 1e9f;
		for (const SVertexData& v : p.vertices)
			y = std::min(y, v.pos.y);
		return y;
	};
	CSceneBuilder plain;
	Convert(SkinnedScene(plain, 2));
	S3DModel moved;
	CSceneBuilder b;
	LuaParser meta("return {offset = {0, 10, 0}}", "Mmeb", 0, false, true);
	meta.Execute();
	parser.LoadScene(moved, "objects3d/unit.dae", SkinnedScene(b, 2), meta.GetRoot());

	EXPECT_FLOAT_EQ(lowest(*moved.FindPiece("b1")), lowest(*Piece("b1")) + 10.0f);
	// The offset goes into the vertices alone; the bone piece stays where its node puts it.
	EXPECT_EQ(moved.FindPiece("b1")->offset, Piece("b1")->offset);
}

TEST_F(AssSceneTest, MeshNodesThatCannotBePlacedFallBackOrFail)
{
	// "m0" hangs below the mesh node "m1", which is no piece: its place is used as is
	CSceneBuilder nested;
	nested.Node(nested.Root(), "bone");
	// One weight on vertex 0 is enough to make the mesh skinned; "m0" has no bones, yet the
	// message shows that its node is treated as a mesh node too.
	aiNode* m1 = nested.Node(nested.Root(), "m1", {nested.Mesh("m1", Triangle, {{0, 1, 2}}, {{"bone", {{0, 1.0f}}}})});
	nested.Node(m1, "m0", {nested.Mesh("m0", Triangle, {{0, 1, 2}})});
	Convert(nested.Scene());
	EXPECT_TRUE(LoggedPart("Mesh \"m0\" of model \"objects3d/unit.dae\" has no parent piece"));

	// a mesh no node carries: the first childless child of the root stands in
	S3DModel fallback;
	CSceneBuilder ghost;
	ghost.Node(ghost.Root(), "bone");
	ghost.Mesh("ghost", Triangle, {{0, 1, 2}}, {{"bone", {{0, 1.0f}}}});
	LuaParser meta("return nil", "Mmeb", 0, false, true);
	parser.LoadScene(fallback, "objects3d/unit.dae", ghost.Scene(), meta.GetRoot());
	EXPECT_TRUE(Logged("An assimp model has invalid pieces hierarchy. Missing a mesh named: \"ghost\" in "
	                   "model[\"unit\"] path: objects3d/. Looking for a likely candidate"));
	EXPECT_TRUE(
	    Logged("Found a likely replacement candidate for mesh \"ghost\" - node \"bone\". It might be incorrect!"));

	// and without any childless child of the root the load fails
	S3DModel failing;
	CSceneBuilder none;
	// The inner call returns "bone", so "tip" hangs below it. "tip" is childless but no child of
	// the root, and "bone" has a child, so neither qualifies.
	none.Node(none.Node(none.Root(), "bone"), "tip");
	none.Mesh("ghost", Triangle, {{0, 1, 2}}, {{"tip", {{0, 1.0f}}}});
	EXPECT_EQ(ContentErrorText([&] { parser.LoadScene(failing, "objects3d/unit.dae", none.Scene(), meta.GetRoot()); }),
	          "An assimp model has invalid pieces hierarchy. Failed to find suitable replacement.");

	// a root node named like a skinned mesh would leave the model without a root piece
	S3DModel rootless;
	CSceneBuilder rootMesh;
	rootMesh.Root()->mName = "body";
	rootMesh.Node(rootMesh.Root(), "bone");
	rootMesh.Mesh("body", Triangle, {{0, 1, 2}}, {{"bone", {{0, 1.0f}}}});
	EXPECT_EQ(
	    ContentErrorText([&] { parser.LoadScene(rootless, "objects3d/unit.dae", rootMesh.Scene(), meta.GetRoot()); }),
	    "An assimp model has invalid pieces hierarchy. The root node \"body\" carries a skinned mesh.");
}
} // namespace
