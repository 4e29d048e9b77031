// The list widget without drawing: the typed filter, the keys, the selection
// by name and the double-click, on a list that fills the whole view.
#include "Interface/Menu/agui/List.h"

#include "MenuTestEnv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace menutest;

namespace {
// The clock of every list from MakeList. It is shared by the cases and never set back, so a case
// steps it forward from wherever it stands instead of assuming a start value.
tarnel_time fakeNow = tarnel_time::FromSecs(100);

class ListTest : public MenuTest {
protected:
	// Makes a list over the whole view that reads the fake clock. The root owns it once added: the
	// caller must not delete it, only hand it to RmElement or leave it to the fixture.
	agui::List* MakeList(const std::vector<std::string>& names)
	{
		auto* list = new agui::List();
		list->SetSize(1.0f, 1.0f);
		list->SetClock([] { return fakeNow; });
		for (const std::string& name : names)
			list->AddItem(name, "");
		agui::gui->AddElement(list);
		agui::gui->Clean();
		list->UpdateTopIndex();
		return list;
	}
	/// The pixel in the middle of the shown row.
	static std::pair<int, int> RowPixel(const agui::List& list, int row)
	{
		// 0.005 is the list's inner border. With y pointing up, row 0's middle lies half a row
		// height under the top and each later row one height lower, so y falls as the row number
		// grows.
		const float top = 1.0f - 0.005f;
		const float y = top - (float(row) + 0.5f) * list.GetItemHeight();
		return {PixelX(0.5f), PixelY(y)};
	}
};
} // namespace

TEST_F(ListTest, TypingNarrowsAndAFailedLetterIsDropped)
{
	agui::List* list = MakeList({"Map1", "Mod", "map2"});
	// After "m" all three names still match. The "a" then drops "Mod" and keeps both spellings of
	// "map", because the filter ignores case.
	for (SDL_Keycode key : {SDLK_m, SDLK_a})
		Send(Key(key));
	EXPECT_EQ(list->ShownItems(), (std::vector<std::string>{"Map1", "map2"}));
	Send(Key(SDLK_x));
	EXPECT_EQ(list->GetQuery(), "ma") << "a letter that leaves no match is dropped";
	EXPECT_EQ(list->ShownItems(), (std::vector<std::string>{"Map1", "map2"}));

	// The query holds two letters, so the third Backspace arrives when it is already empty.
	for (int i = 0; i < 3; ++i)
		Send(Key(SDLK_BACKSPACE));
	EXPECT_EQ(list->GetQuery(), "");
	EXPECT_EQ(list->ShownItems(), (std::vector<std::string>{"Map1", "Mod", "map2"}))
	    << "Backspace with an empty query shows every entry again";
}

TEST_F(ListTest, FilterKeepsTheSelectedEntry)
{
	agui::List* list = MakeList({"alpha", "beta", "bravo", "gamma"});
	ASSERT_TRUE(list->SetCurrentItem("bravo"));
	EXPECT_FALSE(list->SetCurrentItem("none"));
	EXPECT_EQ(list->GetCurrentItem(), "bravo") << "an unknown name leaves the selection";
	Send(Key(SDLK_b));
	EXPECT_EQ(list->GetCurrentItem(), "bravo");
	// The place counts shown entries: "bravo" is third in the full list but second among "beta"
	// and "bravo", hence 1.
	EXPECT_EQ(list->GetPlace(), 1);

	list->RemoveAllItems();
	EXPECT_EQ(list->ShownItems().size(), 2u) << "a filtered view stays until the next filter";
}

TEST_F(ListTest, KeysMoveWithinTheShownEntries)
{
	agui::List* list = MakeList({"a", "b", "c"});
	struct Case {
		SDL_Keycode key;
		int place;
		const char* why;
	} cases[] = {
	    {SDLK_UP, 0, "Up at 0 stays"},   {SDLK_DOWN, 1, "Down"},      {SDLK_PAGEDOWN, 2, "Page down to the last"},
	    {SDLK_PAGEDOWN, 2, "and stays"}, {SDLK_PAGEUP, 0, "Page up"},
	};
	// The keys act on one list in turn, so each expected place builds on the one before: 0, 1, 2,
	// 2, 0.
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		Send(Key(c.key));
		EXPECT_EQ(list->GetPlace(), c.place);
	}
	int finished = 0;
	list->FinishSelection = [&finished] { ++finished; };
	Send(Key(SDLK_ESCAPE));
	Send(Key(SDLK_RETURN));
	EXPECT_EQ(finished, 0) << "Escape dropped the focus";
}

TEST_F(ListTest, ASecondClickWithin250MsFinishes)
{
	struct Case {
		int secondRow;
		int gapMs;
		int finishes;
		const char* why;
	} cases[] = {
	    {0, 200, 1, "the same row 200 ms later"},
	    {0, 300, 0, "the same row 300 ms later"},
	    {1, 100, 0, "another row only selects it"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		agui::List* list = MakeList({"a", "b", "c"});
		int finished = 0;
		list->FinishSelection = [&finished] { ++finished; };
		const auto [x0, y0] = RowPixel(*list, 0);
		const auto [x1, y1] = RowPixel(*list, c.secondRow);
		// A full second on the shared clock keeps this case's first click from pairing with an
		// earlier one.
		fakeNow += tarnel_time::FromSecs(1);
		Send(Motion(x0, y0));
		Click(x0, y0);
		EXPECT_EQ(list->GetPlace(), 0);
		// The gap is measured on the fake clock alone: 200 ms is inside the limit of 250, 300 ms
		// is past it, and neither depends on how fast the test runs.
		fakeNow += tarnel_time::FromMilliSecs(c.gapMs);
		Send(Motion(x1, y1));
		Click(x1, y1);
		EXPECT_EQ(finished, c.finishes);
		EXPECT_EQ(list->GetPlace(), c.secondRow);
		// The list fills the view, so it has to go before the next case's list can be the one the
		// clicks reach.
		agui::gui->RmElement(list);
		agui::gui->Clean();
	}
}

TEST_F(ListTest, AListSqueezedToNothingShowsOneRow)
{
	// This list lives on the stack and is never added to the root, which would delete it.
	agui::List list;
	// A height of zero has room for no row, yet the count is held at 1. A page therefore still
	// moves by one entry, here from 0 to 1.
	list.SetSize(0.5f, 0.0f);
	list.UpdateTopIndex();
	EXPECT_EQ(list.NumDisplay(), 1);
	list.AddItem("a", "");
	list.AddItem("b", "");
	list.DownPage();
	EXPECT_EQ(list.GetPlace(), 1);
}
