// The Assimp reader on files the tests write as text (OBJ, COLLADA and Lua
// meta-files): the import itself, its failures and log lines, the COLLADA
// node-tag rewrite, the mesh limits and the texture search.
#include "ModelFormatsTestEnv.h"
#include "Sim/Models/AssParser.h"

#include <assimp/DefaultLogger.hpp>
#include <gtest/gtest.h>

#include <algorithm>

namespace {
// OBJ counts vertices from 1, so "f 1 2 3" names the three v lines before it.
const std::string ObjTriangle = "o tri\nv 0 0 0\nv 1 0 0\nv 0 0 1\nf 1 2 3\n";

/// A COLLADA document with one triangle geometry "tri" and the given nodes.
std::string Dae(const std::string& nodes)
{
	// The nodes text goes into the visual scene as it stands, so it has to be whole node elements;
	// they reach the geometry through the URL "#tri".
	return R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
<asset><up_axis>Y_UP</up_axis></asset>
<library_geometries><geometry id="tri" name="tri"><mesh>
<source id="tri-pos"><float_array id="tri-pos-array" count="9">0 0 0 1 0 0 0 0 1</float_array>
<technique_common><accessor source="#tri-pos-array" count="3" stride="3">
<param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
</accessor></technique_common></source>
<vertices id="tri-verts"><input semantic="POSITION" source="#tri-pos"/></vertices>
<triangles count="1"><input semantic="VERTEX" source="#tri-verts" offset="0"/><p>0 1 2</p></triangles>
</mesh></geometry></library_geometries>
<library_visual_scenes><visual_scene id="Scene" name="Scene">
)" + nodes +
	       R"(
</visual_scene></library_visual_scenes>
<scene><instance_visual_scene url="#Scene"/></scene>
</COLLADA>
)";
}

/// The triangle skinned to the joints b1 (vertices 0 and 1) and b2 (vertex 2
/// fully, vertex 1 half), with b2 below b1.
std::string SkinnedDae()
{
	// The translations add up along the chain, so b1 sits at y 1 and b2 at y 3. The mesh node
	// refers to the skin controller, which is added below.
	std::string dae = Dae(R"(<node id="b1" sid="b1" name="b1" type="JOINT"><translate>0 1 0</translate>
<node id="b2" sid="b2" name="b2" type="JOINT"><translate>0 2 0</translate></node></node>
<node id="tri" name="tri" type="NODE"><instance_controller url="#skin"><skeleton>#b1</skeleton></instance_controller></node>)");
	const std::string identity = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
	// vcount gives the number of influences for each vertex, and v lists them as pairs of joint
	// and weight index: (0,0) is b1 with 1, (0,1) and (1,1) are b1 and b2 with 0.5 each, (1,0) is
	// b2 with 1. The two identity matrices make up the 32 numbers of the binds.
	const std::string controllers = R"(<library_controllers><controller id="skin"><skin source="#tri">
<bind_shape_matrix>)" + identity + R"(</bind_shape_matrix>
<source id="joints"><Name_array id="joints-array" count="2">b1 b2</Name_array><technique_common>
<accessor source="#joints-array" count="2" stride="1"><param name="JOINT" type="name"/></accessor></technique_common></source>
<source id="binds"><float_array id="binds-array" count="32">)" +
	                                identity + " " + identity + R"(</float_array>
<technique_common><accessor source="#binds-array" count="2" stride="16"><param name="TRANSFORM" type="float4x4"/>
</accessor></technique_common></source>
<source id="weights"><float_array id="weights-array" count="2">1 0.5</float_array><technique_common>
<accessor source="#weights-array" count="2" stride="1"><param name="WEIGHT" type="float"/></accessor></technique_common></source>
<joints><input semantic="JOINT" source="#joints"/><input semantic="INV_BIND_MATRIX" source="#binds"/></joints>
<vertex_weights count="3"><input semantic="JOINT" source="#joints" offset="0"/><input semantic="WEIGHT" source="#weights" offset="1"/>
<vcount>1 2 1</vcount><v>0 0 0 1 1 1 1 0</v></vertex_weights>
</skin></controller></library_controllers>
)";
	// insert throws when find has no match, so this relies on Dae writing the tag exactly like
	// this.
	dae.insert(dae.find("<library_visual_scenes>"), controllers);
	return dae;
}

class AssImportTest : public CModelFormatsTest {
protected:
	AssImportTest() { parser.Init(); }
	// A destructor body runs before the members go, so the parser is still whole when Kill is
	// called. gtest makes a new fixture for each test, and so each one gets its own Init and Kill.
	~AssImportTest() override { parser.Kill(); }

	void Load(const std::string& name) { parser.Load(model, name); }

	S3DModel model;
	CAssParser parser;
};

TEST_F(AssImportTest, ObjTriangleLoadsWithDefaultsAndLogsTheMetaFileSearch)
{
	Mount({{"objects3d/tri.obj", ObjTriangle}});
	Load("objects3d/tri.obj");

	EXPECT_EQ(model.modelType, MODELTYPE_ASS);
	EXPECT_EQ(model.name, "objects3d/tri.obj");
	// The search goes by name because the file's object ends up below a root piece and is not the
	// first in the list.
	const auto tri = std::find_if(model.pieceObjects.begin(), model.pieceObjects.end(),
	                              [](const S3DModelPiece* p) { return p->name == "tri"; });
	ASSERT_NE(tri, model.pieceObjects.end()) << "OBJ objects are nodes";
	EXPECT_EQ((*tri)->indices.size(), 3u);
	EXPECT_EQ((*tri)->parent, model.pieceObjects[0]);
	EXPECT_TRUE(Logged("No meta-file 'objects3d/tri.lua'. Using defaults."));
	EXPECT_TRUE(LoggedPart("'objects3d/tri.lua': "));
	EXPECT_TRUE(Logged("No valid model metadata in 'objects3d/tri.lua' or no meta-file"));
	EXPECT_TRUE(Logged("Model objects3d/tri.obj Imported."));
}

TEST_F(AssImportTest, MetaFileUnderTheFullNameWinsAndKeysIgnoreCase)
{
	// The two meta-files give opposite values, so hasBakedMat tells which was read: true points to
	// tri.obj.lua. They also spell the key in different case.
	Mount({{"objects3d/tri.obj", ObjTriangle},
	       {"objects3d/tri.obj.lua", "return {Q3OCompat = true}"},
	       {"objects3d/tri.lua", "return {q3ocompat = false}"}});
	Load("objects3d/tri.obj");

	EXPECT_TRUE(model.pieceObjects[0]->hasBakedMat);
	EXPECT_FALSE(LoggedPart("No meta-file"));
}

TEST_F(AssImportTest, UnreadableFilesFailWithTheReadersMessages)
{
	Mount({{"objects3d/empty.obj", ""},
	       {"objects3d/junk.dae", "<COLLADA"},
	       {"objects3d/tri.xyz", ObjTriangle},
	       {"objects3d/noext", ObjTriangle}});
	// The second strings are the beginnings of the messages, since more text may follow. A missing
	// file is reported with size -1 and an empty one with 0.
	const std::pair<const char*, const char*> cases[] = {
	    {"objects3d/missing.obj", "An assimp model has invalid size of -1"},
	    {"objects3d/empty.obj", "An assimp model has invalid size of 0"},
	    {"objects3d/junk.dae", "[AssimpParser] Model Import: "},
	    {"objects3d/tri.xyz", "[AssimpParser] Model Import: no importer for the file extension \"xyz\""},
	    {"objects3d/noext", "[AssimpParser] Model Import: no importer for the file extension \"\""},
	};
	for (const auto& [file, message] : cases) {
		SCOPED_TRACE(file);
		S3DModel m;
		// clang before 16 cannot capture a structured binding
		const char* path = file;
		// rfind with position 0 tries the start alone, so a result of 0 means that the text begins
		// with the message.
		EXPECT_EQ(ContentErrorText([&] { parser.Load(m, path); }).rfind(message, 0), 0u);
	}
	// whatever the importer said about the broken file stays out of the engine's log
	for (const SCapturedRecord& r : log.Records())
		EXPECT_TRUE(r.section == "Model" || r.section == "Piece") << r.section << ": " << r.text;
}

TEST_F(AssImportTest, ImporterMessagesNeverReachTheEngineLog)
{
	// an OBJ with lines the importer complains about, then its own logger used directly
	Mount({{"objects3d/odd.obj", "o odd\nv 0 0 0\nv 1 0 0\nv 0 0 1\nvt 0 0\nusemtl nothing\nmtllib none.mtl\n"
	                             "f 1/9 2/9 3/9\nf 1 2 3\nbogus line\n"}});
	// Earlier records are dropped, so the loop below sees what the load and the direct call wrote.
	log.Clear();
	try {
		Load("objects3d/odd.obj");
	} catch (const content_error&) {
		// whether the importer accepts the file is its business; what it logs is ours
	}
	// The logger is called directly so that a message with the word the loop looks for is sent
	// whatever the load did. Assimp's get() returns a logger that discards messages when none was
	// created, not null.
	Assimp::DefaultLogger::get()->error("a message of the importer");
	for (const SCapturedRecord& r : log.Records()) {
		EXPECT_TRUE(r.section == "Model" || r.section == "Piece") << r.section << ": " << r.text;
		EXPECT_EQ(r.text.find("importer"), std::string::npos) << r.text;
	}
}

TEST_F(AssImportTest, ColladaNodeNamesComeFromIdsOnRequest)
{
	// The id and the name differ, so the piece name shows which attribute won. The meta-file
	// beside swapped.dae asks for the rewrite; plain.dae has none.
	const std::string nodes = R"(<node id="a1" name="Arm" type="NODE"><instance_geometry url="#tri"/></node>)";
	Mount({{"objects3d/plain.dae", Dae(nodes)},
	       {"objects3d/swapped.dae", Dae(nodes)},
	       {"objects3d/swapped.lua", "return {NodeNamesFromIds = true}"}});
	Load("objects3d/plain.dae");
	S3DModel swapped;
	parser.Load(swapped, "objects3d/swapped.dae");

	// the importer names nodes by their id attribute: the rewrite puts the name there
	EXPECT_NE(model.FindPiece("a1"), nullptr);
	EXPECT_EQ(model.FindPiece("Arm"), nullptr);
	EXPECT_NE(swapped.FindPiece("Arm"), nullptr);
	EXPECT_EQ(swapped.FindPiece("a1"), nullptr);
	EXPECT_EQ(swapped.FindPiece("Arm")->indices.size(), 3u);
}

TEST_F(AssImportTest, SkinnedColladaMeshLandsOnItsBonePieces)
{
	Mount({{"objects3d/skin.dae", SkinnedDae()}});
	Load("objects3d/skin.dae");

	ASSERT_NE(model.FindPiece("b1"), nullptr);
	ASSERT_NE(model.FindPiece("b2"), nullptr);
	EXPECT_EQ(model.FindPiece("b2")->parent, model.FindPiece("b1"));
	// The sum runs over both bones because vertex 1 is shared half and half, and the test leaves
	// open which of them gets the triangle.
	std::size_t boneIndices = 0;
	for (const S3DModelPiece* p : model.pieceObjects) {
		if (p->name == "b1" || p->name == "b2")
			boneIndices += p->indices.size();
	}
	EXPECT_EQ(boneIndices, 3u) << "the triangle moved onto one bone piece";
}

TEST_F(AssImportTest, MeshesSplitAtTheVertexLimit)
{
	// 600 separate triangles: 1800 vertices, more than one mesh of at most 1024 may hold
	std::string obj = "o many\n";
	// t and k both go into the position, so no two vertices are equal and joining equal ones
	// cannot bring the count below 1800.
	for (int t = 0; t < 600; ++t) {
		for (int k = 0; k < 3; ++k)
			obj += "v " + std::to_string(t) + " " + std::to_string(k) + " " + std::to_string(t * k) + "\n";
	}
	for (int t = 0; t < 600; ++t)
		obj +=
		    "f " + std::to_string(3 * t + 1) + " " + std::to_string(3 * t + 2) + " " + std::to_string(3 * t + 3) + "\n";
	Mount({{"objects3d/many.obj", obj}});
	// The limits have to be set before the load. At most 341 whole triangles, or 1023 vertices,
	// fit under 1024, so 600 triangles need two meshes.
	parser.SetLimits(1024, 1024);
	Load("objects3d/many.obj");

	EXPECT_TRUE(LoggedPart("Processing scene for model: objects3d/many.obj (2 meshes / "));
	const S3DModelPiece* many = model.FindPiece("many");
	ASSERT_NE(many, nullptr);
	EXPECT_EQ(many->indices.size(), 1800u) << "both meshes end in the node's piece";
	EXPECT_EQ(many->vertices.size(), 1800u);
}

// Needs no fixture, as PreProcessFileBuffer is called without a parser object and works on a plain
// byte vector.
TEST(AssPreProcessTest, ColladaNodeTagsSwapIdAndNameInPlace)
{
	const std::string longId(100000, 'x');
	struct SCase {
		const char* what;
		std::string in;
		std::string out;
	};
	const std::string head = "<COLLADA>";
	// A tag is rewritten when it matches one exact form: id, name and type in this order, double
	// quotes, and a type of letters alone. Values with letters, digits, "-" and "_" pass, a dot
	// does not. The two values trade places, so the length of the buffer stays the same. Rows with
	// another form expect the input back unchanged, as do a buffer without the word COLLADA and a
	// tag behind a NUL byte.
	const SCase cases[] = {
	    {"the fixed form", head + R"(<node id="a1" name="Arm" type="NODE">)",
	     head + R"(<node id="Arm" name="a1" type="NODE">)"},
	    {"every tag", head + R"(<node id="a" name="b" type="NODE"><node id="c-d" name="e_f" type="JOINT">)",
	     head + R"(<node id="b" name="a" type="NODE"><node id="e_f" name="c-d" type="JOINT">)"},
	    {"a 100,000-character id", head + "<node id=\"" + longId + "\" name=\"n\" type=\"NODE\">",
	     head + "<node id=\"n\" name=\"" + longId + "\" type=\"NODE\">"},
	    {"another attribute order", head + R"(<node name="Arm" id="a1" type="NODE">)",
	     head + R"(<node name="Arm" id="a1" type="NODE">)"},
	    {"single quotes", head + R"(<node id='a1' name='Arm' type='NODE'>)",
	     head + R"(<node id='a1' name='Arm' type='NODE'>)"},
	    {"a dot in a value", head + R"(<node id="a.1" name="Arm" type="NODE">)",
	     head + R"(<node id="a.1" name="Arm" type="NODE">)"},
	    {"a digit in the type", head + R"(<node id="a1" name="Arm" type="NODE2">)",
	     head + R"(<node id="a1" name="Arm" type="NODE2">)"},
	    {"no COLLADA word", R"(<node id="a1" name="Arm" type="NODE">)", R"(<node id="a1" name="Arm" type="NODE">)"},
	    {"a tag behind a NUL byte", head + std::string(1, '\0') + R"(<node id="a1" name="Arm" type="NODE">)",
	     head + std::string(1, '\0') + R"(<node id="a1" name="Arm" type="NODE">)"},
	    {"an unfinished tag at the end", head + R"(<node id="a1" name="Arm" type="NO)",
	     head + R"(<node id="a1" name="Arm" type="NO)"},
	    {"nothing", "", ""},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.what);
		// Building the vector from iterators keeps the NUL byte, where a C string would end.
		std::vector<std::uint8_t> bytes(c.in.begin(), c.in.end());
		CAssParser::PreProcessFileBuffer(bytes);
		EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.out);
	}
}

TEST_F(AssImportTest, TexturesAreFoundByNameAndTheMetaFileWinsWhenItsFileExists)
{
	struct SCase {
		const char* what;
		std::map<std::string, std::string> files;
		std::string tex1;
		std::string tex2;
	};
	// The model is tank.obj, so its first texture is sought as tank with some extension and its
	// second as tank2 or glow. A meta-file's tex1 goes first, but when the named file does not
	// exist the search by name decides.
	const SCase cases[] = {
	    {"first in sorted order: .dds before .png",
	     {{"unittextures/tank.dds", "d"}, {"unittextures/tank.png", "p"}, {"unittextures/tank2.tga", "2"}},
	     "unittextures/tank.dds",
	     "unittextures/tank2.tga"},
	    {"the listing ignores case (the VFS keeps names in lower case)",
	     {{"unittextures/Tank.PNG", "p"}},
	     "unittextures/tank.png",
	     ""},
	    {"a file listed beside the model resolves at the root and under unittextures/ only",
	     {{"objects3d/tex1.png", "p"}, {"objects3d/glow.png", "g"}, {"unittextures/glow.png", "g"}},
	     "",
	     "unittextures/glow.png"},
	    {"the meta-file finds a file beside the model",
	     {{"objects3d/tex1.png", "p"}, {"objects3d/tank.lua", "return {tex1 = 'tex1.png'}"}},
	     "objects3d/tex1.png",
	     ""},
	    {"a meta-file tex1 naming an existing file wins",
	     {{"unittextures/tank.png", "p"},
	      {"objects3d/tank.lua", "return {Tex1 = 'skin.png'}"},
	      {"objects3d/skin.png", "s"}},
	     "objects3d/skin.png",
	     ""},
	    {"a meta-file tex1 naming a missing file changes nothing",
	     {{"unittextures/tank.png", "p"}, {"objects3d/tank.lua", "return {tex1 = 'gone.png'}"}},
	     "unittextures/tank.png",
	     ""},
	    {"no textures at all", {}, "", ""},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.what);
		std::map<std::string, std::string> files = c.files;
		files["objects3d/tank.obj"] = ObjTriangle;
		// Each Mount has to replace the files of the row before: the last row expects no textures
		// although earlier ones had tank.png.
		Mount(files);
		S3DModel m;
		parser.Load(m, "objects3d/tank.obj");
		EXPECT_EQ(m.texs[0], c.tex1);
		EXPECT_EQ(m.texs[1], c.tex2);
	}
}
} // namespace
