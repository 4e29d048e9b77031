// Writes one level of a texture, or one layer of an array texture, to an image
// file through the bitmap code: a debugging aid of the drawers and Lua. GL
// thread only (the array fallback's staging buffer is not shared). Unsynced.
#pragma once

#include <string>

/// Level `level` of a 2D texture: colour as an image (opaque below 32 bits per
/// texel), depth as a 16-bit greyscale image. False when nothing was written.
bool glSaveTexture(unsigned int texID, const std::string& fileName, int level);
/// One layer of a level of a 2D array texture; a layer past the array is refused.
bool glSaveTextureArray(unsigned int texID, const std::string& fileName, int level, int layer);
