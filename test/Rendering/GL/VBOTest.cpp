// Buffer objects on Mesa's software renderer, with the calls that matter
// recorded: mapping flags, aligned sizes, range bindings and their release,
// resizing and copying with their contents, and the client-memory fallback.
#include "Rendering/GL/VBO.h"

#include "GLTestFixture.h"
#include "Rendering/GLRecorder.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {
// Asks the real function first, so other queries keep their true answers, then fixes both offset
// alignments at 256. The expected sizes and messages below thus do not depend on the driver's own
// alignment.
void GLAPIENTRY Alignment256(GLenum name, GLint* value)
{
	CGLRecorder::Original<&GL::FunctionTable::GetIntegerv>()(name, value);
	if (name == GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT || name == GL_SHADER_STORAGE_BUFFER_OFFSET_ALIGNMENT)
		*value = 256;
}

// Byte i holds first + i, wrapping after 255, so a copy from a wrong offset shows up as wrong
// values: Bytes(64, 10) runs from 10 to 73.
std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t first = 1)
{
	std::vector<std::uint8_t> v(n);
	std::iota(v.begin(), v.end(), first);
	return v;
}

/// The first n bytes of the buffer bound at target, read from GL.
std::vector<std::uint8_t> ReadBack(GLenum target, std::size_t n)
{
	// The vector starts as zeros while the test data starts at 1 or 10, so a read that GL refuses
	// cannot pass for a match.
	std::vector<std::uint8_t> v(n);
	glGetBufferSubData(target, 0, static_cast<GLsizeiptr>(n), v.data());
	return v;
}

// Fixes the alignment and records the buffer calls for the tests below. The recorder is a fixture
// member and so outlives the buffers local to a test body, whose destructors may still call GL.
class VBOTest : public RealGLTest {
protected:
	void SetUp() override
	{
		RealGLTest::SetUp();
		GL_FAKE(rec, GetIntegerv, &Alignment256);
		GL_RECORD(rec, BufferData);
		GL_RECORD(rec, BufferSubData);
		GL_RECORD(rec, MapBufferRange);
		GL_RECORD(rec, UnmapBuffer);
		GL_RECORD(rec, BindBufferRange);
		GL_RECORD(rec, CopyBufferSubData);
		GL_RECORD(rec, GenBuffers);
		// Drops what was recorded during the set-up, so that a test's counts start at zero.
		rec.Clear();
	}
	CGLRecorder rec;
};
} // namespace

TEST_F(VBOTest, EmptyMapIsNullAndItsUnmapCallsNothing)
{
	VBO vbo(GL_ARRAY_BUFFER);
	vbo.Bind();
	vbo.New(64);
	rec.Clear();
	// GL reports an error for a mapping of length 0, so the call must not reach it. The buffer
	// still counts as mapped, which lets a caller pair its map and unmap without looking at the
	// size.
	EXPECT_EQ(vbo.MapBuffer(0, 0, GL_WRITE_ONLY), nullptr);
	EXPECT_TRUE(vbo.isMapped);
	vbo.UnmapBuffer();
	EXPECT_FALSE(vbo.isMapped);
	EXPECT_EQ(rec.Count("glMapBufferRange") + rec.Count("glUnmapBuffer"), 0u);
	vbo.Unbind();
}

TEST_F(VBOTest, WriteMapFlagsFollowTheRangeTheStorageAndTheVendor)
{
	struct Case {
		bool immutable;
		bool amd;
		GLintptr offset;
		GLsizeiptr size;
		const char* flags;
		const char* why;
	};
	// The rows differ in single bits: 0x26 against 0x22 is the invalidation, which would throw
	// away bytes outside the written part if it covered more than the caller fills, and 0x26
	// against 0x6 is the unsynchronised access that the vendor flag takes away.
	const Case cases[] = {
	    {false, false, 0, 128, "0x26", "a whole write map of mutable storage invalidates, unsynchronised"},
	    {false, false, 0, 64, "0x22", "part of the buffer: no invalidation"},
	    {false, false, 64, 64, "0x22", "the second half neither"},
	    {false, true, 0, 128, "0x6", "under the vendor flag never unsynchronised"},
	    {true, false, 0, 128, "0xc2", "immutable storage maps persistent and coherent, never invalidated"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		globalRendering->haveAMD = c.amd;
		VBO vbo(GL_ARRAY_BUFFER, c.immutable);
		vbo.Bind();
		vbo.New(128);
		rec.Clear();
		EXPECT_NE(vbo.MapBuffer(c.offset, c.size, GL_WRITE_ONLY), nullptr);
		vbo.UnmapBuffer();
		vbo.Unbind();
		// Stops the test here if the call is absent, as the next line indexes the first one. The
		// access flags are the last argument of glMapBufferRange.
		ASSERT_EQ(rec.CallsOf("glMapBufferRange").size(), 1u);
		EXPECT_EQ(rec.CallsOf("glMapBufferRange")[0].args.back(), c.flags);
	}
	// globalRendering outlives the test, so the vendor flag is put back for those that follow.
	globalRendering->haveAMD = false;
}

TEST_F(VBOTest, SizesRoundUpToTheTargetAlignmentButUploadOnlyTheCallersBytes)
{
	const std::vector<std::uint8_t> data = Bytes(100);
	struct Case {
		GLenum target;
		GLsizeiptr stored;
		std::vector<std::string> calls;
	};
	// For the uniform buffer 100 rounds up to 256. Handing the caller's pointer to glBufferData
	// with that size would read 156 bytes past the data, so the storage is made empty and 100
	// bytes follow. The array buffer needs no rounding and takes both in one call.
	const Case cases[] = {
	    {GL_UNIFORM_BUFFER, 256, {"glBufferData(0x8a11, 256, null, 0x88e0)", "glBufferSubData(0x8a11, 0, 100, ptr)"}},
	    {GL_ARRAY_BUFFER, 100, {"glBufferData(0x8892, 100, ptr, 0x88e0)"}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.target);
		VBO vbo(c.target);
		vbo.Bind();
		rec.Clear();
		vbo.New(100, GL_STREAM_DRAW, data.data());
		EXPECT_EQ(vbo.byteSize, c.stored);
		std::vector<std::string> uploads = rec.Texts("glBufferData");
		for (const std::string& t : rec.Texts("glBufferSubData"))
			uploads.push_back(t);
		EXPECT_EQ(uploads, c.calls);
		EXPECT_EQ(ReadBack(c.target, 100), data);
		rec.Clear();
		// The requested size is 100 again while 256 may be stored, so the comparison has to be
		// made on the rounded size.
		vbo.New(100, GL_STREAM_DRAW, nullptr);
		EXPECT_EQ(rec.Count("glBufferData"), 0u) << "the same size and usage without data: nothing to do";
		vbo.Unbind();
	}
}

TEST_F(VBOTest, ImmutableStorageIsNotMadeTwice)
{
	CLogCapture log;
	VBO vbo(GL_ARRAY_BUFFER, true);
	vbo.Bind();
	vbo.New(64);
	// Immutable storage cannot be given a new size under the same name, so the second New logs and
	// leaves the 64 bytes in place.
	vbo.New(128);
	EXPECT_EQ(vbo.byteSize, 64);
	EXPECT_NE(log.AllText().find("cannot recreate persistent storage buffer"), std::string::npos);
	vbo.Unbind();
}

TEST_F(VBOTest, RangeBindingsAreRefusedWithTheirReason)
{
	VBO vbo(GL_UNIFORM_BUFFER);
	vbo.Bind();
	vbo.New(1024);
	vbo.Unbind();
	// Valid indices run from 0 to limit - 1, so limit itself is the first one to be refused.
	const GLuint limit = static_cast<GLuint>(globalRendering->glslMaxUniformBufferBindings);
	struct Case {
		GLenum target;
		GLuint index;
		GLuint offset;
		const char* message;
	};
	// Each row breaks one rule and keeps the others, so its message can come from that rule alone:
	// in the last row index 0 and size 256 are fine, but 100 is not a multiple of 256.
	const Case cases[] = {
	    {GL_ARRAY_BUFFER, 0, 0, "attempt to bind wrong target [34962]"},
	    {GL_UNIFORM_BUFFER, limit, 0, "attempt to bind UBO with invalid index"},
	    {GL_UNIFORM_BUFFER, 0, 100, "attempt to bind with wrong offset [100] or size [256]. Needed alignment [256]"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.message);
		// A fresh capture for each row, so a message from an earlier row cannot satisfy the
		// search.
		CLogCapture log;
		rec.Clear();
		EXPECT_FALSE(vbo.BindBufferRangeImpl(c.target, c.index, vbo.bufferId, c.offset, 256));
		EXPECT_NE(log.AllText().find(c.message), std::string::npos) << log.AllText();
		EXPECT_EQ(rec.Count("glBindBufferRange"), 0u);
	}
	// A refused bind leaves no record, so Delete would have nothing to release for it.
	EXPECT_TRUE(vbo.boundRanges.empty());
}

TEST_F(VBOTest, RangesKeepTheirWidestExtentAndDeleteReleasesEachOnce)
{
	VBO vbo(GL_UNIFORM_BUFFER);
	vbo.Bind();
	vbo.New(2048);
	vbo.Unbind();
	// The first range covers bytes 512 to 768 and the second 256 to 1280 at the same index, so the
	// one record kept for both has offset 256 and size 1024.
	EXPECT_TRUE(vbo.BindBufferRangeImpl(GL_UNIFORM_BUFFER, 3, vbo.bufferId, 512, 256));
	EXPECT_TRUE(vbo.BindBufferRangeImpl(GL_UNIFORM_BUFFER, 3, vbo.bufferId, 256, 1024));
	ASSERT_EQ(vbo.boundRanges.size(), 1u);
	const VBO::BoundBufferRangeData& range = vbo.boundRanges.begin()->second;
	EXPECT_EQ(range.offset, 256u);
	EXPECT_EQ(range.size, 1024);

	// Buffer 0 makes this an unbind. Its extent, 512 and 256, differs from the recorded 256 and
	// 1024, so the record stays for Delete.
	EXPECT_TRUE(vbo.BindBufferRangeImpl(GL_UNIFORM_BUFFER, 3, 0, 512, 256));
	EXPECT_EQ(vbo.boundRanges.size(), 1u) << "an unbind of another extent keeps the record";

	rec.Clear();
	vbo.Delete();
	// The release goes out once, with the recorded offset and size and buffer 0.
	EXPECT_EQ(rec.Texts("glBindBufferRange"),
	          std::vector<std::string>{"glBindBufferRange(0x8a11, 0x3, 0x0, 256, 1024)"});
	EXPECT_EQ(vbo.bufferId, 0u);
}

TEST_F(VBOTest, AFailedAllocationLeavesAWorkingClientBuffer)
{
	CLogCapture log;
	VBO vbo(GL_ARRAY_BUFFER);
	vbo.Bind();
	// Has to be set before New, whose glBufferData call then appears to run out of memory and
	// sends the buffer to client storage.
	rec.InjectErrorAfter("glBufferData", GL_OUT_OF_MEMORY);
	const std::vector<std::uint8_t> data = Bytes(48);
	vbo.New(48, GL_STATIC_DRAW, data.data());
	EXPECT_FALSE(vbo.glBacked);
	EXPECT_NE(log.AllText().find("err=0x505"), std::string::npos) << log.AllText();
	EXPECT_EQ(vbo.byteSize, 48);

	const auto* stored = static_cast<const std::uint8_t*>(vbo.GetPtr(0));
	ASSERT_NE(stored, nullptr);
	EXPECT_EQ(std::vector<std::uint8_t>(stored, stored + 48), data);
	rec.Clear();
	// On the client path a mapping is a pointer into the storage itself, 8 bytes in, so the write
	// is visible through stored without a copy.
	GLubyte* mapped = vbo.MapBuffer(8, 16, GL_WRITE_ONLY);
	ASSERT_EQ(mapped, stored + 8);
	mapped[0] = 200;
	vbo.UnmapBuffer();
	EXPECT_EQ(stored[8], 200);
	// 40 + 16 is 56, beyond the 48 bytes held.
	EXPECT_EQ(vbo.MapBuffer(40, 16, GL_WRITE_ONLY), nullptr) << "past the end of client storage";
	vbo.UnmapBuffer();
	// Copies data[10] to data[13], the values 11 to 14, over the first four bytes; the 12 at index
	// 1 is what the check after Resize looks for.
	vbo.SetBufferSubData(0, 4, data.data() + 10);
	EXPECT_EQ(stored[0], 11) << "sub-data reaches client storage";
	vbo.Resize(96);
	// Fetched again because growing may move the storage, which would leave the old pointer
	// dangling.
	stored = static_cast<const std::uint8_t*>(vbo.GetPtr(0));
	EXPECT_EQ(stored[1], 12) << "growing keeps the bytes";
	EXPECT_EQ(rec.Count("glBufferData") + rec.Count("glMapBufferRange") + rec.Count("glBufferSubData"), 0u)
	    << "no GL call on the client path";
}

TEST_F(VBOTest, ResizeKeepsWhatFitsOnBothPaths)
{
	struct Case {
		bool copyExtension;
		GLsizeiptr newSize;
		const char* why;
	};
	const Case cases[] = {
	    {true, 192, "growing through a copy buffer"},
	    {true, 32, "shrinking copies only the new size"},
	    {false, 192, "growing through two mappings"},
	    {false, 32, "shrinking through two mappings"},
	};
	const std::vector<std::uint8_t> data = Bytes(64);
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		GL::ext.ARB_copy_buffer = c.copyExtension;
		CLogCapture log;
		VBO vbo(GL_ARRAY_BUFFER);
		vbo.Bind();
		vbo.New(64, GL_STREAM_DRAW, data.data());
		const GLuint oldName = vbo.bufferId;
		rec.Clear();
		vbo.Resize(c.newSize);
		EXPECT_TRUE(vbo.glBacked) << log.AllText();
		// Resizing makes a new buffer object, so a name that a caller kept from before is no
		// longer valid.
		EXPECT_NE(vbo.bufferId, oldName);
		EXPECT_EQ(vbo.byteSize, c.newSize);
		// 64 bytes survive growth to 192, and 32 survive shrinking to 32. Bytes beyond the old
		// contents are not compared, as nothing was written there.
		const std::size_t kept = std::min<std::size_t>(64, c.newSize);
		EXPECT_EQ(ReadBack(GL_ARRAY_BUFFER, kept), std::vector<std::uint8_t>(data.begin(), data.begin() + kept));
		const std::vector<SGLCall> copies = rec.CallsOf("glCopyBufferSubData");
		EXPECT_EQ(copies.size(), c.copyExtension ? 1u : 0u);
		for (const SGLCall& call : copies)
			EXPECT_EQ(call.args.back(), std::to_string(kept));
		EXPECT_FALSE(glIsBuffer(oldName)) << "the old storage went with the temporary";
		vbo.Unbind();
	}
	// The extension flags are shared by the whole program, so the switch is restored after the
	// last row.
	GL::ext.ARB_copy_buffer = true;
}

TEST_F(VBOTest, CopyToChecksBothSizesOnEveryPath)
{
	const std::vector<std::uint8_t> data = Bytes(64, 10);
	for (const bool copyExtension : {true, false}) {
		SCOPED_TRACE(copyExtension ? "copy extension" : "mapping");
		GL::ext.ARB_copy_buffer = copyExtension;
		// The source will hold 64 bytes against destinations of 16 and 128. A request for 65 thus
		// fails on the source alone, and one for 32 into the small buffer on the destination
		// alone.
		VBO src(GL_ARRAY_BUFFER);
		VBO small(GL_ARRAY_BUFFER);
		VBO large(GL_ARRAY_BUFFER);
		small.Bind();
		small.New(16);
		small.Unbind();
		large.Bind();
		large.New(128);
		large.Unbind();

		EXPECT_FALSE(src.CopyTo(large, 16)) << "not bound";
		src.Bind();
		src.New(64, GL_STREAM_DRAW, data.data());
		EXPECT_FALSE(src.CopyTo(large, 0));
		EXPECT_FALSE(src.CopyTo(large, 65)) << "more than the source holds";
		EXPECT_FALSE(src.CopyTo(small, 32)) << "more than the destination holds";
		src.MapBuffer(0, 64, GL_READ_ONLY);
		EXPECT_FALSE(src.CopyTo(large, 16)) << "mapped";
		src.UnmapBuffer();
		src.Bind();
		EXPECT_TRUE(src.CopyTo(large, 64));
		src.Unbind();
		// The copied bytes are read through the destination's own target, which requires the
		// source to be unbound from it first.
		large.Bind();
		EXPECT_EQ(ReadBack(GL_ARRAY_BUFFER, 64), data);
		EXPECT_EQ(large.boundTarget, static_cast<GLenum>(GL_ARRAY_BUFFER)) << "the destination keeps its target";
		large.Unbind();
	}
	GL::ext.ARB_copy_buffer = true;
}

TEST_F(VBOTest, ANameIsGeneratedOnceAndAVertexArrayDeletedOnce)
{
	VBO vbo(GL_ARRAY_BUFFER);
	vbo.Generate();
	vbo.Generate();
	// Bind also needs a name and has to use the one that Generate made.
	vbo.Bind();
	EXPECT_EQ(rec.Count("glGenBuffers"), 1u) << "a second name would leak the first";
	vbo.Unbind();

	// These hooks are added to those of SetUp and have to be in place before the vertex array is
	// first bound, which is where its name is generated.
	GL_RECORD(rec, GenVertexArrays);
	GL_RECORD(rec, DeleteVertexArrays);
	VAO vao;
	vao.Bind();
	vao.Bind();
	vao.Unbind();
	vao.Delete();
	vao.Delete();
	EXPECT_EQ(rec.Count("glGenVertexArrays"), 1u);
	EXPECT_EQ(rec.Count("glDeleteVertexArrays"), 1u);
}

TEST_F(VBOTest, TargetsWithoutTheirExtensionLiveInClientMemory)
{
	CLogCapture log;
	EXPECT_FALSE(VBO::IsSupported(GL_TEXTURE_2D));
	EXPECT_NE(log.AllText().find("wrong target [3553]"), std::string::npos);
	rec.ClearExtensions();
	// Emptied so that the next check sees what the second query logs and not the first one's
	// message.
	log.Clear();
	EXPECT_FALSE(VBO::IsSupported(GL_TEXTURE_2D));
	EXPECT_TRUE(log.Texts().empty()) << "without range mapping every target is refused silently";

	// Made after the extensions are cleared, because glBacked is already settled by the
	// constructor.
	VBO vbo(GL_ARRAY_BUFFER);
	EXPECT_FALSE(vbo.glBacked);
	vbo.Bind();
	vbo.New(32);
	EXPECT_NE(vbo.MapBuffer(0, 32), nullptr);
	vbo.UnmapBuffer();
	EXPECT_EQ(rec.Count("glGenBuffers") + rec.Count("glBufferData") + rec.Count("glMapBufferRange"), 0u);
}
