/*
 * Translates key codes to SDL 1.2 symbols and back through two maps that one constructor fills
 * together. Pairs go in through Add, where the first partner wins, so the order of the calls is
 * part of the result. Both lookups end in Find, which yields 0 for a key without a partner.
 */
#include "Records/Keys/SDL1_keysym.h"

#include <map>
#include <utility>

namespace {
constexpr int Sdl2Key(int scanCode)
{
	return 0x40000000 + scanCode;
}

struct SKeysymTable {
	std::map<int, int> toSDL1;
	std::map<int, int> toSDL2;

	// A key already present in either direction keeps its first partner: the
	// plain comma comes before the keypad comma, so SDL 1.2's comma reads back
	// as the plain one.
	void Add(int code, int symbol)
	{
		toSDL1.emplace(code, symbol);
		toSDL2.emplace(symbol, code);
	}

	SKeysymTable()
	{
		for (const int code : {0x00, 0x08, 0x09, 0x0D, 0x1B, 0x7F})
			Add(code, code);
		for (int code = 0x20; code <= 0x24; ++code)
			Add(code, code);
		// 0x25 falls between the two ranges and the capitals 0x41 to 0x5A are passed over, so
		// these give 0.
		for (int code = 0x26; code <= 0x40; ++code)
			Add(code, code);
		for (int code = 0x5B; code <= 0x7A; ++code)
			Add(code, code);

		Add(Sdl2Key(57), 0x12D);
		// Runs over scan codes 58 to 69: 0x4000003A pairs with 0x11A, 0x40000045 with 0x125.
		for (int n = 0; n < 12; ++n)
			Add(Sdl2Key(58 + n), 0x11A + n);
		constexpr std::pair<int, int> Pairs[] = {
		    {Sdl2Key(70), 0x13C},  {Sdl2Key(71), 0x12E},  {Sdl2Key(72), 0x13},   {Sdl2Key(73), 0x115},
		    {Sdl2Key(74), 0x116},  {Sdl2Key(75), 0x118},  {Sdl2Key(77), 0x117},  {Sdl2Key(78), 0x119},
		    {Sdl2Key(79), 0x113},  {Sdl2Key(80), 0x114},  {Sdl2Key(81), 0x112},  {Sdl2Key(82), 0x111},
		    {Sdl2Key(83), 0x12C},  {Sdl2Key(84), 0x10B},  {Sdl2Key(85), 0x10C},  {Sdl2Key(86), 0x10D},
		    {Sdl2Key(87), 0x10E},  {Sdl2Key(88), 0x10F},  {Sdl2Key(98), 0x100},  {Sdl2Key(99), 0x10A},
		    {Sdl2Key(102), 0x140}, {Sdl2Key(103), 0x110}, {Sdl2Key(104), 0x126}, {Sdl2Key(105), 0x127},
		    {Sdl2Key(106), 0x128}, {Sdl2Key(117), 0x13B}, {Sdl2Key(118), 0x13F}, {Sdl2Key(122), 0x142},
		    {Sdl2Key(133), 0x2C},  {Sdl2Key(154), 0x13D}, {Sdl2Key(156), 0x0C},  {Sdl2Key(224), 0x132},
		    {Sdl2Key(225), 0x130}, {Sdl2Key(226), 0x134}, {Sdl2Key(227), 0x136}, {Sdl2Key(228), 0x131},
		    {Sdl2Key(229), 0x12F}, {Sdl2Key(230), 0x133}, {Sdl2Key(231), 0x135}, {Sdl2Key(257), 0x139},
		};
		// Keypad 1 to 9 are scan codes 89 to 97; keypad 0, scan code 98, comes from Pairs.
		for (int n = 1; n <= 9; ++n)
			Add(Sdl2Key(88 + n), 0x100 + n);
		for (const auto& [code, symbol] : Pairs)
			Add(code, symbol);
	}
};

// Built once, on the first call, even when several threads make it; only read afterwards.
const SKeysymTable& Table()
{
	static const SKeysymTable table;
	return table;
}

int Find(const std::map<int, int>& map, int key)
{
	const auto it = map.find(key);
	return (it == map.end()) ? 0 : it->second;
}
} // namespace

int SDL21_keysyms(int code)
{
	return Find(Table().toSDL1, code);
}

int SDL12_keysyms(int symbol)
{
	return Find(Table().toSDL2, symbol);
}
