// The geometry store of every loaded model: CPU copies of one vertex array and
// one index array that all models append to, and the upload of what is new.
// Until GL buffers exist an upload only counts what the GPU would hold. One
// global instance made by Init; models loading on several threads append at
// once (each copies into its own reserved range), UploadVBOs runs where the GL
// context is held. Unsynced.
#pragma once

#include "Rendering/Models/3DModel.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

struct CAppendBufferStorageFree {
	void operator()(std::byte* p) const;
};
/// Raw storage of at least bytes, not touched.
std::unique_ptr<std::byte[], CAppendBufferStorageFree> CAppendBufferStorageAlloc(std::size_t bytes);

/// Elements appended from several threads: a range is reserved under a short
/// exclusive lock and filled under a shared one, so copies run in parallel and
/// growth waits for the copies in flight. Only the prefix whose ranges are all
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
	/// Moves the first keep elements into new storage of the given capacity.
	void Grow(std::size_t newCapacity, std::size_t keep);

	mutable std::shared_mutex growMutex;
	/// Guarded by growMutex (exclusive to change).
	std::unique_ptr<std::byte[], CAppendBufferStorageFree> storage;
	std::size_t capacity = 0;
	std::size_t reserved = 0;
	std::size_t base = 0;
	/// Guarded by fillMutex: filled ranges past the filled prefix, by start.
	mutable std::mutex fillMutex;
	std::map<std::size_t, std::size_t> doneRanges;
	std::size_t filled = 0;
};

class S3DModelVAO {
public:
	static void Init();
	static void Kill();
	static S3DModelVAO& GetInstance() { return *instance; }
	static bool HasInstance() { return instance != nullptr; }

	S3DModelVAO();

	/// Appends the model's vertices once; sets each piece's vertStart. Called
	/// only by the thread that loads the model.
	void ProcessVertices(const S3DModel& model);
	/// Appends the model's indices, then its shatter indices, once; sets the
	/// index ranges of the model and its pieces.
	void ProcessIndicies(S3DModel& model);
	/// Hands everything appended since the last upload to the GPU; drops the
	/// CPU copies afterwards when discardCpuData is set and nothing is in flight.
	void UploadVBOs();

	/// Copies of the CPU arrays (positions from their bases on).
	std::vector<SVertexData> GetVertices() const;
	std::vector<std::uint32_t> GetIndices() const;

	bool discardCpuData = false;
	std::size_t vertsUploaded = 0;
	std::size_t indicesUploaded = 0;
	std::size_t gpuVertCount = 0;
	std::size_t gpuIndexCount = 0;

private:
	static inline std::unique_ptr<S3DModelVAO> instance;

	CAppendBuffer<SVertexData> allVertices;
	CAppendBuffer<std::uint32_t> allIndices;
	/// Serialises uploads (the GL side has one context anyway).
	std::mutex uploadMutex;
};
