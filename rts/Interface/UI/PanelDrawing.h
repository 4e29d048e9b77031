// Drawing pieces the in-game panels share: the pointer in view fractions, the
// receiver pass's unit-square projection, coloured quads in view fractions batched in the shared render
// buffer, and the interface opacity as a byte. GL thread only. Unsynced.
#pragma once

#include "System/Color.h"
#include "System/type2.h"

#include <cstdint>

namespace PanelDrawing {
/// Window pixels (y from the top) to view fractions (y up from the view's bottom), with
/// the view's offset in the window taken off.
float2 MouseToView(int x, int y);

/// Projection and model-view map (0, 0)–(1, 1) onto the view for the scope, y up.
class ScopedUnitSquare {
public:
	ScopedUnitSquare();
	~ScopedUnitSquare();
	ScopedUnitSquare(const ScopedUnitSquare&) = delete;
	ScopedUnitSquare& operator=(const ScopedUnitSquare&) = delete;
};

/// `guiAlpha` × 255 clamped to a byte: an opacity outside 0–1 saturates instead of wrapping.
std::uint8_t GuiAlphaByte(float guiAlpha);
/// A float colour channel × 255, truncated and clamped to a byte.
std::uint8_t ChannelByte(float c);

/// A colour from four bytes.
constexpr SColor RGBA(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
	SColor c;
	c.r = r;
	c.g = g;
	c.b = b;
	c.a = a;
	return c;
}

/// Appends the quad (x1, y1)–(x2, y2) to the shared coloured buffer, indexed.
void AddQuad(float x1, float y1, float x2, float y2, SColor color);
/// Draws the shared coloured buffer's pending quads with its default shader.
void DrawQuads();
/// Appends the four edges of (x1, y1)–(x2, y2) as line segments to the shared coloured buffer.
void AddQuadLines(float x1, float y1, float x2, float y2, SColor color);
/// Draws the shared coloured buffer's pending plain vertices in `mode` with its default shader.
void DrawPlain(unsigned int mode);
} // namespace PanelDrawing
