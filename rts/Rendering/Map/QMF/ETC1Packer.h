// A small ETC1 block packer: 16 RGBA8 texels (row-major 4 by 4) into one 8-byte
// ETC1 block, trying both sub-block orientations in the individual and the
// differential colour modes and keeping the one of least squared error. Alpha is
// ignored. Stateless; any thread.
#pragma once

#include <cstdint>

namespace ETC1 {
/// Packs rgba (64 bytes, texel (x, y) at 4 * (4 y + x)) into block (8 bytes).
void PackBlock(const uint8_t* rgba, uint8_t* block);
/// Decodes block into rgba (64 bytes, alpha 255), for checks and tests.
void DecodeBlock(const uint8_t* block, uint8_t* rgba);
} // namespace ETC1
