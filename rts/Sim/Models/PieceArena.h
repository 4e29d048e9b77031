// Storage for the piece lists of local models. A game refreshes the pieces of
// every object each frame, one object after the other, mostly in the order the
// objects were made: lists handed out one after another from one shared run of
// memory let the processor stream from one object's pieces into the next
// object's, where separate heap blocks (with the pieces' own small allocations
// between them) cost a memory latency at the first touch of each object.
#pragma once

#include <cstddef>

namespace piece_arena {
/// Rooms up to this size come from the shared run; larger ones from the heap.
constexpr std::size_t MaxArenaBytes = 64 * 1024;
/// The alignment of every room.
constexpr std::size_t RoomAlign = 64;

/// Room for `bytes`, aligned to RoomAlign: a freed room of the same rounded size
/// when one waits, else the room right after the last one handed out. Any thread.
void* Allocate(std::size_t bytes);
/// Gives back a room of Allocate(bytes).
void Free(void* room, std::size_t bytes) noexcept;
} // namespace piece_arena

/// A stateless allocator over the piece arena, for element types of alignment up to RoomAlign.
template <typename T> struct PieceArenaAllocator {
	static_assert(alignof(T) <= piece_arena::RoomAlign, "the arena aligns rooms to a cache line");
	using value_type = T;

	PieceArenaAllocator() = default;
	template <typename U> PieceArenaAllocator(const PieceArenaAllocator<U>&) noexcept {}

	T* allocate(std::size_t n) { return static_cast<T*>(piece_arena::Allocate(n * sizeof(T))); }
	void deallocate(T* p, std::size_t n) noexcept { piece_arena::Free(p, n * sizeof(T)); }

	friend bool operator==(const PieceArenaAllocator&, const PieceArenaAllocator&) { return true; }
};
