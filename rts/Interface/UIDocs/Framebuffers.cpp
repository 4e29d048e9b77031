/*
 * Creates and frees OpenGL framebuffers and stacks them as the render layers of a frame.
 * BeginFrame pushes the base layer and EndFrame pops it; pushes in between hand out handles that
 * are plain indices into one list. A pop only lowers a counter, so the framebuffers stay for later
 * frames until the size changes or the stack is destroyed. Layers are multisampled and share the
 * first one's depth-stencil buffer, while postprocess targets are textures made on first use.
 */
#include "Rendering/GL/myGL.h"
#include "Interface/UIDocs/RenderInterfaceGL3.h"
#include "lib/uidoc/Log.h"

#include <utility>

namespace Gfx {
// Writes to out only on success, so a framebuffer name of 0 keeps meaning that there is none.
// Either way the framebuffer, texture and renderbuffer bindings end at 0, and the caller has to
// bind again.
bool CreateFramebuffer(FramebufferData& out, int width, int height, int samples, FramebufferAttachment attachment,
                       unsigned shared_depth_stencil_buffer)
{
	GLuint framebuffer = 0;
	GLuint color_texture = 0;
	GLuint color_renderbuffer = 0;
	GLuint depth_stencil = 0;
	glGenFramebuffers(1, &framebuffer);
	glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);

	// A multisampled colour target is a renderbuffer, which no shader can sample; without samples
	// it is a texture that a later pass can read.
	if (samples > 0) {
		glGenRenderbuffers(1, &color_renderbuffer);
		glBindRenderbuffer(GL_RENDERBUFFER, color_renderbuffer);
		glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
		glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_renderbuffer);
	} else {
		glGenTextures(1, &color_texture);
		glBindTexture(GL_TEXTURE_2D, color_texture);
		glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
		// Reads beyond the edge give transparent black instead of repeating the edge texels.
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
		const GLfloat border[4] = {0.0f, 0.0f, 0.0f, 0.0f};
		glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
		glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_texture, 0);
	}

	// Decided before the name is filled in, because depth_stencil is nonzero afterwards for a
	// shared buffer too.
	const bool owns_depth_stencil =
	    attachment == FramebufferAttachment::DepthStencil && shared_depth_stencil_buffer == 0;
	if (attachment == FramebufferAttachment::DepthStencil) {
		depth_stencil = shared_depth_stencil_buffer;
		if (depth_stencil == 0) {
			glGenRenderbuffers(1, &depth_stencil);
			glBindRenderbuffer(GL_RENDERBUFFER, depth_stencil);
			glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, width, height);
		}
		glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_stencil);
	}

	// Has to be asked while the new framebuffer is still bound; after the next line it would
	// describe the default one.
	const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
	glBindFramebuffer(GL_FRAMEBUFFER, 0);
	glBindTexture(GL_TEXTURE_2D, 0);
	glBindRenderbuffer(GL_RENDERBUFFER, 0);
	if (status != GL_FRAMEBUFFER_COMPLETE) {
		Rml::Log::Message(Rml::Log::LT_ERROR, "OpenGL framebuffer could not be generated. Error code %x.", status);
		// Nothing made here may outlive the failure: a retry on every use would
		// otherwise leak a set of names per frame.
		glDeleteFramebuffers(1, &framebuffer);
		if (color_texture != 0)
			glDeleteTextures(1, &color_texture);
		if (color_renderbuffer != 0)
			glDeleteRenderbuffers(1, &color_renderbuffer);
		if (owns_depth_stencil && depth_stencil != 0)
			glDeleteRenderbuffers(1, &depth_stencil);
		return false;
	}

	out.width = width;
	out.height = height;
	out.framebuffer = framebuffer;
	out.color_texture = color_texture;
	out.color_renderbuffer = color_renderbuffer;
	out.depth_stencil_renderbuffer = depth_stencil;
	out.owns_depth_stencil = owns_depth_stencil;
	return true;
}

void DestroyFramebuffer(FramebufferData& fb)
{
	if (fb.framebuffer != 0)
		glDeleteFramebuffers(1, &fb.framebuffer);
	if (fb.color_texture != 0)
		glDeleteTextures(1, &fb.color_texture);
	if (fb.color_renderbuffer != 0)
		glDeleteRenderbuffers(1, &fb.color_renderbuffer);
	if (fb.owns_depth_stencil && fb.depth_stencil_renderbuffer != 0)
		glDeleteRenderbuffers(1, &fb.depth_stencil_renderbuffer);
	// Clearing the names makes a second call harmless and lets a later use create the buffer
	// again.
	fb = FramebufferData{};
}
} // namespace Gfx

using LayerStack = RenderInterface_GL3_Quenor::RenderLayerStack;

LayerStack::RenderLayerStack() = default;

LayerStack::~RenderLayerStack()
{
	DestroyFramebuffers();
}

Rml::LayerHandle LayerStack::PushLayer()
{
	// With two layers in use and three in the list, a push just returns handle 2; with two of each
	// it creates the third first.
	if (layers_in_use == static_cast<int>(layer_framebuffers.size())) {
		const unsigned shared = layer_framebuffers.empty() ? 0 : layer_framebuffers.front().depth_stencil_renderbuffer;
		Gfx::FramebufferData fb;
		Gfx::CreateFramebuffer(fb, width, height, 2, Gfx::FramebufferAttachment::DepthStencil, shared);
		// A failed creation is stored as an empty record, so that handles and list positions stay
		// in step.
		layer_framebuffers.push_back(fb);
	}
	return static_cast<Rml::LayerHandle>(layers_in_use++);
}

void LayerStack::PopLayer()
{
	// An unbalanced pop from a document would otherwise make every later handle
	// index below the list.
	if (layers_in_use > 0)
		--layers_in_use;
}

const Gfx::FramebufferData& LayerStack::GetLayer(Rml::LayerHandle layer) const
{
	static const Gfx::FramebufferData none;
	return layer < layer_framebuffers.size() ? layer_framebuffers[layer] : none;
}

const Gfx::FramebufferData& LayerStack::GetTopLayer() const
{
	return GetLayer(GetTopLayerHandle());
}

Rml::LayerHandle LayerStack::GetTopLayerHandle() const
{
	// With no layer in use the -1 turns into a huge index, which GetLayer answers with its empty
	// record.
	return static_cast<Rml::LayerHandle>(layers_in_use - 1);
}

void LayerStack::SwapPostprocessPrimarySecondary()
{
	// Only the records change places: a reference from EnsureFramebufferPostprocess stays with its
	// slot and so names the other buffer afterwards.
	std::swap(postprocess_framebuffers[0], postprocess_framebuffers[1]);
}

void LayerStack::BeginFrame(int new_width, int new_height)
{
	if (new_width != width || new_height != height) {
		// The size is stored first because the framebuffers made from here on take it from these
		// members.
		width = new_width;
		height = new_height;
		DestroyFramebuffers();
	}
	PushLayer();
}

void LayerStack::EndFrame()
{
	PopLayer();
}

void LayerStack::DestroyFramebuffers()
{
	for (Gfx::FramebufferData& fb : layer_framebuffers)
		Gfx::DestroyFramebuffer(fb);
	layer_framebuffers.clear();
	for (Gfx::FramebufferData& fb : postprocess_framebuffers)
		Gfx::DestroyFramebuffer(fb);
}

const Gfx::FramebufferData& LayerStack::EnsureFramebufferPostprocess(int index)
{
	Gfx::FramebufferData& fb = postprocess_framebuffers[static_cast<std::size_t>(index)];
	if (fb.framebuffer == 0)
		Gfx::CreateFramebuffer(fb, width, height, 0, Gfx::FramebufferAttachment::None, 0);
	return fb;
}
