// The toolkit's widgets without drawing: how layouts share their space, the
// button's press and click, the window's front-only reaction and drag, and the
// line edit's keys and focus.
#include "Interface/Menu/agui/Button.h"
#include "Interface/Menu/agui/Layout.h"
#include "Interface/Menu/agui/LineEdit.h"
#include "Interface/Menu/agui/Window.h"
#include "MenuTestEnv.h"

#include <gtest/gtest.h>

#include <vector>

using namespace menutest;

namespace {
// Exercises agui widgets by building small trees and checking the geometry, state and callbacks
// that follow. The layout and key tests call a widget directly, while the mouse tests put a window
// into the shared agui::gui and send SDL events through it, so stacking order and hit areas count
// too. Positions are fractions of the view with y growing upward, and PixelX and PixelY turn them
// into the pixel coordinates an event carries. Callbacks count into locals of the test, which must
// outlive the widgets that hold them.
class WidgetsTest : public MenuTest {};

// Clicked captures this struct by reference, so it must stay in place for as long as the button
// can still fire.
struct SButtonWindow {
	agui::Window* window;
	agui::Button* button;
	int clicks = 0;
};

/// A window over (0.2, 0.2)-(0.5, 0.5) whose content is one button.
SButtonWindow* MakeButtonWindow(SButtonWindow& out)
{
	out.window = new agui::Window("w");
	out.button = new agui::Button("b", out.window);
	out.button->Clicked = [&out] { ++out.clicks; };
	agui::gui->AddElement(out.window);
	return &out;
}
} // namespace

TEST_F(WidgetsTest, HorizontalLayoutSharesWidthByWeight)
{
	struct Case {
		std::vector<unsigned> weights;
		// Both rows fit a shared width of 1 - 0.01 border - 0.005 for each unit of total weight
		// after the first. Weights 1, 1, 1 give 0.98 / 3 = 0.32667; weights 2, 1, 1 give 0.975 * 2
		// / 4 = 0.4875, with three spacings taken off although there are only two gaps.
		float firstWidth;
		const char* why;
	} cases[] = {
	    {{1, 1, 1}, 0.326666683f, "three equal shares of 1 - 2 border - 2 item spacings"},
	    {{2, 1, 1}, 0.4875f, "weight 2 of 4: half of the shared width"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		agui::HorizontalLayout row;
		row.SetSize(1.0f, 0.2f);
		std::vector<agui::GuiElement*> children;
		for (unsigned w : c.weights) {
			auto* child = new agui::GuiElement();
			child->weight = w;
			// The weight is set before the child joins, because no GeometryChange follows here and
			// the sizes are read straight after the loop.
			row.AddChild(child);
			children.push_back(child);
		}
		EXPECT_FLOAT_EQ(children[0]->GetSize()[0], c.firstWidth);
		EXPECT_FLOAT_EQ(children[0]->GetSize()[1], 0.19f);
		// The second child starts after the left border, the first child and one spacing.
		EXPECT_FLOAT_EQ(children[1]->GetPos()[0], 0.005f + c.firstWidth + 0.005f);
	}
}

TEST_F(WidgetsTest, FixedChildrenKeepTheirExtentAlongTheAxis)
{
	agui::HorizontalLayout row;
	row.SetSize(1.0f, 0.2f);
	auto* fixed = new agui::GuiElement(&row);
	// The true marks the size as fixed. The 0.0 height is no request: across the axis the row
	// still sets 0.2 - 0.01 = 0.19.
	fixed->SetSize(0.1f, 0.0f, true);
	auto* free = new agui::GuiElement(&row);
	row.GeometryChange();
	EXPECT_FLOAT_EQ(fixed->GetSize()[0], 0.1f);
	EXPECT_FLOAT_EQ(fixed->GetSize()[1], 0.19f) << "its height still follows the row";
	// The free child takes all that is left: 1 less the borders, one spacing and the fixed 0.1, so
	// 0.885.
	EXPECT_FLOAT_EQ(free->GetSize()[0], 1.0f - 0.01f - 0.005f - 0.1f);

	agui::VerticalLayout column;
	column.SetSize(0.5f, 1.0f);
	auto* top = new agui::GuiElement(&column);
	top->weight = 5;
	auto* bottom = new agui::GuiElement(&column);
	bottom->SetSize(0.0f, 0.1f, true);
	column.GeometryChange();
	EXPECT_FLOAT_EQ(bottom->GetSize()[1], 0.1f);
	EXPECT_FLOAT_EQ(bottom->GetSize()[0], 0.49f) << "its width still follows the column";
	// The last child sits on the bottom border, at 0.005.
	EXPECT_FLOAT_EQ(bottom->GetPos()[1], 0.005f);
	EXPECT_GT(top->GetPos()[1], bottom->GetPos()[1]) << "the first child is at the top";
	EXPECT_FLOAT_EQ(top->GetSize()[1], 1.0f - 0.01f - 0.005f - 0.1f) << "weights play no part in a column";
}

TEST_F(WidgetsTest, ButtonClicksOnlyOnAnUncancelledPressAndRelease)
{
	// The window spans 0.2 to 0.5 on both axes, so 0.3 hits the button and 0.9 misses the window
	// altogether.
	const int inX = PixelX(0.3f), inY = PixelY(0.3f);
	const int outX = PixelX(0.9f), outY = PixelY(0.9f);
	struct Case {
		std::vector<SDL_Event> events;
		int clicks;
		const char* why;
	} cases[] = {
	    {{MouseButton(true, inX, inY), MouseButton(false, inX, inY)}, 1, "press and release on it"},
	    {{MouseButton(true, inX, inY), Motion(outX, outY), Motion(inX, inY), MouseButton(false, inX, inY)},
	     0,
	     "leaving cancels the press, coming back does not renew it"},
	    {{MouseButton(true, outX, outY), MouseButton(false, inX, inY)}, 0, "pressed elsewhere"},
	    {{MouseButton(true, inX, inY), MouseButton(false, outX, outY)}, 0, "released elsewhere"},
	    {{MouseButton(true, inX, inY, SDL_BUTTON_RIGHT), MouseButton(false, inX, inY, SDL_BUTTON_RIGHT)},
	     0,
	     "the right button"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		SButtonWindow w;
		MakeButtonWindow(w);
		for (const SDL_Event& e : c.events)
			Send(e);
		EXPECT_EQ(w.clicks, c.clicks);
		// Removed while w is still alive, since Clicked refers to it, and so that the next case
		// does not stack its window over this one.
		agui::gui->RmElement(w.window);
		agui::gui->Clean();
	}
}

TEST_F(WidgetsTest, OnlyTheFrontWindowReacts)
{
	SButtonWindow below, front;
	MakeButtonWindow(below);
	// Both windows cover the same rectangle, so only the order of adding decides which is in
	// front: the later one.
	MakeButtonWindow(front);
	const int x = PixelX(0.3f), y = PixelY(0.3f);
	Send(Motion(x, y));
	EXPECT_TRUE(front.button->IsHovered());
	EXPECT_FALSE(below.button->IsHovered());
	Click(x, y);
	EXPECT_EQ(front.clicks, 1);
	EXPECT_EQ(below.clicks, 0);
}

TEST_F(WidgetsTest, WindowDragsByItsTitleBarAtHalfOpacity)
{
	auto* window = new agui::Window("w");
	auto* content = new agui::GuiElement(window);
	agui::gui->AddElement(window);
	EXPECT_FLOAT_EQ(content->GetSize()[1], 0.25f) << "the content fills the area below the title bar";

	// The window is 0.3 high and its content 0.25, which leaves the title bar y from 0.45 to 0.5.
	// A press at 0.3 misses it, one at 0.48 hits it.
	Send(MouseButton(true, PixelX(0.3f), PixelY(0.3f)));
	EXPECT_FALSE(window->IsDragging()) << "a press below the title bar belongs to the contents";

	Send(MouseButton(true, PixelX(0.3f), PixelY(0.48f)));
	ASSERT_TRUE(window->IsDragging());
	EXPECT_FLOAT_EQ(window->Opacity(), 0.4f);
	EXPECT_FLOAT_EQ(content->Opacity(), 0.4f) << "the contents follow the window";
	// The mouse goes 0.1 right and 0.1 down, and the window follows from (0.2, 0.2) to (0.3, 0.1).
	// The relative y is positive because pixel rows count downward.
	Send(Motion(PixelX(0.4f), PixelY(0.38f), 100, 80));
	EXPECT_FLOAT_EQ(window->GetPos()[0], 0.3f);
	EXPECT_FLOAT_EQ(window->GetPos()[1], 0.1f);
	EXPECT_FLOAT_EQ(content->GetPos()[0], 0.3f);
	Send(MouseButton(false, PixelX(0.4f), PixelY(0.38f), SDL_BUTTON_RIGHT));
	EXPECT_FALSE(window->IsDragging()) << "any button ends the drag";
	EXPECT_FLOAT_EQ(window->Opacity(), 0.8f);

	int closes = 0;
	window->WantClose = [&closes] { ++closes; };
	Send(Key(SDLK_ESCAPE));
	EXPECT_EQ(closes, 1) << "Escape asks to close wherever the mouse is";
}

TEST_F(WidgetsTest, LineEditKeysStayWithinTheText)
{
	struct Case {
		std::string text;
		unsigned cursor;
		std::vector<SDL_Keycode> keys;
		std::string content;
		unsigned cursorAfter;
		const char* why;
	} cases[] = {
	    {"abc", 0, {SDLK_BACKSPACE}, "abc", 0, "Backspace at the start"},
	    {"abc", 3, {SDLK_DELETE}, "abc", 3, "Delete at the end"},
	    {"abc", 3, {SDLK_BACKSPACE}, "ab", 2, "Backspace takes the byte before"},
	    {"abc", 0, {SDLK_DELETE}, "bc", 0, "Delete takes the byte under"},
	    {"abc", 3, {SDLK_RIGHT, SDLK_HOME, SDLK_LEFT}, "abc", 0, "never below 0 or past the end"},
	    {"abc", 0, {SDLK_END, SDLK_RIGHT, SDLK_LEFT}, "abc", 2, "End goes to the length"},
	    {"\xc3\xa9", 2, {SDLK_LEFT, SDLK_BACKSPACE}, "\xa9", 0, "positions count bytes"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		agui::LineEdit edit;
		edit.SetFocus(true);
		edit.SetContent(c.text);
		// SetContent leaves the cursor at the end, so Left is pressed once for each byte between
		// there and the wanted start: three times for "abc" at 0, not at all at 3.
		for (std::size_t i = c.text.size(); i > c.cursor; --i)
			edit.HandleEvent(Key(SDLK_LEFT));
		for (SDL_Keycode key : c.keys)
			edit.HandleEvent(Key(key));
		EXPECT_EQ(edit.GetContent(), c.content);
		EXPECT_EQ(edit.GetCursorPos(), c.cursorAfter);
	}

	agui::LineEdit edit;
	edit.SetContent("abcdef");
	// The cursor stood at 6 after the first text and has to come back to 2, or later edits would
	// index past the end.
	edit.SetContent("ab", false);
	EXPECT_EQ(edit.GetCursorPos(), 2u) << "a shorter text brings the cursor within it";
	edit.SetCrypt(true);
	edit.SetContent("12345678");
	EXPECT_EQ(edit.ShownText(), "********");
}

TEST_F(WidgetsTest, OnlyTheFocusedEditTakesText)
{
	auto* window = new agui::Window("w");
	window->SetSize(0.6f, 0.3f);
	auto* row = new agui::HorizontalLayout(window);
	auto* left = new agui::LineEdit(row);
	auto* right = new agui::LineEdit(row);
	// The edits joined after the window got its size, so the layout is computed again before their
	// positions are read for the click.
	window->GeometryChange();
	agui::gui->AddElement(window);
	int returns = 0;
	right->DefaultAction = [&returns] { ++returns; };

	const float* p = right->GetPos();
	const float* s = right->GetSize();
	// The press alone moves the focus; no release is sent. The target is the second edit, so text
	// going to the first one by default would show up.
	Send(MouseButton(true, PixelX(p[0] + s[0] / 2), PixelY(p[1] + s[1] / 2)));
	Send(Text("hi"));
	Send(Key(SDLK_RETURN));
	EXPECT_EQ(right->GetContent(), "hi");
	EXPECT_EQ(left->GetContent(), "");
	EXPECT_EQ(returns, 1);

	agui::LineEdit alone;
	alone.SetFocus(true);
	alone.HandleEvent(Key(SDLK_ESCAPE));
	alone.HandleEvent(Text("x"));
	EXPECT_EQ(alone.GetContent(), "") << "Escape drops the focus";
}
