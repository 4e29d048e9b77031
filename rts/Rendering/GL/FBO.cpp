/*
 * Wraps a GL framebuffer, tracks the render buffers it creates, and carries attachment pixels
 * across a lost context. Init enters the object in the static live list and Kill takes it out, so
 * GLContextLost can walk that list, bind each framebuffer that asked to be saved and let
 * DownloadAttachment copy its attachments into a store keyed by GL name. GLContextReinit uploads
 * the stored textures again and empties the store. The attach, detach and status calls work on
 * whatever framebuffer is bound, so Bind has to come first. Several methods leave framebuffer 0
 * bound when they return.
 */
#include "Rendering/GL/FBO.h"

#include "Rendering/GL/DiagSwitches.h"
#include "Rendering/GL/State.h"
#include "Rendering/GL/TextureFormat.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Log/ILog.h"

#include <algorithm>

CONFIG(bool, AtiSwapRBFix)
    .defaultValue(false)
    .description("Swaps red and blue while framebuffer contents are kept in memory for a hidden window.");

// Stays 0 until the first Init that gets past its support check, so loops over the colour
// attachments do nothing before then.
int FBO::maxAttachments = 0;
// -1 means not asked yet; GetMaxSamples replaces it with the driver's limit.
int FBO::maxSamples = -1;
std::vector<FBO*> FBO::activeFBOs;
std::unordered_map<std::uint32_t, FBO::TexData> FBO::fboTexData;

namespace {
constexpr GLenum ProbeTargets[] = {GL_TEXTURE_2D, GL_TEXTURE_RECTANGLE, GL_TEXTURE_1D, GL_TEXTURE_3D,
                                   GL_TEXTURE_2D_ARRAY};

// A query that GL refuses writes nothing, so the result stays 0, which DownloadAttachment reads as
// nothing attached.
GLint AttachmentParam(GLenum attachment, GLenum param)
{
	GLint v = 0;
	glGetFramebufferAttachmentParameterivEXT(GL_FRAMEBUFFER, attachment, param, &v);
	return v;
}

GLint LevelParam(GLenum target, GLenum param)
{
	GLint v = 0;
	glGetTexLevelParameteriv(target, 0, param, &v);
	return v;
}

GLint RenderBufferParam(GLenum param)
{
	GLint v = 0;
	glGetRenderbufferParameterivEXT(GL_RENDERBUFFER, param, &v);
	return v;
}

/// The transfer format and type level 0 is read and written back in: the
/// format's own, so float, integer and depth attachments keep every bit.
std::pair<GLenum, GLenum> TransferOf(GLenum internalFormat)
{
	switch (internalFormat) {
	case GL_DEPTH_STENCIL:
	case GL_DEPTH24_STENCIL8:
		return {GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8};
	case GL_DEPTH32F_STENCIL8:
		return {GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV};
	case GL_DEPTH_COMPONENT:
		return {GL_DEPTH_COMPONENT, GL_FLOAT};
	case GL_RGBA16F:
	case GL_RGB16F:
	case GL_RG16F:
	case GL_R16F:
	case GL_RGB32F:
		// Half floats come back as floats: the size table knows no half-float size.
		return {GL::GetDataFormatFromInternalFormat(internalFormat), GL_FLOAT};
	default:
		return {GL::GetDataFormatFromInternalFormat(internalFormat), GL::GetDataTypeFromInternalFormat(internalFormat)};
	}
}

// Packed types hold the whole pixel in one value, so their size is fixed and the channel count is
// not applied. Otherwise it is channels times type size: three float channels take 3 * 4 = 12
// bytes. An unknown format counts as four channels, and a type of size 0 as one byte.
std::size_t BytesPerPixel(GLenum format, GLenum type)
{
	switch (type) {
	case GL_UNSIGNED_INT_24_8:
	case GL_UNSIGNED_INT_2_10_10_10_REV:
	case GL_UNSIGNED_INT_10F_11F_11F_REV:
		return 4;
	case GL_FLOAT_32_UNSIGNED_INT_24_8_REV:
		return 8;
	default:
		break;
	}
	std::size_t channels = 4;
	switch (format) {
	case GL_RED:
	case GL_RED_INTEGER:
	case GL_DEPTH_COMPONENT:
		channels = 1;
		break;
	case GL_RG:
	case GL_RG_INTEGER:
		channels = 2;
		break;
	case GL_RGB:
	case GL_BGR:
	case GL_RGB_INTEGER:
		channels = 3;
		break;
	default:
		break;
	}
	return channels * std::max<std::size_t>(GL::GetDataTypeSize(type), 1);
}

/// Byte rows: nothing is padded in the saved store.
class ScopedPackAlignment {
public:
	ScopedPackAlignment()
	{
		glGetIntegerv(GL_PACK_ALIGNMENT, &previous);
		// With an alignment of 4, a row of three RGB byte pixels would take 12 bytes instead of 9,
		// and the transfer would run past a buffer sized without padding.
		glPixelStorei(GL_PACK_ALIGNMENT, 1);
	}
	~ScopedPackAlignment() { glPixelStorei(GL_PACK_ALIGNMENT, previous); }
	ScopedPackAlignment(const ScopedPackAlignment&) = delete;
	ScopedPackAlignment& operator=(const ScopedPackAlignment&) = delete;

private:
	GLint previous = 4;
};
} // namespace

FBO::FBO(bool noop)
{
	Init(noop);
}

// The new object starts with id 0, so the Kill inside the assignment has nothing to release.
FBO::FBO(FBO&& other) noexcept
{
	*this = std::move(other);
}

FBO& FBO::operator=(FBO&& other) noexcept
{
	if (this == &other)
		return *this;
	// Releases this object's own framebuffer and list entry before the id is overwritten;
	// afterwards nothing would refer to them.
	Kill();
	id = other.id;
	valid = other.valid;
	saveOnContextLoss = other.saveOnContextLoss;
	renderBuffers = std::move(other.renderBuffers);
	other.renderBuffers.clear();
	// With id 0 the source's destructor returns early from Kill and leaves the framebuffer to its
	// new owner.
	other.id = 0;
	other.valid = false;
	// GLContextLost dereferences the listed addresses, so the entry has to follow the object to
	// its new place.
	std::replace(activeFBOs.begin(), activeFBOs.end(), &other, this);
	return *this;
}

bool FBO::IsSupported()
{
	return GL::ext.EXT_framebuffer_object;
}

bool FBO::IsReady()
{
	// Also false before globalRendering exists.
	return globalRendering != nullptr && globalRendering->active;
}

int FBO::GetCurrentBoundFBO()
{
	GLint bound = 0;
	glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
	return bound;
}

// With `noop` set it returns before Kill, so a live framebuffer is kept as it is.
void FBO::Init(bool noop)
{
	if (noop || !IsSupported())
		return;
	// A second framebuffer under one object would leak the first and leave a
	// second list entry behind.
	Kill();
	glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &maxAttachments);
	GetMaxSamples();
	glGenFramebuffersEXT(1, &id);
	// glGenFramebuffers only reserves a name; the first bind creates the object. Whatever
	// framebuffer was bound before is not restored.
	glBindFramebufferEXT(GL_FRAMEBUFFER, id);
	glBindFramebufferEXT(GL_FRAMEBUFFER, 0);
	activeFBOs.push_back(this);
	valid = true;
}

// Does nothing for id 0, which covers no-op, moved-from and already killed objects, so repeated
// calls are fine. Otherwise it leaves framebuffer 0 and render buffer 0 bound.
void FBO::Kill()
{
	if (id == 0 || !IsSupported())
		return;
	glBindRenderbufferEXT(GL_RENDERBUFFER, 0);
	for (GLuint rbo : renderBuffers)
		glDeleteRenderbuffersEXT(1, &rbo);
	renderBuffers.clear();
	glBindFramebufferEXT(GL_FRAMEBUFFER, 0);
	glDeleteFramebuffersEXT(1, &id);
	id = 0;
	Unlist();
	// The saved pixels are dropped with the last live framebuffer.
	if (activeFBOs.empty())
		fboTexData.clear();
}

// Moves the last entry into the gap, so the list keeps no order.
void FBO::Unlist()
{
	const auto it = std::find(activeFBOs.begin(), activeFBOs.end(), this);
	if (it == activeFBOs.end())
		return;
	*it = activeFBOs.back();
	activeFBOs.pop_back();
}

void FBO::Bind()
{
	// Counts only binds made through this method; Init, Kill, Unbind and Blit call GL directly and
	// are not in the statistics.
	DiagSwitches::fboBinds++;
	glBindFramebufferEXT(GL_FRAMEBUFFER, id);
}

void FBO::Unbind()
{
	glBindFramebufferEXT(GL_FRAMEBUFFER, 0);
}

bool FBO::Blit(int fromFBO, int toFBO, const int srcRect[4], const int dstRect[4], std::uint32_t mask,
               std::uint32_t filter)
{
	if (!GL::ext.EXT_framebuffer_blit)
		return false;
	// Corners are x0, y0, x1, y1. A mirrored rectangle such as {800, 0, 0, 600} counts as empty
	// too, so Blit cannot flip an image.
	const auto empty = [](const int r[4]) { return r[2] <= r[0] || r[3] <= r[1]; };
	if (empty(srcRect) || empty(dstRect))
		return false;
	// This is the draw binding; the final bind sets both the read and the draw target to it.
	const GLint bound = GetCurrentBoundFBO();
	glBindFramebufferEXT(GL_READ_FRAMEBUFFER, (fromFBO < 0) ? bound : fromFBO);
	glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER, (toFBO < 0) ? bound : toFBO);
	glBlitFramebufferEXT(srcRect[0], srcRect[1], srcRect[2], srcRect[3], dstRect[0], dstRect[1], dstRect[2], dstRect[3],
	                     mask, filter);
	glBindFramebufferEXT(GL_FRAMEBUFFER, bound);
	return true;
}

// Stores the result in `valid`, and so in IsValid, but examines the bound framebuffer rather than
// `id`. Called with another one bound, it would record that one's state here.
bool FBO::CheckStatus(const char* name)
{
	const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
	switch (status) {
	case GL_FRAMEBUFFER_COMPLETE:
		valid = true;
		return true;
	case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
		LOG_L(L_WARNING, "FBO-%s: None/Unsupported textures/buffers attached!", name);
		break;
	case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
		LOG_L(L_WARNING, "FBO-%s: Missing a required texture/buffer attachment!", name);
		break;
	case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT:
		LOG_L(L_WARNING, "FBO-%s: Has mismatched texture/buffer dimensions!", name);
		break;
	case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT:
		LOG_L(L_WARNING, "FBO-%s: Incomplete buffer formats!", name);
		break;
	case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER:
		LOG_L(L_WARNING, "FBO-%s: Incomplete draw buffers!", name);
		break;
	case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER:
		LOG_L(L_WARNING, "FBO-%s: Incomplete read buffer!", name);
		break;
	case GL_FRAMEBUFFER_UNSUPPORTED:
		LOG_L(L_WARNING, "FBO-%s: GL_FRAMEBUFFER_UNSUPPORTED_EXT", name);
		break;
	default:
		LOG_L(L_WARNING, "FBO-%s: error code 0x%X", name, status);
		break;
	}
	valid = false;
	return false;
}

// Unlike CheckStatus, this logs nothing and leaves `valid` alone.
std::uint32_t FBO::GetStatus()
{
	return glCheckFramebufferStatus(GL_FRAMEBUFFER);
}

// `zSlice` matters for 3D textures alone. A single cube face comes with its own face target and
// takes the 2D default.
void FBO::AttachTexture(std::uint32_t texId, std::uint32_t texTarget, std::uint32_t attachment, int mipLevel,
                        int zSlice)
{
	switch (texTarget) {
	case GL_TEXTURE_1D:
		glFramebufferTexture1DEXT(GL_FRAMEBUFFER, attachment, texTarget, texId, mipLevel);
		break;
	case GL_TEXTURE_3D:
		glFramebufferTexture3DEXT(GL_FRAMEBUFFER, attachment, texTarget, texId, mipLevel, zSlice);
		break;
	case GL_TEXTURE_CUBE_MAP:
	case GL_TEXTURE_2D_ARRAY:
		// Attaches all layers or faces at once; the call needs GL 3.2, and below that nothing is
		// attached.
		if (GL::ext.VERSION_3_2)
			glFramebufferTexture(GL_FRAMEBUFFER, attachment, texId, mipLevel);
		break;
	default:
		glFramebufferTexture2DEXT(GL_FRAMEBUFFER, attachment, texTarget, texId, mipLevel);
		break;
	}
}

void FBO::AttachTextureLayer(std::uint32_t texId, std::uint32_t attachment, int mipLevel, int layer)
{
	glFramebufferTextureLayerEXT(GL_FRAMEBUFFER, attachment, texId, mipLevel, layer);
}

void FBO::AttachRenderBuffer(std::uint32_t rboId, std::uint32_t attachment)
{
	glFramebufferRenderbufferEXT(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, rboId);
}

void FBO::Detach(std::uint32_t attachment)
{
	if (AttachmentParam(attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE) != GL_RENDERBUFFER) {
		// Attaching texture 0 clears the point whatever kind of texture was there, and is harmless
		// on an empty one.
		glFramebufferTexture2DEXT(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
		return;
	}
	// The name has to be read before the next call detaches the buffer, after which GL no longer
	// reports it.
	const GLuint rbo = static_cast<GLuint>(AttachmentParam(attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME));
	glFramebufferRenderbufferEXT(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, 0);
	const auto it = std::find(renderBuffers.begin(), renderBuffers.end(), rbo);
	if (it == renderBuffers.end())
		return;
	glDeleteRenderbuffersEXT(1, &rbo);
	*it = renderBuffers.back();
	renderBuffers.pop_back();
}

void FBO::DetachAll()
{
	for (int i = 0; i < maxAttachments; i++)
		Detach(GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i));
	// A buffer of this FBO attached to both depth and stencil is deleted here. GL also removes a
	// deleted render buffer from the bound framebuffer, so the stencil call then finds nothing.
	Detach(GL_DEPTH_ATTACHMENT);
	Detach(GL_STENCIL_ATTACHMENT);
}

void FBO::CreateRenderBuffer(std::uint32_t attachment, std::uint32_t format, int width, int height)
{
	GLuint rbo = 0;
	glGenRenderbuffersEXT(1, &rbo);
	glBindRenderbufferEXT(GL_RENDERBUFFER, rbo);
	glRenderbufferStorageEXT(GL_RENDERBUFFER, format, width, height);
	glFramebufferRenderbufferEXT(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, rbo);
	// Listing the buffer makes this FBO its owner. Creating another on the same attachment leaves
	// the old one allocated until Kill; Detach beforehand frees it.
	renderBuffers.push_back(rbo);
}

void FBO::CreateRenderBufferMultisample(std::uint32_t attachment, std::uint32_t format, int width, int height,
                                        int samples)
{
	GLuint rbo = 0;
	glGenRenderbuffersEXT(1, &rbo);
	glBindRenderbufferEXT(GL_RENDERBUFFER, rbo);
	// A request for 16 samples on a driver that allows 8 gets 8.
	glRenderbufferStorageMultisampleEXT(GL_RENDERBUFFER, std::min(samples, GetMaxSamples()), format, width, height);
	glFramebufferRenderbufferEXT(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, rbo);
	renderBuffers.push_back(rbo);
}

int FBO::GetMaxSamples()
{
	if (maxSamples == -1) {
		glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
		// If the query writes nothing the value is still -1; raising it to 0 keeps later calls
		// from asking again.
		maxSamples = std::max(maxSamples, 0);
	}
	return maxSamples;
}

// Changes texture bindings as it probes and restores none of them.
std::uint32_t FBO::GetTextureTargetByID(std::uint32_t texId, unsigned int i)
{
	for (; i < std::size(ProbeTargets); i++) {
		glBindTexture(ProbeTargets[i], texId);
		// A texture of another target refuses the bind, and the level read would
		// describe whatever the target held before.
		GLint bound = 0;
		glGetIntegerv(GL::GetBindingQueryFromTarget(ProbeTargets[i]), &bound);
		if (static_cast<GLuint>(bound) != texId)
			continue;
		// An internal format of 1 is taken as a level without storage, so the search goes on.
		if (LevelParam(ProbeTargets[i], GL_TEXTURE_INTERNAL_FORMAT) != 1)
			return ProbeTargets[i];
	}
	return GL_INVALID_ENUM;
}

void FBO::DownloadAttachment(std::uint32_t attachment)
{
	const GLint type = AttachmentParam(attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE);
	const GLuint name = static_cast<GLuint>(AttachmentParam(attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME));
	// An attachment shared by several framebuffers is read back once; later ones find its name in
	// the store.
	if (type == 0 || name == 0 || fboTexData.contains(name))
		return;
	const bool isRenderBuffer = (type == GL_RENDERBUFFER);
	const GLenum target = isRenderBuffer ? GL_RENDERBUFFER : GetTextureTargetByID(name, 0);
	if (target == GL_INVALID_ENUM)
		return;

	// Indexing inserts the entry, so this waits until the target is known; an unrecognised texture
	// leaves no empty record behind.
	TexData& data = fboTexData[name];
	data.id = name;
	data.target = target;
	if (isRenderBuffer) {
		glBindRenderbufferEXT(GL_RENDERBUFFER, name);
		data.xsize = RenderBufferParam(GL_RENDERBUFFER_WIDTH);
		data.ysize = RenderBufferParam(GL_RENDERBUFFER_HEIGHT);
		data.format = static_cast<std::uint32_t>(RenderBufferParam(GL_RENDERBUFFER_INTERNAL_FORMAT));
	} else {
		glBindTexture(target, name);
		data.xsize = LevelParam(target, GL_TEXTURE_WIDTH);
		data.ysize = LevelParam(target, GL_TEXTURE_HEIGHT);
		data.zsize = LevelParam(target, GL_TEXTURE_DEPTH);
		data.format = static_cast<std::uint32_t>(LevelParam(target, GL_TEXTURE_INTERNAL_FORMAT));
	}
	std::tie(data.dataFormat, data.dataType) = TransferOf(data.format);
	// The swap applies to the transfer only: it is a no-op over the round trip and
	// GL_BGRA is no internal format.
	if (configHandler != nullptr && configHandler->Get<bool>("AtiSwapRBFix")) {
		if (data.dataFormat == GL_RGBA)
			data.dataFormat = GL_BGRA;
		else if (data.dataFormat == GL_RGB)
			data.dataFormat = GL_BGR;
	}

	const std::size_t bpp = BytesPerPixel(data.dataFormat, data.dataType);
	const std::size_t depth = (target == GL_TEXTURE_3D || target == GL_TEXTURE_2D_ARRAY) ? data.zsize : 1;
	const std::size_t rows = (target == GL_TEXTURE_1D) ? 1 : data.ysize;
	// GL writes straight into this buffer, so it must have its full size first. A 64x64x16 texture
	// read as one float channel needs 64 * 64 * 16 * 4 = 262144 bytes.
	data.pixels.assign(static_cast<std::size_t>(data.xsize) * rows * depth * bpp, 0);

	const ScopedPackAlignment packing;
	if (isRenderBuffer) {
		// Only a colour attachment can be a read buffer.
		if (attachment < GL_COLOR_ATTACHMENT0 ||
		    attachment >= GL_COLOR_ATTACHMENT0 + static_cast<GLuint>(maxAttachments))
			return;
		// glReadPixels takes colour from the selected read buffer; GLContextLost puts the earlier
		// selection back.
		glReadBuffer(attachment);
		glReadPixels(0, 0, data.xsize, data.ysize, data.dataFormat, data.dataType, data.pixels.data());
		return;
	}
	glGetTexImage(target, 0, data.dataFormat, data.dataType, data.pixels.data());
}

void FBO::GLContextLost()
{
	if (!IsSupported())
		return;
	for (FBO* fbo : activeFBOs) {
		if (!fbo->saveOnContextLoss)
			continue;
		fbo->Bind();
		GLint readBuffer = GL_NONE;
		// The read buffer is state of the framebuffer itself, so it is queried after Bind and
		// restored before the next one is bound.
		glGetIntegerv(GL_READ_BUFFER, &readBuffer);
		for (int i = 0; i < maxAttachments; i++)
			DownloadAttachment(GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i));
		DownloadAttachment(GL_DEPTH_ATTACHMENT);
		DownloadAttachment(GL_STENCIL_ATTACHMENT);
		glReadBuffer(static_cast<GLenum>(readBuffer));
	}
	glBindFramebufferEXT(GL_FRAMEBUFFER, 0);
}

// Only level 0 is uploaded, so smaller mip levels are not rebuilt here.
void FBO::GLContextReinit()
{
	if (!IsSupported())
		return;
	// Matches the pack alignment of 1 used when saving; any larger value would make GL skip bytes
	// at row ends that the store does not have.
	const auto alignment = GL::SubState(GL::UnpackAlignment(1));
	for (const auto& [name, data] : fboTexData) {
		// Render buffers have no upload call and are passed over, as are names that are not
		// textures in the current context. An owner that creates its textures anew must do so
		// under the same names beforehand to get the pixels back.
		if (data.target == GL_RENDERBUFFER || !glIsTexture(data.id))
			continue;
		const GLint internal = static_cast<GLint>(data.format);
		const void* pixels = data.pixels.data();
		glBindTexture(data.target, data.id);
		// Immutable storage survives and refuses a new glTexImage; its level 0 is refilled.
		GLint immutable = 0;
		glGetTexParameteriv(data.target, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
		switch (data.target) {
		case GL_TEXTURE_1D:
			if (immutable != 0)
				glTexSubImage1D(data.target, 0, 0, data.xsize, data.dataFormat, data.dataType, pixels);
			else
				glTexImage1D(data.target, 0, internal, data.xsize, 0, data.dataFormat, data.dataType, pixels);
			break;
		case GL_TEXTURE_3D:
		case GL_TEXTURE_2D_ARRAY:
			if (immutable != 0)
				glTexSubImage3D(data.target, 0, 0, 0, 0, data.xsize, data.ysize, data.zsize, data.dataFormat,
				                data.dataType, pixels);
			else
				glTexImage3D(data.target, 0, internal, data.xsize, data.ysize, data.zsize, 0, data.dataFormat,
				             data.dataType, pixels);
			break;
		// 2D and rectangle textures arrive here.
		default:
			if (immutable != 0)
				glTexSubImage2D(data.target, 0, 0, 0, data.xsize, data.ysize, data.dataFormat, data.dataType, pixels);
			else
				glTexImage2D(data.target, 0, internal, data.xsize, data.ysize, 0, data.dataFormat, data.dataType,
				             pixels);
			break;
		}
	}
	// DownloadAttachment skips names already stored, so leftovers would make the next loss keep
	// old pixels.
	fboTexData.clear();
}
