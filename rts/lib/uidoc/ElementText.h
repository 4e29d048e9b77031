// ElementText: a run of text in a document, laid out into lines by its
// parent's inline flow and drawn through the font engine. Owned by its tree;
// main thread only; unsynced.
#pragma once

#include "lib/uidoc/Element.h"

namespace Rml {
class ElementText : public Element {
public:
	explicit ElementText(const String& tag);
	~ElementText() override;

	void SetText(const String& text);
	const String& GetText() const { return text; }
	float GetBaseline() const override;

	/// One laid-out line: its text and the left end of its baseline, relative to the
	/// element's top-left.
	struct Line {
		String text;
		Vector2f position;
		float width = 0.0f;
	};
	const std::vector<Line>& GetLines() const { return lines; }
	/// The face for the element's computed font (0 when there is none).
	FontFaceHandle GetFontFaceHandle() const;

private:
	friend class LayoutEngine;
	friend class InlineLayout;
	String text;
	std::vector<Line> lines;
};
} // namespace Rml
