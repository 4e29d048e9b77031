// The blocking state of one height-map square under a building, as its yard
// map gives it. The ground-blocking map tests a square's value against
// YARDMAP_BLOCKED_MASK normally, YARDMAP_OPEN_MASK while the building's yard
// is open and YARDMAP_CLOSED_MASK while it is closed: the square blocks when
// they share a bit. Plain values, part of the synced definitions.
#pragma once

#include <cstdint>

enum YardmapStates : uint8_t {
	YARDMAP_OPEN = 0x00,        // 'y': never blocks
	YARDMAP_YARD = 0x01,        // 's': blocks, except while the yard is closed
	YARDMAP_GEOSQUARE = 0x02,   // 'j': as 's', and needs a geothermal vent
	YARDMAP_YARDINV = 0x04,     // 'c': blocks, except while the yard is open
	YARDMAP_YARDBLOCKED = 0x08, // 'i': blocks only while the yard is open
	YARDMAP_UNBUILDABLE = 0x10, // 'u': not blocking; marks the square unbuildable
	YARDMAP_YARDFREE = 0x20,    // 'b': as 's'
	YARDMAP_EXITONLY = 0x40,    // 'e': not blocking; units may leave but not enter
	YARDMAP_BLOCKED = 0xA7,     // 'o', 'g' and every other character: always blocks

	YARDMAP_BLOCKED_MASK = 0xA7,
	YARDMAP_OPEN_MASK = 0xAB,
	YARDMAP_CLOSED_MASK = 0x54,
};

constexpr YardmapStates operator|(YardmapStates a, YardmapStates b)
{
	return static_cast<YardmapStates>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr YardmapStates operator&(YardmapStates a, YardmapStates b)
{
	return static_cast<YardmapStates>(static_cast<uint8_t>(a) & static_cast<uint8_t>(b));
}
constexpr YardmapStates operator~(YardmapStates a)
{
	return static_cast<YardmapStates>(static_cast<uint8_t>(~static_cast<uint8_t>(a)));
}
