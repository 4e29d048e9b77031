// Inline formatting: text broken into words and spaces as white-space says,
// inline elements as open and close edges, inline-blocks and replaced
// elements as atomic boxes, filled into lines of the container's width and
// aligned; then every text, inline and atomic element gets its box and offset.
#include "lib/uidoc/Core.h"
#include "lib/uidoc/ElementText.h"
#include "lib/uidoc/FontEngineInterface.h"
#include "lib/uidoc/LayoutEngine.h"
#include "lib/uidoc/Math.h"
#include "lib/uidoc/StringUtilities.h"

#include <algorithm>
#include <unordered_map>

namespace Rml {
namespace {
// Word and Space pieces come only from TokeniseText, so their owner is known to be an ElementText.
// Open and Close carry an inline element's horizontal edges as their width. Absolute is a
// zero-width marker that records where an out-of-flow element would have stood.
enum class PieceKind { Word, Space, Break, Atomic, Open, Close, Absolute };

struct Piece {
	PieceKind kind;
	Element* owner;
	String text;
	float width = 0.0f;
	/// A space that disappears at the start and end of a line.
	bool collapsible = false;
	/// Whether a line may break before this piece.
	bool breakable = true;
};

// The index points into the collector's piece list, so that list must not change once BreakLines
// has run. The x is measured before the alignment shift is added.
struct Placed {
	size_t piece;
	float x;
};

// BreakLines fills the items and the width, with trailing collapsible spaces left out of the
// width; MeasureLines fills the three vertical values afterwards.
struct LineBox {
	std::vector<Placed> items;
	float width = 0.0f;
	float top = 0.0f, baseline = 0.0f, height = 0.0f;
};

// Returns 0 when there is no font engine or the size rounds to 0 or less. TextExtents then
// estimates from the font size, and StringWidth returns 0.
FontFaceHandle FaceFor(const ComputedValues& cv)
{
	FontEngineInterface* fonts = GetFontEngineInterface();
	const int size = static_cast<int>(Math::Round(cv.fontSize));
	return fonts && size > 0 ? fonts->GetFontFaceHandle(cv.fontFamily, cv.fontStyle, cv.fontWeight, size) : 0;
}

/// Above and below the baseline of text in this style, half-leading included.
std::pair<float, float> TextExtents(const ComputedValues& cv)
{
	FontEngineInterface* fonts = GetFontEngineInterface();
	const FontFaceHandle face = FaceFor(cv);
	float ascent = cv.fontSize * 0.8f, descent = cv.fontSize * 0.2f;
	if (fonts && face) {
		const FontMetrics& m = fonts->GetFontMetrics(face);
		ascent = m.ascent;
		descent = m.descent;
	}
	// The two results always add up to the line height: with line height 20, ascent 12 and descent
	// 4, half is 2 and the extents are 14 and 6. A line height smaller than the font makes half
	// negative and pulls both in.
	const float half = (cv.LineHeight() - (ascent + descent)) * 0.5f;
	return {ascent + half, descent + half};
}

float StringWidth(FontFaceHandle face, const String& s)
{
	FontEngineInterface* fonts = GetFontEngineInterface();
	return fonts && face ? fonts->GetStringWidth(face, s) : 0.0f;
}

bool CollapsesSpaces(Style::WhiteSpace ws)
{
	return ws == Style::WhiteSpace::Normal || ws == Style::WhiteSpace::Nowrap || ws == Style::WhiteSpace::Preline;
}

bool KeepsNewlines(Style::WhiteSpace ws)
{
	return ws == Style::WhiteSpace::Pre || ws == Style::WhiteSpace::Prewrap || ws == Style::WhiteSpace::Preline;
}

bool Wraps(Style::WhiteSpace ws)
{
	return ws == Style::WhiteSpace::Normal || ws == Style::WhiteSpace::Prewrap || ws == Style::WhiteSpace::Preline;
}

bool IsSpace(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void TokeniseText(ElementText& t, std::vector<Piece>& out)
{
	const Style::WhiteSpace ws = t.GetComputedValues().whiteSpace;
	const FontFaceHandle face = FaceFor(t.GetComputedValues());
	const String& s = t.GetText();
	const bool collapse = CollapsesSpaces(ws), newlines = KeepsNewlines(ws), wraps = Wraps(ws);
	size_t i = 0;
	while (i < s.size()) {
		// Must come before the general space test, since a newline is also a space there and would
		// be swallowed into a run.
		if (s[i] == '\n' && newlines) {
			out.push_back({PieceKind::Break, &t, {}, 0.0f, false, true});
			++i;
			continue;
		}
		if (IsSpace(s[i])) {
			size_t j = i;
			// A run stops at a newline that is kept, so that the next round turns it into a Break.
			while (j < s.size() && IsSpace(s[j]) && !(s[j] == '\n' && newlines))
				++j;
			if (collapse) {
				// Spaces next to spaces, even across elements, collapse into one.
				if (out.empty() || out.back().kind != PieceKind::Space || !out.back().collapsible)
					out.push_back({PieceKind::Space, &t, " ", StringWidth(face, " "), true, true});
			} else {
				// Each preserved character becomes one plain space, tabs included, so two tabs
				// under pre are as wide as two spaces.
				String run(j - i, ' ');
				out.push_back({PieceKind::Space, &t, run, StringWidth(face, run), false, wraps});
			}
			i = j;
			continue;
		}
		size_t j = i;
		while (j < s.size() && !IsSpace(s[j]))
			++j;
		const String word = s.substr(i, j - i);
		// Two words touch only when one text element ends and the next begins without a space,
		// such as "foo" followed by "bar". No line break is allowed between them, as they read as
		// one word.
		const bool breakable = wraps && !(out.size() && out.back().kind == PieceKind::Word);
		out.push_back({PieceKind::Word, &t, word, StringWidth(face, word), false, breakable});
		i = j;
	}
}

// Walks the items depth first and lists their pieces in document order. Open and Close come in
// nested pairs, and a parent's Open always precedes those of its descendants, which LayoutInline
// relies on when it merges bounds.
struct Collector {
	Element& container;
	float width;
	float cbHeight;
	bool cbHeightDefinite;
	LayoutEngine::Pass& pass;
	std::vector<Piece> pieces;
	int depth = 0;

	void Collect(Element* e)
	{
		// A hidden element adds no piece and its children are not visited.
		if (!ElementAccess::IsDisplayed(*e)) {
			ElementAccess::LaidOut(*e) = false;
			return;
		}
		ElementAccess::LaidOut(*e) = true;
		const ComputedValues& cv = e->GetComputedValues();
		if (auto* text = dynamic_cast<ElementText*>(e)) {
			TokeniseText(*text, pieces);
			return;
		}
		if (cv.IsOutOfFlow()) {
			pieces.push_back({PieceKind::Absolute, e, {}, 0.0f, false, false});
			return;
		}
		if (e->GetTagName() == "br") {
			pieces.push_back({PieceKind::Break, e, {}, 0.0f, false, true});
			return;
		}
		Vector2f intrinsic;
		float ratio;
		// An inline element met when depth has reached 64 falls through and is laid out as an
		// atomic box instead, which bounds the recursion between Collect and CollectInline.
		if (cv.display == Style::Display::Inline && !LayoutEngine::IsReplaced(*e, intrinsic, ratio) && depth < 64) {
			CollectInline(e, cv);
			return;
		}
		LayoutEngine::SizeRequest r;
		r.cbWidth = width;
		r.cbHeight = cbHeight;
		r.cbHeightDefinite = cbHeightDefinite;
		r.fill = false;
		// The box has to be laid out before the piece is made, because the piece takes its width
		// from the finished margin box.
		LayoutEngine::LayoutBox(*e, r, nullptr, pass);
		pieces.push_back({PieceKind::Atomic, e, {}, e->GetBox().GetSize(BoxArea::Margin).x, false,
						  Wraps(container.GetComputedValues().whiteSpace)});
	}

	void CollectInline(Element* e, const ComputedValues& cv)
	{
		Box& box = ElementAccess::GetBox(*e);
		box = Box();
		for (int i = 0; i < 4; ++i) {
			const BoxEdge edge = static_cast<BoxEdge>(i);
			// Edges run top, right, bottom, left. Only the horizontal margins are set, so vertical
			// margins of an inline element have no effect on its box.
			if (i == 1 || i == 3)
				box.SetEdge(BoxArea::Margin, edge, cv.margin[i].Resolve(width));
			box.SetEdge(BoxArea::Border, edge, cv.borderWidth[i]);
			box.SetEdge(BoxArea::Padding, edge, std::max(0.0f, cv.padding[i].Resolve(width)));
		}
		// With margin 4, border 1 and padding 5 the Open piece is 10 wide, which moves the
		// following text 10 to the right. As the edges are pieces of their own, an element that
		// wraps has its left edge only where it starts and its right edge only where it ends.
		const float left = box.GetEdge(BoxArea::Margin, BoxEdge::Left) + cv.borderWidth[3] + box.GetEdge(BoxArea::Padding, BoxEdge::Left);
		const float right = box.GetEdge(BoxArea::Margin, BoxEdge::Right) + cv.borderWidth[1] + box.GetEdge(BoxArea::Padding, BoxEdge::Right);
		pieces.push_back({PieceKind::Open, e, {}, left, false, false});
		++depth;
		for (int i = 0; i < e->GetNumChildren(true); ++i)
			Collect(e->GetChild(i));
		--depth;
		pieces.push_back({PieceKind::Close, e, {}, right, false, false});
	}
};

// The width falls back to the x of the removed space: a word 40 wide followed by a space of 5 goes
// from 45 back to 40. Preserved spaces stay.
void TrimTrailing(LineBox& line, const std::vector<Piece>& pieces)
{
	while (!line.items.empty()) {
		const Piece& p = pieces[line.items.back().piece];
		if (p.kind != PieceKind::Space || !p.collapsible)
			break;
		line.width = line.items.back().x;
		line.items.pop_back();
	}
}

// Fills lines greedily, starting a new one when a breakable word or atomic box no longer fits.
// Open, Close, Absolute and Space pieces never start a line themselves, so spaces may hang over
// the end.
std::vector<LineBox> BreakLines(const std::vector<Piece>& pieces, float width)
{
	std::vector<LineBox> lines(1);
	float x = 0.0f;
	// True once the line holds a word, an atomic box or a preserved space. Until then collapsible
	// spaces are dropped and no wrap happens, so a word wider than the container still gets placed
	// instead of leaving an empty line before it.
	bool content = false;
	const auto newLine = [&] {
		TrimTrailing(lines.back(), pieces);
		lines.emplace_back();
		x = 0.0f;
		content = false;
	};
	for (size_t i = 0; i < pieces.size(); ++i) {
		const Piece& p = pieces[i];
		if (p.kind == PieceKind::Break) {
			// The break itself is not placed. Two breaks in a row therefore leave a line without
			// items, which still gets the strut's height in MeasureLines.
			lines.back().width = x;
			newLine();
			continue;
		}
		if (p.kind == PieceKind::Space && p.collapsible && !content)
			continue;
		// In a width of 100, a word of 10 at x 95 would end at 105 and wraps. The slack of 0.01
		// keeps rounding errors from wrapping content that fits exactly.
		if ((p.kind == PieceKind::Word || p.kind == PieceKind::Atomic) && p.breakable && content && x + p.width > width + 0.01f)
			newLine();
		lines.back().items.push_back({i, x});
		x += p.width;
		lines.back().width = x;
		if (p.kind == PieceKind::Word || p.kind == PieceKind::Atomic || (p.kind == PieceKind::Space && !p.collapsible))
			content = true;
	}
	TrimTrailing(lines.back(), pieces);
	// Drops the line opened after a final break, and the initial line when there was nothing to
	// place, so text made only of collapsible spaces yields no lines and no height.
	if (lines.back().items.empty())
		lines.pop_back();
	return lines;
}

// Starts inside out, so that Empty holds until the first Add and that Add sets all four sides. A
// zero-width rectangle counts as not empty.
struct Bounds {
	float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
	void Add(float ax, float ay, float bx, float by)
	{
		x0 = std::min(x0, ax), y0 = std::min(y0, ay), x1 = std::max(x1, bx), y1 = std::max(y1, by);
	}
	bool Empty() const { return x0 > x1; }
};

/// Vertical metrics of each line, from the strut of the container and its items.
void MeasureLines(std::vector<LineBox>& lines, const std::vector<Piece>& pieces, const ComputedValues& container, float top)
{
	// The strut gives a line at least the container's own line height, even when it has no items.
	const std::pair<float, float> strut = TextExtents(container);
	float y = top;
	for (LineBox& line : lines) {
		float above = strut.first, below = strut.second;
		for (const Placed& item : line.items) {
			const Piece& p = pieces[item.piece];
			if (p.kind == PieceKind::Atomic) {
				// An atomic box stands with its bottom margin edge on the baseline, so it only
				// adds height above: a box 30 high with a strut of 14 and 6 gives a line of 36.
				above = std::max(above, p.owner->GetBox().GetSize(BoxArea::Margin).y);
			} else if (p.kind != PieceKind::Absolute) {
				const std::pair<float, float> e = TextExtents(p.owner->GetComputedValues());
				above = std::max(above, e.first);
				below = std::max(below, e.second);
			}
		}
		line.top = y;
		line.baseline = y + above;
		line.height = above + below;
		y += line.height;
	}
}
} // namespace

// Width of the text when it breaks only at kept newlines, which is the widest of those lines. It
// applies the same rule as BreakLines for collapsible spaces at a line start.
float LayoutEngine::MeasureText(ElementText& text)
{
	std::vector<Piece> pieces;
	TokeniseText(text, pieces);
	float best = 0.0f, line = 0.0f;
	bool content = false;
	for (const Piece& p : pieces) {
		if (p.kind == PieceKind::Break) {
			best = std::max(best, line);
			line = 0.0f;
			content = false;
			continue;
		}
		if (p.kind == PieceKind::Space && p.collapsible && !content)
			continue;
		line += p.width;
		content = true;
	}
	// Without content the last space was skipped in the loop and never added, so there is nothing
	// to subtract.
	if (!pieces.empty() && pieces.back().kind == PieceKind::Space && pieces.back().collapsible && content)
		line -= pieces.back().width;
	return std::max(best, line);
}

// Collects pieces, breaks and measures lines, then works in coordinates that start at the
// container's content corner until the last loops turn them into offsets from each parent. The
// container's box must already be set up, as its sizes and edges are read here. Returns the summed
// line height; `positioned` may be null, and then markers of out-of-flow elements are ignored.
float LayoutEngine::LayoutInline(Element& container, const std::vector<Element*>& items, float width, float top,
								 std::vector<Positioned>* positioned, Pass& pass)
{
	const Box& cbox = container.GetBox();
	Collector collector{container, width, cbox.GetSize(BoxArea::Content).y,
						!container.GetComputedValues().height.IsAuto(), pass, {}};
	for (Element* e : items)
		collector.Collect(e);
	const std::vector<Piece>& pieces = collector.pieces;
	std::vector<LineBox> lines = BreakLines(pieces, width);
	const ComputedValues& ccv = container.GetComputedValues();
	MeasureLines(lines, pieces, ccv, top);
	const float align = ccv.textAlign == Style::TextAlign::Center ? 0.5f : ccv.textAlign == Style::TextAlign::Right ? 1.0f : 0.0f;

	std::unordered_map<Element*, Bounds> bounds;
	std::unordered_map<ElementText*, std::vector<std::pair<size_t, ElementText::Line>>> textLines;
	std::unordered_map<Element*, Vector2f> atomicPos;
	for (size_t li = 0; li < lines.size(); ++li) {
		const LineBox& line = lines[li];
		// In a width of 100, a line of 60 shifts by 20 when centred and by 40 when right-aligned.
		// A line that is too wide does not shift and overflows to the right.
		const float shift = std::max(0.0f, (width - line.width) * align);
		ElementText* current = nullptr;
		for (const Placed& item : line.items) {
			const Piece& p = pieces[item.piece];
			const float x = item.x + shift;
			if (p.kind == PieceKind::Word || p.kind == PieceKind::Space) {
				auto* t = static_cast<ElementText*>(p.owner);
				auto& list = textLines[t];
				// A text element's pieces are contiguous, so it gets one run for each line it
				// appears on, and later pieces on that line are appended to it.
				if (current != t || list.empty() || list.back().first != li) {
					list.push_back({li, ElementText::Line{String(), Vector2f(x, line.baseline), 0.0f}});
					current = t;
				}
				ElementText::Line& l = list.back().second;
				l.text += p.text;
				l.width = x + p.width - l.position.x;
				const std::pair<float, float> e = TextExtents(t->GetComputedValues());
				bounds[t].Add(l.position.x, line.baseline - e.first, x + p.width, line.baseline + e.second);
			} else if (p.kind == PieceKind::Atomic) {
				const Box& b = p.owner->GetBox();
				// This is the corner of the border box: with the baseline at 50, a margin box 30
				// high and a top margin of 5, y is 25.
				const Vector2f pos(x + b.GetEdge(BoxArea::Margin, BoxEdge::Left),
								   line.baseline - b.GetSize(BoxArea::Margin).y + b.GetEdge(BoxArea::Margin, BoxEdge::Top));
				atomicPos[p.owner] = pos;
				bounds[p.owner].Add(pos.x, pos.y, pos.x + b.GetSize(BoxArea::Border).x, pos.y + b.GetSize(BoxArea::Border).y);
				current = nullptr;
			} else if (p.kind == PieceKind::Absolute) {
				if (positioned)
					positioned->push_back({p.owner, &container, {x, line.top}});
			} else {
				const ComputedValues& cv = p.owner->GetComputedValues();
				const std::pair<float, float> e = TextExtents(cv);
				const Box& b = p.owner->GetBox();
				// The outer border edge of the element, with the margin skipped. It is added as a
				// zero-width strip, and its height takes in the vertical padding and border, which
				// do not affect the line's height.
				const float inner = p.kind == PieceKind::Open ? x + b.GetEdge(BoxArea::Margin, BoxEdge::Left)
															  : x + p.width - b.GetEdge(BoxArea::Margin, BoxEdge::Right);
				bounds[p.owner].Add(inner, line.baseline - e.first - cv.padding[0].Resolve(width) - cv.borderWidth[0], inner,
									line.baseline + e.second + cv.padding[2].Resolve(width) + cv.borderWidth[2]);
				current = nullptr;
			}
		}
	}

	// Inline elements enclose what they hold, across lines.
	for (size_t i = pieces.size(); i-- > 0;) {
		const Piece& p = pieces[i];
		if (p.kind != PieceKind::Open)
			continue;
		Bounds& mine = bounds[p.owner];
		for (int c = 0; c < p.owner->GetNumChildren(true); ++c)
			if (auto it = bounds.find(p.owner->GetChild(c)); it != bounds.end() && !it->second.Empty())
				mine.Add(it->second.x0, it->second.y0, it->second.x1, it->second.y1);
	}

	const Vector2f containerOrigin = cbox.GetPosition(BoxArea::Content) - cbox.GetPosition(BoxArea::Padding);
	std::unordered_map<Element*, Vector2f> origin;
	for (auto& [e, b] : bounds) {
		if (b.Empty())
			b = {0, 0, 0, 0};
		origin[e] = atomicPos.count(e) ? atomicPos[e] : Vector2f(b.x0, b.y0);
		// Atomic boxes were already sized by LayoutBox; only text and inline elements get their
		// content size from the bounds.
		if (atomicPos.count(e))
			continue;
		Box& box = ElementAccess::GetBox(*e);
		// The bounds cover the border box, so edges are taken off: bounds 60 wide with 12 of
		// border and padding leave a content width of 48.
		const Vector2f edges(box.GetSize(BoxArea::Border) - box.GetSize(BoxArea::Content));
		box.SetContent({std::max(0.0f, b.x1 - b.x0 - edges.x), std::max(0.0f, b.y1 - b.y0 - edges.y)});
	}
	for (auto& [t, list] : textLines) {
		std::vector<ElementText::Line> out;
		const Vector2f o = origin[t];
		for (auto& [li, l] : list) {
			// Run positions become relative to the element's own corner, while y stays on the
			// baseline.
			l.position -= o;
			out.push_back(std::move(l));
		}
		t->lines = std::move(out);
		ElementAccess::Baseline(*t) = t->lines.empty() ? 0.0f : t->lines.front().position.y;
	}
	for (auto& [e, o] : origin) {
		Element* parent = e->GetParentNode();
		// Offsets count from the parent's padding corner. Directly inside a container with a left
		// padding of 8, an element at x 0 gets offset 8. Inside an inline parent at x 20 with a
		// border of 1, a child at x 30 gets 9.
		Vector2f parentPadding = -containerOrigin;
		if (parent != &container && origin.count(parent))
			parentPadding = origin[parent] + parent->GetBox().GetPosition(BoxArea::Padding);
		ElementAccess::Offset(*e) = o - parentPadding;
		ElementAccess::OffsetParent(*e) = parent;
	}
	// Text that produced no line (only spaces) keeps no stale lines.
	for (const Piece& p : pieces)
		if (auto* t = dynamic_cast<ElementText*>(p.owner); t && !textLines.count(t)) {
			t->lines.clear();
			ElementAccess::GetBox(*t) = Box();
		}
	float height = 0.0f;
	for (const LineBox& l : lines)
		height += l.height;
	return height;
}
} // namespace Rml
