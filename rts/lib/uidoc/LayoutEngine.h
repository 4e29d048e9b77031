// The layout engine: sizes and positions every element of a document from its
// computed style (block flow, inline lines with text, inline-blocks, flex rows
// and columns, relative and absolute positioning, replaced elements by their
// intrinsic size) and keeps scroll extents and scroll bars. Writes only into
// elements' boxes and offsets; main thread only; unsynced.
#pragma once

#include "lib/uidoc/Types.h"

#include <optional>
#include <unordered_map>

namespace Rml {
class ElementDocument;
class ElementText;

class LayoutEngine {
public:
	static void LayoutDocument(ElementDocument& document);
	/// Moves the slider bars of an element's scroll bars to its scroll position.
	static void UpdateScrollbarSliders(Element& element);

	/// What the containing block offers an element.
	struct SizeRequest {
		float cbWidth = 0.0f;
		float cbHeight = 0.0f;
		bool cbHeightDefinite = false;
		/// Fill the width (a block in flow) or shrink to the content (inline-block, absolute, flex item).
		bool fill = true;
		std::optional<float> borderWidth, borderHeight;
	};

	/// An absolutely positioned element waiting for its containing block's size.
	struct Positioned {
		Element* element;
		Element* parent;
		/// Where it would have been in flow, relative to the parent's content area.
		Vector2f staticPosition;
	};

	/// One layout pass: shared measurements and the documents' fixed elements.
	struct Pass {
		std::unordered_map<const Element*, float> maxContent;
		std::vector<Positioned>* fixed = nullptr;
		int depth = 0;
	};

	/// Sizes the element and lays out its content; the caller positions it.
	static void LayoutBox(Element& e, const SizeRequest& request, std::vector<Positioned>* positioned, Pass& pass);
	/// The element's content width when nothing wraps.
	static float MaxContentWidth(Element& e, Pass& pass);
	/// Horizontal margins, borders and paddings resolved against a containing width.
	static float HorizontalEdges(const Element& e, float cb_width);
	static float VerticalEdges(const Element& e, float cb_width);

	/// Block flow of the element's children inside a content width; returns the height used.
	static float LayoutFlow(Element& e, float content_width, std::vector<Positioned>* positioned, Pass& pass);
	/// Flex layout of the children; returns the content height used (or the definite one).
	static float LayoutFlex(Element& e, float content_width, std::optional<float> content_height,
							std::vector<Positioned>* positioned, Pass& pass);
	/// Inline lines of `items` (children of `container` or of its inline descendants) from
	/// `top` down; returns the height they take.
	static float LayoutInline(Element& container, const std::vector<Element*>& items, float content_width, float top,
							  std::vector<Positioned>* positioned, Pass& pass);
	/// Width of a text node's content on one line (collapsed as its white-space says).
	static float MeasureText(ElementText& text);

	static bool IsBlockLevel(const Element& e);
	static bool IsReplaced(Element& e, Vector2f& dimensions, float& ratio);
};
} // namespace Rml
