/*
 * Batches flat coloured quads in the shared VA_TYPE_C buffer: AddQuad only queues them, and
 * DrawQuads draws the queue with one shader call. A ScopedUnitSquare maps 0 to 1 across the view
 * while it lives.
 */
#include "Game/UI/PanelDrawing.h"

#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Shaders/Shader.h"

#include <algorithm>
#include <cmath>

namespace PanelDrawing {
ScopedUnitSquare::ScopedUnitSquare()
{
	glMatrixMode(GL_PROJECTION);
	glPushMatrix();
	glLoadIdentity();
	glOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
	glMatrixMode(GL_MODELVIEW);
	glPushMatrix();
	glLoadIdentity();
}

ScopedUnitSquare::~ScopedUnitSquare()
{
	// Needs modelview to be the current mode still, as the constructor left it.
	glPopMatrix();
	glMatrixMode(GL_PROJECTION);
	glPopMatrix();
	glMatrixMode(GL_MODELVIEW);
}

std::uint8_t GuiAlphaByte(float guiAlpha)
{
	return ChannelByte(guiAlpha);
}

std::uint8_t ChannelByte(float c)
{
	// Negated so that NaN gives 0 too; 0.5 gives 127.
	if (!(c > 0.0f))
		return 0;
	return static_cast<std::uint8_t>(std::min(c * 255.0f, 255.0f));
}

void AddQuad(float x1, float y1, float x2, float y2, SColor color)
{
	auto& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_C>();
	// Indices start after the vertices already queued: with 4 there, this quad uses 4 to 7.
	const auto n = static_cast<std::uint32_t>(rb.SumElems());
	rb.AddVertices(
	    {{{x1, y1, 0.0f}, color}, {{x2, y1, 0.0f}, color}, {{x2, y2, 0.0f}, color}, {{x1, y2, 0.0f}, color}});
	rb.AddIndices({n, n + 1, n + 2, n + 2, n + 3, n});
}

void DrawQuads()
{
	auto& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_C>();
	Shader::IProgramObject* shader = RenderBufferShader<VA_TYPE_C>::GetShader();
	shader->Enable();
	rb.DrawElements(GL_TRIANGLES);
	shader->Disable();
}
} // namespace PanelDrawing
