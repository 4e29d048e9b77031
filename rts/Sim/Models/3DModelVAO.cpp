#include "Sim/Models/3DModelVAO.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include <sys/mman.h>

namespace {
constexpr std::size_t ReservedVertices = std::size_t(1) << 20;
constexpr std::size_t ReservedIndices = std::size_t(1) << 22;
constexpr std::size_t HugePageBytes = std::size_t(2) << 20;
} // namespace

void CAppendBufferStorageFree::operator()(std::byte* p) const
{
	munmap(p, bytes);
}

namespace {
std::size_t StorageBytes(std::size_t bytes)
{
	return std::max<std::size_t>((bytes + HugePageBytes - 1) / HugePageBytes, 1) * HugePageBytes;
}
} // namespace

CAppendBufferStorage CAppendBufferStorageAlloc(std::size_t bytes)
{
	// Tens of megabytes are filled at game start by every loading thread at
	// once; in 4 KiB pages the first touches cost more than the copies.
	// Huge pages where the system offers them on request. A mapping of its own,
	// so that growing it moves pages instead of copying them (see Grow).
	bytes = StorageBytes(bytes);
	void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (p == MAP_FAILED)
		throw std::bad_alloc();
	madvise(p, bytes, MADV_HUGEPAGE);
	return CAppendBufferStorage(static_cast<std::byte*>(p), CAppendBufferStorageFree{bytes});
}

CAppendBufferStorage CAppendBufferStorageGrow(CAppendBufferStorage storage, std::size_t bytes)
{
	if (storage == nullptr)
		return CAppendBufferStorageAlloc(bytes);
	const std::size_t oldBytes = storage.get_deleter().bytes;
	bytes = StorageBytes(bytes);
	if (bytes <= oldBytes)
		return storage;
	void* p = mremap(storage.get(), oldBytes, bytes, MREMAP_MAYMOVE);
	if (p == MAP_FAILED)
		throw std::bad_alloc();
	// the old mapping is gone (moved): nothing of it is to be unmapped
	storage.release();
	madvise(p, bytes, MADV_HUGEPAGE);
	return CAppendBufferStorage(static_cast<std::byte*>(p), CAppendBufferStorageFree{bytes});
}

template <typename T> void CAppendBuffer<T>::Grow(std::size_t newCapacity)
{
	static_assert(std::is_trivially_copyable_v<T>);
	// Appenders wait for this under the exclusive lock: moving the pages keeps
	// that wait short however much is stored. Pages not yet filled stay untouched.
	storage = CAppendBufferStorageGrow(std::move(storage), newCapacity * sizeof(T));
	capacity = newCapacity;
}

template <typename T> void CAppendBuffer<T>::Reserve(std::size_t n)
{
	const std::unique_lock lock(growMutex);
	if (capacity < n)
		Grow(n);
}

template <typename T> template <typename F> std::size_t CAppendBuffer<T>::Append(std::size_t n, F&& fill)
{
	// The range is taken under a lock of its own: taking it under the exclusive
	// lock would wait for every copy in flight on other threads, one model after
	// another. Only growth waits for them.
	std::size_t at = 0;
	{
		const std::scoped_lock lock(reserveMutex);
		at = reserved;
		reserved += n;
	}
	for (;;) {
		{
			const std::shared_lock lock(growMutex);
			if (at + n - base <= capacity) {
				fill(reinterpret_cast<T*>(storage.get()) + (at - base), at);
				break;
			}
		}
		const std::unique_lock lock(growMutex);
		if (at + n - base > capacity)
			Grow(std::max(capacity * 2, at + n - base));
	}
	const std::scoped_lock lock(fillMutex);
	doneRanges.emplace(at, n);
	for (auto it = doneRanges.begin(); it != doneRanges.end() && it->first == filled; it = doneRanges.erase(it))
		filled += it->second;
	return at;
}

template <typename T> std::size_t CAppendBuffer<T>::Filled() const
{
	const std::scoped_lock lock(fillMutex);
	return filled;
}

template <typename T> bool CAppendBuffer<T>::IsSettled() const
{
	const std::shared_lock growLock(growMutex);
	const std::scoped_lock lock(fillMutex);
	const std::scoped_lock reserveLock(reserveMutex);
	return filled == reserved;
}

template <typename T> template <typename F> void CAppendBuffer<T>::Read(std::size_t from, F&& read) const
{
	const std::size_t end = Filled();
	const std::shared_lock lock(growMutex);
	from = std::max(from, base);
	if (from < end)
		read(reinterpret_cast<const T*>(storage.get()) + (from - base), end - from);
}

template <typename T> void CAppendBuffer<T>::Drop()
{
	const std::unique_lock lock(growMutex);
	const std::scoped_lock reserveLock(reserveMutex);
	base = reserved;
	storage.reset();
	capacity = 0;
}

void S3DModelVAO::Init(std::unique_ptr<IModelVAOBuffers> buffers)
{
	Kill();
	instance = std::make_unique<S3DModelVAO>(std::move(buffers));
}

void S3DModelVAO::Kill()
{
	instance.reset();
}

S3DModelVAO::S3DModelVAO(std::unique_ptr<IModelVAOBuffers> buffers) : buffers(std::move(buffers))
{
	allVertices.Reserve(ReservedVertices);
	allIndices.Reserve(ReservedIndices);
	submitInstances.reserve(InstanceSubmitRecords);
}

S3DModelVAO::~S3DModelVAO() = default;

void S3DModelVAO::ProcessVertices(const S3DModel& model)
{
	if (model.pieceObjects.empty() || model.pieceObjects[0]->vertStart != S3DModelPiece::NoIndex)
		return;
	std::size_t total = 0;
	for (const S3DModelPiece* piece : model.pieceObjects)
		total += piece->vertices.size();
	allVertices.Append(total, [&model](SVertexData* dst, std::size_t at) {
		for (S3DModelPiece* piece : model.pieceObjects) {
			piece->vertStart = static_cast<std::uint32_t>(at);
			dst = std::copy(piece->vertices.begin(), piece->vertices.end(), dst);
			at += piece->vertices.size();
		}
	});
}

void S3DModelVAO::ProcessIndicies(S3DModel& model)
{
	if (model.indxStart != -1)
		return;
	std::size_t total = 0;
	for (const S3DModelPiece* piece : model.pieceObjects) {
		if (piece->HasGeometry())
			total += piece->indices.size() + piece->shatterIndices.size();
	}
	// the model's main indices form one range; the pieces' shatter indices follow it
	allIndices.Append(total, [&model](std::uint32_t* dst, std::size_t at) {
		std::uint32_t* out = dst;
		const auto append = [&out](const std::vector<std::uint32_t>& src, std::uint32_t vertStart) {
			for (const std::uint32_t i : src)
				*out++ = i + vertStart;
		};
		model.indxStart = static_cast<int>(at);
		for (S3DModelPiece* piece : model.pieceObjects) {
			piece->indxStart = static_cast<std::uint32_t>(at + static_cast<std::size_t>(out - dst));
			piece->indxCount = piece->HasGeometry() ? static_cast<std::uint32_t>(piece->indices.size()) : 0;
			if (piece->HasGeometry())
				append(piece->indices, piece->vertStart);
		}
		model.indxCount = static_cast<int>(out - dst);
		for (S3DModelPiece* piece : model.pieceObjects) {
			if (!piece->HasGeometry())
				continue;
			piece->shatterIndxStart = static_cast<std::uint32_t>(at + static_cast<std::size_t>(out - dst));
			append(piece->shatterIndices, piece->vertStart);
		}
	});
}

void S3DModelVAO::UploadVBOs()
{
	const std::scoped_lock lock(uploadMutex);
	bool rebuild = buffers != nullptr && !buffers->HasVAO();
	// Positions are global: after the CPU copies were dropped, the tail still
	// lands behind what the GPU holds.
	allVertices.Read(vertsUploaded, [this, &rebuild](const SVertexData* data, std::size_t n) {
		if (buffers != nullptr)
			rebuild |= buffers->UploadVertices(data, vertsUploaded, n, vertsUploaded + n);
		vertsUploaded += n;
	});
	gpuVertCount = vertsUploaded;
	allIndices.Read(indicesUploaded, [this, &rebuild](const std::uint32_t* data, std::size_t n) {
		if (buffers != nullptr)
			rebuild |= buffers->UploadIndices(data, indicesUploaded, n, indicesUploaded + n);
		indicesUploaded += n;
	});
	gpuIndexCount = indicesUploaded;
	if (rebuild)
		buffers->CreateVAO();
	// Later models go after what the GPU buffers already hold, not over it:
	// the CPU copies restart empty, but their positions continue. Copies still
	// in flight keep the arrays until a later upload.
	if (!discardCpuData || !allVertices.IsSettled() || !allIndices.IsSettled())
		return;
	if (vertsUploaded != allVertices.Filled() || indicesUploaded != allIndices.Filled())
		return;
	allVertices.Drop();
	allIndices.Drop();
}

std::vector<SVertexData> S3DModelVAO::GetVertices() const
{
	std::vector<SVertexData> v;
	allVertices.Read(0, [&v](const SVertexData* data, std::size_t n) { v.assign(data, data + n); });
	return v;
}

std::vector<std::uint32_t> S3DModelVAO::GetIndices() const
{
	std::vector<std::uint32_t> v;
	allIndices.Read(0, [&v](const std::uint32_t* data, std::size_t n) { v.assign(data, data + n); });
	return v;
}

std::vector<SInstanceData>& S3DModelVAO::NewPendingList(const SIndexAndCount& key, std::size_t slot)
{
	if ((pendingInstances.size() + 1) * 2 > pendingSlots.size()) {
		// rehash the keys into twice the room; their lists stay where they are
		pendingSlots.assign(pendingSlots.size() * 2, SPendingSlot{});
		--pendingShift;
		usedSlots.clear();
		const std::size_t mask = pendingSlots.size() - 1;
		const auto place = [this, mask](const SIndexAndCount& k, std::uint32_t index) {
			std::size_t b = PendingSlotOf(k.Packed());
			while (pendingSlots[b].index != SPendingSlot::Unused)
				b = (b + 1) & mask;
			pendingSlots[b] = {k.Packed(), index};
			usedSlots.push_back(b);
		};
		for (std::size_t i = 0; i < pendingInstances.size(); ++i)
			place(pendingInstances[i].first, static_cast<std::uint32_t>(i));
		place(key, static_cast<std::uint32_t>(pendingInstances.size()));
	} else {
		pendingSlots[slot] = {key.Packed(), static_cast<std::uint32_t>(pendingInstances.size())};
		usedSlots.push_back(slot);
	}
	std::vector<SInstanceData> list;
	if (!spareLists.empty()) {
		list = std::move(spareLists.back());
		spareLists.pop_back();
	}
	return pendingInstances.emplace_back(key, std::move(list)).second;
}

void S3DModelVAO::BuildSubmission()
{
	submitCommands.clear();
	submitInstances.clear();
	nextBaseInstance = 0;
	for (const auto& [key, list] : pendingInstances) {
		if (list.empty() || nextBaseInstance + list.size() > MaxSubmitInstances)
			continue;
		submitCommands.push_back(SDrawElementsIndirectCommand{
		    .count = key.indxCount,
		    .instanceCount = static_cast<std::uint32_t>(list.size()),
		    .firstIndex = key.indxStart,
		    .baseVertex = 0,
		    .baseInstance = nextBaseInstance,
		});
		submitInstances.insert(submitInstances.end(), list.begin(), list.end());
		nextBaseInstance += static_cast<std::uint32_t>(list.size());
	}
}

void S3DModelVAO::ClearSubmission()
{
	for (auto& entry : pendingInstances) {
		entry.second.clear();
		spareLists.push_back(std::move(entry.second));
	}
	pendingInstances.clear();
	for (const std::size_t b : usedSlots)
		pendingSlots[b] = SPendingSlot{};
	usedSlots.clear();
}

std::uint32_t S3DModelVAO::TakeImmediateSlot()
{
	const std::uint32_t slot = immediateSlot;
	immediateSlot = (immediateSlot + 1) % ImmediateRingRecords;
	return slot;
}
