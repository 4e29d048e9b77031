// The GL and SDL side of CBitmap: textures made from its pixels or its DDS
// image, and SDL surfaces over its pixels. On the thread that holds the GL
// context; in a library of its own, so that programs that only read images
// (the simulation's tests among them) link no window or GL library.
#include "Rendering/Textures/Bitmap.h"

#include "Rendering/GL/TextureFormat.h"
#include "Rendering/GL/myGL.h"
#include "System/Log/ILog.h"

#include <SDL.h>

// Makes a texture from the held pixels, or passes a compressed bitmap on to CreateDDSTexture. A
// texID of 0 in tcp asks for a new texture name, any other is bound and filled. The result is 0
// when there are no pixels, and no GL state has been touched by then.
unsigned int CBitmap::CreateTexture(const GL::TextureCreationParams& tcp) const
{
	if (compressed)
		return CreateDDSTexture(tcp);
	if (GetMemSize() == 0)
		return 0;

	// A request below 1 means no preference, so GetReqNumLevels decides; a request of 1 is kept as
	// it is.
	const int numLevels = (tcp.reqNumLevels >= 1) ? tcp.reqNumLevels : GetReqNumLevels();
	GLuint texID = tcp.texID;
	if (texID == 0)
		glGenTextures(1, &texID);

	// The 2D binding belongs to the active texture unit, so the unit and its binding are noted
	// together before texID displaces the latter.
	GLuint prevUnit = 0;
	GLuint prevBinding = 0;
	glGetAny(GL_ACTIVE_TEXTURE, &prevUnit, 1);
	glGetAny(GL::GetBindingQueryFromTarget(GL_TEXTURE_2D), &prevBinding, 1);
	glBindTexture(GL_TEXTURE_2D, texID);

	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
	if (tcp.lodBias != 0.0f)
		glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, tcp.lodBias);
	if (tcp.aniso > 0.0f)
		glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY, tcp.aniso);

	QuenorBuildMipmaps(GL_TEXTURE_2D, GLint(GetIntFmt()), width, height, GetExtFmt(std::uint32_t(channels)), dataType,
	                   GetRawMem(), numLevels);

	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(tcp.GetMagFilter()));
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(tcp.GetMinFilter(numLevels)));

	// The unit comes first, because glBindTexture acts on whichever unit is active; the other way
	// round the old binding could land on the wrong one.
	glActiveTexture(prevUnit);
	glBindTexture(GL_TEXTURE_2D, prevBinding);
	return texID;
}

unsigned int CBitmap::CreateMipMapTexture(float aniso, float lodBias, int reqNumLevels, std::uint32_t texID) const
{
	GL::TextureCreationParams tcp;
	tcp.aniso = aniso;
	tcp.lodBias = lodBias;
	tcp.texID = texID;
	tcp.reqNumLevels = reqNumLevels;
	tcp.linearMipMapFilter = true;
	tcp.linearTextureFilter = true;
	tcp.wrapRepeat = true;
	return CreateTexture(tcp);
}

namespace {
void HandleDDSMipmap(GLenum target, int numMipmaps, GLenum minFilter)
{
	// GL treats a texture as incomplete when its filter reads mipmaps that do not exist. A DDS
	// image without mipmaps therefore gets them generated, except under GL_NEAREST and GL_LINEAR,
	// which sample only the base level.
	glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
	if (numMipmaps == 0 && minFilter != GL_NEAREST && minFilter != GL_LINEAR)
		glGenerateMipmap(target);
}
} // namespace

unsigned int CBitmap::CreateDDSTexture(const GL::TextureCreationParams& tcp) const
{
	// Saves the texture bindings and enables changed below, so each return after this point must
	// pop the attribute stack once.
	glPushAttrib(GL_TEXTURE_BIT);
	GLuint texID = tcp.texID;
	if (texID == 0)
		glGenTextures(1, &texID);

	GLenum target = 0;
	bool uploaded = false;
	switch (ddsImage.GetType()) {
	case CDDSImage::TextureType::Flat:
		target = GL_TEXTURE_2D;
		glEnable(target);
		glBindTexture(target, texID);
		uploaded = ddsImage.UploadTexture2D(0, GL_TEXTURE_2D);
		break;
	case CDDSImage::TextureType::Volume:
		target = GL_TEXTURE_3D;
		glEnable(target);
		glBindTexture(target, texID);
		uploaded = ddsImage.UploadTexture3D();
		break;
	case CDDSImage::TextureType::Cubemap:
		target = GL_TEXTURE_CUBE_MAP;
		glEnable(target);
		glBindTexture(target, texID);
		uploaded = ddsImage.UploadTextureCubemap();
		break;
	case CDDSImage::TextureType::None:
		break;
	}
	// An image of type None reaches this too: it binds no target and leaves uploaded false.
	if (!uploaded) {
		glDeleteTextures(1, &texID);
		glPopAttrib();
		return 0;
	}
	if (tcp.lodBias != 0.0f)
		glTexParameterf(target, GL_TEXTURE_LOD_BIAS, tcp.lodBias);
	if (tcp.aniso > 0.0f && target != GL_TEXTURE_3D)
		glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY, tcp.aniso);
	const int numMipmaps = ddsImage.GetNumMipmaps();
	HandleDDSMipmap(target, numMipmaps, tcp.GetMinFilter(numMipmaps));
	glPopAttrib();
	return texID;
}

// The surface uses the bitmap's pixels in place, without a copy. The bitmap must keep its block
// for as long as the surface lives, and the caller frees the surface.
SDL_Surface* CBitmap::CreateSDLSurface()
{
	if ((channels != 3 && channels != 4) || dataType != GL_UNSIGNED_BYTE || compressed || GetRawMem() == nullptr) {
		LOG_L(L_WARNING, "CBitmap::CreateSDLSurface works only with 24bit RGB and 32bit RGBA pictures!");
		return nullptr;
	}
	const bool alpha = (channels == 4);
	// Rows are packed: at width 5 with 3 channels the pitch is 15 bytes, with no padding. The
	// masks put red in the lowest byte, which on a little-endian machine is the first byte in
	// memory.
	SDL_Surface* surface = SDL_CreateRGBSurfaceFrom(GetRawMem(), width, height, channels * 8, width * channels,
	                                                0x000000FF, 0x0000FF00, 0x00FF0000, alpha ? 0xFF000000 : 0);
	if (surface == nullptr)
		LOG_L(L_WARNING, "CBitmap::CreateSDLSurface Failed!");
	return surface;
}
