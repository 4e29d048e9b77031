// Stream buffers on Mesa's software renderer: every strategy carries bytes to
// the GPU frame after frame, the ring strategies fence each copy once, and the
// automatic choice follows the driver.
#include "Rendering/GL/StreamBuffer.h"

#include "GLTestFixture.h"
#include "Rendering/GLRecorder.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
using Concept = IStreamBufferConcept;

// Fields not set here keep their defaults. The name returns in the log line that the test of the
// automatic choice expects.
Concept::StreamBufferCreationParams Params(Concept::Types type, std::uint32_t numElems, GLenum target = GL_ARRAY_BUFFER)
{
	Concept::StreamBufferCreationParams p;
	p.target = target;
	p.numElems = numElems;
	p.name = "test";
	p.type = type;
	return p;
}

/// count elements of the current copy, read back from GL.
std::vector<std::uint32_t> ReadCopy(const IStreamBuffer<std::uint32_t>& sb, std::uint32_t count)
{
	// Call this between Unmap and SwapBuffer: GL refuses to read a buffer under an ordinary
	// mapping, and after the swap the offset names the next copy.
	std::vector<std::uint32_t> v(count);
	sb.Bind();
	// The offset counts elements while GL wants bytes, 4 for each uint32. Widening before the
	// multiplication keeps the product out of 32-bit arithmetic.
	glGetBufferSubData(sb.target, GLintptr(sb.BufferElemOffset()) * 4, GLsizeiptr(count) * 4, v.data());
	sb.Unbind();
	return v;
}

// Asks the real driver first and then replaces a single answer, so other integer queries made
// while the fake is in place stay true.
void GLAPIENTRY UniformAlignment256(GLenum name, GLint* value)
{
	CGLRecorder::Original<&GL::FunctionTable::GetIntegerv>()(name, value);
	if (name == GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT)
		*value = 256;
}

// Fails at once on every call, so code that keeps waiting until the fence is signalled would never
// return.
GLenum GLAPIENTRY WaitFails(GLsync, GLbitfield, GLuint64)
{
	return GL_WAIT_FAILED;
}

struct SStrategy {
	Concept::Types type;
	const char* name;
};
constexpr SStrategy strategies[] = {
    {Concept::SB_BUFFERDATA, "buffer data"},       {Concept::SB_BUFFERSUBDATA, "buffer sub-data"},
    {Concept::SB_MAPANDORPHAN, "map and orphan"},  {Concept::SB_MAPANDSYNC, "map and sync"},
    {Concept::SB_PERSISTENTMAP, "persistent map"}, {Concept::SB_PINNEDMEMORYAMD, "pinned memory"},
};
} // namespace

using StreamBufferTest = RealGLTest;

TEST_F(StreamBufferTest, EveryStrategyCarriesTheBytesFrameAfterFrame)
{
	constexpr std::uint32_t n = 64;
	for (const SStrategy& s : strategies) {
		// Without the extension the factory falls back to sub-data, and the check of the
		// implementation below would fail.
		if (s.type == Concept::SB_PINNEDMEMORYAMD && !GL::ext.AMD_pinned_memory)
			continue;
		SCOPED_TRACE(s.name);
		auto sb = IStreamBuffer<std::uint32_t>::CreateInstance(Params(s.type, n));
		ASSERT_EQ(sb->GetBufferImplementation(), s.type);
		ASSERT_TRUE(sb->IsValid());
		std::vector<std::uint32_t> expected(n);
		// A ring has three copies, so six frames write each copy twice, the second time over old
		// data.
		for (std::uint32_t frame = 0; frame < 6; frame++) {
			for (std::uint32_t i = 0; i < n; i++)
				expected[i] = frame * 1000 + i;
			std::uint32_t* dst = sb->Map(nullptr, 0, n);
			ASSERT_NE(dst, nullptr) << "frame " << frame;
			std::copy(expected.begin(), expected.end(), dst);
			sb->Unmap();
			// The read comes before the swap, while the offset still names the copy just written.
			EXPECT_EQ(ReadCopy(*sb, n), expected) << "frame " << frame;
			sb->SwapBuffer();
			// Fences the slots queued so far, so that a later Map of the same copy has a fence to
			// wait on.
			Concept::PutBufferLocks();
		}
		EXPECT_EQ(sb->BufferElemOffset(), 0u) << "six frames: back at copy 0";
	}
}

TEST_F(StreamBufferTest, RingCopiesCycleAndStartOnAlignedBytes)
{
	CGLRecorder rec;
	// The fake must be in place before the buffer is created, since the element count is rounded
	// up there.
	GL_FAKE(rec, GetIntegerv, &UniformAlignment256);
	// 10 elements of 12 bytes would put copy 1 at byte 120; 64 of them end on 768.
	struct SVec {
		float v[3];
	};
	// The count grows to the first one whose bytes are a multiple of 256: 64 * 12 = 768 = 3 * 256.
	// The 10 elements asked for take only 120.
	auto sb = IStreamBuffer<SVec>::CreateInstance(Params(Concept::SB_MAPANDSYNC, 10, GL_UNIFORM_BUFFER));
	EXPECT_EQ(sb->numElems, 64u);
	EXPECT_EQ(sb->byteSize, 768u);
	GL_RECORD(rec, BindBufferRange);
	std::vector<std::uint32_t> offsets;
	for (int frame = 0; frame < 4; frame++) {
		offsets.push_back(sb->BufferElemOffset());
		sb->BindBufferRange(0);
		sb->SwapBuffer();
	}
	EXPECT_EQ(offsets, (std::vector<std::uint32_t>{0, 64, 128, 0}));
	// Call 1 is the second frame's bind, on copy 1, and argument 3 is its byte offset: 64 * 12 =
	// 768.
	EXPECT_EQ(rec.CallsOf("glBindBufferRange").at(1).args[3], std::to_string(64 * sizeof(SVec)))
	    << "element and byte offsets agree";
	Concept::PutBufferLocks();
}

TEST_F(StreamBufferTest, BufferDataUploadsFromTheStartOfItsStagingCopy)
{
	auto sb = IStreamBuffer<std::uint32_t>::CreateInstance(Params(Concept::SB_BUFFERDATA, 100));
	CGLRecorder rec;
	GL_RECORD(rec, BufferData);
	std::uint32_t* p = sb->Map(nullptr, 5, 10);
	std::fill_n(p, 10, 7u);
	sb->Unmap();
	// The upload starts at element 0 though the map began at 5: (5 + 10) * 4 = 60 bytes. The 85
	// elements behind the mapped range are not sent.
	EXPECT_EQ(rec.Texts(), std::vector<std::string>{"glBufferData(0x8892, 60, ptr, 0x88e0)"}) << "15 elements";

	std::vector<std::uint32_t> own(100, 3);
	// Given a client pointer, Map hands that same pointer back instead of one into the buffer's
	// own staging copy.
	EXPECT_EQ(sb->Map(own.data(), 0, 100), own.data());
	EXPECT_TRUE(sb->HasClientPtr());
	sb->Unmap();
	sb->Kill(true);
	EXPECT_EQ(own[99], 3u) << "the caller's array is adopted, never freed";
}

TEST_F(StreamBufferTest, OrphaningDropsTheWholeBufferOnlyForAWholeMap)
{
	auto sb = IStreamBuffer<std::uint32_t>::CreateInstance(Params(Concept::SB_MAPANDORPHAN, 100));
	CGLRecorder rec;
	GL_RECORD(rec, MapBufferRange);
	// A count of 0 means up to the end: offset 10 with count 0 maps 90 elements, so GL sees byte
	// offset 40 and length 360. The whole buffer is dropped only when the range covers all 100
	// elements; reaching the end is not enough.
	struct Case {
		std::uint32_t offset;
		std::uint32_t count;
		GLbitfield invalidate;
		const char* why;
	};
	const Case cases[] = {
	    {0, 0, GL_MAP_INVALIDATE_BUFFER_BIT, "to the end from 0: the whole buffer"},
	    {0, 100, GL_MAP_INVALIDATE_BUFFER_BIT, "all of it"},
	    {10, 0, GL_MAP_INVALIDATE_RANGE_BIT, "from 10 to the end: elements 0 to 9 stay"},
	    {80, 20, GL_MAP_INVALIDATE_RANGE_BIT, "a range that reaches the end"},
	    {10, 20, GL_MAP_INVALIDATE_RANGE_BIT, "a range inside"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		rec.Clear();
		ASSERT_NE(sb->Map(nullptr, c.offset, c.count), nullptr);
		// GL refuses to map a buffer that is already mapped, so each case must unmap before the
		// next.
		sb->Unmap();
		const std::uint32_t count = c.count != 0 ? c.count : 100 - c.offset;
		const GLbitfield flags =
		    GL_MAP_UNSYNCHRONIZED_BIT | c.invalidate | GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT;
		EXPECT_EQ(rec.Calls().at(0).args,
		          (std::vector<std::string>{"0x8892", std::to_string(c.offset * 4), std::to_string(count * 4),
		                                    GLRecording::FormatArg(flags)}));
	}
}

TEST_F(StreamBufferTest, ASlotQueuedTwiceGetsOneFence)
{
	auto sb = IStreamBuffer<std::uint32_t>::CreateInstance(Params(Concept::SB_PERSISTENTMAP, 16));
	sb->SwapBuffer();
	EXPECT_EQ(Concept::NumQueuedLocks(), 4u) << "three slots from Init, copy 0 again from the swap";
	CGLRecorder rec;
	GL_RECORD(rec, FenceSync);
	Concept::PutBufferLocks();
	// Four entries are queued but they name three slots. Copy 0, queued by Init and again by the
	// swap, gets a single fence.
	EXPECT_EQ(rec.Count("glFenceSync"), 3u);
	EXPECT_EQ(Concept::NumQueuedLocks(), 0u);
}

TEST_F(StreamBufferTest, KilledResizedAndDestroyedRingsLeaveNoSlotBehind)
{
	auto sb = IStreamBuffer<std::uint32_t>::CreateInstance(Params(Concept::SB_MAPANDSYNC, 16));
	sb->SwapBuffer();
	// Before this the queue holds four entries, three from Init and one from the swap. Resize
	// removes them and queues the three new copies, hence 3 and not 7.
	sb->Resize(32);
	EXPECT_EQ(Concept::NumQueuedLocks(), 3u) << "the old copies' slots went with them";
	EXPECT_EQ(sb->numElems, 32u);
	EXPECT_EQ(sb->curCopy, 1u) << "the copy index survives";
	sb->SwapBuffer();
	// Destroying the buffer must take its entries out of the shared queue, which outlives it and
	// refers to its slots.
	sb.reset();
	EXPECT_EQ(Concept::NumQueuedLocks(), 0u);
	Concept::PutBufferLocks(); // would write into freed slots otherwise

	auto persistent = IStreamBuffer<std::uint32_t>::CreateInstance(Params(Concept::SB_PERSISTENTMAP, 16));
	// Here the slots are fenced before the resize, so it has to cope with placed fences and not
	// just with queued ones.
	Concept::PutBufferLocks();
	persistent->Resize(64);
	EXPECT_TRUE(persistent->IsValid()) << "a new mapping of the new size";
	// Element 63 exists only at the new size; the old mapping ended at element 15.
	EXPECT_NE(persistent->Map(nullptr, 63, 1), nullptr);
	persistent->Unmap();
	persistent->Kill(false);
	EXPECT_FALSE(persistent->IsValid());
	EXPECT_EQ(Concept::NumQueuedLocks(), 0u);
}

TEST_F(StreamBufferTest, AFailedWaitEndsTheWait)
{
	auto sb = IStreamBuffer<std::uint32_t>::CreateInstance(Params(Concept::SB_PERSISTENTMAP, 16));
	// Places the fences, as without one Map would have nothing to wait on.
	Concept::PutBufferLocks();
	CGLRecorder rec;
	GL_FAKE(rec, ClientWaitSync, &WaitFails);
	GL_RECORD(rec, DeleteSync);
	// The failed wait does not fail the map: the caller still gets a pointer to write to.
	EXPECT_NE(sb->Map(nullptr, 0, 16), nullptr);
	sb->Unmap();
	// One wait and no retry, and the fence is deleted although it never signalled.
	EXPECT_EQ(rec.Count("glClientWaitSync"), 1u);
	EXPECT_EQ(rec.Count("glDeleteSync"), 1u);
}

TEST_F(StreamBufferTest, AutomaticChoiceFollowsTheDriverAndOnlyItLogsTheCreation)
{
	// The flags override what the driver reported. A uniform buffer gets sub-data even with
	// everything on, and so does a driver without sync objects even if it has buffer storage. The
	// vendor flag without the pinned memory extension changes nothing.
	struct Case {
		GLenum target;
		bool sync;
		bool storage;
		bool amd;
		bool pinned;
		Concept::Types expected;
		const char* line;
	};
	const Case cases[] = {
	    {GL_UNIFORM_BUFFER, true, true, true, true, Concept::SB_BUFFERSUBDATA, "BufferSubDataImpl<unsigned int>&"},
	    {GL_ARRAY_BUFFER, false, true, false, false, Concept::SB_BUFFERSUBDATA, "BufferSubDataImpl<unsigned int>&"},
	    {GL_ARRAY_BUFFER, true, false, false, false, Concept::SB_MAPANDSYNC, "MapAndSyncImpl<unsigned int>&"},
	    {GL_ARRAY_BUFFER, true, true, false, false, Concept::SB_PERSISTENTMAP, "PersistentMapImpl<unsigned int>&"},
	    {GL_ARRAY_BUFFER, true, true, true, false, Concept::SB_PERSISTENTMAP, "PersistentMapImpl<unsigned int>&"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.line);
		GL::ext.ARB_sync = c.sync;
		GL::ext.ARB_buffer_storage = c.storage;
		GL::ext.AMD_pinned_memory = c.pinned;
		globalRendering->haveAMD = c.amd;
		CLogCapture log;
		auto sb = IStreamBuffer<std::uint32_t>::CreateInstance(Params(Concept::SB_AUTOSELECT, 16, c.target));
		EXPECT_EQ(sb->GetBufferImplementation(), c.expected);
		// The whole log is compared, so a second line from the creation would fail the row as
		// well.
		EXPECT_EQ(log.Texts(), std::vector<std::string>{std::string("[StreamBuffer::IStreamBufferConcept] Created "
		                                                            "StreamBuffer name test type ") +
		                                                c.line});
		Concept::PutBufferLocks();
	}
	// The software renderer has no pinned memory to build one on: the choice alone.
	GL::ext.ARB_sync = GL::ext.ARB_buffer_storage = GL::ext.AMD_pinned_memory = true;
	globalRendering->haveAMD = true;
	// Asks only for the decision and builds no buffer, so the flags may claim an extension the
	// driver lacks.
	EXPECT_EQ(StreamBufferDetail::ChooseType(Params(Concept::SB_AUTOSELECT, 16)), Concept::SB_PINNEDMEMORYAMD)
	    << "the vendor's driver with its extension takes client memory";
	globalRendering->haveAMD = false;
	EXPECT_EQ(StreamBufferDetail::ChooseType(Params(Concept::SB_AUTOSELECT, 16)), Concept::SB_PERSISTENTMAP)
	    << "the extension alone does not";
	GL::ext.AMD_pinned_memory = false;

	CLogCapture log;
	GL::ext.AMD_pinned_memory = false;
	// The fallback from a named strategy is silent as well: the empty log checked below covers
	// this creation and the next.
	auto asked = IStreamBuffer<std::uint32_t>::CreateInstance(Params(Concept::SB_PINNEDMEMORYAMD, 16));
	EXPECT_EQ(asked->GetBufferImplementation(), Concept::SB_BUFFERSUBDATA) << "no pinned memory without its extension";
	auto plain = IStreamBuffer<std::uint32_t>::CreateInstance(Params(Concept::SB_PERSISTENTMAP, 16));
	EXPECT_TRUE(log.Texts().empty()) << "a strategy asked for by name is not reported";
	Concept::PutBufferLocks();
}
