/*
 * Turns pointer pixels into the 0 to 1 space of the view and draws coloured shapes there. Shapes
 * are first queued in one shared buffer: AddQuad pairs with DrawQuads and AddQuadLines with
 * DrawPlain, while a ScopedUnitSquare sets the projection for the draw calls. Draw queued quads
 * before adding plain vertices, because both kinds use the same buffer.
 */
#include "Interface/UI/PanelDrawing.h"

#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Shaders/Shader.h"

#include <algorithm>
#include <cmath>

namespace PanelDrawing {
float2 MouseToView(int x, int y)
{
	if (globalRendering == nullptr)
		return {0.0f, 0.0f};
	const CGlobalRendering& gr = *globalRendering;
	return {float(x - gr.viewPosX) * gr.pixelX, float(gr.viewSizeY + gr.viewPosY - y) * gr.pixelY};
}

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
	// The model-view stack is popped first because the constructor left that mode active, so code
	// in the scope must not leave another matrix mode set.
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
	if (!(c > 0.0f))
		return 0;
	return static_cast<std::uint8_t>(std::min(c * 255.0f, 255.0f));
}

void AddQuad(float x1, float y1, float x2, float y2, SColor color)
{
	auto& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_C>();
	// Indices count from the vertices already queued: after one quad n is 4, and the second uses
	// 4, 5, 6, 6, 7, 4.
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
void AddQuadLines(float x1, float y1, float x2, float y2, SColor color)
{
	auto& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_C>();
	const VA_TYPE_C c0{{x1, y1, 0.0f}, color}, c1{{x2, y1, 0.0f}, color}, c2{{x2, y2, 0.0f}, color},
	    c3{{x1, y2, 0.0f}, color};
	rb.AddVertices({c0, c1, c1, c2, c2, c3, c3, c0});
}

void DrawPlain(unsigned int mode)
{
	auto& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_C>();
	Shader::IProgramObject* shader = RenderBufferShader<VA_TYPE_C>::GetShader();
	shader->Enable();
	rb.DrawArrays(static_cast<GLenum>(mode));
	shader->Disable();
}
} // namespace PanelDrawing
