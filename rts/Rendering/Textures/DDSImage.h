// Our reader and writer of DDS files: 8-bit luminance, 24- and 32-bit colour and
// DXT1/3/5 blocks, with mip chains, cube maps and volumes, an optional vertical
// flip (rows inside compressed blocks too) and uploads to 2D, 3D and cube-map
// textures; DXT blocks are decoded on the CPU where the context lacks S3TC. A
// plain value owned by its bitmap; reading and writing on any thread, uploads
// on the GL thread. Unsynced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CDDSImage {
public:
	enum class TextureType { None, Flat, Volume, Cubemap };

	struct Surface {
		int width = 0;
		int height = 0;
		int depth = 0;
		std::vector<std::uint8_t> pixels;
	};
	/// The base surface and its smaller levels.
	struct Texture : Surface {
		std::vector<Surface> mipmaps;
	};

	/// Through the VFS ("rMmeb"); false (and an empty image) for a missing or bad file.
	bool Load(const std::string& path, bool flip);
	/// The same from bytes; whatever the bytes say, nothing is read outside them.
	bool LoadFromMemory(const std::uint8_t* data, std::size_t size, bool flip);
	/// Writes the file's bytes (flipped when asked) into outBytes; false for an empty image.
	bool Encode(std::vector<std::uint8_t>& outBytes, bool flip) const;
	void Clear();

	bool UploadTexture2D(int imageIndex = 0, std::uint32_t target = 0x0DE1) const;
	bool UploadTexture3D() const;
	bool UploadTextureCubemap() const;

	bool IsValid() const { return valid; }
	bool IsCompressed() const;
	std::uint32_t GetFormat() const { return format; }
	int GetComponents() const { return components; }
	TextureType GetType() const { return type; }
	int GetWidth() const { return images.empty() ? 0 : images[0].width; }
	int GetHeight() const { return images.empty() ? 0 : images[0].height; }
	int GetDepth() const { return images.empty() ? 0 : images[0].depth; }
	/// Levels beyond the base one.
	int GetNumMipmaps() const { return images.empty() ? 0 : static_cast<int>(images[0].mipmaps.size()); }
	const std::vector<Texture>& GetImages() const { return images; }

	/// The RGBA8 texels of one surface (blocks decoded, colour reordered); empty on failure.
	std::vector<std::uint8_t> DecodeRGBA(const Surface& surface) const;
	/// Byte size of a surface of this image's format.
	std::size_t SurfaceSize(int w, int h, int d) const;

	/// An image of the given format around ready-made surfaces (valid when their sizes fit it).
	static CDDSImage FromSurfaces(std::uint32_t format, int components, TextureType type, std::vector<Texture> images);

private:
	void Flip(Surface& surface) const;
	bool UploadSurface(std::uint32_t target, int level, const Surface& surface, bool volume) const;

	std::uint32_t format = 0;
	int components = 0;
	TextureType type = TextureType::None;
	bool valid = false;
	std::vector<Texture> images;
};
