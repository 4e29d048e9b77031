/*
 * Stores a text node's content and picks its font face. A real change of text marks both layout
 * and paint dirty; the lines are read here for the baseline but filled in by the layout classes.
 */
#include "lib/uidoc/ElementText.h"

#include "lib/uidoc/Core.h"
#include "lib/uidoc/FontEngineInterface.h"
#include "lib/uidoc/Math.h"
#include "lib/uidoc/StringUtilities.h"

namespace Rml {
namespace {
/// Text nodes longer than this are cut: one node should never hold a book.
constexpr size_t MaxTextBytes = 1u << 20;
} // namespace

ElementText::ElementText(const String& element_tag) : Element(element_tag)
{
	ElementAccess::MarkTextNode(*this);
}

ElementText::~ElementText() = default;

void ElementText::SetText(const String& new_text)
{
	// The cut counts bytes and may split a multi-byte character, so it comes before the UTF-8
	// clean-up. Comparing the cleaned text spares a relayout when nothing changed.
	String clean = StringUtilities::SanitizeUtf8(new_text.size() > MaxTextBytes ? new_text.substr(0, MaxTextBytes) : new_text);
	if (clean == text)
		return;
	text = std::move(clean);
	DirtyLayout();
	DirtyPaint();
}

float ElementText::GetBaseline() const
{
	return lines.empty() ? 0.0f : lines.front().position.y;
}

FontFaceHandle ElementText::GetFontFaceHandle() const
{
	FontEngineInterface* fonts = GetFontEngineInterface();
	const ComputedValues& cv = GetComputedValues();
	// Faces are asked for in whole pixels: 15.6 becomes 16, and 0.4 becomes 0, which yields no
	// face.
	const int size = static_cast<int>(Math::Round(cv.fontSize));
	return fonts && size > 0 ? fonts->GetFontFaceHandle(cv.fontFamily, cv.fontStyle, cv.fontWeight, size) : 0;
}
} // namespace Rml
