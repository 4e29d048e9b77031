// The glTF reader: the document reader's decoding and its refusal of malformed
// files, and whole models read from GLB and .gltf files that the tests write.
#include "Sim/Models/GLTFParser.h"
#include "GLTFTestWriter.h"
#include "ModelFormatsTestEnv.h"
#include "Sim/Models/GLTFParserAsset.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
GLTF::SAsset AssetOf(const std::string& bytes)
{
	return GLTF::LoadAsset(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), {});
}

// Asks for n floats for each element, which may be more than the accessor has components. The rows
// grow by the reported index, so neither the count nor the order of the calls is taken for
// granted.
std::vector<std::vector<float>> FloatsOf(const GLTF::SAsset& asset, std::size_t accessor, std::uint32_t n)
{
	std::vector<std::vector<float>> out;
	GLTF::ReadFloats(asset, accessor, n, [&](std::size_t i, const float* c) {
		out.resize(std::max(out.size(), i + 1));
		out[i].assign(c, c + n);
	});
	return out;
}

TEST(GLTFDocumentTest, AccessorsDecodeNormalisedStridedAndSparseData)
{
	CGLTFTestWriter w;
	// The length is given because the data has zero bytes, at which a plain literal would end.
	const std::size_t ubyte =
	    w.AddAccessor(w.AddView(std::string("\x00\x80\xFF\x00", 4)), 5121, 2, "VEC2", ",\"normalized\":true");
	// Divided by 127: -127 gives -1 exactly, while -128 would give about -1.008 and is clamped.
	const std::size_t sbyte =
	    w.AddAccessor(w.AddView(std::string("\x81\x7F\x80\x00", 4)), 5120, 2, "VEC2", ",\"normalized\":true");
	const std::size_t ushort = w.AddAccessor(w.AddView(CGLTFTestWriter::Bytes<std::uint16_t>({65535, 0})), 5123, 1,
	                                         "VEC2", ",\"normalized\":true");
	// Without the normalized flag 7 stays 7.0. The same accessor is read again with three
	// components, where the third comes out as 0.
	const std::size_t plain = w.AddAccessor(w.AddView(CGLTFTestWriter::Bytes<std::uint16_t>({7, 9})), 5123, 1, "VEC2");
	// two VEC2 floats interleaved with a third float: stride 12
	const std::size_t strided =
	    w.AddAccessor(w.AddView(CGLTFTestWriter::Bytes<float>({1, 2, -1, 3, 4, -1}), 12), 5126, 2, "VEC2");
	// The indices run downwards: the first value, 5, goes to element 2 and the second, 6, to
	// element 0, so {1, 2, 3} becomes {6, 2, 5}.
	const std::size_t sparseIdx = w.AddView(CGLTFTestWriter::Bytes<std::uint16_t>({2, 0}));
	const std::size_t sparseVal = w.AddView(CGLTFTestWriter::Bytes<float>({5, 6}));
	const std::size_t sparse =
	    w.AddAccessor(w.AddView(CGLTFTestWriter::Bytes<float>({1, 2, 3})), 5126, 3, "SCALAR",
	                  ",\"sparse\":{\"count\":2,\"indices\":{\"bufferView\":" + std::to_string(sparseIdx) +
	                      ",\"componentType\":5123},\"values\":{\"bufferView\":" + std::to_string(sparseVal) + "}}");
	// Written as raw JSON since there is no view to name. With a sparse count of 1 just the first
	// pair applies, index 2 with value 5, which gives {0, 0, 5}.
	const std::size_t viewless = w.AddAccessorJson(
	    "{\"componentType\":5126,\"count\":3,\"type\":\"SCALAR\",\"sparse\":{\"count\":1,\"indices\":{\"bufferView\":" +
	    std::to_string(sparseIdx) + ",\"componentType\":5123},\"values\":{\"bufferView\":" + std::to_string(sparseVal) +
	    "}}}");
	const GLTF::SAsset asset = AssetOf(w.Json());

	struct SCase {
		const char* what;
		std::size_t accessor;
		std::uint32_t n;
		std::vector<std::vector<float>> expected;
	};
	const SCase cases[] = {
	    {"normalised unsigned bytes", ubyte, 2, {{0.0f, 128 / 255.0f}, {1.0f, 0.0f}}},
	    {"normalised signed bytes clamp -128 to -1", sbyte, 2, {{-1.0f, 1.0f}, {-1.0f, 0.0f}}},
	    {"normalised unsigned shorts", ushort, 2, {{1.0f, 0.0f}}},
	    {"plain integers convert as they are", plain, 2, {{7.0f, 9.0f}}},
	    {"byteStride skips the interleaved float", strided, 2, {{1, 2}, {3, 4}}},
	    {"sparse values replace elements 2 and 0", sparse, 1, {{6}, {2}, {5}}},
	    {"a view-less sparse accessor starts from zeros", viewless, 1, {{0}, {0}, {5}}},
	    {"missing components read 0", plain, 3, {{7.0f, 9.0f, 0.0f}}},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.what);
		const auto got = FloatsOf(asset, c.accessor, c.n);
		ASSERT_EQ(got.size(), c.expected.size());
		for (std::size_t i = 0; i < got.size(); ++i) {
			for (std::size_t k = 0; k < c.n; ++k)
				EXPECT_NEAR(got[i][k], c.expected[i][k], 1e-6f) << "element " << i << " component " << k;
		}
	}
}

/// A valid one-triangle file with one edit applied to its JSON or bytes.
struct SBrokenFile {
	const char* what;
	// Builds the bytes when the loop reaches the case, so that a failed Replace is reported under
	// that case's name.
	std::function<std::string()> make;
	const char* expected;
};

// Changes the first match alone. Text that is not found fails the test, since the file would
// otherwise stay valid and the case would test nothing.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
	const std::size_t at = text.find(from);
	EXPECT_NE(at, std::string::npos) << from;
	if (at != std::string::npos)
		text.replace(at, from.size(), to);
	return text;
}

TEST(GLTFDocumentTest, MalformedFilesFailWithContentErrors)
{
	// Starts from a fresh writer each time, so the edits of two cases never add up.
	const auto json = [](const std::function<void(CGLTFTestWriter&)>& edit) {
		CGLTFTestWriter w = OneTriangleWriter();
		edit(w);
		return w.Json();
	};
	const auto none = [](CGLTFTestWriter&) {};
	const std::string good = json(none);
	// The GLB cases cut or patch finished bytes: 16 bytes are less than the 12-byte file header
	// and the 8-byte header of the first chunk together.
	const std::string glb = OneTriangleWriter().Glb();
	// The position view holds 36 bytes, three vertices of 12. A count of 4 needs 48, an offset of
	// 4 needs 40, and a stride of 16 needs 2 x 16 + 12 = 44, so each of these runs past it. The
	// view of 96 bytes fits its accessor but not the 44-byte buffer.
	const SBrokenFile cases[] = {
	    {"malformed JSON", [&] { return good.substr(0, good.size() / 2); }, "malformed JSON"},
	    {"not an object", [] { return std::string("[1,2]"); }, "not a JSON object"},
	    {"accessor count past its view",
	     [&] { return Replace(good, "\"count\":3,\"type\":\"VEC3\"", "\"count\":4,\"type\":\"VEC3\""); },
	     "accessor of 4 elements"},
	    {"accessor offset past its view",
	     [&] {
		     return Replace(good, "\"count\":3,\"type\":\"VEC3\"", "\"count\":3,\"byteOffset\":4,\"type\":\"VEC3\"");
	     },
	     "accessor of 3 elements"},
	    {"stride past its view",
	     [&] { return Replace(good, "\"byteLength\":36}", "\"byteLength\":36,\"byteStride\":16}"); },
	     "accessor of 3 elements"},
	    {"view past its buffer", [&] { return Replace(good, "\"byteLength\":36}", "\"byteLength\":96}"); },
	     "lies outside its buffer"},
	    {"buffer shorter than declared", [&] { return Replace(good, "{\"byteLength\":44,", "{\"byteLength\":4400,"); },
	     "declares 4400"},
	    {"external buffer file",
	     [&] {
		     // Turns the embedded data into the value of a made-up key "x", so the JSON stays well
		     // formed and the outside file name is what fails.
		     return Replace(good, "\"uri\":\"data:application/octet-stream;base64,", "\"uri\":\"tri.bin\",\"x\":\"");
	     },
	     "separate file"},
	    {"required extension",
	     [&] {
		     return json([](CGLTFTestWriter& w) {
			     w.extraTopLevel = ",\"extensionsRequired\":[\"KHR_draco_mesh_compression\"]";
		     });
	     },
	     "requires the extension"},
	    {"child index out of range",
	     [&] { return json([](CGLTFTestWriter& w) { w.nodes[0] = R"({"children":[5]})"; }); }, "lists child 5"},
	    {"node with two parents",
	     [&] {
		     return json([](CGLTFTestWriter& w) {
			     // Nodes 0 and 1 both list node 2; each link alone would be valid.
			     w.nodes = {R"({"children":[2]})", R"({"children":[2]})", "{}"};
			     w.scenes = {R"({"nodes":[0,1]})"};
		     });
	     },
	     "more than one parent"},
	    {"nodes in a cycle",
	     [&] {
		     return json([](CGLTFTestWriter& w) {
			     // The two nodes list each other and the scene lists none, so the check has to
			     // look at all nodes and not just at those a scene reaches.
			     w.nodes = {R"({"children":[1]})", R"({"children":[0]})"};
			     w.scenes = {R"({"nodes":[]})"};
		     });
	     },
	     "own ancestor"},
	    {"scene lists a child node",
	     [&] {
		     return json([](CGLTFTestWriter& w) {
			     w.nodes = {R"({"children":[1]})", "{}"};
			     w.scenes = {R"({"nodes":[1]})"};
		     });
	     },
	     "child of another node"},
	    {"65536 nodes",
	     [&] {
		     return json([](CGLTFTestWriter& w) {
			     // One node more than allowed. The scene names a single one, so the limit counts
			     // the nodes of the file.
			     w.nodes.assign(65536, "{}");
			     w.scenes = {R"({"nodes":[0]})"};
		     });
	     },
	     "limit is 65535"},
	    {"a chain of 1100 nodes",
	     [&] {
		     return json([](CGLTFTestWriter& w) {
			     w.nodes.clear();
			     for (int i = 0; i < 1100; ++i)
				     w.nodes.push_back(i + 1 < 1100 ? "{\"children\":[" + std::to_string(i + 1) + "]}" : "{}");
			     w.scenes = {R"({"nodes":[0]})"};
		     });
	     },
	     "deeper than 1024 levels"},
	    {"node names a missing mesh", [&] { return json([](CGLTFTestWriter& w) { w.nodes[0] = R"({"mesh":3})"; }); },
	     "\"mesh\" 3 is out of range"},
	    {"skin joint out of range", [&] { return json([](CGLTFTestWriter& w) { w.skins = {R"({"joints":[9]})"}; }); },
	     "skin joint 9"},
	    {"attribute names a missing accessor", [&] { return Replace(good, "\"POSITION\":0", "\"POSITION\":7"); },
	     "names accessor 7"},
	    {"sparse count past the accessor",
	     [&] {
		     return Replace(good, "\"count\":3,\"type\":\"VEC3\"",
		                    "\"count\":3,\"type\":\"VEC3\",\"sparse\":{\"count\":4,\"indices\":{\"bufferView\":1,"
		                    "\"componentType\":5123},\"values\":{\"bufferView\":0}}");
	     },
	     "more elements than the accessor"},
	    {"sparse indices past their view",
	     [&] {
		     // Three 16-bit indices from offset 6 end at byte 12. The buffer has 44 bytes, of
		     // which the positions take 36, so view 1 cannot hold more than the remaining 8.
		     return Replace(good, "\"count\":3,\"type\":\"VEC3\"",
		                    "\"count\":3,\"type\":\"VEC3\",\"sparse\":{\"count\":3,\"indices\":{\"bufferView\":1,"
		                    "\"byteOffset\":6,\"componentType\":5123},\"values\":{\"bufferView\":0}}");
	     },
	     "accessor of 3 elements"},
	    {"huge accessor without a view",
	     [&] {
		     // An accessor without a view needs no bytes in the file, so no view length bounds its
		     // count; 4000000000 elements of 12 bytes would ask for 48 GB of zeros. The reader has
		     // to refuse before it allocates.
		     return Replace(good, "{\"bufferView\":0,\"componentType\":5126,\"count\":3",
		                    "{\"componentType\":5126,\"count\":4000000000");
	     },
	     "without buffer view"},
	    {"unknown component type", [&] { return Replace(good, "\"componentType\":5126", "\"componentType\":5130"); },
	     "component type 5130"},
	    {"negative index", [&] { return Replace(good, "\"POSITION\":0", "\"POSITION\":-1"); }, "not a non-negative"},
	    {"GLB shorter than its header", [&] { return glb.substr(0, 16); }, "too short"},
	    {"GLB chunk past the end", [&] { return glb.substr(0, glb.size() - 8); }, "runs past the end"},
	    {"GLB version 1", [&] { return Replace(glb, std::string("\x02\0\0\0", 4), std::string("\x01\0\0\0", 4)); },
	     "version 1"},
	};
	for (const SBrokenFile& c : cases) {
		SCOPED_TRACE(c.what);
		const std::string bytes = c.make();
		const std::string error = ContentErrorText([&] { AssetOf(bytes); });
		EXPECT_NE(error.find(c.expected), std::string::npos) << error;
	}
}

class GLTFParserTest : public CModelFormatsTest {
protected:
	void Load(const std::string& name) { parser.Load(model, name); }

	S3DModel model;
	CGLTFParser parser;
};

// The scene gives the root piece and the node its child. A missing meta-file is logged and the
// load goes on. A vertex without a skin names its node's piece with the full weight 255, where the
// Assimp reader's rigid vertices name none.
TEST_F(GLTFParserTest, OneTriangleGlbGivesRootPieceNodePieceAndLogLines)
{
	Mount({{"models/tri.glb", OneTriangleWriter().Glb()}});
	Load("models/tri.glb");

	EXPECT_EQ(model.modelType, MODELTYPE_ASS);
	EXPECT_EQ(model.name, "models/tri.glb");
	ASSERT_EQ(PieceNames(model), (std::vector<std::string>{"Scene", "tri"}));
	EXPECT_EQ(model.numPieces, 2);
	const S3DModelPiece& tri = *model.pieceObjects[1];
	EXPECT_EQ(tri.parent, model.pieceObjects[0]);
	ASSERT_EQ(tri.vertices.size(), 3u);
	EXPECT_EQ(tri.indices, (std::vector<std::uint32_t>{0, 1, 2}));
	for (const SVertexData& v : tri.vertices) {
		EXPECT_EQ(BoneID(v, 0), 1) << "the node's piece index";
		EXPECT_EQ(BoneID(v, 1), 0xFFFF);
		EXPECT_EQ(v.boneWeights, (std::array<std::uint8_t, 4>{255, 0, 0, 0}));
		EXPECT_NEAR(v.normal.Length(), 1.0f, 1e-3f) << "normals were generated";
		EXPECT_NEAR(v.tTangent.z, 1.0f, 1e-3f) << "tangents were orthonormalised against the normal";
	}
	EXPECT_TRUE(Logged("No meta-file found for the GLTF model 'models/tri.lua'."));
	EXPECT_TRUE(LoggedPart("Error parsing the meta-file 'models/tri.lua': "));
	EXPECT_TRUE(Logged("No valid model metadata in 'models/tri.lua' or no meta-file"));
	EXPECT_TRUE(Logged("Model models/tri.glb Imported."));
}

// Just the JSON value true turns the rotation to the compatible one; the number 1 counts as no
// setting.
TEST_F(GLTFParserTest, RootRotationFollowsQ3OCompatInAnyLetterCase)
{
	struct SCase {
		const char* extras;
		CQuaternion expected;
	};
	// A quarter turn about the x axis. The components are compared one by one below, so the sign
	// matters although the negated quaternion is the same rotation.
	const CQuaternion standard(0.70710677f, 0.0f, 0.0f, -0.70710677f);
	// With r = 0 this is a half turn, about the diagonal between the y and z axes.
	const CQuaternion compat(0.0f, -0.70710677f, -0.70710677f, 0.0f);
	const SCase cases[] = {
	    {"", standard},
	    {R"("q3ocompat":true)", compat},
	    {R"("Q3OCompat":true)", compat},
	    {R"("q3ocompat":false)", standard},
	    {R"("q3ocompat":1)", standard},
	};
	std::map<std::string, std::string> files;
	for (std::size_t i = 0; i < std::size(cases); ++i) {
		CGLTFTestWriter w = OneTriangleWriter();
		w.scenes[0] = std::string(R"({"name":"Scene","nodes":[0],"extras":{)") + cases[i].extras + "}}";
		files["models/m" + std::to_string(i) + ".glb"] = w.Glb();
	}
	Mount(files);
	for (std::size_t i = 0; i < std::size(cases); ++i) {
		SCOPED_TRACE(cases[i].extras);
		S3DModel m;
		parser.Load(m, "models/m" + std::to_string(i) + ".glb");
		const S3DModelPiece& root = *m.pieceObjects[0];
		ASSERT_TRUE(root.hasBakedMat);
		const CQuaternion& r = root.bakedTransform.r;
		EXPECT_NEAR(r.x, cases[i].expected.x, 1e-6f);
		EXPECT_NEAR(r.y, cases[i].expected.y, 1e-6f);
		EXPECT_NEAR(r.z, cases[i].expected.z, 1e-6f);
		EXPECT_NEAR(r.r, cases[i].expected.r, 1e-6f);
	}
}

// The second texture coordinate v becomes 1 - v, so 0.1 turns into 0.9. Of the scale [2, 3, 4] the
// piece keeps the x factor 2; scale and translation alone give no baked matrix.
TEST_F(GLTFParserTest, TexCoordsFlipAndNodesKeepTheirXScale)
{
	CGLTFTestWriter w;
	const std::size_t pos = w.AddFloats({0, 0, 0, 1, 0, 0, 0, 0, 1}, "VEC3", 3);
	const std::size_t uv = w.AddFloats({0.25f, 0.1f, 0, 0, 1, 1}, "VEC2", 2);
	w.meshes.push_back("{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(pos) +
	                   ",\"TEXCOORD_0\":" + std::to_string(uv) + "}}]}");
	w.nodes.push_back(R"({"name":"n","mesh":0,"scale":[2,3,4],"translation":[1,2,3]})");
	w.scenes.push_back(R"({"nodes":[0]})");
	Mount({{"models/uv.glb", w.Glb()}});
	Load("models/uv.glb");

	const S3DModelPiece& n = *model.pieceObjects[1];
	EXPECT_EQ(n.indices, (std::vector<std::uint32_t>{0, 1, 2})) << "indices generated for a primitive without them";
	EXPECT_FLOAT_EQ(n.vertices[0].texCoords[0].x, 0.25f);
	EXPECT_FLOAT_EQ(n.vertices[0].texCoords[0].y, 0.9f);
	EXPECT_FLOAT_EQ(n.vertices[0].texCoords[1].y, 0.9f) << "the second pair copies the first";
	EXPECT_FLOAT_EQ(n.scale, 2.0f);
	EXPECT_EQ(n.offset, float3(1, 2, 3));
	EXPECT_FALSE(n.hasBakedMat);
}

// Both primitives use the same accessors, yet the vertices are stored twice and the second set of
// indices is moved up by the 3 vertices before it: 0, 1, 2 becomes 3, 4, 5.
TEST_F(GLTFParserTest, PrimitivesOfOneMeshFollowEachOther)
{
	CGLTFTestWriter w;
	const std::size_t pos = w.AddFloats({0, 0, 0, 1, 0, 0, 0, 0, 1}, "VEC3", 3);
	const std::size_t idx = w.AddIndices({0, 1, 2});
	const std::string prim =
	    "{\"attributes\":{\"POSITION\":" + std::to_string(pos) + "},\"indices\":" + std::to_string(idx) + "}";
	w.meshes.push_back("{\"primitives\":[" + prim + "," + prim + "]}");
	w.nodes.push_back(R"({"name":"n","mesh":0})");
	w.scenes.push_back(R"({"nodes":[0]})");
	Mount({{"models/two.gltf", w.Json()}});
	Load("models/two.gltf");

	EXPECT_EQ(model.pieceObjects[1]->indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
	EXPECT_EQ(model.pieceObjects[1]->vertices.size(), 6u);
}

// The reader handles attributes in the order the file lists them, and tTangent is computed from
// the normal known at that moment. Before NORMAL is read that is (0, 1, 0). A JSON reader that
// sorted its keys would make both files give the same result.
TEST_F(GLTFParserTest, TangentBeforeNormalUsesTheDefaultNormal)
{
	const auto make = [](bool tangentFirst) {
		CGLTFTestWriter w;
		const std::size_t pos = w.AddFloats({0, 0, 0, 1, 0, 0, 0, 0, 1}, "VEC3", 3);
		const std::size_t nrm = w.AddFloats({0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3", 3);
		const std::size_t tan = w.AddFloats({1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1}, "VEC4", 4);
		const std::string n = "\"NORMAL\":" + std::to_string(nrm);
		const std::string t = "\"TANGENT\":" + std::to_string(tan);
		w.meshes.push_back("{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(pos) + "," +
		                   (tangentFirst ? t + "," + n : n + "," + t) + "}}]}");
		w.nodes.push_back(R"({"name":"n","mesh":0})");
		w.scenes.push_back(R"({"nodes":[0]})");
		return w.Glb();
	};
	Mount({{"models/tn.glb", make(true)}, {"models/nt.glb", make(false)}});
	Load("models/tn.glb");
	S3DModel other;
	parser.Load(other, "models/nt.glb");

	// (0, 1, 0) x (1, 0, 0) against (0, 0, 1) x (1, 0, 0)
	EXPECT_EQ(model.pieceObjects[1]->vertices[0].tTangent, float3(0, 0, -1));
	EXPECT_EQ(other.pieceObjects[1]->vertices[0].tTangent, float3(0, 1, 0));
	EXPECT_EQ(other.pieceObjects[1]->vertices[0].normal, float3(0, 0, 1));
}

TEST_F(GLTFParserTest, BadFilesFailWithTheReadersMessages)
{
	CGLTFTestWriter strip = OneTriangleWriter();
	// Mode 5 is a triangle strip in glTF, which the reader refuses rather than converts.
	strip.meshes[0] = R"({"primitives":[{"attributes":{"POSITION":0},"indices":1,"mode":5}]})";
	CGLTFTestWriter radius = OneTriangleWriter();
	radius.scenes[0] = R"({"nodes":[0],"extras":{"radius":"big"}})";
	CGLTFTestWriter mins = OneTriangleWriter();
	mins.scenes[0] = R"({"nodes":[0],"extras":{"mins":[1,"a",2]}})";
	CGLTFTestWriter pastEnd = OneTriangleWriter();
	pastEnd.AddIndices({0, 1, 5});
	pastEnd.meshes[0] = R"({"primitives":[{"attributes":{"POSITION":0},"indices":2}]})";
	CGLTFTestWriter noScene = OneTriangleWriter();
	noScene.scenes.clear();
	// "models/missing.glb" is left unmounted: a file that cannot be found reports size -1, an
	// empty one size 0.
	Mount({{"models/strip.glb", strip.Glb()},
	       {"models/radius.glb", radius.Glb()},
	       {"models/mins.glb", mins.Glb()},
	       {"models/noscene.glb", noScene.Glb()},
	       {"models/pastend.glb", pastEnd.Glb()},
	       {"models/junk.glb", "glTF not really"},
	       {"models/empty.glb", ""}});
	const std::pair<const char*, const char*> cases[] = {
	    {"models/strip.glb", "A GLTF model has invalid primitive type 5"},
	    {"models/radius.glb", "Error loading GLTF file models/radius.glb"},
	    {"models/mins.glb", "Error loading GLTF file models/mins.glb"},
	    {"models/noscene.glb", "Error loading GLTF file models/noscene.glb"},
	    {"models/pastend.glb", "index 5 of a primitive with 3 vertices"},
	    {"models/junk.glb", "Error loading GLTF file models/junk.glb"},
	    {"models/missing.glb", "An assimp model has invalid size of -1"},
	    {"models/empty.glb", "An assimp model has invalid size of 0"},
	};
	for (const auto& [file, message] : cases) {
		SCOPED_TRACE(file);
		S3DModel m;
		// clang before 16 cannot capture a structured binding
		const char* path = file;
		EXPECT_EQ(ContentErrorText([&] { parser.Load(m, path); }), message);
	}
}

// Joints are positions in the skin's list, so 2, 4, 6, 8 name the nodes 12, 14, 16, 18. Sorted by
// weight, and by larger node on a tie, they come out as 16, 14, 18, 12.
TEST(GLTFGeometryTest, JointsAndWeightsSortKeepFourAndScale)
{
	CGLTFTestWriter w;
	const std::size_t pos = w.AddFloats({0, 0, 0, 1, 0, 0, 0, 0, 1}, "VEC3", 3);
	const std::size_t joints =
	    w.AddAccessor(w.AddView(std::string("\x02\x04\x06\x08\x00\x00\x00\x00\x00\x00\x00\x00", 12)), 5121, 3, "VEC4");
	const std::size_t weights = w.AddFloats({0.1f, 0.4f, 0.4f, 0.1f, 0, 0, 0, 0, std::nanf(""), 0, 0, 0}, "VEC4", 4);
	w.meshes.push_back("{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(pos) + ",\"JOINTS_0\":" +
	                   std::to_string(joints) + ",\"WEIGHTS_0\":" + std::to_string(weights) + "}}]}");
	w.skins.push_back(R"({"joints":[10,11,12,13,14,15,16,17,18]})");
	// The joint list names nodes up to 18, so 19 must exist. No scene is added: the document
	// reader accepts that, while CGLTFParser fails without one.
	w.nodes.assign(19, "{}");
	const GLTF::SAsset asset = AssetOf(w.Glb());

	std::vector<SVertexData> verts;
	std::vector<std::uint32_t> indices;
	GLTFGeometry::ReadGeometryData(asset, asset.meshes[0], verts, indices, 7, &asset.skins[0]);
	ASSERT_EQ(verts.size(), 3u);
	// the two 0.4 weights: larger bone first; likewise the two 0.1 weights
	EXPECT_EQ((std::array<int, 4>{BoneID(verts[0], 0), BoneID(verts[0], 1), BoneID(verts[0], 2), BoneID(verts[0], 3)}),
	          (std::array<int, 4>{16, 14, 18, 12}));
	// Each weight is rounded by itself: 0.4 x 255 = 102 and 0.1 x 255 = 25.5, which becomes 26.
	// The bytes add up to 256 here, so nothing may rely on a sum of 255.
	EXPECT_EQ(verts[0].boneWeights, (std::array<std::uint8_t, 4>{102, 102, 26, 26}));
	// no weight at all: the node itself, fully
	EXPECT_EQ(BoneID(verts[1], 0), 7);
	EXPECT_EQ(BoneID(verts[1], 1), 0xFFFF);
	EXPECT_EQ(verts[1].boneWeights, (std::array<std::uint8_t, 4>{255, 0, 0, 0}));
	// a weight that is no number counts as none
	EXPECT_EQ(BoneID(verts[2], 0), 7);
	EXPECT_EQ(verts[2].boneWeights, (std::array<std::uint8_t, 4>{255, 0, 0, 0}));

	// The first vertex still uses joint 2, the last valid one of three, and then joint 4, which is
	// named in the error.
	w.skins[0] = R"({"joints":[10,11,12]})";
	const GLTF::SAsset shortSkin = AssetOf(w.Glb());
	verts.clear();
	indices.clear();
	EXPECT_EQ(ContentErrorText([&] {
		          GLTFGeometry::ReadGeometryData(shortSkin, shortSkin.meshes[0], verts, indices, 7,
		                                         &shortSkin.skins[0]);
	          }),
	          "joint number 4 of a skin with 3 joints");
}

// Neither the skinned node nor "tip" becomes a piece, so the search for a target climbs the node
// tree until it meets a node with one. Each of the two triangles ends on one piece, with 3
// indices.
TEST_F(GLTFParserTest, SkinnedTrianglesMoveOntoJointPiecesOrTheNearestAncestorPiece)
{
	Mount({{"models/skin.glb", SkinnedWriter().Glb()}});
	Load("models/skin.glb");

	ASSERT_EQ(PieceNames(model), (std::vector<std::string>{"S", "body", "bone"}));
	// the first triangle follows "bone"; the second "tip", which has no piece,
	// and neither has the skinned node above it: "body" takes it
	EXPECT_EQ(model.pieceObjects[2]->indices.size(), 3u);
	EXPECT_EQ(model.pieceObjects[1]->indices.size(), 3u);
	EXPECT_TRUE(model.pieceObjects[0]->indices.empty());
}

// The same data comes once as a binary chunk in the GLB and once as a base64 URI in the .gltf. The
// vertices are compared byte by byte, so a difference in any field, bone ids and weights included,
// is found.
TEST_F(GLTFParserTest, EmbeddedGltfReadsLikeGlb)
{
	const CGLTFTestWriter w = SkinnedWriter();
	Mount({{"models/a.glb", w.Glb()}, {"models/a.gltf", w.Json()}});
	Load("models/a.glb");
	S3DModel other;
	parser.Load(other, "models/a.gltf");

	ASSERT_EQ(PieceNames(model), PieceNames(other));
	for (std::size_t p = 0; p < model.pieceObjects.size(); ++p) {
		const auto& a = model.pieceObjects[p]->vertices;
		const auto& b = other.pieceObjects[p]->vertices;
		ASSERT_EQ(a.size(), b.size());
		for (std::size_t v = 0; v < a.size(); ++v)
			EXPECT_EQ(std::memcmp(&a[v], &b[v], sizeof(SVertexData)), 0) << "piece " << p << " vertex " << v;
	}
}

// The meta-file's radius 7 wins over the scene's 3. The texture keys match in any letter case;
// "skin.png" is found under unittextures and "none.png" is not, which leaves the slot empty.
TEST_F(GLTFParserTest, MetaFileOverridesSceneExtrasAndTexturesMustExist)
{
	CGLTFTestWriter w = OneTriangleWriter();
	w.scenes[0] = R"({"nodes":[0],"extras":{"radius":3,"mins":[-1,-1,-1],"tex1":"skin.png","TEX2":"none.png"}})";
	// a later scene's bad "mins" drops the first scene's
	w.scenes.push_back(R"({"nodes":[],"extras":{"mins":"low"}})");
	// Here the meta-file's name is the model's with .lua added, while a model without one logs the
	// name with .lua in place of .glb.
	Mount({{"models/m.glb", w.Glb()}, {"models/m.glb.lua", "return {radius = 7}"}, {"unittextures/skin.png", "x"}});
	Load("models/m.glb");

	EXPECT_FLOAT_EQ(model.radius, 7.0f);
	EXPECT_EQ(model.mins, float3(0, 0, 0));
	EXPECT_EQ(model.texs[0], "unittextures/skin.png");
	EXPECT_EQ(model.texs[1], "");
	EXPECT_FALSE(LoggedPart("No meta-file found"));
}

TEST_F(GLTFParserTest, PoolRunsOutCleanlyAndKillStartsItOver)
{
	Mount({{"models/tri.glb", OneTriangleWriter().Glb()}});
	// Leaves a single free piece, while the file needs two, so the load fails half way and not at
	// its start.
	while (parser.GetUsedPieces() < ModelRead::PiecePool<GLTFPiece>::Size - 1)
		parser.AllocPiece();
	// the root piece fits, the node piece does not
	EXPECT_NE(ContentErrorText([&] { Load("models/tri.glb"); }).find("exhausted"), std::string::npos);

	parser.Kill();
	EXPECT_EQ(parser.GetUsedPieces(), 0u);
	// A new model, as the pieces of the first were taken before Kill() reset the pool.
	S3DModel again;
	parser.Load(again, "models/tri.glb");
	EXPECT_EQ(parser.GetUsedPieces(), 2u);
}
} // namespace
