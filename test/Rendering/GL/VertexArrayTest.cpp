// The legacy client-side vertex array with its draw calls recorded: strips,
// chunked long strips, the client states of each layout, and its growth.
#include "Rendering/GL/VertexArray.h"

#include "GLTestFixture.h"
#include "Rendering/GLRecorder.h"

#include <gtest/gtest.h>

namespace {
// Records draws and client state changes but not the pointer calls, so the expected lists below
// leave those out.
class VertexArrayTest : public RealGLTest {
protected:
	void SetUp() override
	{
		RealGLTest::SetUp();
		GL_RECORD(rec, DrawArrays);
		GL_RECORD(rec, EnableClientState);
		GL_RECORD(rec, DisableClientState);
		GL_RECORD(rec, ClientActiveTexture);
	}

	/// Appends a strip of n position-only vertices.
	static void Strip(CVertexArray& va, int n)
	{
		for (int i = 0; i < n; i++)
			va.AddVertex0(float(i), 0.0f, 0.0f);
		va.EndStrip();
	}

	CGLRecorder rec;
};
} // namespace

TEST_F(VertexArrayTest, EmptyArrayDrawsNothing)
{
	CVertexArray va(10);
	va.DrawArray0(GL_TRIANGLES);
	va.DrawArrayTNT(GL_TRIANGLES);
	EXPECT_TRUE(rec.Calls().empty());
}

TEST_F(VertexArrayTest, TheLastStripNeedsNoEnd)
{
	CVertexArray va(10);
	for (int i = 0; i < 3; i++)
		va.AddVertex0(float3(float(i), 1.0f, 0.0f));
	va.DrawArray0(GL_TRIANGLES, 12);
	ASSERT_EQ(va.NumStrips(), 1u);
	// Strip ends are kept in bytes: three vertices at a stride of 12 end at 36. Drawing closes the
	// open strip itself.
	EXPECT_EQ(va.StripEnds()[0], 36u);
	va.DrawArray0(GL_TRIANGLES, 12);
	EXPECT_EQ(va.NumStrips(), 1u) << "drawing again ends no second strip";
	EXPECT_EQ(rec.Texts(), (std::vector<std::string>{"glEnableClientState(0x8074)", "glDrawArrays(0x4, 0, 3)",
	                                                 "glDisableClientState(0x8074)", "glEnableClientState(0x8074)",
	                                                 "glDrawArrays(0x4, 0, 3)", "glDisableClientState(0x8074)"}));
}

TEST_F(VertexArrayTest, LongStripsAreDrawnInChunks)
{
	struct Case {
		GLenum mode;
		std::vector<int> strips;
		bool callback;
		std::vector<std::string> draws;
		const char* why;
	};
	// The chunk size is 10. Strip chunks repeat two vertices and so advance by 8; that even step
	// keeps the winding, and 20 vertices start at 0, 8 and 16. Triangles round the chunk down to
	// 9. Loops, fans and polygons refer back to their first vertex and cannot be cut.
	const Case cases[] = {
	    {GL_TRIANGLE_STRIP, {15}, false, {"0, 15"}, "15 is not above 1.5 chunks"},
	    {GL_TRIANGLE_STRIP, {20}, false, {"0, 10", "8, 10", "16, 4"}, "chunks overlap by two"},
	    {GL_TRIANGLE_STRIP, {13}, true, {"0, 10", "8, 5"}, "with a callback, above 1.25 chunks"},
	    {GL_TRIANGLE_STRIP, {12}, true, {"0, 12"}, "12 is not above 12.5"},
	    {GL_TRIANGLES, {30}, false, {"0, 9", "9, 9", "18, 9", "27, 3"}, "chunks of whole triangles"},
	    {GL_LINE_LOOP, {40}, false, {"0, 40"}, "loops are never split"},
	    {GL_TRIANGLE_FAN, {40}, false, {"0, 40"}, "fans neither"},
	    {GL_POLYGON, {40}, false, {"0, 40"}, "polygons neither"},
	    {GL_POINTS, {5, 25}, false, {"0, 5", "5, 10", "15, 10", "25, 5"}, "a second strip starts at the first's end"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		CVertexArray va(10);
		for (const int n : c.strips)
			Strip(va, n);
		rec.Clear();
		int callbacks = 0;
		// The lambda captures nothing, so it converts to a plain function pointer; the counter
		// travels through the data pointer.
		if (c.callback)
			va.DrawArraysCallback(
			    c.mode, 12, [](void* n) { ++*static_cast<int*>(n); }, &callbacks);
		else
			va.DrawArrays(c.mode, 12);
		std::vector<std::string> draws;
		// Takes the first vertex and the count and leaves out the mode. It relies on these draws
		// changing no client state, since those calls have one argument.
		for (const SGLCall& call : rec.Calls())
			draws.push_back(call.args[1] + ", " + call.args[2]);
		EXPECT_EQ(draws, c.draws);
		EXPECT_EQ(callbacks, c.callback ? 1 : 0) << "once per strip, not per chunk";
	}
}

TEST_F(VertexArrayTest, TheTwoTextureUnitLayoutLeavesUnitZeroActive)
{
	CVertexArray va(100);
	va.AddVertexTNT(float3(), 0.5f, 0.5f, float3(0, 1, 0), float3(1, 2, 3), float3(4, 5, 6));
	va.DrawArrayTNT(GL_POINTS);
	// The units are visited in one order to enable and in reverse to disable, so the last call
	// returns to the unit that came first.
	EXPECT_EQ(rec.Texts("glClientActiveTexture"),
	          (std::vector<std::string>{"glClientActiveTexture(0x84c0)", "glClientActiveTexture(0x84c1)",
	                                    "glClientActiveTexture(0x84c5)", "glClientActiveTexture(0x84c6)",
	                                    "glClientActiveTexture(0x84c6)", "glClientActiveTexture(0x84c5)",
	                                    "glClientActiveTexture(0x84c1)", "glClientActiveTexture(0x84c0)"}));
	// A client array left enabled would make a later draw read through an old pointer.
	EXPECT_EQ(rec.Count("glEnableClientState"), rec.Count("glDisableClientState"));
}

TEST_F(VertexArrayTest, ArraysGrowByDoublingAndKeepTheirContents)
{
	CVertexArray va(100);
	// 97 empty strips all end at 0, so the one vertex added next gives the 98th strip its end at
	// 12.
	for (int i = 0; i < 97; i++)
		va.EndStrip();
	va.AddVertex0(1.0f, 2.0f, 3.0f);
	va.EndStrip();
	EXPECT_EQ(va.StripEnds()[97], 12u) << "the 98th end survives the strip array's growth";
	EXPECT_EQ(va.StripEnds()[96], 0u);

	va.Initialize();
	const unsigned char colour[4] = {1, 2, 3, 4};
	for (int i = 0; i < 1000; i++)
		va.AddVertexC(float3(float(i), 0.0f, 0.0f), colour);
	// The colour's four bytes share one float slot, so a vertex takes 4 floats. Exactly 4000 also
	// shows that Initialize dropped the vertex from before.
	EXPECT_EQ(va.NumFloats(), 4000u);
	// Makes room for 500 vertices of 4 floats ahead of the AddVertexQC calls; no strips are added.
	va.EnlargeArrays(500, 0, 4);
	for (int i = 0; i < 500; i++)
		va.AddVertexQC(float3(float(i), 1.0f, 0.0f), colour);
	EXPECT_EQ(va.NumFloats(), 6000u);
	rec.Clear();
	va.DrawArrayC(GL_POINTS);
	// 6000 floats are 1500 vertices, and without an EndStrip they form one strip whose last chunk
	// starts at 1400.
	ASSERT_EQ(rec.Count("glDrawArrays"), 15u) << "a strip of 1500 in chunks of 100";
	EXPECT_EQ(rec.Texts("glDrawArrays").back(), "glDrawArrays(0x0, 1400, 100)");
}

TEST(VertexArrayInitSize, TooSmallAnInitialSizeIsFatal)
{
	// Has to exist before the checks, so that the fatal error is collected and can be compared.
	// The limits are met exactly at 1000 and 100, and one vertex more fails even with no strips.
	ScopedErrorBox boxes;
	CVertexArray va(10);
	va.CheckInitSize(1000, 100);
	EXPECT_TRUE(ScopedErrorBox::Boxes().empty());
	va.CheckInitSize(1001, 0);
	EXPECT_EQ(ScopedErrorBox::Boxes(),
	          std::vector<std::string>{"Rendering error: Vertex array initial size is too small"});
}
