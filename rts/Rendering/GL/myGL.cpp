/*
 * Implements the shared GL helpers: texture storage and mipmaps, level queries, image copies,
 * immediate-mode batches, 2D projections and the pair of legacy vertex arrays. The storage
 * functions act on the texture already bound to the target, whereas QuenorGetTexParams binds the
 * one it is given and restores the binding through a guard. glTarnelBlitImages builds on those
 * queries to choose between a direct copy and a framebuffer blit. Extension flags and the settings
 * in globalRendering select the paths, and a null globalRendering counts as having each setting
 * off.
 */
#include "Rendering/GL/myGL.h"

#include "Rendering/GL/DiagSwitches.h"
#include "Rendering/GL/TextureFormat.h"
#include "Rendering/GL/VertexArray.h"
#include "Rendering/GlobalRendering.h"
#include "System/TarnelAssert.h"

#include <algorithm>
#include <array>
#include <bit>

namespace {
CVertexArray vertexArrays[2] = {CVertexArray(65536), CVertexArray(65536)};
unsigned int currentVertexArray = 0;

/// floor(log2(size)) + 1: the length of a full mip chain; 0 for a zero size.
GLint ChainLength(GLsizei size)
{
	// A size of 300 needs 9 bits, giving the 9 levels 300, 150, 75, 37, 18, 9, 4, 2 and 1.
	return size <= 0 ? 0 : static_cast<GLint>(std::bit_width(static_cast<unsigned>(size)));
}

bool IsLayered(GLenum target)
{
	return target == GL_TEXTURE_2D_ARRAY || target == GL_TEXTURE_CUBE_MAP_ARRAY || target == GL_TEXTURE_1D_ARRAY;
}

// GL's default maximum level is far above a short chain, which would make the texture incomplete
// for mipmapped filtering. Acts on the texture bound to the target.
void SetLevelRange(GLenum target, GLint levels)
{
	glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
	glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, levels - 1);
}

/// Puts the active unit and the target's binding back when the scope ends.
class CTextureBindingGuard {
public:
	explicit CTextureBindingGuard(GLenum target) : target(target)
	{
		// The binding query answers for the active unit, so the two values read here belong
		// together.
		glGetAny(GL_ACTIVE_TEXTURE, &activeUnit, 1);
		glGetAny(GL::GetBindingQueryFromTarget(target), &texture, 1);
	}
	~CTextureBindingGuard()
	{
		// The unit goes first, because glBindTexture changes the binding of whichever unit is
		// active.
		glActiveTexture(activeUnit);
		glBindTexture(target, texture);
	}
	CTextureBindingGuard(const CTextureBindingGuard&) = delete;
	CTextureBindingGuard& operator=(const CTextureBindingGuard&) = delete;

private:
	GLenum target;
	GLuint activeUnit = GL_TEXTURE0;
	GLuint texture = 0;
};

// Reads from the texture currently bound to the target, so the caller binds it first. A query that
// GL rejects leaves the 0.
GLint LevelParameter(GLenum target, GLint level, GLenum name)
{
	GLint value = 0;
	glGetTexLevelParameteriv(target, level, name, &value);
	return value;
}

/// Attaches one layer of a texture level as colour 0 of the framebuffer bound at fbTarget.
bool AttachLayer(GLenum fbTarget, GLenum texTarget, GLuint name, GLint level, GLint layer)
{
	// Plain 1D and 2D textures have a single image, so the layer is ignored for them. Cube maps
	// and other targets give false, which ends the blit in glTarnelBlitImages.
	switch (texTarget) {
	case GL_TEXTURE_3D:
		glFramebufferTexture3D(fbTarget, GL_COLOR_ATTACHMENT0, texTarget, name, level, layer);
		return true;
	case GL_TEXTURE_1D_ARRAY:
	case GL_TEXTURE_2D_ARRAY:
		glFramebufferTextureLayer(fbTarget, GL_COLOR_ATTACHMENT0, name, level, layer);
		return true;
	case GL_TEXTURE_1D:
		glFramebufferTexture1D(fbTarget, GL_COLOR_ATTACHMENT0, texTarget, name, level);
		return true;
	case GL_TEXTURE_2D:
		glFramebufferTexture2D(fbTarget, GL_COLOR_ATTACHMENT0, texTarget, name, level);
		return true;
	default:
		return false;
	}
}
} // namespace

void glGetAny(GLenum state, GLuint* dest, std::size_t count)
{
	// glGetIntegerv writes as many values as the state has, whatever count says: a viewport fills
	// four even when one is wanted. The local buffer takes them all, and only the requested ones
	// reach dest.
	std::array<GLint, 16> values{};
	glGetIntegerv(state, values.data());
	for (std::size_t i = 0; i < std::min(count, values.size()); i++)
		dest[i] = static_cast<GLuint>(values[i]);
}

void QuenorTexStorage2D(GLenum target, GLint levels, GLint internalFormat, GLsizei width, GLsizei height)
{
	// For 256 by 64 the larger side decides: 9 levels, with the height held at 1 once the shift
	// would make it 0, from level 7 on.
	if (levels < 1)
		levels = ChainLength(std::max(width, height));
	if (GL::ext.ARB_texture_storage) {
		glTexStorage2D(target, levels, static_cast<GLenum>(internalFormat), width, height);
	} else {
		// The data format, not the channel-count one: a depth format needs
		// GL_DEPTH_COMPONENT as its client format, never GL_RED.
		const GLenum format = GL::GetDataFormatFromInternalFormat(static_cast<std::uint32_t>(internalFormat));
		const GLenum type = GL::GetDataTypeFromInternalFormat(static_cast<std::uint32_t>(internalFormat));
		// Null data allocates each level without filling it; every level must exist for the chain
		// to be complete.
		for (GLint i = 0; i < levels; i++)
			glTexImage2D(target, i, internalFormat, std::max(width >> i, 1), std::max(height >> i, 1), 0, format, type,
			             nullptr);
	}
	SetLevelRange(target, levels);
}

void QuenorTexStorage3D(GLenum target, GLint levels, GLint internalFormat, GLsizei width, GLsizei height, GLsizei depth)
{
	// The layers of an array texture are not a dimension of its mip chain.
	const bool layered = IsLayered(target);
	if (levels < 1)
		levels = ChainLength(layered ? std::max(width, height) : std::max({width, height, depth}));
	if (GL::ext.ARB_texture_storage) {
		glTexStorage3D(target, levels, static_cast<GLenum>(internalFormat), width, height, depth);
	} else {
		const GLenum format = GL::GetDataFormatFromInternalFormat(static_cast<std::uint32_t>(internalFormat));
		const GLenum type = GL::GetDataTypeFromInternalFormat(static_cast<std::uint32_t>(internalFormat));
		for (GLint i = 0; i < levels; i++) {
			// An array of 8 layers keeps 8 on every level, while a 3D texture 8 deep goes 8, 4, 2,
			// 1.
			const GLsizei d = layered ? depth : std::max(depth >> i, 1);
			glTexImage3D(target, i, internalFormat, std::max(width >> i, 1), std::max(height >> i, 1), d, 0, format,
			             type, nullptr);
		}
	}
	SetLevelRange(target, levels);
}

void QuenorBuildMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height, GLenum format, GLenum type,
                        const void* data, GLint levels)
{
	// The lookup may swap in a compressed format, so the stored format can differ from the one
	// passed in; format and type still describe the caller's data.
	internalFormat = static_cast<GLint>(GL::GetCompressedInternalFormat(static_cast<std::uint32_t>(internalFormat)));
	if (levels < 1)
		levels = ChainLength(std::max(width, height));
	glTexImage2D(target, 0, internalFormat, width, height, 0, format, type, data);
	for (GLint i = 1; i < levels; i++)
		glTexImage2D(target, i, internalFormat, std::max(width >> i, 1), std::max(height >> i, 1), 0, format, type,
		             nullptr);
	// Must come before glGenerateMipmap, which fills levels only up to the maximum level set here.
	SetLevelRange(target, levels);
	const bool amdHacks = globalRendering != nullptr && globalRendering->amdHacks;
	// With this setting the target is enabled just for the generation and is left disabled
	// afterwards, whatever it was before.
	if (amdHacks)
		glEnable(target);
	glGenerateMipmap(target);
	if (amdHacks)
		glDisable(target);
}

void QuenorGetTexParams(GLenum target, GLuint texture, GLint level, TextureParameters& outParams)
{
	const CTextureBindingGuard guard(target);
	glBindTexture(target, texture);

	TextureParameters& p = outParams;
	// The reset matters because bpp and chNum are summed up below, and outParams may hold an
	// earlier result.
	p = TextureParameters{};
	p.internalFmt = LevelParameter(target, level, GL_TEXTURE_INTERNAL_FORMAT);
	p.sizeX = LevelParameter(target, level, GL_TEXTURE_WIDTH);
	p.sizeY = LevelParameter(target, level, GL_TEXTURE_HEIGHT);
	p.sizeZ = LevelParameter(target, level, GL_TEXTURE_DEPTH);

	// These one-channel float formats get their values directly, without asking for the red,
	// green, blue and alpha sizes.
	if (p.internalFmt == GL_INTENSITY32F_ARB || p.internalFmt == GL_LUMINANCE32F_ARB) {
		p.bpp = 32;
		p.chNum = 1;
		p.dataType = GL_FLOAT;
	} else {
		for (const GLenum size :
		     {GL_TEXTURE_RED_SIZE, GL_TEXTURE_GREEN_SIZE, GL_TEXTURE_BLUE_SIZE, GL_TEXTURE_ALPHA_SIZE}) {
			const GLint bits = LevelParameter(target, level, size);
			p.bpp += bits;
			p.chNum += bits > 0 ? 1 : 0;
		}
		if (const GLint depth = LevelParameter(target, level, GL_TEXTURE_DEPTH_SIZE); depth > 0) {
			p.bpp += depth;
			p.chNum += 1;
			p.isDepth = true;
			p.dataType = GL_FLOAT;
		}
		// The average channel size picks the type: 64 bits over 4 channels is 2 bytes, an unsigned
		// short, while 32 bits over 4 is 1 byte and keeps the default. A 24-bit depth gives 3,
		// matches neither case and stays GL_FLOAT. The test also prevents a division by zero when
		// no size was reported.
		if (p.chNum > 0) {
			const GLint bytesPerChannel = (p.bpp / p.chNum) / 8;
			if (bytesPerChannel == 4)
				p.dataType = GL_UNSIGNED_INT;
			else if (bytesPerChannel == 2)
				p.dataType = GL_UNSIGNED_SHORT;
		}
	}
	p.isCompressed = LevelParameter(target, level, GL_TEXTURE_COMPRESSED) != 0;
	// A 256 by 256 level at 32 bits takes 256 * 256 * 1 * 4 = 262144 bytes. Compressed data has no
	// whole number of bytes per texel in general, so GL is asked instead.
	p.imageSize = p.isCompressed ? LevelParameter(target, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE)
	                             : std::max(1, p.sizeX) * std::max(1, p.sizeY) * std::max(1, p.sizeZ) * (p.bpp / 8);
}

bool glTarnelBlitImages(GLuint srcName, GLenum srcTarget, GLint srcLevel, GLint srcX, GLint srcY, GLint srcZ,
                        GLuint dstName, GLenum dstTarget, GLint dstLevel, GLint dstX, GLint dstY, GLint dstZ,
                        GLsizei width, GLsizei height, GLsizei depth)
{
	TextureParameters src;
	TextureParameters dst;
	QuenorGetTexParams(srcTarget, srcName, srcLevel, src);
	QuenorGetTexParams(dstTarget, dstName, dstLevel, dst);

	// The direct copy moves raw texels without conversion, hence the equal formats. The size test
	// looks at the destination level only.
	if (dst.sizeX >= width && dst.sizeY >= height && GL::ext.ARB_copy_image && src.internalFmt == dst.internalFmt) {
		glCopyImageSubData(srcName, srcTarget, srcLevel, srcX, srcY, srcZ, dstName, dstTarget, dstLevel, dstX, dstY,
		                   dstZ, width, height, depth);
		return true;
	}
	// The blit has to render into the destination, which a compressed format does not allow.
	if (dst.isCompressed || !GL::ext.EXT_framebuffer_blit || !GL::ext.EXT_texture_array)
		return false;

	GLuint prevDraw = 0;
	GLuint prevRead = 0;
	glGetAny(GL_DRAW_FRAMEBUFFER_BINDING, &prevDraw, 1);
	glGetAny(GL_READ_FRAMEBUFFER_BINDING, &prevRead, 1);
	GLuint fbos[2] = {0, 0};
	glGenFramebuffers(2, fbos);
	glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbos[0]);
	glBindFramebuffer(GL_READ_FRAMEBUFFER, fbos[1]);
	// Nearest is used when the region spans the whole destination level. Source and destination
	// rectangles have the same size, so the blit never scales.
	const GLenum filter = (width == dst.sizeX && height == dst.sizeY) ? GL_NEAREST : GL_LINEAR;

	// Nothing to copy is no failure; the framebuffers and bindings are undone all the same.
	bool result = true;
	// Goes one layer at a time and stops at the first failure; layers copied before it stay
	// copied.
	for (GLsizei k = 0; k < depth && result; k++) {
		result = AttachLayer(GL_READ_FRAMEBUFFER, srcTarget, srcName, srcLevel, srcZ + k) &&
		         AttachLayer(GL_DRAW_FRAMEBUFFER, dstTarget, dstName, dstLevel, dstZ + k);
		if (!result)
			break;
		glReadBuffer(GL_COLOR_ATTACHMENT0);
		glDrawBuffer(GL_COLOR_ATTACHMENT0);
		// Checked after attaching, as a format that cannot be rendered to shows up only as an
		// incomplete framebuffer.
		result = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE &&
		         glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
		if (result)
			glBlitFramebuffer(srcX, srcY, srcX + width, srcY + height, dstX, dstY, dstX + width, dstY + height,
			                  GL_COLOR_BUFFER_BIT, filter);
	}
	// A remembered 0 needs no rebinding: deleting a bound framebuffer falls back to it.
	if (prevDraw != 0)
		glBindFramebuffer(GL_DRAW_FRAMEBUFFER, prevDraw);
	if (prevRead != 0)
		glBindFramebuffer(GL_READ_FRAMEBUFFER, prevRead);
	glDeleteFramebuffers(2, fbos);
	return result;
}

void glBeginBatch(GLenum mode)
{
	// The flush has to precede glBegin, since GL does not allow it between glBegin and glEnd. The
	// caller issues the glEnd.
	const bool batching = globalRendering != nullptr && globalRendering->supportImmediateModeBatching;
	if (!batching && !DiagSwitches::IsOn(DiagSwitches::NoFlush))
		glFlush();
	DiagSwitches::batches++;
	glBegin(mode);
}

void glSafeDeleteProgram(GLuint program)
{
	if (!GL::ext.ARB_vertex_program || program == 0)
		return;
	glDeleteProgramsARB(1, &program);
}

void ClearScreen()
{
	// glClear obeys the current colour and depth write masks, so depth is cleared only while depth
	// writes are on.
	glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	// Both matrices are overwritten without being pushed, and modelview is left as the current
	// mode.
	glMatrixMode(GL_PROJECTION);
	glLoadIdentity();
	if (globalRendering != nullptr && globalRendering->supportClipSpaceControl)
		__tarnel_gluOrtho2D(0.0, 1.0, 0.0, 1.0);
	else
		__tarnel_gluOrtho2D_noCC(0.0, 1.0, 0.0, 1.0);
	glMatrixMode(GL_MODELVIEW);
	glLoadIdentity();
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	glEnable(GL_TEXTURE_2D);
	glColor3f(1.0f, 1.0f, 1.0f);
}

void __tarnel_gluOrtho2D(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top)
{
	// Clip control takes depth as 0..1: squeeze the -1..1 of glOrtho into it.
	glTranslatef(0.0f, 0.0f, 0.5f);
	// A vertex meets these matrices in reverse order: glOrtho yields a depth of -1 to 1, the scale
	// makes it -0.5 to 0.5, and the shift moves it to 0 to 1.
	glScalef(1.0f, 1.0f, 0.5f);
	glOrtho(left, right, bottom, top, -1.0, 1.0);
}

void __tarnel_gluOrtho2D_noCC(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top)
{
	glOrtho(left, right, bottom, top, -1.0, 1.0);
}

CVertexArray* GetVertexArray()
{
	TARNEL_ASSERT(GL::IsContextThread());
	// The index starts at 0, so calls return array 1, then 0, then 1 again. A third request hands
	// out the first array once more, so at most two can be in use together.
	currentVertexArray = (currentVertexArray + 1) % 2;
	return &vertexArrays[currentVertexArray];
}
