/*
 * Draws a titled box and turns key and mouse events into close requests and dragging. A press on
 * the title bar sets the dragging flag, motion moves the window while it is set, and a button
 * release clears it. The same flag lowers Opacity(), which DrawSelf uses for the bar, outline and
 * title.
 */
#include "Interface/Menu/agui/Window.h"

#include "Interface/Menu/agui/TextDrawing.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Shaders/Shader.h"
#include "System/Color.h"

namespace agui {

Window::Window(const std::string& title_, GuiElement* parent) : GuiElement(parent), title(title_)
{
	pos[0] = pos[1] = 0.2f;
	size[0] = size[1] = 0.3f;
}

void Window::AddChild(GuiElement* child)
{
	children.push_back(child);
	child->SetPos(pos[0], pos[1]);
	// Sized once, from the window's present size: with the constructor's height of 0.3 and a title
	// bar of 0.05, the child gets 0.25.
	child->SetSize(size[0], size[1] - titleHeight, false);
}

float Window::Opacity() const
{
	const float base = GuiElement::Opacity();
	return dragging ? base * 0.5f : base;
}

bool Window::HandleEventSelf(const SDL_Event& event)
{
	switch (event.type) {
	case SDL_KEYDOWN:
		if (event.key.keysym.sym != SDLK_ESCAPE)
			return false;
		// Calling an empty std::function would throw; Escape counts as handled either way.
		if (WantClose)
			WantClose();
		return true;
	case SDL_MOUSEBUTTONDOWN: {
		if (!MouseOver(event.button.x, event.button.y))
			return false;
		// Below the title bar the press belongs to the contents.
		if (PixelToGlY(event.button.y) <= pos[1] + size[1] - titleHeight)
			return false;
		dragging = true;
		return true;
	}
	case SDL_MOUSEMOTION:
		if (!dragging)
			return false;
		// Pixel steps become fractions of the screen: 96 pixels right on a 1920-wide screen adds
		// 0.05. SDL's y grows downward and the view's upward, hence the minus.
		Move(float(event.motion.xrel) / float(screensize[0]), -float(event.motion.yrel) / float(screensize[1]));
		return true;
	case SDL_MOUSEBUTTONUP:
		if (!dragging)
			return false;
		dragging = false;
		return true;
	default:
		return false;
	}
}

void Window::DrawSelf()
{
	const float opacity = Opacity();
	const std::uint8_t a = AlphaByte(opacity);
	// A dialog's body hides the menu under it; only a window being dragged lets it show.
	DrawBox(GL_QUADS, MakeColor(0, 0, 0, dragging ? a : 255));

	const SColor bar = MakeColor(0xB2, 0xB2, 0xB2, a);
	const float x0 = pos[0], x1 = pos[0] + size[0];
	const float y0 = pos[1] + size[1] - titleHeight, y1 = pos[1] + size[1];
	auto& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_2DC>();
	Shader::IProgramObject* shader = RenderBufferShader<VA_TYPE_2DC>::GetShader();
	shader->Enable();
	rb.AddQuadTrianglesImpl({x0, y1, bar}, {x1, y1, bar}, {x1, y0, bar}, {x0, y0, bar});
	rb.DrawElements(GL_TRIANGLES);
	shader->Disable();

	glLineWidth(2.0f);
	DrawBox(GL_LINE_LOOP, MakeColor(0xFF, 0xFF, 0xFF, a));

	PrintWidgetText(opacity, pos[0] + 0.01f, pos[1] + size[1] - titleHeight * 0.5f, FONT_VCENTER, title);
}

} // namespace agui
