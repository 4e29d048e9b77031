// Stream buffers: GPU buffers whose contents the CPU rewrites every frame, behind
// one typed interface over six upload strategies (orphaning uploads, sub-data
// uploads, orphaning maps, and three rings of copies guarded by fences). The
// factory builds the strategy asked for, or picks one from the driver; the ring
// strategies' fences are placed once per frame, together, by PutBufferLocks.
// Owned by their creator through the factory's pointer; GL thread only (the lock
// list is a plain static that asserts it). Unsynced.
#pragma once

#include "Rendering/GL/myGL.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class IStreamBufferConcept {
public:
	enum Types : std::uint8_t {
		SB_BUFFERDATA = 0,
		SB_BUFFERSUBDATA = 1,
		SB_MAPANDORPHAN = 2,
		SB_MAPANDSYNC = 3,
		SB_PERSISTENTMAP = 4,
		SB_PINNEDMEMORYAMD = 5,
		SB_AUTOSELECT = 6,
	};

	struct StreamBufferCreationParams {
		GLenum target = GL_ARRAY_BUFFER;
		std::uint32_t numElems = 0;
		std::string name;
		Types type = SB_AUTOSELECT;
		/// Copies in the ring (the fenced strategies only).
		std::uint32_t numBuffers = 3;
		/// Makes the automatic choice take sub-data uploads.
		bool preferBufferSubData = false;
		/// A coherent mapping without explicit flushes (strategies 3 and 4).
		bool coherent = false;
		/// Stream-draw usage of mutable storage; static-draw when false.
		bool streaming = true;
	};

	IStreamBufferConcept(const StreamBufferCreationParams& params, std::string_view typeName);
	virtual ~IStreamBufferConcept() = default;
	IStreamBufferConcept(const IStreamBufferConcept&) = delete;
	IStreamBufferConcept& operator=(const IStreamBufferConcept&) = delete;

	virtual Types GetBufferImplementation() const = 0;

	/// Binds at bindTarget, or at the buffer's own target for 0.
	void Bind(GLenum bindTarget = 0) const;
	void Unbind(GLenum bindTarget = 0) const;
	/// Binds the current copy at an indexed binding point.
	void BindBufferRange(GLuint index, GLenum bindTarget = 0) const;
	void UnbindBufferRange(GLuint index, GLenum bindTarget = 0) const;

	/// Fences every slot queued this frame, each once; called after the render
	/// buffers were swapped and before the window's buffers are.
	static void PutBufferLocks();
	/// Slots waiting for their fence.
	static std::size_t NumQueuedLocks();

	std::string name;
	GLenum target;
	GLuint bufferId = 0;
	std::uint32_t numElems;
	/// Bytes of one copy: numElems elements, rounded up to the target's offset alignment.
	std::uint32_t byteSize = 0;
	std::uint32_t curCopy = 0;
	std::uint32_t mapElemOffset = 0;
	std::uint32_t mapElemCount = 0;
	bool streaming;

	/// Makes the next constructed buffer log its creation; set by the factory for automatic choices.
	static inline bool reportType = false;

protected:
	void QueueLockBuffer(GLsync& slot) const;
	/// Waits for the slot's fence (if any), deletes it and empties the slot.
	void WaitBuffer(GLsync& slot) const;
	/// Takes every slot of `fences` out of the lock list, before they move or go.
	static void ForgetLocks(const std::vector<GLsync>& fences);

	void CreateBuffer(std::size_t byteCount, GLenum usage);
	void CreateBufferStorage(std::size_t byteCount, GLbitfield flags);
	void DeleteBuffer();
	std::uint32_t GetAlignedByteSize(std::size_t byteCount) const;
	/// The smallest count of at least n elements whose copies start offset-aligned.
	std::uint32_t GetAlignedElemCount(std::uint32_t n, std::size_t elemSize) const;
	GLenum Usage() const { return streaming ? GL_STREAM_DRAW : GL_STATIC_DRAW; }
	void RecordMap(std::uint32_t elemOffset, std::uint32_t elemCount)
	{
		mapElemOffset = elemOffset;
		mapElemCount = elemCount != 0 ? elemCount : numElems - elemOffset;
	}

private:
	static std::vector<GLsync*>& LockList();
};

template <typename T> class IStreamBuffer : public IStreamBufferConcept {
public:
	using IStreamBufferConcept::IStreamBufferConcept;

	/// The strategy the params name, or one picked from the driver; its storage exists.
	static std::unique_ptr<IStreamBuffer<T>> CreateInstance(const StreamBufferCreationParams& params);

	/// Where element elemOffset of the current copy is written; count 0 maps to the
	/// end. Strategies 0 and 1 adopt a given clientPtr as their staging memory.
	virtual T* Map(T* clientPtr = nullptr, std::uint32_t elemOffset = 0, std::uint32_t elemCount = 0)
	{
		(void)clientPtr;
		RecordMap(elemOffset, elemCount);
		return nullptr;
	}
	virtual void Unmap() = 0;
	/// Once per frame: queues the current copy's fence and moves to the next copy.
	virtual void SwapBuffer() {}
	/// Whether the last Map adopted the caller's pointer (nothing to copy then).
	virtual bool HasClientPtr() const { return false; }
	/// The first element of the current copy.
	virtual std::uint32_t BufferElemOffset() const { return 0; }
	virtual void Init() = 0;
	virtual void Kill(bool deleteBuffer) = 0;
	virtual bool IsValid() const { return true; }
	/// Rebuilds the storage for another element count; the contents are not kept.
	virtual void Resize(std::uint32_t newNumElems)
	{
		Kill(false);
		numElems = newNumElems;
		Init();
	}
};

#include "Rendering/GL/StreamBufferImpl.h"
