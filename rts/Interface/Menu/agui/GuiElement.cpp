/*
 * Forms the widget tree: a parent owns its children and passes drawing, events and geometry
 * changes down to them. Rectangles are absolute, in a space from 0 to 1 with y pointing up, while
 * mouse events arrive in pixels with y pointing down. The shared screen size and offset convert
 * between the two, so UpdateDisplayGeo must run before any hit test.
 */
#include "Interface/Menu/agui/GuiElement.h"

#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Shaders/Shader.h"
#include "System/Color.h"

namespace agui {

GuiElement::GuiElement(GuiElement* parent_) : parent(parent_)
{
	// At this point the new element is only a GuiElement: its own geometry pass does nothing yet.
	if (parent_ != nullptr)
		parent_->AddChild(this);
}

// A child does not leave its parent's list when deleted, so trees are deleted from the root.
GuiElement::~GuiElement()
{
	for (GuiElement* child : children)
		delete child;
}

void GuiElement::AddChild(GuiElement* child)
{
	// The child starts with the parent's own rectangle; the geometry pass afterwards lets the
	// parent arrange it.
	children.push_back(child);
	child->SetPos(pos[0], pos[1]);
	child->SetSize(size[0], size[1], false);
	GeometryChange();
}

float GuiElement::Opacity() const
{
	// The question climbs to the root, whose default applies to the whole tree.
	return parent != nullptr ? parent->Opacity() : DefaultOpacity();
}

void GuiElement::Draw()
{
	DrawSelf();
	for (GuiElement* child : children)
		child->Draw();
}

bool GuiElement::HandleEvent(const SDL_Event& event)
{
	// The element itself comes before its children, and the first taker ends the walk.
	if (HandleEventSelf(event))
		return true;
	for (GuiElement* child : children) {
		if (child->HandleEvent(event))
			return true;
	}
	return false;
}

void GuiElement::GeometryChange()
{
	GeometryChangeSelf();
	for (GuiElement* child : children)
		child->GeometryChange();
}

void GuiElement::SetPos(float x, float y)
{
	pos[0] = x;
	pos[1] = y;
	GeometryChange();
}

void GuiElement::SetSize(float x, float y, bool fixed)
{
	fixedSize = fixed;
	size[0] = x;
	size[1] = y;
	GeometryChange();
}

// Shifts the whole subtree by the same amount, so the arrangement holds without a geometry pass.
void GuiElement::Move(float dx, float dy)
{
	pos[0] += dx;
	pos[1] += dy;
	for (GuiElement* child : children)
		child->Move(dx, dy);
}

bool GuiElement::MouseOver(int x, int y) const
{
	return MouseOver(PixelToGlX(x), PixelToGlY(y));
}

bool GuiElement::MouseOver(float x, float y) const
{
	return pos[0] <= x && x <= pos[0] + size[0] && pos[1] <= y && y <= pos[1] + size[1];
}

const GuiElement* GuiElement::GetRoot() const
{
	const GuiElement* root = this;
	while (root->parent != nullptr)
		root = root->parent;
	return root;
}

void GuiElement::DrawBox(int mode, const SColor& color) const
{
	if (mode != GL_LINE_LOOP && mode != GL_QUADS)
		return;

	auto& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_2DC>();
	Shader::IProgramObject* shader = RenderBufferShader<VA_TYPE_2DC>::GetShader();
	shader->Enable();
	// Read before the corners are added, so the indices start at this box: n = 4 gives triangles
	// 7, 4, 5 and 7, 5, 6.
	const auto n = static_cast<std::uint32_t>(rb.SumElems());
	rb.AddVertices({{pos[0], pos[1], color},
	                {pos[0] + size[0], pos[1], color},
	                {pos[0] + size[0], pos[1] + size[1], color},
	                {pos[0], pos[1] + size[1], color}});
	if (mode == GL_LINE_LOOP) {
		rb.DrawArrays(GL_LINE_LOOP);
	} else {
		rb.AddIndices({n + 3, n, n + 1, n + 3, n + 1, n + 2});
		rb.DrawElements(GL_TRIANGLES);
	}
	shader->Disable();
}

void GuiElement::UpdateDisplayGeo(int width, int height, int offsetX, int offsetY)
{
	screensize[0] = width;
	screensize[1] = height;
	screenoffset[0] = offsetX;
	screenoffset[1] = offsetY;
}

float GuiElement::PixelToGlX(int x)
{
	return float(x - screenoffset[0]) / float(screensize[0]);
}

float GuiElement::PixelToGlY(int y)
{
	// Flips the axis: with height 1000 and no offset, pixel 250 gives 0.75.
	return 1.0f - float(y - screenoffset[1]) / float(screensize[1]);
}

// Converts a length, not a position, so the screen offset plays no part.
float GuiElement::GlToPixelX(float width)
{
	return width * float(screensize[0]);
}

float GuiElement::GlToPixelY(float height)
{
	return height * float(screensize[1]);
}

SColor MakeColor(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
	SColor c;
	c.r = r;
	c.g = g;
	c.b = b;
	c.a = a;
	return c;
}

std::uint8_t AlphaByte(float opacity, float fraction)
{
	// The cast cuts off the fraction: 1.0 * 0.5 * 255 = 127.5 becomes 127. The product of both
	// factors must stay within 0 to 1 to fit a byte.
	return static_cast<std::uint8_t>(opacity * fraction * 255.0f);
}

std::pair<int, int> EventMousePos(const SDL_Event& event)
{
	switch (event.type) {
	case SDL_MOUSEMOTION:
		return {event.motion.x, event.motion.y};
	case SDL_MOUSEBUTTONDOWN:
	case SDL_MOUSEBUTTONUP:
		return {event.button.x, event.button.y};
	default:
		// Looks the same as a real event in the corner, so callers have to check the event type.
		return {0, 0};
	}
}

} // namespace agui
