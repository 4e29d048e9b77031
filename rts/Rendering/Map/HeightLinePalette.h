// The colour ramps of the height view: a coloured one and a grey one of 256
// RGBA entries each, built once while the program starts. Read-only afterwards;
// any thread.
#pragma once

#include <array>
#include <cstdint>

class CHeightLinePalette {
public:
	using Palette = std::array<uint8_t, 256 * 4>;

	/// The first colour of the table the setting "ColorElev" picks now.
	static const uint8_t* GetData();

	static const Palette paletteColored;
	static const Palette paletteBlackAndWhite;
};
