// The decal draw's buffer work on Mesa's software renderer, its GL calls recorded:
// growth to the list's capacity with the twelve instance attributes, then uploads of
// only the marked runs, read back from the buffer.
#include "Rendering/Env/Decals/GroundDecalHandler.h"

#include "../../GL/GLTestFixture.h"
#include "../../GLRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {
// Calls UploadInstances without drawing and checks the buffer traffic it causes. The handler is
// built while hasDecals is false, then switched on, and the GL functions are hooked last. A first
// upload allocates the buffer and sends the whole list; later ones send what decalsUpdateList has
// marked, and clear the marks.
class GroundDecalDrawGLTest : public RealGLTest {
protected:
	void SetUp() override
	{
		RealGLTest::SetUp();
		IGroundDecalDrawer::hasDecals = false;
		handler = std::make_unique<CGroundDecalHandler>();
		IGroundDecalDrawer::hasDecals = true;
		// The buffer is sized by the list's capacity, not its length, so this reserve fixes the
		// allocation the growth test expects.
		handler->decals.reserve(65536);
		GL_RECORD(rec, BufferData);
		GL_RECORD(rec, BufferSubData);
		GL_RECORD(rec, VertexAttribPointer);
		GL_RECORD(rec, VertexAttribIPointer);
		GL_RECORD(rec, VertexAttribDivisor);
		GL_RECORD(rec, EnableVertexAttribArray);
		GL_RECORD(rec, DisableVertexAttribArray);
		rec.Clear();
	}
	void TearDown() override
	{
		handler.reset();
		IGroundDecalDrawer::hasDecals = false;
	}
	/// The first `count` records as the instance buffer holds them.
	std::vector<GroundDecal> ReadBack(std::size_t count)
	{
		// The buffer must already hold count records, so UploadInstances has to run first.
		std::vector<GroundDecal> out(count);
		handler->instVBO.Bind();
		glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(count * sizeof(GroundDecal)), out.data());
		handler->instVBO.Unbind();
		return out;
	}

	CGLRecorder rec;
	std::unique_ptr<CGroundDecalHandler> handler;
};
} // namespace

TEST_F(GroundDecalDrawGLTest, GrowthAllocatesTheCapacityAndDeclaresTwelveInstanceAttributes)
{
	for (int i = 0; i < 5; ++i)
		handler->CreateLuaDecal();
	handler->UploadInstances();
	ASSERT_EQ(rec.Count("glBufferData"), 1u);
	const SGLCall alloc = rec.CallsOf("glBufferData")[0];
	EXPECT_EQ(alloc.args[1], "12582912") << "65,536 reserved records of 192 bytes";
	EXPECT_EQ(alloc.args[2], "null");
	EXPECT_EQ(alloc.args[3], "0x88e0") << "GL_STREAM_DRAW";
	EXPECT_EQ(rec.Count("glVertexAttribPointer"), 11u);
	ASSERT_EQ(rec.Count("glVertexAttribIPointer"), 1u);
	const SGLCall integer = rec.CallsOf("glVertexAttribIPointer")[0];
	// Attribute 9 takes four unsigned integers, and must use the integer call so the shader gets
	// the bits unconverted. Its offset is 9 * 16 = 144 bytes into the 192-byte record.
	EXPECT_EQ(integer.Text(), "glVertexAttribIPointer(0x9, 4, 0x1405, 192, 144)");
	for (const SGLCall& c : rec.CallsOf("glVertexAttribDivisor"))
		EXPECT_EQ(c.args[1], "0x1");
	EXPECT_EQ(rec.Count("glVertexAttribDivisor"), 12u);
	EXPECT_EQ(rec.Count("glDisableVertexAttribArray"), 0u) << "the VAO keeps the arrays enabled";
	ASSERT_EQ(rec.Count("glBufferSubData"), 1u) << "after growth everything goes up at once";
	// Just the five records in the list are sent, 960 bytes, though the buffer has room for
	// 65,536.
	EXPECT_EQ(rec.CallsOf("glBufferSubData")[0].args[2], std::to_string(5 * 192));
	EXPECT_FALSE(handler->decalsUpdateList.NeedUpdate());
}

TEST_F(GroundDecalDrawGLTest, OnlyMarkedRunsAreUploaded)
{
	for (int i = 0; i < 5; ++i)
		handler->CreateLuaDecal();
	handler->UploadInstances();
	rec.Clear();
	// Neighbouring marks join into one upload: records 1 and 2 go as 384 bytes at offset 192,
	// record 4 as 192 bytes at offset 768. All five records are changed below, so the unmarked 0
	// and 3 must still read 0 from the buffer.
	const bool marks[] = {false, true, true, false, true};
	for (std::size_t i = 0; i < 5; ++i) {
		handler->decals[i].userDefined[0].x = static_cast<float>(i + 10);
		if (marks[i])
			handler->decalsUpdateList.SetUpdate(i);
	}
	handler->UploadInstances();
	EXPECT_EQ(rec.Texts("glBufferSubData"), (std::vector<std::string>{"glBufferSubData(0x8892, 192, 384, ptr)",
	                                                                  "glBufferSubData(0x8892, 768, 192, ptr)"}));
	EXPECT_EQ(rec.Count("glBufferData"), 0u);

	const std::vector<GroundDecal> gpu = ReadBack(5);
	for (std::size_t i = 0; i < 5; ++i)
		EXPECT_EQ(gpu[i].userDefined[0].x, marks[i] ? static_cast<float>(i + 10) : 0.0f) << "record " << i;
	EXPECT_EQ(gpu[4].infoRep, handler->decals[4].infoRep);

	rec.Clear();
	// A second call with no new marks shows that the upload before it cleared them.
	handler->UploadInstances();
	EXPECT_EQ(rec.Count("glBufferSubData"), 0u) << "nothing marked, nothing sent";
}
