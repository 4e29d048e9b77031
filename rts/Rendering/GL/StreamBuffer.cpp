/*
 * Picks an upload strategy and does the GL work the strategy templates share: creating, binding
 * and deleting the buffer object, rounding sizes, and fencing ring copies. A ring slot is queued
 * by address, PutBufferLocks later puts a fence into it, and the next Map of that copy waits in
 * WaitBuffer until the GPU has passed that fence. The queue is shared by all buffers of the
 * process, so a slot's owner must call ForgetLocks before its memory moves or goes.
 */
#include "Rendering/GL/StreamBuffer.h"

#include "Rendering/GlobalRendering.h"
#include "System/Log/ILog.h"
#include "System/TarnelAssert.h"

#include <algorithm>
#include <numeric>

namespace StreamBufferDetail {
bool HaveAMD()
{
	return globalRendering != nullptr && globalRendering->haveAMD;
}

IStreamBufferConcept::Types ChooseType(const IStreamBufferConcept::StreamBufferCreationParams& params)
{
	using C = IStreamBufferConcept;
	// Sub-data uploads need nothing but buffer objects: they are what a strategy
	// the driver cannot carry falls back to.
	switch (params.type) {
	case C::SB_BUFFERDATA:
	case C::SB_BUFFERSUBDATA:
	case C::SB_MAPANDORPHAN:
		return params.type;
	case C::SB_MAPANDSYNC:
		return GL::ext.ARB_sync ? params.type : C::SB_BUFFERSUBDATA;
	case C::SB_PERSISTENTMAP:
		return GL::ext.ARB_sync && GL::ext.ARB_buffer_storage ? params.type : C::SB_BUFFERSUBDATA;
	case C::SB_PINNEDMEMORYAMD:
		return GL::ext.ARB_sync && GL::ext.AMD_pinned_memory ? params.type : C::SB_BUFFERSUBDATA;
	default:
		// SB_AUTOSELECT ends up here and goes on to the automatic choice below.
		break;
	}
	if (params.preferBufferSubData || params.target == GL_UNIFORM_BUFFER)
		return C::SB_BUFFERSUBDATA;
	if (!GL::ext.ARB_sync)
		return C::SB_BUFFERSUBDATA;
	// The vendor flag alone does not make the driver take client memory.
	if (HaveAMD() && GL::ext.AMD_pinned_memory)
		return C::SB_PINNEDMEMORYAMD;
	if (GL::ext.ARB_buffer_storage)
		return C::SB_PERSISTENTMAP;
	return C::SB_MAPANDSYNC;
}
} // namespace StreamBufferDetail

IStreamBufferConcept::IStreamBufferConcept(const StreamBufferCreationParams& params, std::string_view typeName)
    : name(params.name), target(params.target), numElems(params.numElems), streaming(params.streaming)
{
	TARNEL_ASSERT(GL::IsContextThread());
	if (reportType) {
		// A string_view need not end in a null character, hence the std::string copy for the %s.
		LOG_L(L_INFO, "[StreamBuffer::%s] Created StreamBuffer name %s type %s", "IStreamBufferConcept", name.c_str(),
		      std::string(typeName).c_str());
	}
}

std::vector<GLsync*>& IStreamBufferConcept::LockList()
{
	static std::vector<GLsync*> lockList;
	TARNEL_ASSERT(GL::IsContextThread());
	return lockList;
}

std::size_t IStreamBufferConcept::NumQueuedLocks()
{
	return LockList().size();
}

void IStreamBufferConcept::QueueLockBuffer(GLsync& slot) const
{
	// The address is stored, not the fence: the slot may still be empty now and is filled by
	// PutBufferLocks.
	LockList().push_back(&slot);
}

void IStreamBufferConcept::ForgetLocks(const std::vector<GLsync>& fences)
{
	if (fences.empty())
		return;
	const GLsync* first = fences.data();
	const GLsync* last = first + fences.size();
	std::vector<GLsync*>& list = LockList();
	std::erase_if(list, [&](const GLsync* slot) { return slot >= first && slot < last; });
}

void IStreamBufferConcept::WaitBuffer(GLsync& slot) const
{
	if (slot == nullptr || !glIsSync(slot))
		return;
	for (;;) {
		// The timeout is one nanosecond, so an expired wait just loops. The flush bit sends the
		// fence to the GPU; an unflushed one might never signal.
		const GLenum result = glClientWaitSync(slot, GL_SYNC_FLUSH_COMMANDS_BIT, 1);
		// A failed wait never succeeds later; the copy is written over regardless
		// rather than the frame hanging.
		if (result == GL_ALREADY_SIGNALED || result == GL_CONDITION_SATISFIED || result == GL_WAIT_FAILED)
			break;
	}
	glDeleteSync(slot);
	slot = nullptr;
}

void IStreamBufferConcept::PutBufferLocks()
{
	std::vector<GLsync*>& list = LockList();
	if (list.empty())
		return;
	// A slot can be queued twice in a frame, by InitFences and then by SwapBuffer. With three
	// copies that gives four entries, cut here to three so that each slot gets one fence.
	std::sort(list.begin(), list.end());
	list.erase(std::unique(list.begin(), list.end()), list.end());
	for (GLsync* slot : list) {
		if (*slot != nullptr && glIsSync(*slot))
			glDeleteSync(*slot);
		*slot = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
	}
	list.clear();
}

void IStreamBufferConcept::CreateBuffer(std::size_t byteCount, GLenum usage)
{
	// An existing name is kept, so a Resize that went through Kill(false) respecifies the same
	// buffer object.
	if (bufferId == 0)
		glGenBuffers(1, &bufferId);
	glBindBuffer(target, bufferId);
	glBufferData(target, static_cast<GLsizeiptr>(byteCount), nullptr, usage);
	glBindBuffer(target, 0);
}

void IStreamBufferConcept::CreateBufferStorage(std::size_t byteCount, GLbitfield flags)
{
	// The name is new every time: immutable storage cannot be specified twice.
	glGenBuffers(1, &bufferId);
	glBindBuffer(target, bufferId);
	// Without immutable storage the ring of mapped copies still works on
	// mutable storage: every map is unsynchronised behind its fence anyway.
	if (GL::ext.ARB_buffer_storage)
		glBufferStorage(target, static_cast<GLsizeiptr>(byteCount), nullptr, flags);
	else
		glBufferData(target, static_cast<GLsizeiptr>(byteCount), nullptr, GL_STREAM_DRAW);
	glBindBuffer(target, 0);
}

void IStreamBufferConcept::DeleteBuffer()
{
	if (bufferId != 0 && glIsBuffer(bufferId))
		glDeleteBuffers(1, &bufferId);
	// With the name zeroed, a destructor running after Kill(true) deletes nothing, and
	// CreateBuffer generates a new name.
	bufferId = 0;
}

std::uint32_t IStreamBufferConcept::GetAlignedByteSize(std::size_t byteCount) const
{
	return static_cast<std::uint32_t>(VBO::GetAlignedSize(target, byteCount));
}

std::uint32_t IStreamBufferConcept::GetAlignedElemCount(std::uint32_t n, std::size_t elemSize) const
{
	const std::size_t a = VBO::GetOffsetAlignment(target);
	if (a <= 1)
		return n;
	// The step is the fewest elements whose bytes are a multiple of the alignment. For alignment
	// 256 and 12-byte elements the gcd is 4 and the step 64, so 100 elements become 128, or 1536
	// bytes.
	const std::size_t step = a / std::gcd(a, elemSize);
	return static_cast<std::uint32_t>((n + step - 1) / step * step);
}

void IStreamBufferConcept::Bind(GLenum bindTarget) const
{
	glBindBuffer(bindTarget != 0 ? bindTarget : target, bufferId);
}

void IStreamBufferConcept::Unbind(GLenum bindTarget) const
{
	glBindBuffer(bindTarget != 0 ? bindTarget : target, 0);
}

void IStreamBufferConcept::BindBufferRange(GLuint index, GLenum bindTarget) const
{
	// Widening before the multiplication keeps the offset of a later copy from wrapping at 32
	// bits. Strategies without a ring leave curCopy at 0 and bind from the start.
	glBindBufferRange(bindTarget != 0 ? bindTarget : target, index, bufferId, GLintptr(byteSize) * curCopy, byteSize);
}

void IStreamBufferConcept::UnbindBufferRange(GLuint index, GLenum bindTarget) const
{
	glBindBufferRange(bindTarget != 0 ? bindTarget : target, index, 0, GLintptr(byteSize) * curCopy, byteSize);
}
