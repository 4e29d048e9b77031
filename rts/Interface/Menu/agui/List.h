// A scrollable list of names of the start menu's toolkit: a selected row,
// keyboard navigation, a typed prefix filter, double-click and a scrollbar
// thumb that can be dragged. The list owns its names and its two alternate
// filtered lists. Main thread only. Unsynced.
#pragma once

#include "Interface/Menu/agui/GuiElement.h"
#include "System/Misc/TarnelTime.h"

#include <functional>
#include <string>
#include <vector>

namespace agui {

class List : public GuiElement {
public:
	/// The text as a row shows it: cut at the end with "..." where the default font would
	/// run it past `width` (a share of the screen's width). Unchanged without a font.
	static std::string FitToWidth(const std::string& text, float width);

	using Clock = tarnel_time (*)();

	explicit List(GuiElement* parent = nullptr);

	/// The description is not kept; the name is measured with the font (which caches it).
	void AddItem(const std::string& name, const std::string& description);
	/// Empties the full list only: a filtered view stays until the next filter.
	void RemoveAllItems();
	void SetFocus(bool focus) { hasFocus = focus; }
	bool HasFocus() const { return hasFocus; }
	/// The selected entry of the shown list; empty when there is none.
	std::string GetCurrentItem() const;
	/// Selects the first equal entry of the full list; false (nothing changes) when there is none.
	bool SetCurrentItem(const std::string& name);

	/// Rows that fit, at least 1.
	int NumDisplay() const;
	/// The window height in pixels times the inner height in view units.
	float ScaleFactor() const;
	void UpdateTopIndex();
	void UpOne();
	void DownOne();
	void UpPage();
	void DownPage();
	void ScrollUpOne();
	void ScrollDownOne();
	void CenterSelected();
	/// Applies the query to the full list (reset) or to the shown one; false when nothing matches.
	bool Filter(bool reset);
	/// Re-applies a non-empty query to the full list, keeping the scroll position.
	void RefreshQuery();
	bool KeyPressed(int key, bool isRepeat);
	void MouseMove(int x, int y, int dx, int dy, int button);
	bool MousePress(int x, int y, int button);
	void MouseRelease(int x, int y, int button);
	/// Row and scrollbar hit test at the stored mouse position; true when a row was hit.
	bool MouseUpdate(int x, int y);

	const std::vector<std::string>& ShownItems() const { return *filteredItems; }
	const std::vector<std::string>& AllItems() const { return items; }
	int GetPlace() const { return place; }
	int GetTopIndex() const { return topIndex; }
	const std::string& GetQuery() const { return query; }
	const GuiElement& GetScrollbar() const { return scrollbar; }
	float GetItemHeight() const { return itemHeight; }

	/// Run on double-click and on Return.
	std::function<void()> FinishSelection;
	/// The double-click's clock (tests give theirs); the last click is taken as now.
	void SetClock(Clock clock_)
	{
		clock = clock_;
		clickedTime = clock();
	}
	std::string tooltip = "No tooltip defined";

protected:
	void DrawSelf() override;
	bool HandleEventSelf(const SDL_Event& event) override;

private:
	bool HandleButtonDown(const SDL_MouseButtonEvent& button);
	bool HandleWheel(const SDL_MouseWheelEvent& wheel);
	/// The first row's rectangle (room left for a scrollbar when one was shown).
	void FirstRow(GuiElement& row) const;
	/// The rows drawn.
	int DrawRows(GuiElement& row);
	void DrawScrollbar(const GuiElement& row, int drawn);
	int LastIndex() const { return int(filteredItems->size()) - 1; }

	Clock clock = &tarnel_time::GetTime;
	std::vector<std::string> items;
	tarnel_time clickedTime;
	int place = 0;
	bool activeMousePress = false;
	float mx = 0.0f;
	float my = 0.0f;
	float borderSpacing = 0.005f;
	float itemSpacing = 0.0f;
	float itemHeight = 0.04f;
	bool hasFocus = true;
	int topIndex = 0;
	/// The thumb; a size of (-1, -1) means no scrollbar.
	GuiElement scrollbar;
	bool activeScrollbar = false;
	float scrollbarGrabPos = 0.0f;
	std::string query;
	/// items itself or one of the alternates; a filter writes the alternate not shown.
	std::vector<std::string>* filteredItems;
	std::vector<std::string> temp1;
	std::vector<std::string> temp2;
};

} // namespace agui
