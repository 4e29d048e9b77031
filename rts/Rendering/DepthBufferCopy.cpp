/*
 * Keeps up to two depth textures, the plain one at index false and the multisampled one at index
 * true, each attached to its own framebuffer so that depth can be blitted into it. Consumer counts
 * drive their life: the first AddConsumer creates a slot, the last DelConsumer destroys it, and a
 * resize rebuilds just the slots in use. MakeDepthBufferCopy fills the multisampled slot first,
 * because the plain slot is then taken from it. Creation and destruction both make GL calls and
 * need a current context.
 */
#include "Rendering/DepthBufferCopy.h"

#include "LuaHosting/EventHandler.h"
#include "Rendering/GL/FBO.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"

std::unique_ptr<DepthBufferCopy> depthBufferCopy;

namespace {
GLenum TargetOf(bool multisampled)
{
	return multisampled ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
}

/// A depth blit needs equal depth formats on both sides, so the copy takes the
/// depth of the framebuffer it will read, not the probed support.
GLenum ReadDepthFormat()
{
	GLint readFBO = 0;
	glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFBO);
	// The default framebuffer names its depth buffer GL_DEPTH; framebuffer objects use
	// GL_DEPTH_ATTACHMENT.
	const GLenum attachment = (readFBO == 0) ? GL_DEPTH : GL_DEPTH_ATTACHMENT;
	GLint objectType = GL_NONE;
	glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
	                                      &objectType);
	GLint bits = 0;
	GLint componentType = GL_NONE;
	// With nothing attached, GL rejects the size and type queries, so bits stays 0 and the probed
	// depth is used below.
	if (objectType != GL_NONE) {
		glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE,
		                                      &bits);
		glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE,
		                                      &componentType);
	}
	// The bit count alone cannot tell 32-bit float from 32-bit fixed point, so the component type
	// decides.
	if (bits == 32 && componentType == GL_FLOAT)
		return GL_DEPTH_COMPONENT32F;
	if (bits == 0)
		bits = globalRendering->supportDepthBufferBitDepth;
	return CGlobalRendering::DepthBitsToFormat(bits);
}
} // namespace

DepthBufferCopy::DepthBufferCopy() : CEventClient("[DepthBufferCopy]", 5349, false)
{
	eventHandler.AddClient(this);
	// Both counts are still zero, so this creates nothing yet.
	ViewResize();
}

DepthBufferCopy::~DepthBufferCopy()
{
	eventHandler.RemoveClient(this);
	DestroyTextureAndFBO(true);
	DestroyTextureAndFBO(false);
}

void DepthBufferCopy::Init()
{
	// The old instance leaves the event bus and frees its textures before the new one registers.
	// Consumer counts are not carried over.
	depthBufferCopy.reset();
	depthBufferCopy = std::make_unique<DepthBufferCopy>();
}

void DepthBufferCopy::Kill()
{
	depthBufferCopy.reset();
}

void DepthBufferCopy::ViewResize()
{
	for (const bool ms : {false, true}) {
		if (consumers[ms] == 0)
			continue;
		DestroyTextureAndFBO(ms);
		CreateTextureAndFBO(ms);
	}
}

void DepthBufferCopy::AddConsumer(bool multisampled)
{
	if (consumers[multisampled] == 0)
		CreateTextureAndFBO(multisampled);
	consumers[multisampled]++;
}

void DepthBufferCopy::DelConsumer(bool multisampled)
{
	if (--consumers[multisampled] == 0)
		DestroyTextureAndFBO(multisampled);
}

bool DepthBufferCopy::IsValid(bool multisampled) const
{
	return fbos[multisampled] != nullptr && fbos[multisampled]->IsValid() && depthTextures[multisampled] != 0;
}

void DepthBufferCopy::CreateTextureAndFBO(bool multisampled)
{
	const GLenum target = TargetOf(multisampled);
	// Queried before this slot's own framebuffer is bound further down, so the answer describes
	// the framebuffer that was bound for reading on entry.
	const GLenum format = ReadDepthFormat();
	const int w = globalRendering->viewSizeX;
	const int h = globalRendering->viewSizeY;

	GLuint& tex = depthTextures[multisampled];
	glGenTextures(1, &tex);
	// GL_TEXTURE_2D is a fixed-function switch; the multisample target is not, and enabling it
	// would raise a GL error.
	if (!multisampled)
		glEnable(target);
	glBindTexture(target, tex);
	// Multisample textures take no sampler state: GL refuses it with an error.
	if (!multisampled) {
		glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
		glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
		glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
		glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
		glTexParameteri(target, GL_DEPTH_TEXTURE_MODE, GL_LUMINANCE);
		// With comparison off, a sampler returns the stored depth itself, not the result of a
		// test.
		glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_NONE);
	}
	glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
	// The texture has a single level; limiting the range to it makes the texture complete without
	// mipmaps.
	glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, 0);
	if (multisampled)
		glTexImage2DMultisample(target, globalRendering->msaaLevel, format, w, h, GL_TRUE);
	else
		glTexImage2D(target, 0, static_cast<GLint>(format), w, h, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
	glBindTexture(target, 0);
	if (!multisampled)
		glDisable(target);

	std::unique_ptr<FBO>& fbo = fbos[multisampled];
	fbo = std::make_unique<FBO>(true);
	fbo->Init(false);
	fbo->Bind();
	fbo->AttachTexture(tex, target, GL_DEPTH_ATTACHMENT, 0);
	// There is no colour attachment, so no colour buffer may be selected for drawing.
	glDrawBuffer(GL_NONE);
	fbo->CheckStatus(multisampled ? "DEPTH-BUFFER-COPY-FBO-MULTISAMPLED" : "DEPTH-BUFFER-COPY-FBO");
	fbo->Unbind();
}

void DepthBufferCopy::DestroyTextureAndFBO(bool multisampled)
{
	// The framebuffer goes first, so the texture is no longer attached when it is deleted. Empty
	// slots are skipped, which lets the destructor call this for both.
	if (std::unique_ptr<FBO>& fbo = fbos[multisampled]; fbo != nullptr) {
		if (fbo->IsValid()) {
			fbo->Bind();
			fbo->DetachAll();
			fbo->Unbind();
		}
		fbo.reset();
	}
	if (GLuint& tex = depthTextures[multisampled]; tex != 0) {
		glDeleteTextures(1, &tex);
		tex = 0;
	}
}

void DepthBufferCopy::MakeDepthBufferCopy() const
{
	// Rectangles are given as two corners. A 640 by 720 view at (640, 0) reads from (640, 0) to
	// (1280, 720) and writes from (0, 0) to (640, 720). Both have the same size, as GL demands
	// when a multisampled buffer takes part, and depth may only be blitted with GL_NEAREST.
	const int viewRect[4] = {globalRendering->viewPosX, globalRendering->viewPosY,
	                         globalRendering->viewPosX + globalRendering->viewSizeX,
	                         globalRendering->viewPosY + globalRendering->viewSizeY};
	const int copyRect[4] = {0, 0, globalRendering->viewSizeX, globalRendering->viewSizeY};
	constexpr GLbitfield mask = GL_DEPTH_BUFFER_BIT;

	if (consumers[true] > 0)
		FBO::Blit(-1, static_cast<int>(fbos[true]->GetId()), viewRect, copyRect, mask, GL_NEAREST);
	if (consumers[false] == 0)
		return;
	// The multisampled copy holds the view at its own origin, not at the view's
	// place in the window.
	if (fbos[true] != nullptr)
		FBO::Blit(static_cast<int>(fbos[true]->GetId()), static_cast<int>(fbos[false]->GetId()), copyRect, copyRect,
		          mask, GL_NEAREST);
	else
		FBO::Blit(-1, static_cast<int>(fbos[false]->GetId()), viewRect, copyRect, mask, GL_NEAREST);
}
