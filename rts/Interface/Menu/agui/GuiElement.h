// The base of every widget of the start menu's toolkit: the element tree (a
// parent owns its children), the rectangle in view units (0..1 across the
// view, y up), the recursive draw, event and geometry passes and the one
// shared drawing primitive. The view's pixel geometry is class-wide. Main
// thread only. Unsynced.
#pragma once

#include <SDL2/SDL_events.h>

#include <cstdint>
#include <utility>
#include <vector>

struct SColor;

namespace agui {

class GuiElement {
public:
	/// Adds the new element to the parent (which then owns it), when there is one.
	explicit GuiElement(GuiElement* parent = nullptr);
	/// Deletes every child, in order.
	virtual ~GuiElement();
	GuiElement(const GuiElement&) = delete;
	GuiElement& operator=(const GuiElement&) = delete;

	/// Takes ownership; gives the child this element's rectangle, not fixed.
	virtual void AddChild(GuiElement* child);
	/// The parent's opacity; DefaultOpacity at the top.
	virtual float Opacity() const;
	float DefaultOpacity() const { return 0.8f; }

	/// This element, then the children in order (earlier children under later ones).
	void Draw();
	/// This element first; then the children in order until one takes the event.
	bool HandleEvent(const SDL_Event& event);
	void GeometryChange();

	void SetPos(float x, float y);
	void SetSize(float x, float y, bool fixed = false);
	/// Moves this element and every descendant, without a geometry pass.
	void Move(float dx, float dy);
	/// Pixels measured from the window's top-left corner.
	bool MouseOver(int x, int y) const;
	/// View units; the edges count as inside.
	bool MouseOver(float x, float y) const;

	/// The rectangle in one colour: GL_LINE_LOOP outlines, GL_QUADS fills; other modes draw nothing.
	void DrawBox(int mode, const SColor& color) const;

	const float* GetPos() const { return pos; }
	const float* GetSize() const { return size; }
	bool IsFixedSize() const { return fixedSize; }
	GuiElement* GetParent() const { return parent; }
	const std::vector<GuiElement*>& GetChildren() const { return children; }
	/// The element at the top of this one's tree.
	const GuiElement* GetRoot() const;
	unsigned weight = 1;

	static void UpdateDisplayGeo(int width, int height, int offsetX, int offsetY);
	static float PixelToGlX(int x);
	static float PixelToGlY(int y);
	/// Lengths, not positions.
	static float GlToPixelX(float width);
	static float GlToPixelY(float height);
	static int ScreenWidth() { return screensize[0]; }
	static int ScreenHeight() { return screensize[1]; }

protected:
	virtual void DrawSelf() {}
	virtual bool HandleEventSelf(const SDL_Event& /*event*/) { return false; }
	virtual void GeometryChangeSelf() {}

	static inline int screensize[2] = {1, 1};
	static inline int screenoffset[2] = {0, 0};

	GuiElement* parent = nullptr;
	std::vector<GuiElement*> children;
	bool fixedSize = false;
	float pos[2] = {0.0f, 0.0f};
	float size[2] = {0.0f, 0.0f};
};

/// A colour from four bytes.
SColor MakeColor(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
/// opacity x 255 x fraction, truncated to a byte as the widgets' alphas are.
std::uint8_t AlphaByte(float opacity, float fraction = 1.0f);

/// The mouse position of a motion or button event, in pixels; (0, 0) for other events.
std::pair<int, int> EventMousePos(const SDL_Event& event);

} // namespace agui
