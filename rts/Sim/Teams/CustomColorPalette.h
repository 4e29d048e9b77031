// The custom colour palette: 1792 colours that Lua code sets and that the
// engine's per-frame parameter block carries after the 256 team colours, so
// that a unit given colour index 256 + n is drawn with entry n. One global
// instance; main thread only. Unsynced: drawing reads it, the simulation never.
#pragma once

#include "System/float4.h"

#include <array>
#include <cstdint>

class CCustomColorPalette {
public:
	static constexpr std::uint16_t NumColors = 1792;

	/// Every entry white, once; the engine itself never calls it.
	void Init();
	/// Clears the initialised mark; the entries stay.
	void Kill() { initialized = false; }
	/// Components clamped to [0, 1], alpha 1; an index past the palette is ignored.
	void SetColor(std::uint16_t index, float r, float g, float b);
	/// White for an index past the palette.
	float4 GetColor(std::uint16_t index) const
	{
		return (index < NumColors) ? colors[index] : float4(1.0f, 1.0f, 1.0f, 1.0f);
	}
	bool IsInitialized() const { return initialized; }

private:
	std::array<float4, NumColors> colors = {};
	bool initialized = false;
};

extern CCustomColorPalette customColorPalette;
