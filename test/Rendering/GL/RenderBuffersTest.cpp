// Render buffers on Mesa's software renderer with their draw calls recorded:
// only the new part is uploaded and only the undrawn part drawn, the end of the
// frame resets everything but frozen buffers, the quad operations' indices, the
// default shader sources, and a golden of quads of the eight default layouts.
#include "Rendering/GL/RenderBuffers.h"

#include "GLTestFixture.h"
#include "GLTestProgram.h"
#include "Rendering/GLRecorder.h"
#include "Rendering/GLTestImage.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {
// A vertex of this layout is three floats, 12 bytes. The byte offsets expected in the upload tests
// rest on that.
VA_TYPE_0 P(float x, float y)
{
	return {{x, y, 0.0f}};
}

class RenderBuffersTest : public RealGLTest {
protected:
	void SetUp() override
	{
		// The context has to be there first, as the recorder hooks GL functions that are loaded
		// with it. The recorded calls still reach the driver: a later test reads the uploaded data
		// back.
		RealGLTest::SetUp();
		GL_RECORD(rec, DrawArrays);
		GL_RECORD(rec, DrawElementsBaseVertex);
		GL_RECORD(rec, BufferSubData);
	}
	CGLRecorder rec;
};
} // namespace

TEST_F(RenderBuffersTest, DrawsOnlyWhatWasNotDrawnAndUploadsOnlyWhatIsNew)
{
	// Room for 16 vertices, so the nine added here never make the stream grow, which would upload
	// everything again.
	TypedRenderBuffer<VA_TYPE_0> rb(16, 16);
	rb.AddVertices({P(0, 0), P(1, 0), P(1, 1)});
	rb.DrawArrays(GL_TRIANGLES, true);
	rb.DrawArrays(GL_TRIANGLES, true);
	EXPECT_EQ(rec.Texts("glDrawArrays"), std::vector<std::string>{"glDrawArrays(0x4, 0, 3)"});
	EXPECT_EQ(rb.NumSubmits(false), 1u) << "the second draw neither draws nor counts";

	rec.Clear();
	rb.AddVertices({P(0, 0), P(0, 1), P(1, 1)});
	rb.DrawArrays(GL_TRIANGLES, false);
	rb.AddVertices({P(2, 0), P(2, 1), P(3, 1)});
	rb.DrawArrays(GL_TRIANGLES, true);
	// The first draw covers vertices 3 to 5 and leaves them pending. The second starts at 3 again
	// and takes six, 3 to 8, with the new ones.
	EXPECT_EQ(rec.Texts("glDrawArrays"),
	          (std::vector<std::string>{"glDrawArrays(0x4, 3, 3)", "glDrawArrays(0x4, 3, 6)"}))
	    << "a draw that does not consume leaves its range pending";
	// At 12 bytes a vertex, offset 36 is vertex 3 and offset 72 is vertex 6. The vertices drawn
	// twice are not sent twice.
	EXPECT_EQ(rec.Texts("glBufferSubData"), (std::vector<std::string>{"glBufferSubData(0x8892, 36, 36, ptr)",
	                                                                  "glBufferSubData(0x8892, 72, 36, ptr)"}))
	    << "each vertex is uploaded once";
}

TEST_F(RenderBuffersTest, IndexedDrawsCountTheVerticesAsDrawn)
{
	TypedRenderBuffer<VA_TYPE_0> rb(16, 16);
	rb.AddVertices({P(0, 0), P(1, 0), P(1, 1)});
	rb.DrawElements(GL_TRIANGLES);
	EXPECT_TRUE(rec.Texts("glDrawElementsBaseVertex").empty()) << "pending vertices, no indices: nothing";
	rb.AddIndices({0, 1, 2});
	rb.DrawElements(GL_TRIANGLES);
	rb.DrawArrays(GL_TRIANGLES);
	// 0x1405 is GL_UNSIGNED_INT, and the null offset means the first index.
	EXPECT_EQ(rec.Texts("glDrawElementsBaseVertex"),
	          std::vector<std::string>{"glDrawElementsBaseVertex(0x4, 3, 0x1405, null, 0)"});
	EXPECT_TRUE(rec.Texts("glDrawArrays").empty()) << "after an indexed draw no vertex is pending";

	rec.Clear();
	rb.AddQuadTrianglesImpl(P(0, 0), P(1, 0), P(1, 1), P(0, 1));
	// No index refers to this vertex, yet the indexed draw inside Submit counts it as drawn. Loose
	// vertices that must show have to be added after the indexed draw, as the ring test does.
	rb.AddVertices({P(5, 5)});
	rb.Submit(GL_POINTS);
	// The three indices drawn before are skipped: 3 * 4 bytes = 12. The base vertex stays 0, since
	// the quad's indices already count from the start of the buffer.
	EXPECT_EQ(rec.Texts("glDrawElementsBaseVertex"),
	          std::vector<std::string>{"glDrawElementsBaseVertex(0x0, 6, 0x1405, 12, 0)"});
	EXPECT_TRUE(rec.Texts("glDrawArrays").empty()) << "the indexed part took every vertex";
	// The two indexed draws that reached GL. The early one without indices does not count, and
	// clearing the recorder leaves the buffer's own counter alone.
	EXPECT_EQ(rb.NumSubmits(true), 2u);
}

TEST_F(RenderBuffersTest, RingStreamsDrawTheCurrentCopy)
{
	// In this mode each swap moves on to another copy within one larger buffer, so offsets must
	// include the start of the current copy.
	TypedRenderBuffer<VA_TYPE_0> rb(8, 8, IStreamBufferConcept::SB_PERSISTENTMAP);
	for (int frame = 0; frame < 2; frame++) {
		rb.AddQuadTrianglesImpl(P(0, 0), P(1, 0), P(1, 1), P(0, 1));
		rb.DrawElements(GL_TRIANGLES);
		rb.AddVertices({P(0, 0)});
		rb.DrawArrays(GL_POINTS);
		rb.SwapBuffer();
		IStreamBufferConcept::PutBufferLocks();
	}
	// Each copy holds 8 vertices and 8 indices. In frame 1 the indices begin at 8 * 4 = 32 bytes,
	// and base vertex 8 shifts the quad's indices 0 to 3 onto vertices 8 to 11.
	EXPECT_EQ(rec.Texts("glDrawElementsBaseVertex"),
	          (std::vector<std::string>{"glDrawElementsBaseVertex(0x4, 6, 0x1405, null, 0)",
	                                    "glDrawElementsBaseVertex(0x4, 6, 0x1405, 32, 8)"}))
	    << "frame 1: indices and vertices both in copy 1";
	// The loose vertex follows the quad's four: 0 + 4 = 4 in the first copy, 8 + 4 = 12 in the
	// second.
	EXPECT_EQ(rec.Texts("glDrawArrays"),
	          (std::vector<std::string>{"glDrawArrays(0x0, 4, 1)", "glDrawArrays(0x0, 12, 1)"}));
}

TEST_F(RenderBuffersTest, AGrownStreamGetsEverythingAgain)
{
	// The capacity of 2 is used up by the first two vertices, so the next three force the stream
	// to grow to hold 5.
	TypedRenderBuffer<VA_TYPE_0> rb(2, 0);
	rb.AddVertices({P(0, 0), P(1, 0)});
	rb.DrawArrays(GL_POINTS, false);
	// Drops the first upload, leaving only what follows the growth to be counted.
	rec.Clear();
	rb.AddVertices({P(2, 0), P(3, 0), P(4, 0)});
	rb.DrawArrays(GL_POINTS);
	ASSERT_EQ(rec.Texts("glBufferSubData").size(), 1u);
	EXPECT_EQ(rec.CallsOf("glBufferSubData").at(0).args[1], "0") << "the rebuilt stream is filled from its start";
	EXPECT_EQ(rb.elemsCapacity, rb.GetBuffersCapacity().first);

	// Read back from the driver because the first two vertices were uploaded before the growth:
	// had only the new part been sent, they would be lost. Each x equals its index, so a shifted
	// vertex shows too.
	std::vector<VA_TYPE_0> onGPU(5);
	rb.elemsBuffer->Bind();
	glGetBufferSubData(GL_ARRAY_BUFFER, 0, 5 * sizeof(VA_TYPE_0), onGPU.data());
	rb.elemsBuffer->Unbind();
	for (int i = 0; i < 5; i++)
		EXPECT_EQ(onGPU[i].pos.x, static_cast<float>(i)) << i;
}

TEST_F(RenderBuffersTest, SwapsResetTheFrameAndKeepTheLargestSizes)
{
	TypedRenderBuffer<VA_TYPE_0> rb(4, 4);
	struct Frame {
		std::size_t elems;
		std::size_t indcs;
		std::pair<std::size_t, std::size_t> maxSizes;
	};
	// The largest sizes are compared as a pair, vertices first and indices only on a tie. So {50,
	// 1000} does not replace {100, 500} despite its 1000 indices, while {101, 0} does and takes
	// the index count down to 0. The two numbers always come from the same frame.
	const Frame frames[] = {{100, 500, {100, 500}}, {100, 200, {100, 500}}, {50, 1000, {100, 500}}, {101, 0, {101, 0}}};
	for (const Frame& f : frames) {
		SCOPED_TRACE(f.elems);
		const std::vector<VA_TYPE_0> verts(f.elems);
		const std::vector<std::uint32_t> indcs(f.indcs);
		rb.AddVertices(verts.data(), verts.size());
		// The last frame passes a count of 0, with a pointer that may be null for an empty vector.
		rb.AddIndices(indcs.data(), indcs.size());
		// The indices are never drawn, so the swap has to drop pending ones as well.
		rb.DrawArrays(GL_POINTS);
		rb.SwapBuffer();
		EXPECT_EQ(rb.maxSizes, f.maxSizes);
		// The terms are unsigned counts, so a sum of 0 checks them all at once.
		EXPECT_EQ(rb.SumElems() + rb.SumIndcs() + rb.NumSubmits(false), 0u);
		EXPECT_EQ(rb.elemsDrawn + rb.elemsUploaded, 0u);
	}
}

TEST_F(RenderBuffersTest, FrozenBuffersDrawTheirWholeContentsEveryFrame)
{
	TypedRenderBuffer<VA_TYPE_0> rb(4, 8);
	rb.AddQuadTrianglesImpl(P(0, 0), P(1, 0), P(1, 1), P(0, 1));
	// Filling and uploading come before the freeze: from then on appends are ignored and draws
	// upload nothing.
	rb.UploadVBO();
	rb.UploadEBO();
	rb.frozen = true;
	rb.AddVertices({P(9, 9)});
	rb.AddQuadLinesImpl(P(0, 0), P(1, 0), P(1, 1), P(0, 1));
	rb.MakeQuadsTrianglesImpl(P(0, 0), P(1, 0), P(1, 1), P(0, 1), 1, 1);
	EXPECT_EQ(rb.SumElems(), 4u) << "appends are ignored";
	rec.Clear();
	for (int frame = 0; frame < 2; frame++) {
		// An ordinary buffer would be empty after the first swap and the second round would draw
		// nothing. The frozen one draws the same six indices again.
		rb.DrawElements(GL_TRIANGLES);
		rb.SwapBuffer();
	}
	EXPECT_EQ(rec.Count("glDrawElementsBaseVertex"), 2u);
	EXPECT_EQ(rec.Count("glBufferSubData"), 0u) << "nothing is uploaded again";
	EXPECT_EQ(rb.SumIndcs(), 6u);
}

// A plain TEST without a GL context, so the buffers here are only appended to and read, never
// uploaded or drawn.
TEST(RenderBufferQuads, QuadOperationsIndexTheirVertices)
{
	TypedRenderBuffer<VA_TYPE_0> rb(0, 0);
	rb.AddQuadTrianglesImpl(P(0, 0), P(1, 0), P(1, 1), P(0, 1));
	// The corners are 0 to 3 in the order given. Both triangles, (3, 0, 1) and (3, 1, 2), share
	// the diagonal from 3 to 1.
	EXPECT_EQ(std::vector<std::uint32_t>(rb.Indices().begin(), rb.Indices().end()),
	          (std::vector<std::uint32_t>{3, 0, 1, 3, 1, 2}));
	rb.AddQuadLinesImpl(P(0, 0), P(1, 0), P(1, 1), P(0, 1));
	// The second quad's vertices are 4 to 7, so its indices are offset by the four already there.
	// The last pair, 7 and 4, closes the outline. The first six indices belong to the triangles.
	EXPECT_EQ(std::vector<std::uint32_t>(rb.Indices().begin() + 6, rb.Indices().end()),
	          (std::vector<std::uint32_t>{4, 5, 5, 6, 6, 7, 7, 4}));

	TypedRenderBuffer<VA_TYPE_C> grid(0, 0);
	SColor black;
	SColor white;
	white.i = 0xFFFFFFFF;
	// Two cells across and one down need (2 + 1) * (1 + 1) = 6 vertices and 2 * 6 = 12 indices.
	grid.MakeQuadsTrianglesImpl({{0, 0, 0}, black}, {{4, 0, 0}, white}, {{4, 2, 0}, white}, {{0, 2, 0}, black}, 2, 1);
	ASSERT_EQ(grid.SumElems(), 6u);
	ASSERT_EQ(grid.SumIndcs(), 12u);
	// Vertices go row by row, three to a row, so below vertex 0 lies vertex 3. The first cell has
	// corners 0, 1, 3 and 4.
	EXPECT_EQ(std::vector<std::uint32_t>(grid.Indices().begin(), grid.Indices().begin() + 6),
	          (std::vector<std::uint32_t>{0, 3, 1, 1, 3, 4}));
	EXPECT_EQ(grid.Vertices()[1].pos.x, 2.0f);
	EXPECT_EQ(grid.Vertices()[4].pos.y, 2.0f);
	// Halfway from 0 to 255 is 127.5, which must come out as 128.
	EXPECT_EQ(grid.Vertices()[1].color.r, 128) << "each colour byte interpolated";

	TypedRenderBuffer<VA_TYPE_0> line(0, 0);
	line.MakeQuadsTrianglesImpl(P(0, 0), P(2, 0), P(2, 2), P(0, 2), 2, 0);
	ASSERT_EQ(line.SumElems(), 3u) << "no divisions down: one row";
	EXPECT_EQ(line.Vertices()[1].pos.x, 1.0f);
	// With 0 divisions a plain row / divisions would be 0 / 0, which is NaN.
	EXPECT_FALSE(std::isnan(line.Vertices()[2].pos.y));
	EXPECT_EQ(line.SumIndcs(), 0u);
	line.MakeQuadsTrianglesImpl(P(0, 0), P(2, 0), P(2, 2), P(0, 2), 1, -1);
	// The 3 vertices are those of the call before.
	EXPECT_EQ(line.SumElems(), 3u) << "negative divisions: nothing";
}

TEST(RenderBufferShader, SourcesOfTheColouredTwoDimensionalLayout)
{
	// The texts are compared to the last character, mixed "\r\n" and "\n" included, so a change of
	// the generator's whitespace has to be made here as well.
	const std::string explicitVS = RenderBufferShader<VA_TYPE_2DC>::MakeVertexSource(true);
	EXPECT_EQ(explicitVS,
	          "\n// Version and extensions\n#version 150 compatibility\r\n#extension "
	          "GL_ARB_explicit_attrib_location : require\n\n// VS input attributes\nlayout(location = 0) in "
	          "vec2 apos;\r\nlayout(location = 1) in vec4 acolor;\r\n\n\n//uniform mat4 transformMatrix = "
	          "mat4(1.0);\n\n// VS output attributes\nout Data {\r\n\tvec4 vcolor;\r\n};\n\nvoid main() "
	          "{\n\tvcolor = acolor;\r\n\n\tgl_Position = gl_ModelViewProjectionMatrix * vec4(apos, 0.0, "
	          "1.0);\n}\n");
	// Without explicit locations the source names no index. Whoever links it must bind the
	// attributes first, as CGLTestProgram does with the prefixed names.
	const std::string plainVS = RenderBufferShader<VA_TYPE_2DC>::MakeVertexSource(false);
	EXPECT_EQ(plainVS, "\n// Version and extensions\n#version 150 compatibility\n\n// VS input attributes\nin vec2 "
	                   "apos;\r\nin vec4 acolor;\r\n\n\n//uniform mat4 transformMatrix = mat4(1.0);\n\n// VS output "
	                   "attributes\nout Data {\r\n\tvec4 vcolor;\r\n};\n\nvoid main() {\n\tvcolor = acolor;\r\n\n\tgl_"
	                   "Position = gl_ModelViewProjectionMatrix * vec4(apos, 0.0, 1.0);\n}\n");
	// With the default alphaCtrl the sum in AlphaDiscard is at least 1, so nothing is discarded.
	// With (0.5, 1, 0, 0) an alpha of 0.7 gives 1 and stays, while 0.3 gives 0 and is discarded.
	const std::string fs = RenderBufferShader<VA_TYPE_2DC>::MakeFragmentSource();
	EXPECT_EQ(fs, "\n// Version and extensions\n#version 150\n\nuniform sampler2D tex;\nuniform vec4 ucolor = "
	              "vec4(1.0);\n\n// FS input attributes\nin Data {\r\n\tvec4 vcolor;\r\n};\n\n// FS output "
	              "attributes\nout vec4 outColor;\n\nuniform vec4 alphaCtrl = vec4(0.0, 0.0, 0.0, 1.0); //always "
	              "pass\n\nbool AlphaDiscard(float a) {\n\tfloat alphaTestGT = float(a > alphaCtrl.x) * "
	              "alphaCtrl.y;\n\tfloat alphaTestLT = float(a < alphaCtrl.x) * alphaCtrl.z;\n\n\treturn "
	              "((alphaTestGT + alphaTestLT + alphaCtrl.w) == 0.0);\n}\n\nvoid main() {\n\toutColor = "
	              "vcolor;\n\toutColor *= ucolor;\n\tif (AlphaDiscard(outColor.a))\n\t\tdiscard;\n\n}\n");

	const std::string positionOnly = RenderBufferShader<VA_TYPE_0>::MakeVertexSource(false);
	// GLSL allows no empty interface block, so a layout with nothing to pass on must leave the
	// whole block out.
	EXPECT_NE(positionOnly.find("// VS output attributes\n\n\nvoid main() {\n\n\tgl_Position = "
	                            "gl_ModelViewProjectionMatrix * vec4(apos, 1.0);"),
	          std::string::npos)
	    << "no varyings: no block" << positionOnly;
	// Bytes described with a false last field become an unsigned vector, unlike the vec4 of acolor
	// above. A single component gives the bare scalar type.
	EXPECT_EQ(RenderBufferShader<VA_TYPE_C>::TypeToString({"c", 1, 4, GL_UNSIGNED_BYTE, 16, 12, false}), "uvec4");
	EXPECT_EQ(RenderBufferShader<VA_TYPE_C>::TypeToString({"f", 1, 1, GL_FLOAT, 16, 12, false}), "float");
}

namespace {
/// A 2x2 texture: red, green / blue, white.
GLuint CheckerTexture()
{
	const std::uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
	GLuint tex = 0;
	glGenTextures(1, &tex);
	glBindTexture(GL_TEXTURE_2D, tex);
	glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
	// The default minifying filter reads mipmaps, and with only level 0 the texture would be
	// incomplete. Nearest filtering also keeps the four texels sharp in the golden.
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	// Left bound on purpose: the quads are drawn with it through the sampler's default unit 0. The
	// caller deletes it.
	return tex;
}

// Expects values from 0 to 255; the casts keep only the low eight bits of others.
SColor Rgba(int r, int g, int b, int a)
{
	SColor c;
	c.r = static_cast<std::uint8_t>(r);
	c.g = static_cast<std::uint8_t>(g);
	c.b = static_cast<std::uint8_t>(b);
	c.a = static_cast<std::uint8_t>(a);
	return c;
}

/// One cell of the 4 x 2 grid in clip space, as (left, bottom, right, top).
std::array<float, 4> Cell(int i)
{
	// Cells 0 to 3 form the upper row, 4 to 7 the lower. Each is 0.5 wide and 1 high, less a
	// margin of a tenth on every side: cell 6 starts at (0, -1) and gives (0.05, -0.9, 0.45,
	// -0.1).
	const float x0 = -1.0f + 0.5f * static_cast<float>(i % 4);
	const float y0 = i < 4 ? 0.0f : -1.0f;
	return {x0 + 0.05f, y0 + 0.1f, x0 + 0.45f, y0 + 0.9f};
}

/// Draws a quad of layout T with its default program into cell i.
template <typename T, typename MakeVertex> void DrawCell(int i, MakeVertex make, std::string& failures)
{
	const CGLTestProgram program =
	    CGLTestProgram::ForLayout<T>(RenderBufferShader<T>::MakeVertexSource(globalRendering->supportExplicitAttribLoc),
	                                 RenderBufferShader<T>::MakeFragmentSource());
	if (!program.IsLinked()) {
		// Collected instead of asserted, so one layout that does not link leaves the others to be
		// drawn and reported.
		failures += std::string(T::Name()) + ": " + program.log + "\n";
		return;
	}
	const std::array<float, 4> c = Cell(i);
	TypedRenderBuffer<T> rb(4, 6);
	// The corners run top left, top right, bottom right, bottom left. Since v is 1 at the top, the
	// texture's first row, red and green, appears at the bottom. The half-transparent last corner
	// makes blending visible.
	rb.AddQuadTrianglesImpl(
	    make(c[0], c[3], 0.0f, 1.0f, Rgba(255, 0, 0, 255)), make(c[2], c[3], 1.0f, 1.0f, Rgba(0, 255, 0, 255)),
	    make(c[2], c[1], 1.0f, 0.0f, Rgba(0, 0, 255, 255)), make(c[0], c[1], 0.0f, 0.0f, Rgba(255, 255, 0, 128)));
	program.Enable();
	rb.DrawElements(GL_TRIANGLES);
	CGLTestProgram::Disable();
}
} // namespace

using RenderBufferGolden = RealGLTest;

TEST_F(RenderBufferGolden, QuadsOfTheEightDefaultLayouts)
{
	// At 64 x 32 pixels each of the 4 x 2 cells gets 16 x 16.
	CGLTestTarget target(64, 32);
	target.Clear(0.1f, 0.1f, 0.1f, 1.0f);
	// The default vertex shaders multiply by the fixed-function matrices. Only with both at
	// identity do the positions from Cell arrive as clip space.
	glMatrixMode(GL_PROJECTION);
	glLoadIdentity();
	glMatrixMode(GL_MODELVIEW);
	glLoadIdentity();
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	const GLuint tex = CheckerTexture();
	std::string failures;
	using C = SColor;
	// DrawCell hands every maker the same position, texture coordinates and colour; each one drops
	// what its layout has no field for.
	DrawCell<VA_TYPE_0>(
	    0,
	    [](float x, float y, float, float, C) {
		    return VA_TYPE_0{{x, y, 0}};
	    },
	    failures);
	DrawCell<VA_TYPE_C>(
	    1,
	    [](float x, float y, float, float, C c) {
		    return VA_TYPE_C{{x, y, 0}, c};
	    },
	    failures);
	DrawCell<VA_TYPE_T>(
	    2,
	    [](float x, float y, float u, float v, C) {
		    return VA_TYPE_T{{x, y, 0}, u, v};
	    },
	    failures);
	DrawCell<VA_TYPE_TC>(
	    3,
	    [](float x, float y, float u, float v, C c) {
		    return VA_TYPE_TC{{x, y, 0}, u, v, c};
	    },
	    failures);
	DrawCell<VA_TYPE_2D0>(
	    4,
	    [](float x, float y, float, float, C) {
		    return VA_TYPE_2D0{x, y};
	    },
	    failures);
	DrawCell<VA_TYPE_2DC>(
	    5,
	    [](float x, float y, float, float, C c) {
		    return VA_TYPE_2DC{x, y, c};
	    },
	    failures);
	DrawCell<VA_TYPE_2DT>(
	    6,
	    [](float x, float y, float u, float v, C) {
		    return VA_TYPE_2DT{x, y, u, v};
	    },
	    failures);
	DrawCell<VA_TYPE_2DTC>(
	    7,
	    [](float x, float y, float u, float v, C c) {
		    return VA_TYPE_2DTC{x, y, u, v, c};
	    },
	    failures);
	glDisable(GL_BLEND);
	glDeleteTextures(1, &tex);
	// Checked before the image, so a layout that did not link is named with its log and not only
	// seen as an empty cell.
	EXPECT_TRUE(failures.empty()) << failures;
	EXPECT_TRUE(MatchesGolden(target.ReadBack(), "render-buffer-default-layouts", {2, 0.01}));
}

TEST_F(RenderBufferGolden, GlobalBuffersLiveFromInitToKill)
{
	RenderBuffer::InitStatic();
	TypedRenderBuffer<VA_TYPE_C>& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_C>();
	EXPECT_STREQ(rb.GetBufferName(), "VA_TYPE_C");
	EXPECT_EQ(rb.initCapacity, (std::pair<std::size_t, std::size_t>{1048576, 2097152}));
	EXPECT_EQ(RenderBuffer::GetTypedBuffer<VA_TYPE_TNT>().initCapacity, (std::pair<std::size_t, std::size_t>{0, 0}));
	rb.AddVertices({{{0, 0, 0}, SColor()}, {{1, 0, 0}, SColor()}});
	// Nothing was drawn or swapped by the test itself: the end of the frame alone has to reach the
	// global buffers.
	globalRendering->SwapBuffers(true, false);
	EXPECT_EQ(rb.SumElems(), 0u) << "the frame's end swaps every buffer";
	EXPECT_EQ(rb.maxSizes.first, 2u);

	// The capture must be in place before KillStatic, which writes the line. Its 2 is the largest
	// vertex count, kept over the swap above.
	CLogCapture log;
	RenderBuffer::KillStatic();
	EXPECT_NE(log.AllText().find("[RenderBuffer::KillStatic] Type = VA_TYPE_C max size/init. capacity/curr. capacity: "
	                             "VBO = {2, 1048576, 1048576}, EBO = {0, 2097152, 2097152}"),
	          std::string::npos)
	    << log.AllText();
	EXPECT_TRUE(RenderBuffer::AllRenderBuffers().empty());
}

TEST_F(RenderBufferGolden, AProcessLeavingWithTheGlobalBuffersAliveExitsCleanly)
{
	// An X error ends the program through exit() from wherever it was: the global buffers
	// were never killed, and the statics go in whatever order they were made.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// In the threadsafe style the child process runs the test from its start, with a fixture and
	// context of its own. std::exit runs the destructors of statics but not those of locals or the
	// fixture, so the global buffers go while the fixture still stands. A crash on the way would
	// change the exit code from 0.
	EXPECT_EXIT(
	    {
		    RenderBuffer::InitStatic();
		    RenderBuffer::GetTypedBuffer<VA_TYPE_C>().AddVertices({{{0, 0, 0}, SColor()}});
		    std::exit(0);
	    },
	    testing::ExitedWithCode(0), "");
}
