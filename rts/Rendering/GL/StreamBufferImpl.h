// The six strategies of IStreamBuffer<T> and its factory; included by
// StreamBuffer.h only. Sizes in bytes are element counts times sizeof(T).
#pragma once

#include "Rendering/GL/StreamBuffer.h"
#include "Rendering/GL/VBO.h"
#include "System/MemoryOverride.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace StreamBufferDetail {
/// The name of T as the compiler spells it ("unsigned int", "VA_TYPE_C").
template <typename T> constexpr std::string_view TypeName()
{
	constexpr std::string_view f = __PRETTY_FUNCTION__;
	constexpr std::size_t start = f.find("T = ") + 4;
	constexpr std::size_t end = f.find_first_of(";]", start);
	return f.substr(start, end - start);
}
template <typename T> std::string ImplName(std::string_view impl)
{
	return std::string(impl) + "<" + std::string(TypeName<T>()) + ">&";
}

bool HaveAMD();
/// The strategy to build for the params: the automatic choice, or the sub-data
/// fallback where the driver lacks what the one asked for needs.
IStreamBufferConcept::Types ChooseType(const IStreamBufferConcept::StreamBufferCreationParams& params);
} // namespace StreamBufferDetail

/// Stages the elements in client memory (the caller's array when it gives one)
/// and uploads at Unmap: the whole written prefix again with glBufferData
/// (strategy 0), or just the mapped range with glBufferSubData (strategy 1).
template <typename T, bool SubData> class StagedUploadImpl final : public IStreamBuffer<T> {
public:
	explicit StagedUploadImpl(const IStreamBufferConcept::StreamBufferCreationParams& p)
	    : IStreamBuffer<T>(p, StreamBufferDetail::ImplName<T>(SubData ? "BufferSubDataImpl" : "BufferDataImpl"))
	{
		Init();
	}
	~StagedUploadImpl() override { Kill(true); }

	IStreamBufferConcept::Types GetBufferImplementation() const override
	{
		return SubData ? IStreamBufferConcept::SB_BUFFERSUBDATA : IStreamBufferConcept::SB_BUFFERDATA;
	}
	void Init() override
	{
		this->byteSize = this->GetAlignedByteSize(std::size_t(this->numElems) * sizeof(T));
		this->CreateBuffer(this->byteSize, this->Usage());
	}
	T* Map(T* callerPtr = nullptr, std::uint32_t elemOffset = 0, std::uint32_t elemCount = 0) override
	{
		this->RecordMap(elemOffset, elemCount);
		if (callerPtr != nullptr) {
			// Adopting the caller's array must not strand a block of our own.
			FreeStaging();
			usesClientPtr = true;
			clientPtr = callerPtr;
		} else if (clientPtr == nullptr) {
			usesClientPtr = false;
			clientPtr = static_cast<T*>(quenor::aligned_alloc(256, this->byteSize));
			// Parts a caller never writes (a block's unused entries) must not upload heap bytes.
			std::memset(static_cast<void*>(clientPtr), 0, this->byteSize);
		}
		return clientPtr + elemOffset;
	}
	void Unmap() override
	{
		this->Bind();
		const std::size_t off = this->mapElemOffset;
		const std::size_t count = this->mapElemCount;
		if constexpr (SubData)
			glBufferSubData(this->target, off * sizeof(T), count * sizeof(T), clientPtr + off);
		else
			glBufferData(this->target, (off + count) * sizeof(T), clientPtr, this->Usage());
		this->Unbind();
	}
	void Kill(bool deleteBuffer) override
	{
		FreeStaging();
		if (deleteBuffer)
			this->DeleteBuffer();
	}
	bool HasClientPtr() const override { return usesClientPtr; }

	bool usesClientPtr = false;
	/// The staging block: owned unless usesClientPtr.
	T* clientPtr = nullptr;

private:
	void FreeStaging()
	{
		if (!usesClientPtr)
			quenor::aligned_free(clientPtr);
		clientPtr = nullptr;
	}
};
template <typename T> using BufferDataImpl = StagedUploadImpl<T, false>;
template <typename T> using BufferSubDataImpl = StagedUploadImpl<T, true>;

/// Maps the written range with invalidation and an explicit flush.
template <typename T> class MapAndOrphanImpl final : public IStreamBuffer<T> {
public:
	explicit MapAndOrphanImpl(const IStreamBufferConcept::StreamBufferCreationParams& p)
	    : IStreamBuffer<T>(p, StreamBufferDetail::ImplName<T>("MapAndOrphanImpl")),
	      unsyncedMapBit(StreamBufferDetail::HaveAMD() ? 0 : GL_MAP_UNSYNCHRONIZED_BIT)
	{
		Init();
	}
	~MapAndOrphanImpl() override { this->DeleteBuffer(); }

	IStreamBufferConcept::Types GetBufferImplementation() const override
	{
		return IStreamBufferConcept::SB_MAPANDORPHAN;
	}
	void Init() override
	{
		this->byteSize = this->GetAlignedByteSize(std::size_t(this->numElems) * sizeof(T));
		this->CreateBuffer(this->byteSize, this->Usage());
	}
	T* Map(T* clientPtr = nullptr, std::uint32_t elemOffset = 0, std::uint32_t elemCount = 0) override
	{
		(void)clientPtr;
		this->RecordMap(elemOffset, elemCount);
		// Only a map of the whole buffer may drop it: a later range of the same
		// frame must not discard what the earlier ranges wrote.
		const bool whole = elemOffset == 0 && this->mapElemCount == this->numElems;
		invalidateBit = whole ? GL_MAP_INVALIDATE_BUFFER_BIT : GL_MAP_INVALIDATE_RANGE_BIT;
		this->Bind();
		return static_cast<T*>(glMapBufferRange(
		    this->target, std::size_t(elemOffset) * sizeof(T), std::size_t(this->mapElemCount) * sizeof(T),
		    unsyncedMapBit | invalidateBit | GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT));
	}
	void Unmap() override
	{
		glFlushMappedBufferRange(this->target, 0, std::size_t(this->mapElemCount) * sizeof(T));
		glUnmapBuffer(this->target);
		this->Unbind();
	}
	void Kill(bool deleteBuffer) override
	{
		if (deleteBuffer)
			this->DeleteBuffer();
	}

	GLbitfield unsyncedMapBit;
	GLbitfield invalidateBit = 0;
};

/// The ring strategies' common part: numBuffers copies, one fence slot each.
template <typename T> class RingStreamBuffer : public IStreamBuffer<T> {
public:
	RingStreamBuffer(const IStreamBufferConcept::StreamBufferCreationParams& p, std::string_view implName)
	    : IStreamBuffer<T>(p, StreamBufferDetail::ImplName<T>(implName)), numBuffers(std::max(p.numBuffers, 1u)),
	      coherent(p.coherent)
	{
	}
	~RingStreamBuffer() override { this->ForgetLocks(fences); }

	void SwapBuffer() override
	{
		this->QueueLockBuffer(fences[this->curCopy]);
		this->curCopy = (this->curCopy + 1) % numBuffers;
	}
	std::uint32_t BufferElemOffset() const override { return this->curCopy * this->numElems; }

	std::uint32_t numBuffers;
	bool coherent;
	std::vector<GLsync> fences;

protected:
	/// Copy k starts at element k * numElems and at byte k * byteSize: both agree
	/// only when a copy's bytes are a whole number of alignment steps.
	void InitRing()
	{
		this->numElems = this->GetAlignedElemCount(this->numElems, sizeof(T));
		this->byteSize = static_cast<std::uint32_t>(std::size_t(this->numElems) * sizeof(T));
	}
	void InitFences()
	{
		this->ForgetLocks(fences);
		fences.assign(numBuffers, nullptr);
		for (GLsync& slot : fences)
			this->QueueLockBuffer(slot);
	}
	void WaitAll()
	{
		for (GLsync& slot : fences)
			this->WaitBuffer(slot);
		this->ForgetLocks(fences);
	}
	std::size_t TotalBytes() const { return std::size_t(numBuffers) * this->byteSize; }
};

/// Maps the current copy's range every frame, unsynchronised behind its fence.
template <typename T> class MapAndSyncImpl final : public RingStreamBuffer<T> {
public:
	explicit MapAndSyncImpl(const IStreamBufferConcept::StreamBufferCreationParams& p)
	    : RingStreamBuffer<T>(p, "MapAndSyncImpl")
	{
		Init();
	}
	~MapAndSyncImpl() override { Kill(true); }

	IStreamBufferConcept::Types GetBufferImplementation() const override { return IStreamBufferConcept::SB_MAPANDSYNC; }
	void Init() override
	{
		this->InitRing();
		this->CreateBufferStorage(this->TotalBytes(), GL_MAP_WRITE_BIT | GL_CLIENT_STORAGE_BIT);
		this->InitFences();
	}
	T* Map(T* clientPtr = nullptr, std::uint32_t elemOffset = 0, std::uint32_t elemCount = 0) override
	{
		(void)clientPtr;
		this->RecordMap(elemOffset, elemCount);
		this->WaitBuffer(this->fences[this->curCopy]);
		this->Bind();
		const std::size_t offset = std::size_t(this->curCopy) * this->byteSize + std::size_t(elemOffset) * sizeof(T);
		const GLbitfield flags =
		    GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | (this->coherent ? 0 : GL_MAP_FLUSH_EXPLICIT_BIT);
		return static_cast<T*>(
		    glMapBufferRange(this->target, offset, std::size_t(this->mapElemCount) * sizeof(T), flags));
	}
	void Unmap() override
	{
		if (!this->coherent)
			glFlushMappedBufferRange(this->target, 0, std::size_t(this->mapElemCount) * sizeof(T));
		glUnmapBuffer(this->target);
		this->Unbind();
	}
	void Kill(bool) override
	{
		this->WaitAll();
		glFinish();
		this->DeleteBuffer();
	}
};

/// Maps all copies once for its whole life; Map is pointer arithmetic.
template <typename T> class PersistentMapImpl final : public RingStreamBuffer<T> {
public:
	explicit PersistentMapImpl(const IStreamBufferConcept::StreamBufferCreationParams& p)
	    : RingStreamBuffer<T>(p, "PersistentMapImpl")
	{
		Init();
	}
	~PersistentMapImpl() override { Kill(true); }

	IStreamBufferConcept::Types GetBufferImplementation() const override
	{
		return IStreamBufferConcept::SB_PERSISTENTMAP;
	}
	void Init() override
	{
		this->InitRing();
		const GLbitfield storage =
		    GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | (this->coherent ? GL_MAP_COHERENT_BIT : 0);
		this->CreateBufferStorage(this->TotalBytes(), storage);
		const GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_PERSISTENT_BIT |
		                          (this->coherent ? GL_MAP_COHERENT_BIT : GL_MAP_FLUSH_EXPLICIT_BIT);
		this->Bind();
		mappedPtr = static_cast<T*>(glMapBufferRange(this->target, 0, this->TotalBytes(), access));
		this->Unbind();
		this->InitFences();
	}
	T* Map(T* clientPtr = nullptr, std::uint32_t elemOffset = 0, std::uint32_t elemCount = 0) override
	{
		(void)clientPtr;
		this->RecordMap(elemOffset, elemCount);
		this->WaitBuffer(this->fences[this->curCopy]);
		if (mappedPtr == nullptr)
			return nullptr;
		return mappedPtr + std::size_t(this->curCopy) * this->numElems + elemOffset;
	}
	void Unmap() override
	{
		if (this->coherent)
			return;
		this->Bind();
		const std::size_t offset =
		    std::size_t(this->curCopy) * this->byteSize + std::size_t(this->mapElemOffset) * sizeof(T);
		glFlushMappedBufferRange(this->target, offset, std::size_t(this->mapElemCount) * sizeof(T));
		this->Unbind();
	}
	void Kill(bool) override
	{
		this->WaitAll();
		glFinish();
		if (mappedPtr != nullptr) {
			this->Bind();
			glUnmapBuffer(this->target);
			this->Unbind();
		}
		this->DeleteBuffer();
		mappedPtr = nullptr;
	}
	bool IsValid() const override { return mappedPtr != nullptr; }

	T* mappedPtr = nullptr;
};

/// Client memory the driver reads directly (the pinned-memory extension).
template <typename T> class PinnedMemoryAMDImpl final : public RingStreamBuffer<T> {
public:
	explicit PinnedMemoryAMDImpl(const IStreamBufferConcept::StreamBufferCreationParams& p)
	    : RingStreamBuffer<T>(p, "PinnedMemoryAMDImpl")
	{
		Init();
	}
	~PinnedMemoryAMDImpl() override { Kill(true); }

	IStreamBufferConcept::Types GetBufferImplementation() const override
	{
		return IStreamBufferConcept::SB_PINNEDMEMORYAMD;
	}
	void Init() override
	{
		this->InitRing();
		const std::size_t total = (this->TotalBytes() + 4095) / 4096 * 4096;
		pinnedPtr = static_cast<T*>(quenor::aligned_alloc(4096, total));
		glGenBuffers(1, &this->bufferId);
		glBindBuffer(GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD, this->bufferId);
		glBufferData(GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD, total, pinnedPtr, GL_STREAM_COPY);
		glBindBuffer(GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD, 0);
		this->Bind();
		this->InitFences();
	}
	T* Map(T* clientPtr = nullptr, std::uint32_t elemOffset = 0, std::uint32_t elemCount = 0) override
	{
		(void)clientPtr;
		this->RecordMap(elemOffset, elemCount);
		this->WaitBuffer(this->fences[this->curCopy]);
		return pinnedPtr + std::size_t(this->curCopy) * this->numElems + elemOffset;
	}
	void Unmap() override {}
	void Kill(bool) override
	{
		this->WaitAll();
		this->Unbind();
		glFinish();
		this->DeleteBuffer();
		quenor::aligned_free(pinnedPtr);
		pinnedPtr = nullptr;
	}

	T* pinnedPtr = nullptr;
};

template <typename T>
std::unique_ptr<IStreamBuffer<T>>
IStreamBuffer<T>::CreateInstance(const IStreamBufferConcept::StreamBufferCreationParams& params)
{
	IStreamBufferConcept::reportType = params.type >= IStreamBufferConcept::SB_AUTOSELECT;
	switch (StreamBufferDetail::ChooseType(params)) {
	case IStreamBufferConcept::SB_BUFFERDATA:
		return std::make_unique<BufferDataImpl<T>>(params);
	case IStreamBufferConcept::SB_MAPANDORPHAN:
		return std::make_unique<MapAndOrphanImpl<T>>(params);
	case IStreamBufferConcept::SB_MAPANDSYNC:
		return std::make_unique<MapAndSyncImpl<T>>(params);
	case IStreamBufferConcept::SB_PERSISTENTMAP:
		return std::make_unique<PersistentMapImpl<T>>(params);
	case IStreamBufferConcept::SB_PINNEDMEMORYAMD:
		return std::make_unique<PinnedMemoryAMDImpl<T>>(params);
	default:
		return std::make_unique<BufferSubDataImpl<T>>(params);
	}
}
