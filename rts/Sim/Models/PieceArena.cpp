#include "Sim/Models/PieceArena.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include <sys/mman.h>

namespace {
/// One huge page: the pieces of all objects span tens of megabytes, which in 4 KiB
/// pages would cost a page walk at nearly every object.
constexpr std::size_t ChunkBytes = std::size_t(2) << 20;
constexpr std::size_t LinesPerRoomMax = piece_arena::MaxArenaBytes / piece_arena::RoomAlign;

struct SChunk {
	void operator()(std::byte* p) const { std::free(p); }
};

struct SArena {
	std::mutex mutex;
	std::vector<std::unique_ptr<std::byte, SChunk>> chunks;
	std::byte* next = nullptr;
	std::byte* end = nullptr;
	/// Freed rooms by their size in cache lines, each a heap with the lowest address on
	/// top: objects made after many were freed get rooms in rising order again, as a
	/// frame walks them, where the last freed first would hand them out backwards.
	std::vector<std::vector<std::byte*>> freed = std::vector<std::vector<std::byte*>>(LinesPerRoomMax + 1);
};

SArena& Arena()
{
	// never destroyed: objects in static storage may give their pieces back at exit
	static SArena* arena = new SArena;
	return *arena;
}

std::size_t Lines(std::size_t bytes)
{
	return (bytes + piece_arena::RoomAlign - 1) / piece_arena::RoomAlign;
}
} // namespace

void* piece_arena::Allocate(std::size_t bytes)
{
	if (bytes == 0)
		bytes = 1;
	if (bytes > MaxArenaBytes) {
		if (bytes > std::numeric_limits<std::size_t>::max() - RoomAlign)
			throw std::bad_alloc();
		return ::operator new(bytes, std::align_val_t(RoomAlign));
	}
	const std::size_t lines = Lines(bytes);
	SArena& a = Arena();
	const std::lock_guard<std::mutex> lock(a.mutex);
	std::vector<std::byte*>& freed = a.freed[lines];
	if (!freed.empty()) {
		std::pop_heap(freed.begin(), freed.end(), std::greater<>());
		std::byte* room = freed.back();
		freed.pop_back();
		return room;
	}
	const std::size_t roomBytes = lines * RoomAlign;
	if (a.next == nullptr || static_cast<std::size_t>(a.end - a.next) < roomBytes) {
		// the rest of the old chunk stays unused: rooms never span two chunks
		auto* chunk = static_cast<std::byte*>(std::aligned_alloc(ChunkBytes, ChunkBytes));
		if (chunk == nullptr)
			throw std::bad_alloc();
		a.chunks.emplace_back(chunk);
		madvise(chunk, ChunkBytes, MADV_HUGEPAGE);
		a.next = chunk;
		a.end = chunk + ChunkBytes;
	}
	std::byte* room = a.next;
	a.next += roomBytes;
	return room;
}

void piece_arena::Free(void* room, std::size_t bytes) noexcept
{
	if (room == nullptr)
		return;
	if (bytes == 0)
		bytes = 1;
	if (bytes > MaxArenaBytes) {
		::operator delete(room, std::align_val_t(RoomAlign));
		return;
	}
	SArena& a = Arena();
	const std::lock_guard<std::mutex> lock(a.mutex);
	try {
		std::vector<std::byte*>& freed = a.freed[Lines(bytes)];
		freed.push_back(static_cast<std::byte*>(room));
		std::push_heap(freed.begin(), freed.end(), std::greater<>());
	} catch (...) {
		// out of memory for the list: the room stays unused, which is harmless
	}
}
