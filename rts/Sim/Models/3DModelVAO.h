// The geometry store of every loaded model: CPU copies of one vertex array and
// one index array that all models append to, the upload of what is new, and the
// instances the drawers collect for one multi-draw per pass. The GL half (the
// buffers, the VAO and every draw: Rendering/ModelsGL/3DModelVAOGL.h) lives in
// the rendering layer, whose buffers the builder of the store hands to Init;
// without them an upload only counts what the GPU would hold. One global
// instance made by Init; models loading on several threads append at once (each
// copies into its own reserved range), UploadVBOs runs where the GL context is
// held; submissions are the main thread's. Unsynced.
#pragma once

#include "Sim/Models/3DModel.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

struct CAppendBufferStorageFree {
	/// The length of the mapping.
	std::size_t bytes = 0;
	void operator()(std::byte* p) const;
};
using CAppendBufferStorage = std::unique_ptr<std::byte[], CAppendBufferStorageFree>;
/// Raw storage of at least bytes, not touched.
CAppendBufferStorage CAppendBufferStorageAlloc(std::size_t bytes);
/// The same storage made room for at least bytes, its contents kept: the pages
/// move to the new place rather than being copied, so growth costs the page
/// table and not the elements.
CAppendBufferStorage CAppendBufferStorageGrow(CAppendBufferStorage storage, std::size_t bytes);

/// Elements appended from several threads: a range is reserved under a short
/// lock of its own and filled under a shared one, so copies run in parallel and
/// only growth (exclusive) waits for the copies in flight. Only the prefix whose ranges are all
/// filled is visible to readers.
template <typename T> class CAppendBuffer {
public:
	/// Room for n elements without growing; nothing is touched yet.
	void Reserve(std::size_t n);
	/// Reserves n elements after everything reserved so far and fills them by
	/// fill(T* dst, position of dst); returns that position.
	template <typename F> std::size_t Append(std::size_t n, F&& fill);
	/// The filled prefix, positions [base, Filled()).
	std::size_t Filled() const;
	/// Whether every reserved range is filled.
	bool IsSettled() const;
	/// Calls read(const T* first, count) on the filled elements from position from.
	template <typename F> void Read(std::size_t from, F&& read) const;
	/// Drops the elements; later positions continue from the current end.
	void Drop();
	std::size_t Base() const { return base; }

private:
	/// Makes room for newCapacity elements, keeping those stored.
	void Grow(std::size_t newCapacity);

	mutable std::shared_mutex growMutex;
	/// Guarded by growMutex (exclusive to change).
	CAppendBufferStorage storage;
	std::size_t capacity = 0;
	/// Guarded by reserveMutex (and read under it).
	mutable std::mutex reserveMutex;
	std::size_t reserved = 0;
	std::size_t base = 0;
	/// Guarded by fillMutex: filled ranges past the filled prefix, by start.
	mutable std::mutex fillMutex;
	std::map<std::size_t, std::size_t> doneRanges;
	std::size_t filled = 0;
};

/// What attribute 6 hands a shader for one drawn object.
struct SInstanceData {
	std::uint32_t transformOffset = 0;
	std::uint32_t uniformOffset = 0;
	std::uint16_t teamIndex = 0;
	std::uint16_t pieceCount = 0;
	std::uint32_t bindPoseOffset = 0;
};
static_assert(sizeof(SInstanceData) == 16, "the instance buffer binds SInstanceData with stride 16");

/// A model's range in the index buffer: the key its instances are batched by.
struct SIndexAndCount {
	std::uint32_t indxStart = 0;
	std::uint32_t indxCount = 0;
	bool operator==(const SIndexAndCount&) const = default;
	/// indxStart times 2^32 plus indxCount: what the key is hashed as.
	std::uint64_t Packed() const { return (std::uint64_t(indxStart) << 32) | indxCount; }
};

/// GL's record of one indirect indexed draw.
struct SDrawElementsIndirectCommand {
	std::uint32_t count = 0;
	std::uint32_t instanceCount = 0;
	std::uint32_t firstIndex = 0;
	std::uint32_t baseVertex = 0;
	std::uint32_t baseInstance = 0;
};
static_assert(sizeof(SDrawElementsIndirectCommand) == 20);

/// The GPU side of the geometry store, made by the rendering layer.
class IModelVAOBuffers {
public:
	virtual ~IModelVAOBuffers() = default;
	/// Writes count vertices at element position at, the buffer sized for at
	/// least total; true when it had to grow.
	virtual bool UploadVertices(const SVertexData* data, std::size_t at, std::size_t count, std::size_t total) = 0;
	virtual bool UploadIndices(const std::uint32_t* data, std::size_t at, std::size_t count, std::size_t total) = 0;
	virtual bool HasVAO() const = 0;
	virtual void CreateVAO() = 0;
};

class S3DModelVAO {
public:
	static constexpr std::uint32_t NoOffset = 0xFFFFFFFFu;
	/// Instance records for Submit, then the ring of immediate draws.
	static constexpr std::uint32_t InstanceSubmitRecords = 65536;
	static constexpr std::uint32_t ImmediateRingRecords = 2048;
	static constexpr std::uint32_t MaxSubmitInstances = 65535;
	static constexpr std::size_t VertexBufferElems = std::size_t(1) << 20;
	static constexpr std::size_t IndexBufferElems = std::size_t(1) << 22;
	static constexpr std::size_t BufferGranule = std::size_t(8) << 20;
	/// Bytes a buffer of elements of elemSize gets for count of them.
	static std::size_t BufferBytes(std::size_t count, std::size_t minCount, std::size_t elemSize)
	{
		const std::size_t bytes = std::max(count, minCount) * elemSize;
		return (bytes + BufferGranule - 1) / BufferGranule * BufferGranule;
	}

	/// Makes the store over buffers, which are null where there is no GL to hold them.
	static void Init(std::unique_ptr<IModelVAOBuffers> buffers = nullptr);
	static void Kill();
	static S3DModelVAO& GetInstance() { return *instance; }
	static bool HasInstance() { return instance != nullptr; }

	explicit S3DModelVAO(std::unique_ptr<IModelVAOBuffers> buffers = nullptr);
	~S3DModelVAO();
	S3DModelVAO(const S3DModelVAO&) = delete;
	S3DModelVAO& operator=(const S3DModelVAO&) = delete;

	/// Appends the model's vertices once; sets each piece's vertStart. Called
	/// only by the thread that loads the model.
	void ProcessVertices(const S3DModel& model);
	/// Appends the model's indices, then its shatter indices, once; sets the
	/// index ranges of the model and its pieces.
	void ProcessIndicies(S3DModel& model);
	/// Hands everything appended since the last upload to the GPU; drops the
	/// CPU copies afterwards when discardCpuData is set and nothing is in flight.
	void UploadVBOs();

	/// Adds one instance to the next Submit; false (nothing added) when either
	/// offset is not allocated.
	/// Inline: a drawer pass calls it for every object it draws.
	bool EmplaceInstance(std::uint32_t indxStart, std::uint32_t indxCount, std::uint64_t transformOffset,
	                     std::uint32_t teamIndex, std::uint32_t pieceCount, std::uint64_t uniformOffset,
	                     std::uint64_t bindPoseOffset)
	{
		// offsets past 32 bits cannot be handed to a shader either
		if (transformOffset >= NoOffset || bindPoseOffset >= NoOffset)
			return false;
		const SIndexAndCount key{indxStart, indxCount};
		const std::uint64_t packed = key.Packed();
		const std::size_t mask = pendingSlots.size() - 1;
		std::size_t b = PendingSlotOf(packed);
		while (pendingSlots[b].index != SPendingSlot::Unused && pendingSlots[b].key != packed)
			b = (b + 1) & mask;
		std::vector<SInstanceData>& list = (pendingSlots[b].index == SPendingSlot::Unused)
		                                       ? NewPendingList(key, b)
		                                       : pendingInstances[pendingSlots[b].index].second;
		list.push_back(SInstanceData{
		    .transformOffset = static_cast<std::uint32_t>(transformOffset),
		    .uniformOffset = static_cast<std::uint32_t>(uniformOffset),
		    .teamIndex = static_cast<std::uint16_t>(teamIndex & 0xFFFFu),
		    .pieceCount = static_cast<std::uint16_t>(pieceCount & 0xFFFFu),
		    .bindPoseOffset = static_cast<std::uint32_t>(bindPoseOffset),
		});
		return true;
	}
	bool AddStaticInstance(const S3DModel* model, std::uint64_t transformOffset, std::uint32_t teamIndex)
	{
		if (model == nullptr)
			return false;
		return EmplaceInstance(static_cast<std::uint32_t>(model->indxStart),
		                       static_cast<std::uint32_t>(model->indxCount), transformOffset, teamIndex,
		                       static_cast<std::uint32_t>(model->numPieces), 0, model->transformsOffset);
	}
	/// Turns what was collected into one command per model, in the order the
	/// models were first added, and their instances; keys that would pass
	/// MaxSubmitInstances are left out. Submit's CPU side.
	void BuildSubmission();
	const std::vector<SDrawElementsIndirectCommand>& GetSubmitCommands() const { return submitCommands; }
	const std::vector<SInstanceData>& GetSubmitInstances() const { return submitInstances; }
	/// Forgets what was collected.
	void ClearSubmission();
	std::size_t PendingKeys() const { return pendingInstances.size(); }

	/// The ring slot the next immediate draw takes, advanced.
	std::uint32_t TakeImmediateSlot();

	IModelVAOBuffers* GetBuffers() const { return buffers.get(); }

	/// Copies of the CPU arrays (positions from their bases on).
	std::vector<SVertexData> GetVertices() const;
	std::vector<std::uint32_t> GetIndices() const;

	bool discardCpuData = false;
	std::size_t vertsUploaded = 0;
	std::size_t indicesUploaded = 0;
	std::size_t gpuVertCount = 0;
	std::size_t gpuIndexCount = 0;
	std::uint32_t nextBaseInstance = 0;
	std::uint32_t immediateSlot = 0;

private:
	static inline std::unique_ptr<S3DModelVAO> instance;

	CAppendBuffer<SVertexData> allVertices;
	CAppendBuffer<std::uint32_t> allIndices;
	/// Serialises uploads (the GL side has one context anyway).
	std::mutex uploadMutex;
	std::unique_ptr<IModelVAOBuffers> buffers;

	/// A new list for a key met for the first time (its free slot given), with
	/// the room of an old one.
	std::vector<SInstanceData>& NewPendingList(const SIndexAndCount& key, std::size_t slot);

	/// The collected instances, by key in the order keys were first added (a
	/// hash order would place models differently from run to run); emptied
	/// lists keep their room for the next pass.
	std::vector<std::pair<SIndexAndCount, std::vector<SInstanceData>>> pendingInstances;
	/// The place of each key in pendingInstances: an open-addressed table at
	/// most half full, in one array, as every drawn object looks its key up.
	struct SPendingSlot {
		static constexpr std::uint32_t Unused = 0xFFFFFFFFu;
		std::uint64_t key = 0;
		std::uint32_t index = Unused;
	};
	std::vector<SPendingSlot> pendingSlots = std::vector<SPendingSlot>(64);
	/// 64 minus the bits of the table size: the slot is the top bits of the
	/// key's product with the golden ratio, which every bit of the key reaches.
	unsigned pendingShift = 64 - 6;
	std::size_t PendingSlotOf(std::uint64_t packed) const
	{
		return std::size_t((packed * 0x9E3779B97F4A7C15ull) >> pendingShift);
	}
	std::vector<std::size_t> usedSlots;
	std::vector<std::vector<SInstanceData>> spareLists;
	std::vector<SDrawElementsIndirectCommand> submitCommands;
	std::vector<SInstanceData> submitInstances;
};
