// The registry of GL textures asked for by name: a VFS path, optionally behind
// ":options:" letters that say how the image is processed and filtered. A name
// is loaded when first bound or asked for; inside a display list a fresh id is
// handed out at once and filled by the next Update. One registry per process,
// guarded by a recursive mutex for changes; every call on the GL context's
// thread. Unsynced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace CNamedTextures {
struct TexInfo {
	/// 0: no texture (the file was not found).
	std::uint32_t id = 0;
	int xsize = -1;
	int ysize = -1;
	/// 0 until an image was loaded.
	std::uint32_t target = 0;
	/// Survives Kill(false).
	bool persist = false;
};

/// What a name asks for: the option letters between a leading ':' and the next
/// ':' (a: anisotropy, b: white border, c: clamped, g: grey, i: inverted, l:
/// linear, m: nearest mip level, n: nearest, rW,H: rescaled, tR,G,B: tinted) and
/// the file name after them.
struct STexNameOptions {
	bool aniso = false, border = false, clamped = false, grey = false, invert = false;
	bool linear = false, mipnear = false, nearest = false;
	/// Only sizes from 1 to the largest texture side are taken.
	bool resize = false;
	int resizeX = 0, resizeY = 0;
	bool tint = false;
	float tintColor[3] = {1.0f, 1.0f, 1.0f};
	std::string fileName;
};
STexNameOptions ParseTexName(const std::string& texName);

void Init();
/// Frees the textures; persistent ones stay unless shutdown.
void Kill(bool shutdown);
/// Reads every loaded texture's file again into its own id.
void Reload();
/// Loads the images of names asked for inside a display list.
void Update();

/// Binds the texture to GL_TEXTURE_2D; false for an empty name or a file not found.
bool Bind(const std::string& texName);
/// False when the name was not registered.
bool Free(const std::string& texName);
/// The slot of a registered name, all ones for another.
std::size_t GetInfoIndex(const std::string& texName);
/// Null for a slot never handed out; valid until a registration grows the registry or Init.
const TexInfo* GetInfo(std::size_t texIdx);
/// Null for an empty name, or an unregistered one without forceLoad.
const TexInfo* GetInfo(const std::string& texName, bool forceLoad = false, bool persist = false,
                       bool secContext = false);
} // namespace CNamedTextures
