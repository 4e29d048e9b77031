// The toolkit's two layouts: a row that shares its width among the children by
// weight, and a column that shares its height equally (first child at the
// top). Fixed-size children keep their extent along the layout's axis. The
// layout owns its children like any element. Main thread only. Unsynced.
#pragma once

#include "Interface/Menu/agui/GuiElement.h"

namespace agui {

struct Layout {
	/// Gap between the edge and the children, view units.
	float borderSpacing = 0.005f;
	/// Gap between neighbouring children, view units.
	float itemSpacing = 0.005f;
	/// The white outline's width in pixels; 0 or less draws none.
	float borderWidth = 0.0f;

protected:
	void DrawBorder(const GuiElement& self) const;
};

class HorizontalLayout : public GuiElement, public Layout {
public:
	explicit HorizontalLayout(GuiElement* parent = nullptr) : GuiElement(parent) {}

protected:
	void DrawSelf() override { DrawBorder(*this); }
	void GeometryChangeSelf() override;
};

class VerticalLayout : public GuiElement, public Layout {
public:
	explicit VerticalLayout(GuiElement* parent = nullptr) : GuiElement(parent) {}

protected:
	void DrawSelf() override { DrawBorder(*this); }
	void GeometryChangeSelf() override;
};

} // namespace agui
