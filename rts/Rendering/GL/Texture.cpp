/*
 * Creates, binds, fills and frees GL textures through the context's active unit and its current
 * binding. A constructor works out the level count, lets Impl::InitTexture name and bind the
 * texture, allocates the levels while that bind is held, and then lets the bind's end put the
 * earlier texture back. The upload and mipmap methods act on whatever is bound to the target and
 * do not look at id, so the caller binds first. Earlier bindings are asked of GL rather than
 * cached, so binds made elsewhere are put back too.
 */
#include "Rendering/GL/Texture.h"

#include "Rendering/GL/State.h"
#include "Rendering/GL/TextureFormat.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"

#include <algorithm>
#include <bit>

namespace GL {
namespace {
	constexpr GLenum WrapParams[3] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R};

	// The result is GL_TEXTURE0 + n, the form glActiveTexture takes, not the bare n that
	// Bind(unit) takes.
	GLuint ActiveUnit()
	{
		GLuint unit = GL_TEXTURE0;
		glGetAny(GL_ACTIVE_TEXTURE, &unit, 1);
		return unit;
	}

	// The answer holds for the active unit only, so a caller asking about another unit has to
	// switch to it first. A target without a binding query reads as 0.
	GLuint BoundTexture(GLenum target)
	{
		GLuint tex = 0;
		if (const GLenum query = GetBindingQueryFromTarget(target); query != 0)
			glGetAny(query, &tex, 1);
		return tex;
	}

	// A positive request is used unchecked. Otherwise the chain runs down to 1x1: 256x64 has a
	// largest side of 256, whose bit width is 9, so levels 0 to 8. The 0 in the maximum keeps
	// negative sizes from turning into huge unsigned values.
	int LevelCount(int reqNumLevels, int xsize, int ysize)
	{
		if (reqNumLevels > 0)
			return reqNumLevels;
		return static_cast<int>(std::bit_width(static_cast<unsigned>(std::max({xsize, ysize, 0}))));
	}

	/// GL refuses an alignment of 0, which the size table gives for half floats
	/// and packed types; their rows are byte-aligned.
	GLint UnpackAlignmentFor(GLenum type)
	{
		const GLint size = static_cast<GLint>(GetDataTypeSize(type));
		return (size > 0) ? size : 1;
	}

	// GL's default maximum level is 1000, under which a glTexImage texture with less than its full
	// chain is incomplete for mipmap filters. Three levels set the maximum to 2.
	void FinishLevels(GLenum target, int numLevels)
	{
		glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
		glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, numLevels - 1);
	}

	// Immutable storage wants a sized format, which the generic compressed formats are not, so
	// compressed textures are allocated with glTexImage.
	bool UseStorage(bool compress)
	{
		return ext.ARB_texture_storage && !compress;
	}
} // namespace

// The bind held so far is undone before its record is overwritten, or its previous texture would
// be lost. The self check keeps an assignment to itself from ending the bind early. The move
// constructor arrives here with target 0, so Restore does nothing for it.
TexBind& TexBind::operator=(TexBind&& other) noexcept
{
	if (this == &other)
		return *this;
	Restore();
	restoreUnit = other.restoreUnit;
	unit = other.unit;
	target = other.target;
	prevTexture = other.prevTexture;
	// Disarms the source, so that only one of the two objects restores.
	other.target = 0;
	return *this;
}

// Overlapping binds on one unit have to end in reverse order, since each puts back the texture it
// found.
void TexBind::Restore()
{
	if (target == 0)
		return;
	// Code run during the bind may have switched units, so the unit is selected again first.
	glActiveTexture(unit);
	glBindTexture(target, prevTexture);
	if (restoreUnit != unit)
		glActiveTexture(restoreUnit);
	target = 0;
}

// The previous texture is read before the new one is bound, as GL could not name it afterwards.
// The parameter calls then reach the texture through that bind.
Impl::SInitResult Impl::InitTexture(const TextureCreationParams& params, std::uint32_t target, int numLevels)
{
	SInitResult result;
	result.texID = params.texID;
	if (result.texID == 0)
		glGenTextures(1, &result.texID);

	const GLuint unit = ActiveUnit();
	result.bind = TexBind(unit, unit, target, BoundTexture(target));
	glBindTexture(target, result.texID);

	glTexParameteri(target, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(params.GetMagFilter()));
	glTexParameteri(target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(params.GetMinFilter(numLevels)));
	for (int i = 0; i < 3; i++) {
		const GLenum mode = params.wrapModes.has_value() ? (*params.wrapModes)[i] : params.GetWrapMode();
		glTexParameteri(target, WrapParams[i], static_cast<GLint>(mode));
	}
	// Border, bias and anisotropy are sent only when given, so a name passed in params.texID
	// otherwise keeps the values it had.
	if (params.borderColor.has_value())
		glTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, &params.borderColor->x);
	if (params.lodBias != 0.0f)
		glTexParameterf(target, GL_TEXTURE_LOD_BIAS, params.lodBias);
	if (params.aniso > 0.0f)
		glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, params.aniso);
	return result;
}

TextureBase::~TextureBase()
{
	if (owned && id != 0)
		glDeleteTextures(1, &id);
}

// The target is not exchanged, so both objects must share it: the move constructor copies it
// first, and assignment stays within one class. Swapped with a fresh object, the source is left
// with id 0 and owned false, and its destructor deletes nothing.
void TextureBase::Swap(TextureBase& other) noexcept
{
	std::swap(id, other.id);
	std::swap(intFormat, other.intFormat);
	std::swap(numLevels, other.numLevels);
	std::swap(activeUnit, other.activeUnit);
	std::swap(owned, other.owned);
}

void TextureBase::Bind()
{
	activeUnit = ActiveUnit();
	glBindTexture(target, id);
}

void TextureBase::Bind(std::uint32_t unit)
{
	activeUnit = GL_TEXTURE0 + unit;
	glActiveTexture(activeUnit);
	glBindTexture(target, id);
}

// Clears the unit that is active now, not the recorded activeUnit, so the caller must have the
// right one active.
void TextureBase::Unbind()
{
	glBindTexture(target, 0);
	activeUnit = 0;
}

void TextureBase::Unbind(std::uint32_t unit)
{
	glActiveTexture(GL_TEXTURE0 + unit);
	glBindTexture(target, 0);
	activeUnit = 0;
}

TexBind TextureBase::ScopedBind()
{
	activeUnit = ActiveUnit();
	TexBind bind(activeUnit, activeUnit, target, BoundTexture(target));
	glBindTexture(target, id);
	return bind;
}

TexBind TextureBase::ScopedBind(std::uint32_t unit)
{
	const GLuint before = ActiveUnit();
	activeUnit = GL_TEXTURE0 + unit;
	if (before != activeUnit)
		glActiveTexture(activeUnit);
	// The binding is queried after the switch because GL answers for the active unit. With unit 0
	// active and unit 3 requested, before is GL_TEXTURE0 and the bind is made on GL_TEXTURE0 + 3.
	TexBind bind(before, activeUnit, target, BoundTexture(target));
	glBindTexture(target, id);
	return bind;
}

void TextureBase::ScopedBind(const TexBind& running)
{
	glActiveTexture(running.restoreUnit);
	glBindTexture(target, id);
}

// Fills the levels up to the maximum set at creation. Under amdHacks the target is enabled around
// the call and left disabled afterwards.
void TextureBase::GenerateMipmaps() const
{
	const bool amdHacks = (globalRendering != nullptr) && globalRendering->amdHacks;
	if (amdHacks)
		glEnable(target);
	glGenerateMipmap(target);
	if (amdHacks)
		glDisable(target);
}

Texture2D::Texture2D(int xsize, int ysize, std::uint32_t intFormat_, const TextureCreationParams& params, bool compress)
    : TextureBase(GL_TEXTURE_2D)
{
	// This holds for a name taken from params.texID as well: the object deletes that texture too
	// unless Disown is called.
	owned = true;
	intFormat = intFormat_;
	size[0] = xsize;
	size[1] = ysize;
	numLevels = LevelCount(params.reqNumLevels, xsize, ysize);
	activeUnit = ActiveUnit();

	// The named local keeps the texture bound to the end of the constructor; a discarded result
	// would rebind the old one before storage is allocated.
	Impl::SInitResult init = Impl::InitTexture(params, target, numLevels);
	id = init.texID;
	if (UseStorage(compress)) {
		glTexStorage2D(target, numLevels, intFormat, xsize, ysize);
	} else {
		// A depth format needs the depth client format even without data, which
		// the channel-count format (GL_RED) is not.
		const GLint internal = static_cast<GLint>(GetCompressedInternalFormat(intFormat));
		const GLenum external = GetDataFormatFromInternalFormat(intFormat);
		const GLenum type = GetDataTypeFromInternalFormat(intFormat);
		// Each side halves per level but not below 1: for 256x64, level 7 is 2x1 and level 8 is
		// 1x1.
		for (int l = 0; l < numLevels; l++)
			glTexImage2D(target, l, internal, std::max(xsize >> l, 1), std::max(ysize >> l, 1), 0, external, type,
			             nullptr);
	}
	FinishLevels(target, numLevels);
}

// Swap covers the base fields only, so a field added to this class has to be exchanged here and in
// the move constructor.
Texture2D& Texture2D::operator=(Texture2D&& other) noexcept
{
	Swap(other);
	std::swap(size, other.size);
	return *this;
}

void Texture2D::UploadSubImage(const void* data, int xOffset, int yOffset, int width, int height, int level) const
{
	const GLenum external = GetDataFormatFromInternalFormat(intFormat);
	const GLenum type = GetDataTypeFromInternalFormat(intFormat);
	// Client rows are taken as unpadded: a GL_R8 region 3 texels wide has 3-byte rows, which
	// alignment 1 reads in step, while GL's default of 4 would skip a byte after each row.
	const auto alignment = SubState(UnpackAlignment(UnpackAlignmentFor(type)));
	glTexSubImage2D(target, level, xOffset, yOffset, width, height, external, type, data);
}

Texture2DArray::Texture2DArray(int xsize, int ysize, int layers_, std::uint32_t intFormat_,
                               const TextureCreationParams& params, bool compress)
    : TextureBase(GL_TEXTURE_2D_ARRAY)
{
	owned = true;
	intFormat = intFormat_;
	size[0] = xsize;
	size[1] = ysize;
	layers = layers_;
	// Layers play no part in the level count and do not shrink with the level: 256x256 with 300
	// layers has 9 levels of 300 layers.
	numLevels = LevelCount(params.reqNumLevels, xsize, ysize);
	activeUnit = ActiveUnit();

	Impl::SInitResult init = Impl::InitTexture(params, target, numLevels);
	id = init.texID;
	if (UseStorage(compress)) {
		glTexStorage3D(target, numLevels, intFormat, xsize, ysize, layers);
	} else {
		const GLint internal = static_cast<GLint>(GetCompressedInternalFormat(intFormat));
		const GLenum external = GetDataFormatFromInternalFormat(intFormat);
		const GLenum type = GetDataTypeFromInternalFormat(intFormat);
		for (int l = 0; l < numLevels; l++)
			glTexImage3D(target, l, internal, std::max(xsize >> l, 1), std::max(ysize >> l, 1), layers, 0, external,
			             type, nullptr);
	}
	FinishLevels(target, numLevels);
}

Texture2DArray& Texture2DArray::operator=(Texture2DArray&& other) noexcept
{
	Swap(other);
	std::swap(size, other.size);
	std::swap(layers, other.layers);
	return *this;
}

void Texture2DArray::UploadSubImage(const void* data, int layer, int xOffset, int yOffset, int width, int height,
                                    int level) const
{
	const GLenum external = GetDataFormatFromInternalFormat(intFormat);
	const GLenum type = GetDataTypeFromInternalFormat(intFormat);
	const auto alignment = SubState(UnpackAlignment(UnpackAlignmentFor(type)));
	// The layer is the z offset and the depth is 1, so data holds the rows of that one layer.
	glTexSubImage3D(target, level, xOffset, yOffset, layer, width, height, 1, external, type, data);
}
} // namespace GL
