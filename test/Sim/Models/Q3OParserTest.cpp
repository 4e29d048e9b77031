/*
 * Builds small model files in memory, loads them through the global parser and checks the pieces,
 * extents, indices and error texts that come out. The fixture sets the parser up before a test and
 * kills it afterwards, because pieces come from a pool that belongs to the parser and outlives a
 * single load. Sound files pin down the exact results, while damaged ones, often a sound file with
 * one field overwritten, must end in a content_error. Triangle conversion is tested directly on a
 * piece, without a file.
 */
#include "Sim/Models/Q3OParser.h"

#include "ModelFileWriters.h"
#include "System/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using model_files::CQ3OWriter;
using model_files::Q3OPieceSpec;
using model_files::Q3OTrianglePiece;

namespace {
class Q3OParserTest : public testing::Test {
protected:
	void SetUp() override { gQ3OParser.Init(); }
	void TearDown() override { gQ3OParser.Kill(); }

	/// Loads bytes as "m.q3o" into model.
	void Load(const std::vector<std::uint8_t>& bytes)
	{
		// Tests load several files in a row under this one name, so they rely on Add replacing the
		// earlier bytes.
		files.Add("m.q3o", bytes);
		gQ3OParser.Load(model, "m.q3o");
	}
	// Returns the error text, or "(loaded)" on success, so that both outcomes compare as strings.
	// Just content_error is caught; another exception type escapes and fails the test.
	std::string LoadError(const std::vector<std::uint8_t>& bytes)
	{
		try {
			Load(bytes);
		} catch (const content_error& e) {
			return e.what();
		}
		return "(loaded)";
	}

	model_files::CMemoryFileSource files;
	// Must stay below files: it refers to that source, so it has to be built after it and
	// destroyed before it.
	model_files::CScopedFileSource scopedSource{files};
	S3DModel model;
};

// Takes signed numbers so that a strip's -1 separator can be written as such; it is stored as
// 0xFFFFFFFF.
std::vector<std::uint32_t> U(std::initializer_list<std::int64_t> l)
{
	std::vector<std::uint32_t> v;
	for (const std::int64_t x : l)
		v.push_back(static_cast<std::uint32_t>(x));
	return v;
}
} // namespace

TEST(SQ3OPiece, TrianglizeTurnsStripsAndQuadsIntoTriangleLists)
{
	struct Case {
		std::int32_t type;
		std::vector<std::uint32_t> in;
		std::vector<std::uint32_t> out;
		std::int32_t typeAfter;
	};
	// Type 0 is a triangle list, 1 a strip, 2 quads. In a strip, -1 starts afresh, so no triangle
	// spans it, and two indices make no triangle. A quad 0 1 2 3 splits along 0-2. Six indices are
	// no whole number of quads and leave the piece empty. The unknown type 7 passes through
	// unchanged.
	const Case cases[] = {
	    {1, U({0, 1, 2, 3}), U({0, 1, 2, 1, 2, 3}), 0},
	    {1, U({0, 1, 2, -1, 3, 4, 5}), U({0, 1, 2, 3, 4, 5}), 0},
	    {1, U({0, 1}), {}, 0},
	    {2, U({0, 1, 2, 3}), U({0, 1, 2, 0, 2, 3}), 0},
	    {2, U({0, 1, 2, 3, 4, 5}), {}, 0},
	    {0, U({0, 1, 2, 2}), U({0, 1, 2, 2}), 0},
	    {7, U({0, 1, 2}), U({0, 1, 2}), 7},
	};
	for (const Case& c : cases) {
		SQ3OPiece piece;
		piece.primitiveType = c.type;
		piece.indices = c.in;
		piece.Trianglize();
		EXPECT_EQ(piece.indices, c.out) << "type " << c.type << ", " << c.in.size() << " entries";
		EXPECT_EQ(piece.primitiveType, c.typeAfter);
	}
}

TEST_F(Q3OParserTest, HeaderRadiusAndHeightAreUsedOnlyAboveOneHundredth)
{
	struct Case {
		float radius, height;
		bool fromHeader;
	};
	// The limit is exclusive: 0.01 itself still falls back to the box. The box measures 0 by 6 by
	// 1, so the radius is half its diagonal, 0.5 * sqrt(0 + 36 + 1), and the height is 6.
	for (const Case& c : {Case{0.01f, 0.01f, false}, Case{0.011f, 0.011f, true}, Case{-5.0f, 0.0f, false}}) {
		CQ3OWriter w;
		w.radius = c.radius;
		w.height = c.height;
		Q3OPieceSpec root = Q3OTrianglePiece("root");
		root.vertices[1].pos = {0, 6, 0}; // box (0,0,0)..(0,6,1)
		w.pieces = {root};
		S3DModel m;
		files.Add("r.q3o", w.Write());
		gQ3OParser.Load(m, "r.q3o");
		if (c.fromHeader) {
			EXPECT_FLOAT_EQ(m.radius, c.radius);
			EXPECT_FLOAT_EQ(m.height, c.height);
		} else {
			EXPECT_FLOAT_EQ(m.radius, 0.5f * std::sqrt(37.0f)) << c.radius;
			EXPECT_FLOAT_EQ(m.height, 6.0f) << c.height;
		}
		EXPECT_EQ(m.relMidPos, ZeroVector) << "the mid position is the header's, also when zero";
	}
}

TEST_F(Q3OParserTest, ReadsTreeNamesOffsetsAndExtentsInFileOrder)
{
	CQ3OWriter w;
	w.midPos = {1, 2, 3};
	w.tex1 = "Arm.png";
	w.pieces = {Q3OTrianglePiece("Base"), Q3OTrianglePiece("Turret", {0, 10, 0}), Q3OTrianglePiece("gun", {5, 0, 0}),
	            Q3OTrianglePiece("flare", {0, 0, 2})};
	// Children are indices into w.pieces: Base holds Turret and flare, Turret holds gun. The walk
	// finishes Turret's subtree before it goes on to flare.
	w.pieces[0].children = {1, 3};
	w.pieces[1].children = {2};
	Load(w.Write());

	ASSERT_EQ(model.numPieces, 4);
	std::vector<std::string> names;
	for (const S3DModelPiece* p : model.pieceObjects)
		names.push_back(p->name);
	EXPECT_EQ(names, (std::vector<std::string>{"Base", "Turret", "gun", "flare"})) << "depth first, case kept";
	// Offsets add up along the parents: gun's (5, 0, 0) plus Turret's (0, 10, 0) plus Base's zero.
	EXPECT_EQ(model.pieceObjects[2]->goffset, float3(5, 10, 0));
	EXPECT_EQ(model.pieceObjects[2]->parent, model.pieceObjects[1]);
	EXPECT_EQ(model.texs[0], "Arm.png");
	EXPECT_EQ(model.texs[1], "") << "offset 0 means no name";
	EXPECT_EQ(model.relMidPos, float3(1, 2, 3));
	EXPECT_EQ(model.modelType, MODELTYPE_Q3O);
	EXPECT_EQ(model.mins, float3(0, 0, 0));
	// The maxima come from different pieces: x is gun's 5 + 1, y is Turret's 10, z is flare's 2 +
	// 1.
	EXPECT_EQ(model.maxs, float3(6, 10, 3));
	// The centre of the piece's own box, without the piece's offset.
	EXPECT_EQ(model.pieceObjects[1]->colvol.GetOffsets(), float3(0.5f, 0, 0.5f));
	EXPECT_EQ(gQ3OParser.GetUsedPoolPieces(), 4u);
}

TEST_F(Q3OParserTest, NormalsAreNormalisedAndNonFiniteOnesZeroed)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	// (0, 3, 4) has length 5 and is divided by it. A normal as short as 1e-7 is kept as it is. One
	// NaN or infinite component zeroes the whole normal, finite components included.
	const std::vector<std::pair<float3, float3>> cases = {
	    {{0, 3, 4}, {0, 0.6f, 0.8f}},
	    {{0, 0, 1e-7f}, {0, 0, 1e-7f}},
	    {{nan, 1, 0}, {0, 0, 0}},
	    {{0, -inf, 0}, {0, 0, 0}},
	};
	CQ3OWriter w;
	Q3OPieceSpec p;
	p.name = "p";
	for (const auto& [in, out] : cases)
		p.vertices.push_back({{0, 0, 0}, in, 0, 0});
	w.pieces = {p};
	Load(w.Write());
	for (std::size_t i = 0; i < cases.size(); ++i) {
		const float3 n = model.pieceObjects[0]->vertices[i].normal;
		EXPECT_NEAR(n.x, cases[i].second.x, 1e-4f) << i;
		EXPECT_NEAR(n.y, cases[i].second.y, 1e-4f) << i;
		// A tolerance of 1e-4 would also accept 0 where 1e-7 is expected and so miss a short
		// normal that was zeroed.
		EXPECT_NEAR(n.z, cases[i].second.z, (cases[i].second.z < 1e-3f) ? 1e-12f : 1e-4f) << i;
	}
}

TEST_F(Q3OParserTest, ReportsMissingShortAndBadlyPlacedFiles)
{
	// The inner catch compares the text and rethrows, so that the outer check still sees the
	// exception and its type.
	EXPECT_THROW(
	    {
		    try {
			    gQ3OParser.Load(model, "none.q3o");
		    } catch (const content_error& e) {
			    EXPECT_STREQ(e.what(), "[Q3OParser] could not find model-file none.q3o");
			    throw;
		    }
	    },
	    content_error);
	EXPECT_EQ(LoadError(std::vector<std::uint8_t>(51, 0)), "[Q3OParser] corrupted header for model-file m.q3o");

	CQ3OWriter w;
	w.pieces = {Q3OTrianglePiece("root")};
	for (const std::int32_t rootOffset : {-4, 1 << 20}) {
		std::vector<std::uint8_t> bytes = w.Write();
		// Byte 36 of the header holds the root piece's offset. The two values point before the
		// start and far past the end of this small file.
		std::memcpy(bytes.data() + 36, &rootOffset, 4);
		EXPECT_EQ(LoadError(bytes), "[Q3OParser] corrupted piece for model-file m.q3o") << rootOffset;
	}
}

// Every field that leads somewhere else in the file, and every count, broken
// one at a time in an otherwise sound two-piece file.
TEST_F(Q3OParserTest, MalformedFilesFailWithContentErrors)
{
	CQ3OWriter w;
	w.tex1 = "tex.png";
	w.pieces = {Q3OTrianglePiece("root"), Q3OTrianglePiece("child")};
	w.pieces[0].children = {1};
	const std::vector<std::uint8_t> sound = w.Write();
	const std::int64_t root = CQ3OWriter::PieceOffset(0);
	const std::int64_t child = CQ3OWriter::PieceOffset(1);
	const auto size = static_cast<std::int32_t>(sound.size());

	struct Patch {
		const char* what;
		std::int64_t at;
		std::int32_t value;
	};
	// Positions are relative to a piece's start, except the last, which lies in the header. At 32
	// bytes a vertex, 0x08000001 vertices need 0x100000020 bytes; cut to 32 bits that is 0x20,
	// which would seem to fit, so the size has to be computed wider.
	const Patch patches[] = {
	    {"name offset past the end", root + 0, size},
	    {"negative name offset", child + 0, -1},
	    {"negative child count", root + 4, -1},
	    {"child count beyond the file", root + 4, 0x7FFFFFFF},
	    {"child table past the end", root + 8, size - 2},
	    {"negative vertex count", child + 12, -3},
	    {"vertex count whose bytes overflow 32 bits", child + 12, 0x08000001},
	    {"vertex array past the end", child + 16, size - 8},
	    {"negative index count", child + 28, -1},
	    {"index table at a negative offset", child + 32, -100},
	    {"texture name offset past the end", 44, size + 1},
	};
	for (const Patch& p : patches) {
		// A fresh copy per patch keeps the damage to one field.
		std::vector<std::uint8_t> bytes = sound;
		std::memcpy(bytes.data() + p.at, &p.value, 4);
		EXPECT_NE(LoadError(bytes), "(loaded)") << p.what;
	}

	// a name that runs to the end of the file without its zero byte
	std::vector<std::uint8_t> unterminated = sound;
	// The file's last byte becomes a letter and the child's name offset points at it, so the
	// search for the closing zero runs into the end of the file.
	unterminated.back() = 'x';
	const std::int32_t last = size - 1;
	std::memcpy(unterminated.data() + child, &last, 4);
	EXPECT_EQ(LoadError(unterminated), "[Q3OParser] corrupted piece for model-file m.q3o");
}

TEST_F(Q3OParserTest, IndicesMustNameVerticesOfTheirPiece)
{
	struct Case {
		std::int32_t type;
		std::vector<std::int32_t> indices;
		bool loads;
	};
	// The piece has vertices 0 to 2, so 3 is the first bad index. -1 is accepted in a strip as a
	// separator but refused in a triangle list, and -2 is refused even in a strip.
	const Case cases[] = {
	    {0, {0, 1, 2}, true},   {0, {0, 1, 3}, false},    {0, {0, -1, 2}, false}, {1, {0, 1, 2, -1, 2, 1, 0}, true},
	    {1, {0, 1, -2}, false}, {2, {0, 1, 2, 7}, false},
	};
	for (const Case& c : cases) {
		CQ3OWriter w;
		w.pieces = {Q3OTrianglePiece("p")};
		w.pieces[0].primitiveType = c.type;
		w.pieces[0].indices = c.indices;
		const std::string err = LoadError(w.Write());
		if (c.loads)
			EXPECT_EQ(err, "(loaded)");
		else
			EXPECT_NE(err.find("is outside its 3 vertices"), std::string::npos) << err;
		gQ3OParser.Init();
	}
}

TEST_F(Q3OParserTest, PieceTreesMustBeTreesOfBoundedDepth)
{
	// Builds n pieces without geometry, each the single child of the one before, so the tree is n
	// levels deep.
	const auto chain = [](int n) {
		CQ3OWriter w;
		for (int i = 0; i < n; ++i) {
			w.pieces.push_back(Q3OPieceSpec{"p" + std::to_string(i), {}, {}, 0, {}, {}});
			if (i > 0)
				w.pieces[i - 1].children = {i};
		}
		return w;
	};
	EXPECT_EQ(LoadError(chain(1024).Write()), "(loaded)") << "1024 levels are allowed";
	gQ3OParser.Init();
	EXPECT_NE(LoadError(chain(1025).Write()).find("deeper than 1024"), std::string::npos);

	// The last piece names the root as its child, a loop that a walk without this check would
	// follow until the depth limit.
	CQ3OWriter cyclic = chain(3);
	cyclic.pieces[2].children = {0};
	EXPECT_NE(LoadError(cyclic.Write()).find("reached twice"), std::string::npos);

	// No loop here: the root lists the same child twice, which is refused too, since a piece has
	// one parent.
	CQ3OWriter shared = chain(2);
	shared.pieces[0].children = {1, 1};
	EXPECT_NE(LoadError(shared.Write()).find("reached twice"), std::string::npos);
}

TEST_F(Q3OParserTest, TextureNamesMayNotLeaveTheContent)
{
	// Covers climbing out at once, an absolute path, a drive letter with a backslash, and a path
	// that enters a folder before climbing one level too far.
	for (const char* name : {"../../etc/passwd", "/abs/tex.png", "c:\\x.png", "a/../../b.png"}) {
		CQ3OWriter w;
		w.tex2 = name;
		w.pieces = {Q3OTrianglePiece("p")};
		EXPECT_NE(LoadError(w.Write()).find("texture name"), std::string::npos) << name;
	}
}

TEST_F(Q3OParserTest, PoolExhaustionIsAContentErrorAndKillStartsOver)
{
	CQ3OWriter w;
	w.pieces.push_back(Q3OPieceSpec{"root", {}, {}, 0, {}, {}});
	// A root plus as many children as the pool has places makes one piece too many.
	const int n = static_cast<int>(ModelRead::PiecePool<SQ3OPiece>::Size);
	for (int i = 1; i <= n; ++i) {
		w.pieces.push_back(Q3OPieceSpec{"", {}, {}, 0, {}, {}});
		w.pieces[0].children.push_back(i);
	}
	EXPECT_NE(LoadError(w.Write()).find("piece pool of 61440 pieces is exhausted"), std::string::npos);
	// A failed load does not hand its pieces back; the pool stays full until Kill.
	EXPECT_EQ(gQ3OParser.GetUsedPoolPieces(), ModelRead::PiecePool<SQ3OPiece>::Size);

	gQ3OParser.Kill();
	S3DModel small;
	CQ3OWriter one;
	one.pieces = {Q3OTrianglePiece("again")};
	files.Add("one.q3o", one.Write());
	// Loads without another Init, and the count of 1 below shows that the pool began again from
	// empty.
	gQ3OParser.Load(small, "one.q3o");
	EXPECT_EQ(gQ3OParser.GetUsedPoolPieces(), 1u);
	EXPECT_EQ(small.pieceObjects[0]->name, "again");
}
