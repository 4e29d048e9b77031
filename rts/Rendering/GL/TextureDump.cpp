#include "Rendering/GL/TextureDump.h"

#include "Rendering/GL/myGL.h"
#include "Rendering/Textures/Bitmap.h"
#include "System/Log/ILog.h"

#include <cstring>
#include <vector>

namespace {
/// The active unit, the target's binding and the pack alignment, put back when it goes.
class CReadBackGuard {
public:
	explicit CReadBackGuard(GLenum target) : target(target)
	{
		glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
		glGetIntegerv(target == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_2D_ARRAY, &bound);
		glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
		// The bitmap's rows are packed tightly.
		glPixelStorei(GL_PACK_ALIGNMENT, 1);
	}
	~CReadBackGuard()
	{
		glPixelStorei(GL_PACK_ALIGNMENT, alignment);
		glActiveTexture(static_cast<GLenum>(unit));
		glBindTexture(target, static_cast<GLuint>(bound));
	}
	CReadBackGuard(const CReadBackGuard&) = delete;
	CReadBackGuard& operator=(const CReadBackGuard&) = delete;

private:
	GLenum target;
	GLint unit = GL_TEXTURE0;
	GLint bound = 0;
	GLint alignment = 4;
};

struct SLayout {
	int channels;
	GLenum format;
	GLenum type;
};

/// Depth is read as floats whatever its bits, the form the greyscale writer takes.
SLayout LayoutOf(const TextureParameters& p)
{
	if (p.isDepth)
		return {1, GL_DEPTH_COMPONENT, GL_FLOAT};
	return {p.chNum, CBitmap::GetExtFmt(static_cast<std::uint32_t>(p.chNum)), p.dataType};
}

/// The file starts with texel row 0: the greyscale writer keeps the rows in
/// order, while the image save puts the last row on top, so colour is flipped first.
bool SaveBitmap(CBitmap& bitmap, const TextureParameters& p, const std::string& fileName)
{
	if (p.isDepth)
		return bitmap.SaveFloat(fileName);
	bitmap.ReverseYAxis();
	return bitmap.Save(fileName, p.bpp < 32, false, 80);
}

bool Readable(const TextureParameters& p)
{
	return p.sizeX > 0 && p.sizeY > 0 && p.chNum > 0 && p.chNum <= 4 && !p.isCompressed;
}

/// The fallback's staging memory: a whole level of every layer, kept between calls.
std::vector<std::uint8_t> dataBytes;
} // namespace

bool glSaveTexture(unsigned int texID, const std::string& fileName, int level)
{
	TextureParameters p;
	QuenorGetTexParams(GL_TEXTURE_2D, texID, level, p);
	if (!Readable(p))
		return false;
	const SLayout layout = LayoutOf(p);
	CBitmap bitmap;
	bitmap.Alloc(p.sizeX, p.sizeY, layout.channels, layout.type);
	{
		const CReadBackGuard guard(GL_TEXTURE_2D);
		glBindTexture(GL_TEXTURE_2D, texID);
		glGetTexImage(GL_TEXTURE_2D, level, layout.format, layout.type, bitmap.GetRawMem());
	}
	return SaveBitmap(bitmap, p, fileName);
}

bool glSaveTextureArray(unsigned int texID, const std::string& fileName, int level, int layer)
{
	TextureParameters p;
	QuenorGetTexParams(GL_TEXTURE_2D_ARRAY, texID, level, p);
	if (!Readable(p))
		return false;
	// A layer past the array would read (and copy) outside the level.
	if (layer < 0 || layer >= p.sizeZ) {
		LOG_L(L_WARNING, "[GL::%s] layer %d of texture %u is outside its %d layers", "glSaveTextureArray", layer, texID,
		      p.sizeZ);
		return false;
	}
	const SLayout layout = LayoutOf(p);
	CBitmap bitmap;
	bitmap.Alloc(p.sizeX, p.sizeY, layout.channels, layout.type);
	const std::size_t layerBytes = std::size_t(p.sizeX) * std::size_t(p.sizeY) * std::size_t(layout.channels) *
	                               CBitmap::GetDataTypeSize(layout.type);
	{
		const CReadBackGuard guard(GL_TEXTURE_2D_ARRAY);
		if (GL::ext.VERSION_4_5) {
			glGetTextureSubImage(texID, level, 0, 0, layer, p.sizeX, p.sizeY, 1, layout.format, layout.type,
			                     static_cast<GLsizei>(layerBytes), bitmap.GetRawMem());
		} else {
			dataBytes.resize(std::max(dataBytes.size(), layerBytes * std::size_t(p.sizeZ)));
			glBindTexture(GL_TEXTURE_2D_ARRAY, texID);
			glGetTexImage(GL_TEXTURE_2D_ARRAY, level, layout.format, layout.type, dataBytes.data());
			std::memcpy(bitmap.GetRawMem(), dataBytes.data() + std::size_t(layer) * layerBytes, layerBytes);
		}
	}
	return SaveBitmap(bitmap, p, fileName);
}
