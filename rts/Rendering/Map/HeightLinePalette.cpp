/*
 * Computes both height ramps during static initialisation and picks one by setting at each
 * request. Choosing needs a live configHandler, while the tables themselves do not.
 */
#include "Rendering/Map/HeightLinePalette.h"

#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"

CONFIG(bool, ColorElev).defaultValue(true).description("If heightmap (default hotkey [F1]) should be colored or not.");

namespace {
// Halved and lifted, so that the ramps never reach black or full brightness
// and stay readable under the terrain they tint.
uint8_t Compress(int value, int lift)
{
	return static_cast<uint8_t>(value / 2 + lift);
}

// Three linear blends, red to green to blue and back towards red, meet at 86 and 172: entry 85 is
// (0, 255, 0) before compression, as is entry 86.
CHeightLinePalette::Palette MakeColored()
{
	CHeightLinePalette::Palette p{};
	for (int i = 0; i < 256; ++i) {
		int r = 0, g = 0, b = 0;
		if (i < 86) {
			r = 255 - 3 * i;
			g = 3 * i;
		} else if (i < 172) {
			const int k = i - 86;
			g = 255 - 3 * k;
			b = 3 * k;
		} else {
			const int k = i - 172;
			r = 3 * k;
			b = 255 - 3 * k;
		}
		p[i * 4 + 0] = Compress(r, 32);
		p[i * 4 + 1] = Compress(g, 32);
		p[i * 4 + 2] = Compress(b, 32);
		p[i * 4 + 3] = 255;
	}
	return p;
}

CHeightLinePalette::Palette MakeBlackAndWhite()
{
	CHeightLinePalette::Palette p{};
	for (int i = 0; i < 256; ++i) {
		// The short fall from 255 to 31 over entries 0 to 28 softens the wrap from bright entry
		// 255 to dark entry 29 when the ramp repeats.
		const int grey = (i < 29) ? 255 - 8 * i : i;
		p[i * 4 + 0] = p[i * 4 + 1] = p[i * 4 + 2] = Compress(grey, 64);
		p[i * 4 + 3] = 255;
	}
	return p;
}
} // namespace

const CHeightLinePalette::Palette CHeightLinePalette::paletteColored = MakeColored();
const CHeightLinePalette::Palette CHeightLinePalette::paletteBlackAndWhite = MakeBlackAndWhite();

const uint8_t* CHeightLinePalette::GetData()
{
	return configHandler->Get<bool>("ColorElev") ? paletteColored.data() : paletteBlackAndWhite.data();
}
