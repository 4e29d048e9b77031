// How a texture is created: its sampling parameters, level count and the name
// to (re)initialise, with the rules that turn the flags into GL filters and wrap
// modes. A plain value: value-initialised it is all zero, false or unset, and
// callers set what they need. Any thread; the texture it describes is made on
// the GL thread. Unsynced.
#pragma once

#include "System/float4.h"

#include <array>
#include <cstdint>
#include <optional>

namespace GL {
struct TextureCreationParams {
	/// Applied when greater than 0.
	float aniso = 0.0f;
	/// Applied when not 0.
	float lodBias = 0.0f;
	/// An existing texture to (re)initialise; 0 makes a new one.
	std::uint32_t texID = 0;
	/// 0 or less: derived from the size.
	int reqNumLevels = 0;
	bool linearMipMapFilter = false;
	bool linearTextureFilter = false;
	bool wrapRepeat = false;
	/// With wrapRepeat: mirrored repeat.
	bool wrapMirror = false;
	/// When set, clamping is to the border.
	std::optional<float4> borderColor;
	std::optional<std::uint32_t> minFilter;
	std::optional<std::uint32_t> magFilter;
	/// Wrap modes of S, T and R.
	std::optional<std::array<std::uint32_t, 3>> wrapModes;

	/// The minification filter for a texture of numLevels levels.
	std::uint32_t GetMinFilter(int numLevels) const;
	std::uint32_t GetMagFilter() const;
	std::uint32_t GetWrapMode() const;
};
} // namespace GL
