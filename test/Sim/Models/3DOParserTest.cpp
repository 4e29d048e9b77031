/*
 * Writes 3DO files in memory, loads them through the global g3DOParser and checks the pieces,
 * primitives, normals, texture rectangles and errors that come out. A test fills object specs,
 * C3DOWriter turns them into bytes, and Load puts these under m.3do in a memory source and parses
 * them into the fixture's model. The parser is shared state: the fixture wraps each test in Init
 * and Kill, and the tests of broken files call Init again between loads.
 */
#include "Sim/Models/3DOParser.h"

#include "ModelFileWriters.h"
#include "Model3DOAtlas.h"
#include "System/Exceptions.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using model_files::C3DOWriter;
using model_files::S3DOObjectSpec;
using model_files::S3DOPrimitiveSpec;

namespace {
/// A stored vertex from world coordinates (16.16, z reversed).
std::array<std::int32_t, 3> V3(float x, float y, float z)
{
	// The parser negates z on load, so the minus here cancels out: V3(0, 5, 1) is stored with z at
	// -1 and loads at z 1.
	return {C3DOWriter::Fixed(x), C3DOWriter::Fixed(y), C3DOWriter::Fixed(-z)};
}

// child and sibling are positions in the writer's list of objects, with -1 for none.
S3DOObjectSpec Object(const std::string& name, int child = -1, int sibling = -1)
{
	S3DOObjectSpec o;
	o.name = name;
	o.child = child;
	o.sibling = sibling;
	return o;
}

/// A downward 4-corner polygon at height y with edges a (first) and b long.
S3DOObjectSpec Plate(float y, float a, float b)
{
	S3DOObjectSpec o = Object("plate");
	// The first edge runs along z with length a, the second along x with length b; the order of
	// the corners decides which way the face points.
	o.vertices = {V3(0, y, 0), V3(0, y, a), V3(b, y, a), V3(b, y, 0)};
	o.primitives = {{0, {0, 1, 2, 3}, ""}};
	return o;
}

class C3DOParserTest : public testing::Test {
protected:
	void SetUp() override { g3DOParser.Init(); }
	void TearDown() override { g3DOParser.Kill(); }
	model_files::C3DOAtlas atlas3DO;

	void Load(const std::vector<std::uint8_t>& bytes)
	{
		files.Add("m.3do", bytes);
		g3DOParser.Load(model, "m.3do", atlas3DO);
	}
	void Load(const C3DOWriter& w) { Load(w.Write()); }
	// Gives back the message of a content_error, or "(loaded)" when nothing was thrown; an
	// exception of another type passes through and fails the test.
	std::string LoadError(const std::vector<std::uint8_t>& bytes)
	{
		try {
			Load(bytes);
		} catch (const content_error& e) {
			return e.what();
		}
		return "(loaded)";
	}
	S3DOPiece& Piece(std::size_t i) { return *static_cast<S3DOPiece*>(model.pieceObjects[i]); }

	model_files::CMemoryFileSource files;
	// Declared after files, which it is built from, so that it is also destroyed first.
	model_files::CScopedFileSource scopedSource{files};
	S3DModel model;
};
} // namespace

TEST_F(C3DOParserTest, ConvertsFixedPointAndReversesZ)
{
	S3DOObjectSpec root = Object("Root");
	// In 16.16 fixed point 65536 is 1, so these are 2, 0.5 and 3, and the z of 3 loads as -3.
	root.x = 65536 * 2;
	root.y = 65536 / 2;
	root.z = 65536 * 3;
	root.vertices = {{65536, -2 * 65536, 65536}};
	C3DOWriter w;
	w.objects = {root};
	Load(w);
	EXPECT_EQ(Piece(0).vertexPositions[0], float3(1, -2, -1));
	EXPECT_EQ(Piece(0).offset, float3(2, 0.5f, -3));
	EXPECT_EQ(Piece(0).name, "root") << "names are lower-cased";
	EXPECT_EQ(Piece(0).GetEmitDir(), float3(1, -2, -1)) << "one vertex: the direction is that vertex";
	EXPECT_EQ(Piece(0).GetEmitPos(), ZeroVector);
}

TEST_F(C3DOParserTest, SiblingsAreStoredInReverseFileOrderAndTakenInPreOrder)
{
	C3DOWriter w;
	// The root leads to c1, c1 to its sibling c2 and its child c1a, and c2 to c3. The children of
	// root are stored as c3, c2, c1, and the pre-order walk puts c1a straight after c1.
	w.objects = {Object("root", 1), Object("c1", 4, 2), Object("c2", -1, 3), Object("c3"), Object("c1a")};
	Load(w);
	std::vector<std::string> names;
	for (const S3DModelPiece* p : model.pieceObjects)
		names.push_back(p->name);
	EXPECT_EQ(names, (std::vector<std::string>{"root", "c3", "c2", "c1", "c1a"}));
	// pool order is file pre-order: c1, its child, then c2 and c3
	const S3DModelPiece* c1 = model.FindPiece("c1");
	EXPECT_LT(c1, model.FindPiece("c1a"));
	EXPECT_LT(model.FindPiece("c1a"), model.FindPiece("c2"));
	EXPECT_LT(model.FindPiece("c2"), model.FindPiece("c3"));
	EXPECT_EQ(model.FindPiece("c1a")->parent, c1);
	EXPECT_EQ(model.numPieces, 5);
}

TEST_F(C3DOParserTest, LongSiblingChainsLoadWithoutRecursion)
{
	C3DOWriter w;
	w.objects.push_back(Object("root", 1));
	// A parser that called itself for each sibling would nest 20000 calls deep here.
	const int n = 20000;
	for (int i = 1; i <= n; ++i)
		w.objects.push_back(Object("s" + std::to_string(i), -1, (i < n) ? i + 1 : -1));
	Load(w);
	EXPECT_EQ(model.GetRootPiece()->children.size(), static_cast<std::size_t>(n));
}

TEST_F(C3DOParserTest, BasePlatesAreDroppedOnlyWhenFlatDownLargeAndLow)
{
	struct Case {
		float y, a, b;
		bool dropped;
	};
	// The rows sit on both sides of the limits: edges of 30 are dropped and one of 29 is enough to
	// keep the plate, height 0 is dropped and height 1 is kept.
	for (const Case& c : {Case{0, 40, 40, true}, Case{-5, 30, 30, true}, Case{1, 40, 40, false}, Case{0, 29, 40, false},
	                      Case{0, 40, 29, false}}) {
		C3DOWriter w;
		w.objects = {Plate(c.y, c.a, c.b)};
		S3DModel m;
		files.Add("p.3do", w.Write());
		g3DOParser.Load(m, "p.3do", atlas3DO);
		const auto& prims = static_cast<S3DOPiece*>(m.pieceObjects[0])->primitives;
		EXPECT_EQ(prims.empty(), c.dropped) << "y " << c.y << " edges " << c.a << ", " << c.b;
	}
}

TEST_F(C3DOParserTest, FansQuadsAndTrianglesGetTheirIndicesAndAtlasCoordinates)
{
	atlas3DO.SetTexture("skin00", float4(0.1f, 0.2f, 0.3f, 0.4f));
	S3DOObjectSpec root = Object("root");
	for (int i = 0; i < 6; ++i)
		root.vertices.push_back(V3(std::cos(i * 1.0472f) * 10, 5, std::sin(i * 1.0472f) * 10));
	root.primitives = {{0, {0, 1, 2, 3, 4, 5}, "Skin"}, {0, {0, 1, 2, 3}, "Skin"}, {0, {0, 2, 4}, "Skin"}};
	C3DOWriter w;
	w.objects = {root};
	Load(w);
	S3DOPiece& p = Piece(0);
	ASSERT_EQ(p.primitives.size(), 3u);
	p.PostProcessGeometry(0);

	// A polygon of n corners becomes n - 2 triangles around its first corner, so 6 corners give 4
	// triangles. Corners are not shared between primitives, which makes 6 + 4 + 3 = 13 vertices.
	const std::vector<std::uint32_t> expected = {0,  1,  2, 0, 2, 3, 0, 3, 4, 0, 4, 5, // the fan
	                                             6,  7,  8, 6, 8, 9,                   // the quad
	                                             10, 11, 12};
	EXPECT_EQ(p.indices, expected);
	ASSERT_EQ(p.vertices.size(), 13u);
	for (int i = 0; i < 6; ++i)
		EXPECT_EQ(p.vertices[i].texCoords[0], float2(0.1f, 0.2f)) << "every fan corner takes the left top";
	// The rectangle reads left, top, right, bottom, and the quad's corners go round it from the
	// left top.
	const float2 quad[] = {{0.1f, 0.2f}, {0.3f, 0.2f}, {0.3f, 0.4f}, {0.1f, 0.4f}};
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(p.vertices[6 + i].texCoords[0], quad[i]) << i;
	EXPECT_EQ(p.vertices[12].texCoords[0], float2(0.3f, 0.4f));
	EXPECT_EQ(p.vertices[0].boneIDsLow[0], 0) << "the base step binds the vertices to the piece";
}

TEST_F(C3DOParserTest, TextureNamesFollowTeamListAndPalette)
{
	files.Add("unittextures/tatex/teamtex.txt", {'A', 'r', 'm', 'T', 'e', 'x', '\n', '/', '/', 'x', '\n'});
	// SetUp ran Init before the team list was added, so a second Init is needed for the list to be
	// read.
	g3DOParser.Init();
	atlas3DO.SetTexture("armtex", float4(0, 0, 0.5f, 0.5f));
	atlas3DO.SetTexture("coretex00", float4(0.5f, 0, 1, 0.5f));
	atlas3DO.SetTexture("ta_color7", float4(0, 0.5f, 0.5f, 1));

	S3DOObjectSpec root = Object("hull");
	root.vertices = {V3(0, 5, 0), V3(1, 5, 0), V3(0, 5, 1), V3(1, 5, 1), V3(2, 5, 2), V3(3, 5, 3)};
	// Each primitive takes another way to its rectangle: ArmTex is in the team list and keeps its
	// bare name, CoreTex gets "00" added, the empty name with colour 7 becomes ta_color7, and
	// "gone" is found nowhere and falls back to the dummy.
	root.primitives = {{0, {0, 1, 2}, "ArmTex"}, {0, {1, 2, 3}, "CoreTex"}, {7, {2, 3, 4}, ""}, {0, {3, 4, 5}, "gone"}};
	C3DOWriter w;
	w.objects = {root};
	CLogCapture log;
	Load(w);
	const auto& prims = Piece(0).primitives;
	ASSERT_EQ(prims.size(), 4u);
	EXPECT_EQ(prims[0].atlasRect, atlas3DO.Get3DOTexture("armtex"));
	EXPECT_EQ(prims[1].atlasRect, atlas3DO.Get3DOTexture("coretex00"));
	EXPECT_EQ(prims[2].atlasRect, atlas3DO.Get3DOTexture("ta_color7"));
	EXPECT_EQ(prims[3].atlasRect, atlas3DO.Get3DOTexture("___dummy___"));
	EXPECT_NE(log.AllText().find("[GetTexture] unknown 3DO texture \"gone00\" for piece \"hull\""), std::string::npos);
}

// A program without the texture handlers (a load handed no textures) still reads
// every primitive onto a rectangle: the whole atlas, with the warning for each name.
TEST_F(C3DOParserTest, WithoutTheTextureHandlersEveryNameReadsTheWholeAtlas)
{
	atlas3DO.SetTexture("armtex00", float4(0, 0, 0.5f, 0.5f));
	S3DOObjectSpec root = Object("hull");
	root.vertices = {V3(0, 5, 0), V3(1, 5, 0), V3(0, 5, 1), V3(1, 5, 1)};
	root.primitives = {{0, {0, 1, 2}, "armtex"}, {3, {1, 2, 3}, ""}};
	C3DOWriter w;
	w.objects = {root};
	CLogCapture log;
	files.Add("m.3do", w.Write());
	g3DOParser.Load(model, "m.3do");
	const auto& prims = Piece(0).primitives;
	ASSERT_EQ(prims.size(), 2u);
	for (const auto& prim : prims) {
		ASSERT_NE(prim.atlasRect, nullptr);
		EXPECT_EQ(*prim.atlasRect, float4(0, 0, 1, 1));
	}
	EXPECT_NE(log.AllText().find("unknown 3DO texture \"armtex00\" for piece \"hull\""), std::string::npos);
	EXPECT_NE(log.AllText().find("unknown 3DO texture \"ta_color3\" for piece \"hull\""), std::string::npos);
}

TEST_F(C3DOParserTest, DuplicatePolygonsKeepTheFirstPlaceAndTheLastContent)
{
	atlas3DO.SetTexture("b00", float4(0, 0, 1, 1));
	S3DOObjectSpec root = Object("root");
	root.vertices = {V3(0, 5, 0), V3(4, 5, 0), V3(4, 5, 4), V3(0, 5, 4), V3(9, 9, 9)};
	// The third polygon has the corners of the first in reverse order. It counts as the same one,
	// so its corners and texture replace those at place 0, while the second polygon stays at place
	// 1.
	root.primitives = {{0, {0, 1, 2, 3}, ""}, {0, {1, 2, 4}, ""}, {0, {3, 2, 1, 0}, "b"}};
	C3DOWriter w;
	w.objects = {root};
	Load(w);
	const auto& prims = Piece(0).primitives;
	ASSERT_EQ(prims.size(), 2u);
	EXPECT_EQ(prims[0].vertexIndices, (std::vector<std::int32_t>{3, 2, 1, 0}));
	EXPECT_EQ(prims[0].atlasRect, atlas3DO.Get3DOTexture("b00"));
}

TEST_F(C3DOParserTest, OnlyTheRootsSelectionPrimitiveIsLeftOut)
{
	S3DOObjectSpec root = Object("root", 1);
	S3DOObjectSpec child = Object("child");
	for (S3DOObjectSpec* o : {&root, &child}) {
		o->vertices = {V3(0, 5, 0), V3(1, 5, 0), V3(0, 5, 1), V3(1, 6, 1)};
		o->primitives = {{0, {0, 1, 2}, ""}, {0, {1, 2, 3}, ""}};
		o->selectionPrimitive = 0;
	}
	C3DOWriter w;
	w.objects = {root, child};
	Load(w);
	EXPECT_EQ(Piece(0).primitives.size(), 1u);
	EXPECT_EQ(Piece(1).primitives.size(), 2u);
}

TEST_F(C3DOParserTest, SmoothedNormalsJoinOnlyFacesWithinTheAngle)
{
	// two faces sharing an edge at 90 degrees, and a third almost coplanar with the first
	S3DOObjectSpec root = Object("root");
	// Vertex 4 lifts the third face by 0.1 over a run of 1, about 5.7 degrees from the first,
	// while the second face stands upright.
	root.vertices = {V3(0, 0, 0), V3(1, 0, 0), V3(0, 0, 1), V3(0, 1, 0), V3(1, 0.1f, -1)};
	root.primitives = {{0, {0, 2, 1}, ""}, {0, {0, 1, 3}, ""}, {0, {0, 1, 4}, ""}};
	C3DOWriter w;
	w.objects = {root};
	Load(w);
	const auto& prims = Piece(0).primitives;
	ASSERT_EQ(prims.size(), 3u);
	const float3 smoothed = (prims[0].faceNormal + prims[2].faceNormal).SafeNormalize();
	EXPECT_EQ(prims[0].vertexNormals[0], smoothed) << "the perpendicular face does not join";
	EXPECT_EQ(prims[1].vertexNormals[0], prims[1].faceNormal);
	EXPECT_EQ(prims[0].vertexNormals[1], prims[0].faceNormal) << "vertex 2 is used by the first face alone";
}

TEST_F(C3DOParserTest, ReportsMissingEmptyAndShortFiles)
{
	try {
		g3DOParser.Load(model, "none.3do", atlas3DO);
		ADD_FAILURE() << "loaded";
	} catch (const content_error& e) {
		EXPECT_STREQ(e.what(), "[3DOParser] could not find model-file none.3do");
	}
	EXPECT_EQ(LoadError({}), "[3DOParser] failed to read model-file m.3do");
	EXPECT_EQ(LoadError(std::vector<std::uint8_t>(40, 0)), "[3DOParser] corrupted piece for model-file m.3do");
}

TEST_F(C3DOParserTest, MalformedFilesFailWithContentErrors)
{
	S3DOObjectSpec root = Object("root", 1);
	root.vertices = {V3(0, 5, 0), V3(1, 5, 0), V3(0, 5, 1)};
	root.primitives = {{0, {0, 1, 2}, "t"}};
	S3DOObjectSpec child = root;
	child.name = "child";
	// The copy of root still points at object 1, which is now the child itself, so the link has to
	// be cut.
	child.child = -1;
	C3DOWriter w;
	w.objects = {root, child};
	const std::vector<std::uint8_t> sound = w.Write();
	ASSERT_EQ(LoadError(sound), "(loaded)");
	g3DOParser.Init();

	const auto size = static_cast<std::int32_t>(sound.size());
	std::int32_t primArray;
	std::memcpy(&primArray, sound.data() + 52 + 40, 4);
	struct Patch {
		const char* what;
		std::int64_t at;
		std::int32_t value;
	};
	// An object takes 52 bytes, the root at 0 and its child at 52, so size - 10 leaves too little
	// for another. The two huge counts also overflow a signed 32-bit size when multiplied by the
	// element size: 0x40000000 corners of 2 bytes make 0x80000000. In both loop cases 52 is the
	// offset of the child itself, so a walk that kept following the link would not end.
	const Patch patches[] = {
	    {"child object past the end", 48, size - 10},
	    {"name offset past the end", 52 + 28, size},
	    {"negative vertex count", 52 + 4, -1},
	    {"vertex count beyond the file", 52 + 4, 0x7FFFFFFF},
	    {"vertex array past the end", 52 + 36, size - 4},
	    {"primitive array past the end", 52 + 40, size - 16},
	    {"corner count beyond the file", primArray + 4, 0x40000000},
	    {"corner array at a negative offset", primArray + 12, -2},
	    {"texture name past the end", primArray + 16, size + 3},
	    {"a child that leads back to its parent", 52 + 48, 52},
	    {"a sibling chain that loops", 52 + 44, 52},
	};
	for (const Patch& p : patches) {
		std::vector<std::uint8_t> bytes = sound;
		std::memcpy(bytes.data() + p.at, &p.value, 4);
		EXPECT_NE(LoadError(bytes), "(loaded)") << p.what;
		g3DOParser.Init();
	}

	// a corner naming a vertex the object does not have
	std::vector<std::uint8_t> badCorner = sound;
	std::int32_t corners;
	std::memcpy(&corners, sound.data() + primArray + 12, 4);
	const std::uint16_t three = 3;
	// Corners are 16-bit, so + 2 is the second corner; 3 is the first index past vertices 0 to 2.
	std::memcpy(badCorner.data() + corners + 2, &three, 2);
	EXPECT_NE(LoadError(badCorner).find("is outside its 3 vertices"), std::string::npos);
}

TEST_F(C3DOParserTest, ObjectTreesAreBoundedInDepth)
{
	// Each object is the child of the one before, so n objects make a tree n levels deep; 1024 is
	// the last depth that loads.
	const auto chain = [](int n) {
		C3DOWriter w;
		for (int i = 0; i < n; ++i)
			w.objects.push_back(Object("o" + std::to_string(i), (i + 1 < n) ? i + 1 : -1));
		return w.Write();
	};
	EXPECT_EQ(LoadError(chain(1024)), "(loaded)");
	g3DOParser.Init();
	EXPECT_NE(LoadError(chain(1025)).find("deeper than 1024"), std::string::npos);
}
