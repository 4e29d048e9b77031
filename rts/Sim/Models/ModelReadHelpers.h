// What every model reader shares to read files from strangers safely: the file
// source seam (the VFS, or a test double), the bounds-checked byte reader, the
// piece-tree guard (cycles, depth), the file-name check and the fixed piece pool.
// Each reader fails with its own content_error text; nothing here may crash on
// any input. The pool is thread-safe; readers and guards belong to one load.
#pragma once

#include "System/Exceptions.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace ModelRead {
/// The deepest piece tree any reader accepts; every tree walk is bounded by it.
constexpr int MaxPieceDepth = 1024;

/// Where model files come from: the VFS by default; tests install their own.
class IFileSource {
public:
	virtual ~IFileSource() = default;
	virtual bool FileExists(const std::string& path, const std::string& modes) = 0;
	/// False when no place of modes has the file; otherwise its whole content.
	virtual bool ReadFile(const std::string& path, const std::string& modes, std::vector<std::uint8_t>& outData) = 0;
};

/// The installed source, or the VFS one.
IFileSource& GetFileSource();
/// Null restores the VFS source. Install only while no model loads.
void SetFileSource(IFileSource* source);

/// False for names that could leave the content: absolute names ("/x", "\x",
/// "c:x") and names with a ".." part.
bool IsSafeFileName(const std::string& name);

/// Reads little-endian values out of a file buffer. Every access is checked in
/// 64-bit arithmetic against the buffer; any violation throws content_error with
/// the reader's failure text.
class ByteReader {
public:
	ByteReader(const std::vector<std::uint8_t>& data, std::string failureText)
	    : bytes(data.data()), size(static_cast<std::int64_t>(data.size())), failure(std::move(failureText))
	{
	}

	std::int64_t Size() const { return size; }
	const std::string& FailureText() const { return failure; }
	[[noreturn]] void Fail() const { throw content_error(failure); }

	/// count elements of elemSize bytes from offset lie in the buffer; count is not negative.
	bool Contains(std::int64_t offset, std::int64_t count, std::int64_t elemSize) const
	{
		if (offset < 0 || count < 0 || elemSize < 0 || offset > size)
			return false;
		// count * elemSize cannot overflow: both are below 2^32 when they come from int32 fields
		if (count > (std::int64_t(1) << 32) || elemSize > (std::int64_t(1) << 16))
			return false;
		return count * elemSize <= size - offset;
	}
	void CheckSpan(std::int64_t offset, std::int64_t count, std::int64_t elemSize) const
	{
		if (!Contains(offset, count, elemSize))
			Fail();
	}

	template <typename T> T Read(std::int64_t offset) const
	{
		CheckSpan(offset, 1, sizeof(T));
		T v;
		std::memcpy(&v, bytes + offset, sizeof(T));
		return v;
	}
	std::int32_t Int32(std::int64_t offset) const { return Read<std::int32_t>(offset); }
	std::uint16_t UInt16(std::int64_t offset) const { return Read<std::uint16_t>(offset); }
	float Float(std::int64_t offset) const { return Read<float>(offset); }

	/// The zero-terminated string at offset; it must end inside the buffer.
	std::string String(std::int64_t offset) const
	{
		CheckSpan(offset, 1, 1);
		const auto* start = reinterpret_cast<const char*>(bytes + offset);
		const auto* end = static_cast<const char*>(std::memchr(start, 0, static_cast<std::size_t>(size - offset)));
		if (end == nullptr)
			Fail();
		return std::string(start, end);
	}

private:
	const std::uint8_t* bytes;
	std::int64_t size;
	std::string failure;
};

/// Refuses piece records reached twice (a cycle, or one record shared by two
/// parents) and trees deeper than MaxPieceDepth, with content_error.
class PieceTreeGuard {
public:
	explicit PieceTreeGuard(std::string modelName) : model(std::move(modelName)) {}

	/// Called once per record before it is read; depth is 0 for the root.
	void Enter(std::int64_t recordOffset, int depth)
	{
		if (depth >= MaxPieceDepth)
			throw content_error("model \"" + model + "\": piece tree deeper than " + std::to_string(MaxPieceDepth) +
			                    " levels");
		if (!visited.insert(recordOffset).second)
			throw content_error("model \"" + model + "\": piece record at offset " + std::to_string(recordOffset) +
			                    " is reached twice (the pieces do not form a tree)");
	}

private:
	std::string model;
	std::unordered_set<std::int64_t> visited;
};

/// A reader's fixed pool of pieces, allocated in one step on first use and
/// handed out in order under a lock. Running out is a content error: a model
/// may not take more pieces than the pool has left.
template <typename Piece> class PiecePool {
public:
	static constexpr std::uint32_t Size = 61440;

	explicit PiecePool(const char* readerName) : reader(readerName) {}

	Piece* Alloc()
	{
		const std::scoped_lock lock(mutex);
		if (pieces == nullptr)
			pieces = std::make_unique<Piece[]>(Size);
		if (used >= Size)
			throw content_error(std::string("[") + reader + "] piece pool of " + std::to_string(Size) +
			                    " pieces is exhausted; load fewer or smaller models");
		return &pieces[used++];
	}

	/// Clears every handed-out piece and starts again from the first. Only
	/// while no load runs.
	void Reset()
	{
		for (std::uint32_t i = 0; i < used; ++i)
			pieces[i].Clear();
		used = 0;
	}

	std::uint32_t Used() const
	{
		const std::scoped_lock lock(mutex);
		return used;
	}

private:
	const char* reader;
	mutable std::mutex mutex;
	std::unique_ptr<Piece[]> pieces;
	std::uint32_t used = 0;
};
} // namespace ModelRead
