// The vertex layouts: each table matches its structure member by member, and a
// colour of unsigned bytes reaches a shader normalised.
#include "System/GL/VertexArrayTypes.h"

#include "GLTestFixture.h"
#include "GLTestProgram.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GLTestImage.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

namespace {
/// The member's offset read from its member pointer, independently of the table.
template <typename T, typename M> std::uintptr_t OffsetOf(M T::*member)
{
	// Relies on the ABI storing a pointer to a data member as its byte offset in a ptrdiff_t.
	// bit_cast needs equal sizes, so a platform with a smaller member pointer fails to compile.
	return static_cast<std::uintptr_t>(std::bit_cast<std::ptrdiff_t>(member));
}

// One expected attribute. isFloat settles both the component type and, inverted, the normalise
// flag, since the byte colours are the normalised ones.
struct SMemberRow {
	std::string name;
	std::uint32_t count;
	bool isFloat;
	std::uintptr_t offset;
};

// Compares a layout's table with the expected rows, which have to be in attribute order because
// the index is checked against the position.
template <typename T> void ExpectTable(std::size_t size, const std::vector<SMemberRow>& rows)
{
	SCOPED_TRACE(T::Name());
	EXPECT_EQ(sizeof(T), size);
	// The loop below indexes the table by row, so a different length has to end the check here.
	ASSERT_EQ(T::attributeDefs.size(), rows.size());
	for (std::size_t i = 0; i < rows.size(); i++) {
		const AttributeDef& d = T::attributeDefs[i];
		SCOPED_TRACE(rows[i].name);
		EXPECT_EQ(d.name, rows[i].name);
		EXPECT_EQ(d.index, i);
		EXPECT_EQ(d.count, rows[i].count);
		EXPECT_EQ(d.type, rows[i].isFloat ? GLenum(GL_FLOAT) : GLenum(GL_UNSIGNED_BYTE));
		EXPECT_EQ(d.normalize, !rows[i].isFloat) << "the colour alone is normalised";
		// The stride is the size of the whole vertex, since the members are interleaved in one
		// buffer.
		EXPECT_EQ(d.stride, size);
		EXPECT_EQ(d.offset, rows[i].offset);
	}
}
} // namespace

TEST(VertexArrayTypes, TablesMatchTheStructures)
{
	ExpectTable<VA_TYPE_0>(12, {{"pos", 3, true, OffsetOf(&VA_TYPE_0::pos)}});
	ExpectTable<VA_TYPE_N>(24, {{"pos", 3, true, 0}, {"normal", 3, true, OffsetOf(&VA_TYPE_N::normal)}});
	ExpectTable<VA_TYPE_C>(16, {{"pos", 3, true, 0}, {"color", 4, false, OffsetOf(&VA_TYPE_C::color)}});
	// u and v are separate members but one attribute: the row starts at u, and its count of 2 also
	// covers v, which has to follow directly.
	ExpectTable<VA_TYPE_T>(20, {{"pos", 3, true, 0}, {"uv", 2, true, OffsetOf(&VA_TYPE_T::u)}});
	ExpectTable<VA_TYPE_T4>(28, {{"pos", 3, true, 0}, {"uv", 4, true, OffsetOf(&VA_TYPE_T4::uv)}});
	ExpectTable<VA_TYPE_TN>(32, {{"pos", 3, true, 0},
	                             {"uv", 2, true, OffsetOf(&VA_TYPE_TN::u)},
	                             {"normal", 3, true, OffsetOf(&VA_TYPE_TN::normal)}});
	ExpectTable<VA_TYPE_TC>(24, {{"pos", 3, true, 0},
	                             {"uv", 2, true, OffsetOf(&VA_TYPE_TC::u)},
	                             {"color", 4, false, OffsetOf(&VA_TYPE_TC::color)}});
	ExpectTable<VA_TYPE_TC3>(28, {{"pos", 3, true, 0},
	                              {"uvw", 3, true, OffsetOf(&VA_TYPE_TC3::uvw)},
	                              {"color", 4, false, OffsetOf(&VA_TYPE_TC3::color)}});
	// The offsets add up from the members before: 12, then 12 + 12 = 24, 24 + 16 = 40 and 40 + 12
	// = 52, with four colour bytes bringing the size to 56.
	ExpectTable<VA_TYPE_PROJ>(56, {{"pos", 3, true, 0},
	                               {"uvw", 3, true, 12},
	                               {"uvInfo", 4, true, 24},
	                               {"aparams", 3, true, 40},
	                               {"color", 4, false, 52}});
	// The rows above are written as plain numbers, so these lines tie them to the structure
	// itself.
	EXPECT_EQ(OffsetOf(&VA_TYPE_PROJ::uvInfo), 24u);
	EXPECT_EQ(OffsetOf(&VA_TYPE_PROJ::aparams), 40u);
	EXPECT_EQ(OffsetOf(&VA_TYPE_PROJ::color), 52u);
	ExpectTable<VA_TYPE_TNT>(56, {{"pos", 3, true, 0},
	                              {"uv", 2, true, 12},
	                              {"normal", 3, true, OffsetOf(&VA_TYPE_TNT::normal)},
	                              {"uvw1", 3, true, OffsetOf(&VA_TYPE_TNT::uvw1)},
	                              {"uvw2", 3, true, OffsetOf(&VA_TYPE_TNT::uvw2)}});
	// With a position of two floats the next member starts at 8 instead of 12.
	ExpectTable<VA_TYPE_2D0>(8, {{"pos", 2, true, 0}});
	ExpectTable<VA_TYPE_2DC>(12, {{"pos", 2, true, 0}, {"color", 4, false, OffsetOf(&VA_TYPE_2DC::color)}});
	ExpectTable<VA_TYPE_2DT>(16, {{"pos", 2, true, 0}, {"uv", 2, true, OffsetOf(&VA_TYPE_2DT::u)}});
	ExpectTable<VA_TYPE_2DTC>(20, {{"pos", 2, true, 0},
	                               {"uv", 2, true, OffsetOf(&VA_TYPE_2DTC::u)},
	                               {"color", 4, false, OffsetOf(&VA_TYPE_2DTC::color)}});
	ExpectTable<VA_TYPE_2DTC3>(24, {{"pos", 2, true, 0},
	                                {"uvw", 3, true, OffsetOf(&VA_TYPE_2DTC3::uvw)},
	                                {"color", 4, false, OffsetOf(&VA_TYPE_2DTC3::color)}});
}

using VertexLayoutGL = RealGLTest;

TEST_F(VertexLayoutGL, ColourBytesReachTheShaderNormalised)
{
	CGLTestTarget target(4, 4);
	// Cleared to zero in every channel, so a draw that covers nothing reads back as neither the
	// green of success nor the red of failure.
	target.Clear(0.0f, 0.0f, 0.0f, 0.0f);
	// The shader writes what it got into the target; 0.502 comes back as 128.
	const std::string vs = "#version 150 compatibility\nin vec3 apos;\nin vec4 acolor;\nout vec4 vcolor;\n"
	                       "void main() { vcolor = acolor; gl_Position = vec4(apos, 1.0); }\n";
	// The comparison is made in the shader, before the target's precision can affect it. Bytes
	// passed on without normalising would arrive as 255 and 128 and turn the pixel red.
	const std::string fs = "#version 150\nin vec4 vcolor;\nout vec4 outColor;\n"
	                       "void main() { outColor = all(lessThan(abs(vcolor - vec4(1.0, 1.0, 0.0, 128.0 / 255.0)), "
	                       "vec4(1e-5))) ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(1.0, 0.0, 0.0, 1.0); }\n";
	// The shader's inputs are the table's names, pos and color, with an a in front.
	const CGLTestProgram program = CGLTestProgram::ForLayout<VA_TYPE_C>(vs, fs);
	ASSERT_TRUE(program.IsLinked()) << program.log;

	SColor colour;
	colour.r = 255;
	colour.g = 255;
	colour.b = 0;
	// 255 and 0 test the ends of the range; 128 tests a value between them, which should arrive as
	// 128/255, about 0.50196.
	colour.a = 128;
	TypedRenderBuffer<VA_TYPE_C> rb(8, 8);
	// The vertex shader passes positions through, so corners at -1 and 1 cover the whole target.
	// They share one colour, so interpolation cannot change what a pixel receives.
	rb.AddQuadTrianglesImpl({{-1, 1, 0}, colour}, {{1, 1, 0}, colour}, {{1, -1, 0}, colour}, {{-1, -1, 0}, colour});
	program.Enable();
	rb.DrawElements(GL_TRIANGLES);
	CGLTestProgram::Disable();
	EXPECT_EQ(target.ReadBack().Pixel(1, 1), (std::array<int, 4>{0, 255, 0, 255}))
	    << "green: the shader saw (1, 1, 0, 128/255)";
}
