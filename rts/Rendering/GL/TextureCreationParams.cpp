#include "Rendering/GL/TextureCreationParams.h"

#include "Rendering/GL/myGL.h"

namespace GL {
std::uint32_t TextureCreationParams::GetMinFilter(int numLevels) const
{
	if (minFilter)
		return *minFilter;
	// One level has no mip chain to filter between; an explicit magnification
	// filter plays no part here.
	if (numLevels == 1)
		return linearTextureFilter ? GL_LINEAR : GL_NEAREST;
	if (linearMipMapFilter && linearTextureFilter)
		return GL_LINEAR_MIPMAP_LINEAR;
	return linearTextureFilter ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
}

std::uint32_t TextureCreationParams::GetMagFilter() const
{
	if (magFilter)
		return *magFilter;
	return linearTextureFilter ? GL_LINEAR : GL_NEAREST;
}

std::uint32_t TextureCreationParams::GetWrapMode() const
{
	if (wrapRepeat)
		return wrapMirror ? GL_MIRRORED_REPEAT : GL_REPEAT;
	return borderColor ? GL_CLAMP_TO_BORDER : GL_CLAMP_TO_EDGE;
}
} // namespace GL
