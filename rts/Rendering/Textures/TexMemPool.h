// The one process-wide store of bitmap pixels: with a size above 0 a single
// 64-byte-aligned block carved up by a best-fit free list, with size 0 a plain
// aligned allocation per request. Bitmaps hold handles, never addresses, so the
// block may move when it grows. The pool's mutex also serialises every use of
// the image library. Created during start-up, destroyed at shutdown; any thread
// may allocate and release under the mutex. Unsynced.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

class ITexMemPool {
public:
	/// The handle that holds no block.
	static constexpr std::uint64_t NoHandle = ~std::uint64_t(0);

	virtual ~ITexMemPool() = default;

	/// Bytes of the block pool; 0 for plain allocations.
	virtual std::size_t Size() const = 0;
	/// Locks the mutex around AllocIdxRaw. A request of 0 bytes gives NoHandle and counts nothing.
	virtual std::uint64_t AllocIdx(std::size_t size) = 0;
	/// For callers that hold the mutex.
	virtual std::uint64_t AllocIdxRaw(std::size_t size) = 0;
	/// Does not lock; throws std::bad_alloc when the block pool cannot serve the request.
	virtual std::uint8_t* AllocRaw(std::size_t size) = 0;
	/// Does not lock; size is the one the block was taken with.
	virtual void FreeRaw(std::uint8_t* mem, std::size_t size) = 0;
	/// Grows the block pool (locks by itself); refused while blocks are handed out.
	virtual void Resize(std::size_t size) = 0;
	virtual bool Defrag() = 0;
	/// Null for NoHandle. Valid until the next Resize.
	virtual const std::uint8_t* GetRawMem(std::uint64_t handle) const = 0;
	virtual std::uint8_t* GetRawMem(std::uint64_t handle) = 0;
	/// The address with a length of 0 for a valid handle (blocks carry no size here).
	virtual std::span<std::uint8_t> GetSpan(std::uint64_t handle) = 0;

	/// Returns a block by handle; nothing for NoHandle. Does not lock.
	void FreeIdxRaw(std::uint64_t handle, std::size_t size) { FreeRaw(GetRawMem(handle), size); }
	std::uint64_t LiveBlocks() const { return allocCount - freeCount; }

	/// The pool; a program (or test) that never called Init gets plain allocations
	/// the first time a bitmap asks.
	static ITexMemPool& Get();
	/// Creates or replaces the pool (size in bytes; 0 selects plain allocations).
	/// Refused, with an Error, while the current pool has blocks handed out.
	static void Init(std::size_t size);
	/// Deletes the pool; refused, with an Error, while it has blocks handed out.
	static void Kill();

	static std::unique_ptr<ITexMemPool> texMemPool;

	std::uint64_t allocCount = 0;
	std::uint64_t allocSize = 0;
	std::uint64_t freeCount = 0;
	std::uint64_t freedSize = 0;
	std::mutex poolMutex;
};

class TexMemPool : public ITexMemPool {
public:
	~TexMemPool() override;

	std::size_t Size() const override { return poolSize; }
	std::uint64_t AllocIdx(std::size_t size) override;
	std::uint64_t AllocIdxRaw(std::size_t size) override;
	std::uint8_t* AllocRaw(std::size_t size) override;
	void FreeRaw(std::uint8_t* mem, std::size_t size) override;
	void Resize(std::size_t size) override;
	bool Defrag() override;
	const std::uint8_t* GetRawMem(std::uint64_t handle) const override;
	std::uint8_t* GetRawMem(std::uint64_t handle) override;
	std::span<std::uint8_t> GetSpan(std::uint64_t handle) override;

	/// Sorts and merges the free list; true when something merged. Does not lock.
	bool DefragRaw();
	/// (offset, size) pairs; for tests and diagnostics.
	const std::vector<std::pair<std::size_t, std::size_t>>& GetFreeList() const { return freeList; }

private:
	/// Index of the best-fitting free entry, or -1.
	std::ptrdiff_t FindBestFit(std::size_t size) const;

	std::uint8_t* poolMemory = nullptr;
	std::size_t poolSize = 0;
	std::vector<std::pair<std::size_t, std::size_t>> freeList;
};

class TexNoMemPool : public ITexMemPool {
public:
	std::size_t Size() const override { return 0; }
	std::uint64_t AllocIdx(std::size_t size) override;
	std::uint64_t AllocIdxRaw(std::size_t size) override;
	std::uint8_t* AllocRaw(std::size_t size) override;
	void FreeRaw(std::uint8_t* mem, std::size_t size) override;
	void Resize(std::size_t) override {}
	bool Defrag() override { return true; }
	const std::uint8_t* GetRawMem(std::uint64_t handle) const override;
	std::uint8_t* GetRawMem(std::uint64_t handle) override;
	std::span<std::uint8_t> GetSpan(std::uint64_t handle) override;
};
