// The GL side of CDDSImage: uploads of its surfaces, compressed where the
// context takes S3TC and decoded here where not. On the GL context's thread.
#include "Rendering/Textures/DDSImage.h"

#include "Rendering/GL/GLLoader.h"
#include "Rendering/GL/myGL.h"

#include <vector>

namespace {
constexpr std::uint32_t DXT1 = 0x83F1;
} // namespace

bool CDDSImage::UploadSurface(std::uint32_t target, int level, const Surface& s, bool volume) const
{
	if (IsCompressed() && GL::ext.EXT_texture_compression_s3tc) {
		if (volume)
			glCompressedTexImage3D(target, level, format, s.width, s.height, s.depth, 0, GLsizei(s.pixels.size()),
			                       s.pixels.data());
		else
			glCompressedTexImage2D(target, level, format, s.width, s.height, 0, GLsizei(s.pixels.size()),
			                       s.pixels.data());
		return true;
	}
	// without S3TC (and for every plain format) the texels go up as RGBA8 decoded here
	const std::vector<std::uint8_t> rgba = DecodeRGBA(s);
	if (rgba.empty())
		return false;
	// DXT1 blocks carry one bit of alpha, which the compressed upload keeps as well
	const GLint internalFormat = (components == 4 || format == DXT1) ? GL_RGBA8 : GL_RGB8;
	if (volume)
		glTexImage3D(target, level, internalFormat, s.width, s.height, s.depth, 0, GL_RGBA, GL_UNSIGNED_BYTE,
		             rgba.data());
	else
		glTexImage2D(target, level, internalFormat, s.width, s.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
	return true;
}

bool CDDSImage::UploadTexture2D(int imageIndex, std::uint32_t target) const
{
	if (!valid || imageIndex < 0 || std::size_t(imageIndex) >= images.size())
		return false;
	const Texture& tex = images[std::size_t(imageIndex)];
	if (!UploadSurface(target, 0, tex, false))
		return false;
	for (std::size_t i = 0; i < tex.mipmaps.size(); ++i) {
		if (!UploadSurface(target, int(i + 1), tex.mipmaps[i], false))
			return false;
	}
	if (target == GL_TEXTURE_2D)
		glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, GLint(tex.mipmaps.size()));
	return true;
}

bool CDDSImage::UploadTexture3D() const
{
	if (!valid || type != TextureType::Volume)
		return false;
	const Texture& tex = images[0];
	if (!UploadSurface(GL_TEXTURE_3D, 0, tex, true))
		return false;
	for (std::size_t i = 0; i < tex.mipmaps.size(); ++i) {
		if (!UploadSurface(GL_TEXTURE_3D, int(i + 1), tex.mipmaps[i], true))
			return false;
	}
	glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, GLint(tex.mipmaps.size()));
	return true;
}

bool CDDSImage::UploadTextureCubemap() const
{
	if (!valid || type != TextureType::Cubemap || images.size() != 6)
		return false;
	for (int face = 0; face < 6; ++face) {
		if (!UploadTexture2D(face, GL_TEXTURE_CUBE_MAP_POSITIVE_X + std::uint32_t(face)))
			return false;
	}
	glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, GLint(images[0].mipmaps.size()));
	return true;
}
