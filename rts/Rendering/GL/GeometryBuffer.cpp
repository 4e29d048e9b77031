/*
 * Keeps the textures and framebuffer of a deferred pass in step with the view size. Init fixes the
 * sample mode; Update then compares sizes and rebuilds through Create when they differ. Create
 * fills the texture and attachment arrays together, and both deletion paths zero them together, so
 * a zero in the first slot means that no textures exist. The GL calls need the context current on
 * the calling thread.
 */
#include "Rendering/GL/GeometryBuffer.h"

#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"

#include <algorithm>

CONFIG(bool, AllowMultiSampledFrameBuffers)
    .defaultValue(false)
    .description("Enable FBOs that can have multisampled anti-aliasing.");

namespace GL {
namespace {
	bool MultisamplingAllowed()
	{
		if (globalRendering == nullptr || !globalRendering->supportMSAAFrameBuffer)
			return false;
		// A sample count of 0 is refused by the multisample storage calls: without
		// anti-aliasing the textures stay plain.
		if (globalRendering->msaaLevel <= 0)
			return false;
		return configHandler != nullptr && configHandler->Get<bool>("AllowMultiSampledFrameBuffers");
	}
} // namespace

void GeometryBuffer::Init(bool /*unused*/)
{
	textures.fill(0);
	attachments.fill(0);
	createdSize = {};
	dead = false;
	wantedSize = GetWantedSize(true);
	// Settled once per Init: creation, attachment, unbinding and DrawDebug all derive the texture
	// target from it, and they must agree.
	multisampled = MultisamplingAllowed();
}

void GeometryBuffer::Kill(bool /*unused*/)
{
	if (dead)
		return;
	DeleteTextures();
	dead = true;
}

std::uint32_t GeometryBuffer::GetTextureTarget() const
{
	return multisampled ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
}

void GeometryBuffer::DeleteTextures()
{
	if (textures[0] == 0)
		return;
	// With a framebuffer the textures are detached first, as GL drops a deleted texture only from
	// the framebuffer bound at that moment.
	if (fbo.GetId() != 0) {
		DetachTextures(false);
		return;
	}
	glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
	textures.fill(0);
	attachments.fill(0);
}

bool GeometryBuffer::Update(bool /*init*/)
{
	wantedSize = GetWantedSize(true);
	if (fbo.GetId() == 0)
		return false;
	if (textures[0] != 0) {
		if (createdSize == wantedSize)
			return fbo.IsValid();
		// Every rebuild replaces the old textures, and an incomplete framebuffer
		// is tried again at the new size.
		DeleteTextures();
	}
	// Noted before the outcome is known: an incomplete framebuffer is then rebuilt only once the
	// view size changes, say from 1920x1080 to 1280x720, not at every Update.
	createdSize = wantedSize;
	return Create(wantedSize);
}

bool GeometryBuffer::Create(const int2 size)
{
	const GLenum target = GetTextureTarget();
	const GLsizei samples = (globalRendering != nullptr) ? globalRendering->msaaLevel : 0;
	for (unsigned int slot = 0; slot < ATTACHMENT_COUNT; slot++) {
		glGenTextures(1, &textures[slot]);
		glBindTexture(target, textures[slot]);
		// Multisample textures take no sampler state: GL refuses it with an error.
		if (!multisampled) {
			glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
			glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
			glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
			glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
		}
		if (slot == ATTACHMENT_ZVALTEX) {
			if (!multisampled)
				glTexParameteri(target, GL_DEPTH_TEXTURE_MODE, GL_LUMINANCE);
			if (multisampled)
				glTexImage2DMultisample(target, samples, GL_DEPTH_COMPONENT32F, size.x, size.y, GL_TRUE);
			else
				glTexImage2D(target, 0, GL_DEPTH_COMPONENT32F, size.x, size.y, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
				             nullptr);
			attachments[slot] = GL_DEPTH_ATTACHMENT;
			continue;
		}
		if (multisampled)
			glTexImage2DMultisample(target, samples, GL_RGBA8, size.x, size.y, GL_TRUE);
		else
			glTexImage2D(target, 0, GL_RGBA, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
		attachments[slot] = GL_COLOR_ATTACHMENT0 + slot;
	}

	fbo.Bind();
	for (unsigned int slot = 0; slot < ATTACHMENT_COUNT; slot++)
		fbo.AttachTexture(textures[slot], target, attachments[slot], 0);
	glBindTexture(target, 0);
	// The attachment list doubles as the draw-buffer list. Passing 6 - 1 = 5 entries leaves out
	// the depth attachment, which is no valid draw buffer, so depth has to stay the last slot.
	glDrawBuffers(ATTACHMENT_COUNT - 1, attachments.data());
	const bool complete = fbo.CheckStatus(name.c_str());
	fbo.Unbind();
	return complete;
}

void GeometryBuffer::DetachTextures(bool init)
{
	if (init)
		return;
	fbo.Bind();
	for (unsigned int slot = 0; slot < ATTACHMENT_ZVALTEX; slot++)
		fbo.Detach(GL_COLOR_ATTACHMENT0 + slot);
	fbo.Detach(GL_DEPTH_ATTACHMENT);
	fbo.Unbind();
	glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
	textures.fill(0);
	attachments.fill(0);
}

int2 GeometryBuffer::GetWantedSize(bool allowed)
{
	if (!allowed || globalRendering == nullptr)
		return {};
	return {globalRendering->viewSizeX, globalRendering->viewSizeY};
}

void GeometryBuffer::LoadViewport() const
{
	glViewport(0, 0, globalRendering->viewSizeX, globalRendering->viewSizeY);
}

// Acts on whichever framebuffer is bound, so the caller binds this one first.
void GeometryBuffer::Clear() const
{
	glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void GeometryBuffer::SetDepthRange(float nearDepth, float farDepth) const
{
	// Sets state only: for (0, 1) and (1, 0) alike the next Clear writes 1, and GL_LEQUAL lets a
	// fragment at exactly that depth pass.
	glClearDepth(std::max(nearDepth, farDepth));
	glDepthFunc(GL_LEQUAL);
}

void GeometryBuffer::DrawDebug(std::uint32_t texID, const float2& texMins, const float2& texMaxs) const
{
	const GLenum target = GetTextureTarget();
	glPushMatrix();
	glLoadIdentity();
	glMatrixMode(GL_PROJECTION);
	glPushMatrix();
	glLoadIdentity();

	glActiveTexture(GL_TEXTURE0);
	glEnable(target);
	glBindTexture(target, texID);
	glBeginBatch(GL_QUADS);
	// Each corner serves as texture coordinate and, under identity matrices, as position: (0, 0)
	// to (0.5, 0.5) shows the texture's lower-left quarter, from the viewport centre halfway to
	// the right and top edges.
	const float corners[4][2] = {
	    {texMins.x, texMins.y}, {texMaxs.x, texMins.y}, {texMaxs.x, texMaxs.y}, {texMins.x, texMaxs.y}};
	for (const auto& c : corners) {
		glTexCoord2f(c[0], c[1]);
		glNormal3f(0.0f, 1.0f, 0.0f);
		glVertex2f(c[0], c[1]);
	}
	glEnd();
	glBindTexture(target, 0);
	glDisable(target);

	// Unwinds in reverse, with projection still the current mode. The first push went to the
	// caller's mode, so that has to be GL_MODELVIEW.
	glPopMatrix();
	glMatrixMode(GL_MODELVIEW);
	glPopMatrix();
}
} // namespace GL
