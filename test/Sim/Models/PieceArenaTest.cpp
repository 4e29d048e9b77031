#include "Sim/Models/PieceArena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

namespace {
constexpr std::uintptr_t ChunkAlign = std::uintptr_t(2) << 20;

std::uintptr_t Address(const void* p)
{
	return reinterpret_cast<std::uintptr_t>(p);
}

// Sizes no other test of this program asks for, so that no freed room of theirs is handed out here.
constexpr std::size_t RoomBytes = 41 * 64 + 1;
constexpr std::size_t RoomStride = 42 * 64;

TEST(PieceArena, RoomsMadeInTurnFollowEachOtherAndFreedOnesComeBackLowestFirst)
{
	std::vector<void*> rooms;
	for (int i = 0; i < 8; ++i)
		rooms.push_back(piece_arena::Allocate(RoomBytes));
	for (std::size_t i = 0; i < rooms.size(); ++i) {
		EXPECT_EQ(Address(rooms[i]) % piece_arena::RoomAlign, 0u) << i;
		// a room that does not follow the one before starts a new chunk
		if (i > 0 && Address(rooms[i]) != Address(rooms[i - 1]) + RoomStride) {
			EXPECT_EQ(Address(rooms[i]) % ChunkAlign, 0u) << i;
		}
	}
	// freed in a scrambled order, as objects die; made again, they come back in rising order
	std::vector<void*> sorted = rooms;
	std::sort(sorted.begin(), sorted.end(), [](void* a, void* b) { return Address(a) < Address(b); });
	for (const int i : {3, 0, 7, 5, 1, 6, 4, 2})
		piece_arena::Free(rooms[i], RoomBytes);
	std::vector<void*> again;
	for (int i = 0; i < 8; ++i)
		again.push_back(piece_arena::Allocate(RoomBytes));
	EXPECT_EQ(again, sorted);
	for (void* room : again)
		piece_arena::Free(room, RoomBytes);
}

TEST(PieceArena, EverySizeGetsAnAlignedRoomItCanFill)
{
	struct Case {
		std::size_t bytes;
	};
	const Case cases[] = {{0}, {1}, {64}, {65}, {piece_arena::MaxArenaBytes}, {piece_arena::MaxArenaBytes + 1},
	                      {std::size_t(3) << 20}};
	for (const Case& c : cases) {
		auto* room = static_cast<unsigned char*>(piece_arena::Allocate(c.bytes));
		ASSERT_NE(room, nullptr) << c.bytes;
		EXPECT_EQ(Address(room) % piece_arena::RoomAlign, 0u) << c.bytes;
		// the sanitizer build reports a write past a heap room
		std::fill(room, room + c.bytes, static_cast<unsigned char>(0xA5));
		piece_arena::Free(room, c.bytes);
	}
	EXPECT_THROW(piece_arena::Allocate(~std::size_t(0)), std::bad_alloc);
}

TEST(PieceArena, ThreadsMakeAndFreeRoomsAtOnce)
{
	// each thread writes its own mark into its rooms: a room handed to two threads shows a foreign mark
	constexpr int Threads = 4;
	std::vector<int> foreign(Threads, 0);
	std::vector<std::thread> threads;
	for (int t = 0; t < Threads; ++t) {
		threads.emplace_back([t, &foreign] {
			std::vector<int*> rooms;
			for (int round = 0; round < 200; ++round) {
				int* room = static_cast<int*>(piece_arena::Allocate(RoomBytes + 64));
				*room = t;
				rooms.push_back(room);
				if (round % 3 == 2) {
					for (int* r : rooms)
						foreign[t] += (*r != t) ? 1 : 0;
					for (int* r : rooms)
						piece_arena::Free(r, RoomBytes + 64);
					rooms.clear();
				}
			}
			for (int* r : rooms)
				piece_arena::Free(r, RoomBytes + 64);
		});
	}
	for (std::thread& th : threads)
		th.join();
	for (int t = 0; t < Threads; ++t)
		EXPECT_EQ(foreign[t], 0) << t;
}
} // namespace
