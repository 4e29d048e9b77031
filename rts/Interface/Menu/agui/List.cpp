/*
 * Shows names as rows that can be selected, scrolled and narrowed by typing. Drawing and hit tests
 * read the names through filteredItems, which points at the full list or at one of two buffers
 * that Filter fills in turn; place and topIndex count within that shown list. Motion events store
 * the mouse position in mx and my. MouseUpdate and DrawSelf both begin with UpdateTopIndex and
 * FirstRow, so they agree on where the rows are. DrawScrollbar turns a drag into a new topIndex
 * and stores the thumb's rectangle, which later hit tests and row layouts read.
 */
#include "Interface/Menu/agui/List.h"

#include "Interface/Menu/agui/Gui.h"
#include "Rendering/Fonts/glFont.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "System/Color.h"
#include "System/float4.h"

#include <SDL2/SDL_mouse.h>

#include <algorithm>
#include <cctype>

namespace agui {
namespace {
	constexpr tarnel_time DoubleClickTime = tarnel_time::FromMilliSecs(250);

	int WindowHeight()
	{
		return globalRendering != nullptr ? globalRendering->winSizeY : GuiElement::ScreenHeight();
	}

	// A prefix test that lower-cases the entry alone, because KeyPressed stores the query in lower
	// case: the query "de" matches "Delta".
	bool MatchesQuery(const std::string& entry, const std::string& query)
	{
		if (entry.size() < query.size())
			return false;
		for (std::size_t i = 0; i < query.size(); ++i) {
			if (std::tolower(static_cast<unsigned char>(entry[i])) != static_cast<unsigned char>(query[i]))
				return false;
		}
		return true;
	}
} // namespace

std::string List::FitToWidth(const std::string& text, float width)
{
	if (font == nullptr || ScreenWidth() <= 0)
		return text;
	// Turns a measured text width into a share of the screen's width, the unit of the width
	// argument.
	const float scale = float(font->GetSize()) / float(ScreenWidth());
	const auto fits = [&](const std::string& t) { return font->GetTextWidth(t) * scale <= width; };
	if (fits(text))
		return text;
	std::string cut = text;
	// The dots are measured along with each shortened text; when even they alone are too wide,
	// they are returned all the same.
	while (!cut.empty()) {
		// one whole character off the end, never a part of one of several bytes
		while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80)
			cut.pop_back();
		if (!cut.empty())
			cut.pop_back();
		if (fits(cut + "..."))
			return cut + "...";
	}
	return "...";
}

// clock is declared before clickedTime, so its default is already set when it is called here.
// filteredItems points into this same object, which holds because elements can't be copied.
List::List(GuiElement* parent) : GuiElement(parent), clickedTime(clock()), filteredItems(&items) {}

void List::AddItem(const std::string& name, const std::string& /*description*/)
{
	items.push_back(name);
	if (font != nullptr)
		font->GetTextWidth(name);
}

void List::RemoveAllItems()
{
	items.clear();
}

std::string List::GetCurrentItem() const
{
	// place can outlive its entry, since RemoveAllItems empties the names without touching it.
	if (place < 0 || std::size_t(place) >= filteredItems->size())
		return "";
	return (*filteredItems)[std::size_t(place)];
}

bool List::SetCurrentItem(const std::string& name)
{
	const auto it = std::ranges::find(items, name);
	if (it == items.end())
		return false;
	place = int(it - items.begin());
	topIndex = std::max(0, place - NumDisplay() / 2);
	return true;
}

int List::NumDisplay() const
{
	// A list squeezed to nothing still shows one row rather than dividing by nothing.
	const float inner = size[1] - 2.0f * borderSpacing;
	const float step = itemHeight + itemSpacing;
	if (inner <= 0.0f || step <= 0.0f)
		return 1;
	return std::max(1, int(inner / step));
}

float List::ScaleFactor() const
{
	return float(std::max(1, WindowHeight())) * (size[1] - 2.0f * borderSpacing);
}

// Has to run before rows are laid out, because it sets the itemHeight that the row step and
// NumDisplay use. With a window 1000 pixels high and an inner height of 0.5 the scale is 500, a
// row is 18 / 500 = 0.036 high and int(0.5 / 0.036) = 13 rows fit.
void List::UpdateTopIndex()
{
	const float scale = ScaleFactor();
	if (scale > 0.0f)
		itemHeight = 18.0f / scale;
	const int count = int(filteredItems->size());
	// Pulls the view back when less than a full page is left from topIndex on: with 20 entries, 13
	// rows and topIndex 10 it becomes 7.
	if (count < topIndex + NumDisplay())
		topIndex = std::max(0, count - NumDisplay());
}

void List::UpOne()
{
	place = std::max(0, place - 1);
}

void List::DownOne()
{
	// LastIndex is -1 for an empty list; the outer max turns that into 0.
	place = std::max(0, std::min(place + 1, LastIndex()));
}

void List::UpPage()
{
	place = std::max(0, place - NumDisplay());
}

void List::DownPage()
{
	place = std::max(0, std::min(place + NumDisplay(), LastIndex()));
}

void List::ScrollUpOne()
{
	if (topIndex > 0)
		--topIndex;
}

void List::ScrollDownOne()
{
	if (topIndex + NumDisplay() < int(filteredItems->size()))
		++topIndex;
}

void List::CenterSelected()
{
	// Place 10 with 5 rows gives 10 - 5 / 2 = 8. The upper end is not limited here; UpdateTopIndex
	// does that at the next layout.
	topIndex = std::max(0, place - NumDisplay() / 2);
}

bool List::Filter(bool reset)
{
	// Read before the source can change, since place is an index into the list shown until now.
	const std::string current = GetCurrentItem();
	// The source is never the list being written.
	std::vector<std::string>* target = (filteredItems == &temp1) ? &temp2 : &temp1;
	target->clear();
	if (reset)
		filteredItems = &items;

	for (const std::string& entry : *filteredItems) {
		if (!query.empty() && !MatchesQuery(entry, query))
			continue;
		target->push_back(entry);
		// The selection follows its entry to the new index; among equal entries the last one wins.
		// An entry that is filtered out leaves place at its old number, which is clamped further
		// down.
		if (entry == current)
			place = int(target->size()) - 1;
	}

	// Without a match the target is not shown and the query loses its newest character, so a typed
	// key that fits no entry leaves the shown list as it was. After a reset the full list is
	// shown.
	if (target->empty()) {
		if (!query.empty())
			query.pop_back();
		return false;
	}
	filteredItems = target;
	topIndex = 0;
	place = std::clamp(place, 0, LastIndex());
	return true;
}

void List::RefreshQuery()
{
	if (query.empty())
		return;
	// Both are saved because a successful Filter sets topIndex to 0 and a failed one shortens the
	// query.
	const int oldTop = topIndex;
	const std::string oldQuery = query;
	Filter(true);
	query = oldQuery;
	Filter(false);
	topIndex = oldTop;
}

bool List::KeyPressed(int key, bool /*isRepeat*/)
{
	switch (key) {
	case SDLK_UP:
		UpOne();
		CenterSelected();
		return true;
	case SDLK_DOWN:
		DownOne();
		CenterSelected();
		return true;
	case SDLK_PAGEUP:
		UpPage();
		CenterSelected();
		return true;
	case SDLK_PAGEDOWN:
		DownPage();
		CenterSelected();
		return true;
	case SDLK_BACKSPACE:
		if (!query.empty())
			query.pop_back();
		// A shorter query can match entries dropped earlier, so the search starts from the full
		// list again.
		return Filter(true);
	case SDLK_RETURN:
		if (FinishSelection)
			FinishSelection();
		return true;
	case SDLK_ESCAPE:
		return false;
	default:
		break;
	}
	// std::isalnum is defined for unsigned char values, so SDL's larger key codes, such as the
	// function keys, are turned away first.
	if (key < 0 || key >= 256 || std::isalnum(key) == 0)
		return false;
	query.push_back(char(std::tolower(key)));
	// A longer prefix can match no entry that the shorter one missed, so searching the shown list
	// is enough.
	return Filter(false);
}

void List::MouseMove(int x, int y, int /*dx*/, int /*dy*/, int /*button*/)
{
	mx = PixelToGlX(x);
	my = PixelToGlY(y);
}

bool List::MousePress(int x, int y, int button)
{
	if (button == SDL_BUTTON_LEFT) {
		activeMousePress = true;
		// The hit test works with mx and my as the last motion left them, not with the position
		// passed here.
		MouseUpdate(x, y);
	}
	return false;
}

void List::MouseRelease(int /*x*/, int /*y*/, int button)
{
	if ((button & 1) != 0) {
		activeMousePress = false;
		activeScrollbar = false;
	}
}

void List::FirstRow(GuiElement& row) const
{
	// The scrollbar is one step wide. Room for it is kept unless the last draw marked it absent
	// with a negative width.
	const float r = scrollbar.GetSize()[0] < 0.0f ? 0.0f : itemHeight + itemSpacing;
	row.SetPos(pos[0] + borderSpacing, pos[1] + size[1] - borderSpacing - itemHeight);
	row.SetSize(size[0] - 2.0f * borderSpacing - r, itemHeight);
}

bool List::MouseUpdate(int /*x*/, int /*y*/)
{
	GuiElement row;
	UpdateTopIndex();
	FirstRow(row);
	const float firstLower = row.GetPos()[1];
	const float step = itemHeight + itemSpacing;
	const int count = int(filteredItems->size());
	const int numDisplay = NumDisplay();

	int examined = 0;
	for (int i = topIndex; i < count && examined < numDisplay; ++i, ++examined) {
		if (row.MouseOver(mx, my)) {
			const tarnel_time now = clock();
			// The first press on another row just selects it; a second press on that row within
			// 250 ms finishes the selection.
			if (i == place && now < clickedTime + DoubleClickTime && FinishSelection)
				FinishSelection();
			place = i;
			clickedTime = now;
			return true;
		}
		row.Move(0.0f, -step);
	}
	if (count <= examined)
		return false;

	if (scrollbar.MouseOver(mx, my)) {
		activeScrollbar = true;
		scrollbarGrabPos = my - scrollbar.GetPos()[1];
		return false;
	}

	GuiElement track;
	// The walk has left row one step below the last row examined, so one step is added back to get
	// that row's lower edge.
	const float lastLower = row.GetPos()[1] + step;
	track.SetPos(pos[0] + size[0] - borderSpacing - step, lastLower);
	track.SetSize(step, firstLower + step - lastLower);
	if (!track.MouseOver(mx, my))
		return false;
	// With y up, a press above the thumb pages towards the start: topIndex 20 with 13 rows becomes
	// 7. A press below pages on, at most to the last full page.
	if (my > scrollbar.GetPos()[1] + scrollbar.GetSize()[1])
		topIndex = std::max(0, std::min(topIndex, count) - numDisplay);
	else if (my < scrollbar.GetPos()[1])
		topIndex = std::max(0, std::min(topIndex + numDisplay, count - numDisplay));
	return false;
}

bool List::HandleButtonDown(const SDL_MouseButtonEvent& button)
{
	hasFocus = gui != nullptr && gui->MouseOverElement(GetRoot(), button.x, button.y);
	if (!MouseOver(button.x, button.y) || !hasFocus)
		return false;
	if (button.button == SDL_BUTTON_LEFT) {
		activeMousePress = true;
		MouseUpdate(button.x, button.y);
	}
	return true;
}

bool List::HandleWheel(const SDL_MouseWheelEvent& wheel)
{
	// Wheel events carry no position.
	int x = 0;
	int y = 0;
	SDL_GetMouseState(&x, &y);
	// SDL reports the mouse in window points, while MouseOver expects pixels.
	if (globalRendering != nullptr) {
		const int2 pixel = globalRendering->PointToPixel({x, y});
		x = pixel.x;
		y = pixel.y;
	}
	if (!hasFocus || !MouseOver(x, y))
		return false;
	if (wheel.y > 0)
		ScrollUpOne();
	else
		ScrollDownOne();
	return true;
}

bool List::HandleEventSelf(const SDL_Event& event)
{
	switch (event.type) {
	case SDL_KEYDOWN:
		if (!hasFocus)
			return false;
		if (event.key.keysym.sym == SDLK_ESCAPE) {
			hasFocus = false;
			return false;
		}
		return KeyPressed(event.key.keysym.sym, false);
	case SDL_MOUSEMOTION:
		if (!hasFocus)
			return false;
		// A thumb being dragged keeps following the mouse after it leaves the list.
		if (!MouseOver(event.motion.x, event.motion.y) && !activeScrollbar)
			return false;
		mx = PixelToGlX(event.motion.x);
		my = PixelToGlY(event.motion.y);
		return true;
	case SDL_MOUSEBUTTONDOWN:
		return HandleButtonDown(event.button);
	case SDL_MOUSEBUTTONUP:
		if (!hasFocus)
			return false;
		if (!MouseOver(event.button.x, event.button.y) && !activeScrollbar)
			return false;
		if ((event.button.button & 1) != 0) {
			activeMousePress = false;
			activeScrollbar = false;
		}
		return true;
	case SDL_MOUSEWHEEL:
		return HandleWheel(event.wheel);
	default:
		return false;
	}
}

int List::DrawRows(GuiElement& row)
{
	const float opacity = Opacity();
	const std::uint8_t a = AlphaByte(opacity);
	const std::uint8_t q = AlphaByte(opacity, 0.25f);
	const std::uint8_t h = AlphaByte(opacity, 0.5f);
	const float step = itemHeight + itemSpacing;
	const float fontSize = font != nullptr ? float(font->GetSize()) : 0.0f;
	const int count = int(filteredItems->size());
	const int numDisplay = NumDisplay();

	int drawn = 0;
	for (int i = topIndex; i < count && drawn < numDisplay; ++i, ++drawn) {
		row.DrawBox(GL_LINE_LOOP, MakeColor(255, 255, 255, q));
		const bool selected = i == place;
		if (selected || row.MouseOver(mx, my)) {
			// Additive blending tints the row by adding a dark red or blue to what lies beneath;
			// the usual blending is restored before the outline.
			glBlendFunc(GL_ONE, GL_ONE);
			row.DrawBox(GL_QUADS, selected ? MakeColor(0x33, 0, 0, a) : MakeColor(0, 0, 0x33, a));
			glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
			glLineWidth(1.49f);
			row.DrawBox(GL_LINE_LOOP, selected ? MakeColor(0xFF, 0, 0, h) : MakeColor(0xFF, 0xFF, 0xFF, h));
			glLineWidth(1.0f);
		}
		if (font != nullptr) {
			const float y = row.GetPos()[1] + itemHeight * 0.5f - 0.15f * fontSize / ScaleFactor();
			// A long name (a replay's or a save's) ends in "..." at the row's edge.
			const float room = row.GetSize()[0] - 0.004f;
			font->glPrint(pos[0] + borderSpacing + 0.002f, y, 1.0f,
			              FONT_SCALE | FONT_NORM | FONT_BASELINE | FONT_SHADOW,
			              FitToWidth((*filteredItems)[std::size_t(i)], room));
		}
		// After the loop row stands one step below the last drawn row, and DrawScrollbar relies on
		// that.
		row.Move(0.0f, -step);
	}
	return drawn;
}

void List::DrawScrollbar(const GuiElement& row, int drawn)
{
	const int count = int(filteredItems->size());
	if (count <= drawn) {
		// The negative size tells FirstRow to use the full width.
		scrollbar.SetSize(-1.0f, -1.0f);
		return;
	}
	const float opacity = Opacity();
	const float step = itemHeight + itemSpacing;
	const float top = pos[1] + size[1] - borderSpacing - itemHeight + step;
	const float bottom = row.GetPos()[1] + step;
	const float x = pos[0] + size[0] - borderSpacing - step;
	const float trackHeight = top - bottom;
	// The thumb covers the shown share of the track: 10 of 40 entries on a track of 0.4 give 0.1,
	// and topIndex 20 lowers it by 20 / 40 * 0.4 = 0.2.
	const float thumbHeight = float(drawn) / float(count) * trackHeight;
	const float y0 = top - thumbHeight;

	if (activeScrollbar && trackHeight > 0.0f) {
		// The grab offset is limited to the thumb's height, which may have shrunk since the press.
		const float grabbed = my - std::min(thumbHeight, scrollbarGrabPos);
		// The inverse of the thumb's placement, with 0.5 added to round: a drop of 0.2 gives
		// int(0.2 * 40 / 0.4 + 0.5) = 20. The rows are already drawn, so the new topIndex shows at
		// the next draw.
		topIndex = int((y0 - grabbed) * float(count) / trackHeight + 0.5f);
		topIndex = std::max(0, std::min(topIndex, count - NumDisplay()));
	}
	scrollbar.SetPos(x, y0 - float(topIndex) / float(count) * trackHeight);
	scrollbar.SetSize(step, thumbHeight);

	GuiElement track;
	track.SetPos(x, bottom);
	track.SetSize(step, trackHeight);
	track.DrawBox(GL_LINE_LOOP, MakeColor(255, 255, 255, AlphaByte(opacity, 0.25f)));

	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	scrollbar.DrawBox(GL_QUADS, MakeColor(0xCC, 0xCC, 0xCC, AlphaByte(opacity)));
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	glLineWidth(1.49f);
	scrollbar.DrawBox(GL_LINE_LOOP, MakeColor(0xFF, 0xFF, 0xFF, AlphaByte(opacity, 0.5f)));
	glLineWidth(1.0f);
}

void List::DrawSelf()
{
	const float opacity = Opacity();
	if (font != nullptr) {
		const float4 textColor(1.0f, 1.0f, 1.0f, opacity);
		const float4 outlineColor(0.0f, 0.0f, 0.0f, opacity);
		font->Begin(false);
		font->SetTextColor(&textColor);
		font->SetOutlineColor(&outlineColor);
	}
	glLineWidth(1.0f);

	GuiElement row;
	UpdateTopIndex();
	FirstRow(row);
	const int drawn = DrawRows(row);
	DrawScrollbar(row, drawn);

	// The buffered texts go over the boxes.
	if (font != nullptr)
		font->End();
}

} // namespace agui
