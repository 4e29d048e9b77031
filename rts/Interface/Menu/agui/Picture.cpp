/*
 * Loads an image file into a texture and draws it as two triangles over the element's rectangle. A
 * texture of 0 stands for no picture: Load leaves it so on failure, and drawing and destruction
 * then skip their GL work.
 */
#include "Interface/Menu/agui/Picture.h"

#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GL/TextureCreationParams.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Textures/Bitmap.h"
#include "System/Color.h"
#include "System/Log/ILog.h"

namespace agui {

Picture::~Picture()
{
	if (texture != 0)
		glDeleteTextures(1, &texture);
}

void Picture::Load(const std::string& file_)
{
	file = file_;
	// A second load would otherwise lose the first texture.
	if (texture != 0) {
		glDeleteTextures(1, &texture);
		texture = 0;
	}

	CBitmap bitmap;
	if (!bitmap.Load(file, 1.0f, 4, GL_UNSIGNED_BYTE, false)) {
		LOG_L(L_WARNING, "Failed to load: %s", file.c_str());
		return;
	}
	GL::TextureCreationParams params;
	params.linearMipMapFilter = true;
	params.linearTextureFilter = true;
	texture = bitmap.CreateTexture(params);
}

void Picture::DrawSelf()
{
	if (texture == 0)
		return;

	const SColor white = MakeColor(255, 255, 255, 255);
	const float x0 = pos[0], y0 = pos[1], x1 = pos[0] + size[0], y1 = pos[1] + size[1];
	auto& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_2DTC>();
	// Taken before the vertices are added, so that the indices address these four behind those
	// already in the shared buffer: with n = 8 the triangles are 11, 8, 9 and 11, 9, 10.
	const auto n = static_cast<std::uint32_t>(rb.SumElems());
	// Image row 0 is its top row.
	rb.AddVertices({{x0, y0, 0.0f, 1.0f, white},
	                {x1, y0, 1.0f, 1.0f, white},
	                {x1, y1, 1.0f, 0.0f, white},
	                {x0, y1, 0.0f, 0.0f, white}});
	rb.AddIndices({n + 3, n, n + 1, n + 3, n + 1, n + 2});

	// The texture has to be bound before DrawElements, which samples it.
	glBindTexture(GL_TEXTURE_2D, texture);
	Shader::IProgramObject* shader = RenderBufferShader<VA_TYPE_2DTC>::GetShader();
	shader->Enable();
	rb.DrawElements(GL_TRIANGLES);
	shader->Disable();
	glBindTexture(GL_TEXTURE_2D, 0);
}

} // namespace agui
