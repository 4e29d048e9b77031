// Translations between GL internal formats, pixel-transfer formats, component
// types and binding queries, shared by the texture classes, the bitmap code, the
// Lua texture objects and the GL helpers. Pure tables, except that the
// compressed format follows the renderer's compression setting. Any thread.
// Unsynced.
#pragma once

#include <cstdint>

namespace GL {
/// The pixel-transfer format of an internal format (GL_RGBA for any other value).
std::uint32_t GetDataFormatFromInternalFormat(std::uint32_t internalFormat);
/// The client component type of an internal format (GL_UNSIGNED_BYTE for any other value).
std::uint32_t GetDataTypeFromInternalFormat(std::uint32_t internalFormat);
/// 1 to 4 channels; 0 for a format the table does not know.
std::uint32_t GetNumChannelsFromInternalFormat(std::uint32_t internalFormat);
/// GL_RED, GL_RG, GL_RGB or GL_RGBA by channel count; 0 for none or more than 4.
std::uint32_t GetExternalFormatFromNumChannels(std::uint32_t numChannels);
/// The external format by the internal format's channel count.
std::uint32_t GetExternalFormatFromInternalFormat(std::uint32_t internalFormat);
/// Bytes of one component; 0 for half floats, packed types and unknown types.
std::uint32_t GetDataTypeSize(std::uint32_t type);
/// The compressed counterpart when the renderer compresses textures, else the format itself.
std::uint32_t GetCompressedInternalFormat(std::uint32_t internalFormat);
/// The binding query of a texture target; 0 for a target the table does not know.
std::uint32_t GetBindingQueryFromTarget(std::uint32_t target);
} // namespace GL
