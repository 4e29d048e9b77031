/*
 * Maps GL enums to one another with switch tables that make no GL calls. The texture classes use
 * the data format and data type tables to describe client pixels, the compressed table to choose
 * what GL stores, and the binding query table to find the texture they must put back. An unlisted
 * value falls to the default of its switch, a common format in some tables and 0 in others, so a
 * new format has to be considered in each of them.
 */
#include "Rendering/GL/TextureFormat.h"

#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"

namespace GL {
// The format describes the client's pixels and need not match the stored channels: GL_RGB8 is not
// listed and gets GL_RGBA, so an upload to it supplies 4 bytes per texel and GL drops the fourth.
std::uint32_t GetDataFormatFromInternalFormat(std::uint32_t internalFormat)
{
	switch (internalFormat) {
	case GL_DEPTH_COMPONENT:
	case GL_DEPTH_COMPONENT16:
	case GL_DEPTH_COMPONENT24:
	case GL_DEPTH_COMPONENT32:
	case GL_DEPTH_COMPONENT32F:
		return GL_DEPTH_COMPONENT;
	case GL_R8:
	case GL_R16:
	case GL_R16F:
	case GL_R32F:
		return GL_RED;
	case GL_RG8:
	case GL_RG16:
	case GL_RG16F:
	case GL_RG32F:
		return GL_RG;
	// Integer textures need the _INTEGER transfer formats; GL rejects a plain GL_RED upload to
	// GL_R8UI.
	case GL_R8UI:
	case GL_R16UI:
	case GL_R32UI:
		return GL_RED_INTEGER;
	case GL_RG8UI:
	case GL_RG16UI:
	case GL_RG32UI:
		return GL_RG_INTEGER;
	case GL_RGBA8UI:
	case GL_RGBA16UI:
	case GL_RGBA32UI:
		return GL_RGBA_INTEGER;
	case GL_RGB10_A2UI:
		return GL_RGB_INTEGER;
	case GL_RGB10_A2:
	case GL_R11F_G11F_B10F:
		return GL_RGB;
	default:
		return GL_RGBA;
	}
}

std::uint32_t GetDataTypeFromInternalFormat(std::uint32_t internalFormat)
{
	switch (internalFormat) {
	case GL_RGBA16:
	case GL_DEPTH_COMPONENT16:
	case GL_R16:
	case GL_RG16:
	case GL_R16UI:
	case GL_RG16UI:
	case GL_RGBA16UI:
		return GL_UNSIGNED_SHORT;
	// 24-bit depth travels in 32-bit integers. GL reads them as normalised values, so the largest
	// integer means depth 1.0 whatever the stored precision.
	case GL_DEPTH_COMPONENT24:
	case GL_DEPTH_COMPONENT32:
	case GL_R32UI:
	case GL_RG32UI:
	case GL_RGBA32UI:
		return GL_UNSIGNED_INT;
	case GL_R32F:
	case GL_RG32F:
	case GL_RGBA32F:
	case GL_DEPTH_COMPONENT32F:
		return GL_FLOAT;
	// GetDataTypeSize has no size for half floats, so uploads to these formats use a row alignment
	// of 1.
	case GL_R16F:
	case GL_RG16F:
	case GL_RGBA16F:
		return GL_HALF_FLOAT;
	case GL_RGB10_A2:
	case GL_RGB10_A2UI:
		return GL_UNSIGNED_INT_2_10_10_10_REV;
	// One 32-bit word holds all three floats, so the type stands for a whole texel, not for one
	// component.
	case GL_R11F_G11F_B10F:
		return GL_UNSIGNED_INT_10F_11F_11F_REV;
	default:
		return GL_UNSIGNED_BYTE;
	}
}

std::uint32_t GetNumChannelsFromInternalFormat(std::uint32_t internalFormat)
{
	switch (internalFormat) {
	case GL_STENCIL_INDEX:
	case GL_STENCIL_INDEX8:
	case GL_DEPTH_COMPONENT:
	case GL_DEPTH_COMPONENT16:
	case GL_DEPTH_COMPONENT24:
	case GL_DEPTH_COMPONENT32F:
	case GL_RED:
	case GL_R8:
	case GL_R16:
	case GL_R16F:
	case GL_R32F:
	case GL_R8I:
	case GL_R8UI:
	case GL_R16I:
	case GL_R16UI:
	case GL_R32I:
	case GL_R32UI:
	case GL_R8_SNORM:
	case GL_R16_SNORM:
		return 1;
	case GL_RG:
	case GL_RG8:
	case GL_RG16:
	case GL_RG16F:
	case GL_RG32F:
	case GL_RG8I:
	case GL_RG8UI:
	case GL_RG16I:
	case GL_RG16UI:
	case GL_RG32I:
	case GL_RG32UI:
	case GL_RG8_SNORM:
	case GL_RG16_SNORM:
	// Depth and stencil packed in one texel count as two channels.
	case GL_DEPTH_STENCIL:
	case GL_DEPTH24_STENCIL8:
	case GL_DEPTH32F_STENCIL8:
		return 2;
	case GL_RGB:
	case GL_BGR:
	case GL_R3_G3_B2:
	case GL_RGB4:
	case GL_RGB5:
	case GL_RGB8:
	case GL_RGB10:
	case GL_RGB12:
	case GL_RGB16F:
	case GL_RGB32F:
	case GL_R11F_G11F_B10F:
	case GL_RGB9_E5:
	case GL_SRGB8:
	case GL_RGB8I:
	case GL_RGB8UI:
	case GL_RGB16I:
	case GL_RGB16UI:
	case GL_RGB32I:
	case GL_RGB32UI:
	case GL_RGB8_SNORM:
	case GL_RGB16_SNORM:
		return 3;
	case GL_RGBA:
	case GL_BGRA:
	case GL_RGBA2:
	case GL_RGBA4:
	case GL_RGB5_A1:
	case GL_RGBA8:
	case GL_RGB10_A2:
	case GL_RGB10_A2UI:
	case GL_RGBA12:
	case GL_RGBA16:
	case GL_RGBA16F:
	case GL_RGBA32F:
	case GL_SRGB8_ALPHA8:
	case GL_RGBA8I:
	case GL_RGBA8UI:
	case GL_RGBA16I:
	case GL_RGBA16UI:
	case GL_RGBA32I:
	case GL_RGBA32UI:
	case GL_RGBA8_SNORM:
		return 4;
	// GetExternalFormatFromInternalFormat passes this 0 on as format 0, so a caller can detect an
	// unknown format from either function.
	default:
		return 0;
	}
}

// The count is the index: slot 0 holds 0 and slot 3 holds GL_RGB. The argument is unsigned, so a
// negative count arrives as a huge one and the bound check turns it into 0.
std::uint32_t GetExternalFormatFromNumChannels(std::uint32_t numChannels)
{
	constexpr std::uint32_t formats[] = {0, GL_RED, GL_RG, GL_RGB, GL_RGBA};
	return numChannels < 5 ? formats[numChannels] : 0;
}

// Differs from GetDataFormatFromInternalFormat, which knows depth and integer formats:
// GL_DEPTH_COMPONENT24 gives GL_RED here and GL_DEPTH_COMPONENT there.
std::uint32_t GetExternalFormatFromInternalFormat(std::uint32_t internalFormat)
{
	return GetExternalFormatFromNumChannels(GetNumChannelsFromInternalFormat(internalFormat));
}

// A caller has to test for 0 before using the result as an alignment or in a byte count.
std::uint32_t GetDataTypeSize(std::uint32_t type)
{
	switch (type) {
	case GL_BYTE:
	case GL_UNSIGNED_BYTE:
		return 1;
	case GL_SHORT:
	case GL_UNSIGNED_SHORT:
		return 2;
	case GL_INT:
	case GL_UNSIGNED_INT:
	case GL_FLOAT:
		return 4;
	default:
		return 0;
	}
}

// Formats outside the switch, such as GL_R8, stay as they are even with compression on, and
// without globalRendering nothing is compressed. The results are generic formats, for which the
// driver picks the actual scheme.
std::uint32_t GetCompressedInternalFormat(std::uint32_t internalFormat)
{
	if (globalRendering == nullptr || !globalRendering->compressTextures)
		return internalFormat;
	switch (internalFormat) {
	// GL also accepts the bare component counts 3 and 4 as legacy spellings of GL_RGB and GL_RGBA.
	case 3:
	case GL_RGB:
	case GL_RGB8:
		return GL_COMPRESSED_RGB;
	case 4:
	case GL_RGBA:
	case GL_RGBA8:
		return GL_COMPRESSED_RGBA;
	case GL_LUMINANCE:
		return GL_COMPRESSED_LUMINANCE;
	default:
		return internalFormat;
	}
}

// A cube map is bound as a whole, so a single face such as GL_TEXTURE_CUBE_MAP_POSITIVE_X is not
// in the table and gives 0.
std::uint32_t GetBindingQueryFromTarget(std::uint32_t target)
{
	switch (target) {
	case GL_TEXTURE_1D:
		return GL_TEXTURE_BINDING_1D;
	case GL_TEXTURE_2D:
		return GL_TEXTURE_BINDING_2D;
	case GL_TEXTURE_3D:
		return GL_TEXTURE_BINDING_3D;
	case GL_TEXTURE_RECTANGLE:
		return GL_TEXTURE_BINDING_RECTANGLE;
	case GL_TEXTURE_CUBE_MAP:
		return GL_TEXTURE_BINDING_CUBE_MAP;
	case GL_TEXTURE_1D_ARRAY:
		return GL_TEXTURE_BINDING_1D_ARRAY;
	case GL_TEXTURE_2D_ARRAY:
		return GL_TEXTURE_BINDING_2D_ARRAY;
	case GL_TEXTURE_BUFFER:
		return GL_TEXTURE_BINDING_BUFFER;
	case GL_TEXTURE_2D_MULTISAMPLE:
		return GL_TEXTURE_BINDING_2D_MULTISAMPLE;
	case GL_TEXTURE_2D_MULTISAMPLE_ARRAY:
		return GL_TEXTURE_BINDING_2D_MULTISAMPLE_ARRAY;
	default:
		return 0;
	}
}
} // namespace GL
