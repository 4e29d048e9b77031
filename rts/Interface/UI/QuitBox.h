// The quit dialog: resign and keep watching, save, give everything to a team
// picked from a scrolled list, return to the menu, quit, or cancel. It sits at
// the front of the receiver list and deletes itself when a button is released
// or Escape is pressed; callers never touch it after handing it input. Main
// thread only. Unsynced.
#pragma once

#include "Interface/UI/InputReceiver.h"
#include "Interface/UI/PanelHooks.h"
#include "System/Rectangle.h"

#include <string>

class CQuitBox : public CInputReceiver {
public:
	/// Saves through the hooks' `save`.
	explicit CQuitBox(const SPanelHooks& hooks = {});

	bool KeyPressed(int keyCode, int scanCode, bool isRepeat) override;
	bool MousePress(int x, int y, int button) override;
	void MouseMove(int x, int y, int dx, int dy, int button) override;
	void MouseRelease(int x, int y, int button) override;
	bool IsAbove(int x, int y) override;
	void Draw() override;
	std::string GetTooltip(int x, int y) override;

	/// "Saves/<local time>_<game>_<map>.qsf", the names made safe as file names.
	static std::string SaveFileName(const std::string& timeText, const std::string& gameName,
	                                const std::string& mapName);

	/// Whether the button of this index (Resign 0, Save 1, give away 2, the others after) can
	/// do anything here: a spectator, a replay's viewer among them, neither resigns nor gives
	/// away, and a replay is not saved. The others are greyed out and do nothing.
	static bool IsOffered(int button);

	int GetShareTargetTeam() const { return shareTargetTeam; }
	int GetFirstListedTeam() const { return firstListedTeam; }
	bool ListScrolls() const { return listScrolls; }
	const TRectangle<float>& GetDialogBox() const { return dialogBox; }
	/// The areas by name, relative to the dialog's corner.
	const TRectangle<float>& GetResignButton() const { return resignButton; }
	const TRectangle<float>& GetSaveButton() const { return saveButton; }
	const TRectangle<float>& GetGiveAwayButton() const { return giveAwayButton; }
	const TRectangle<float>& GetTeamList() const { return teamList; }
	const TRectangle<float>& GetQuitToMenuButton() const { return quitToMenuButton; }
	const TRectangle<float>& GetQuitToSystemButton() const { return quitToSystemButton; }
	const TRectangle<float>& GetCancelButton() const { return cancelButton; }
	const TRectangle<float>& GetScrollTrack() const { return scrollTrack; }
	const TRectangle<float>& GetScrollThumb() const { return scrollThumb; }

	static constexpr float RowHeight = 0.025f;

private:
	SPanelHooks hooks;
	bool InArea(float mx, float my, const TRectangle<float>& r) const { return InBox(mx, my, dialogBox + r); }
	/// The six buttons in hit-test order: resign, save, give away, cancel, to menu, to system.
	int ButtonAt(float mx, float my) const;
	bool OnAnyArea(float mx, float my) const;
	bool Selectable(int team) const;
	void UpdateThumb();
	void OnRelease(int button);

	TRectangle<float> dialogBox = {0.34f, 0.18f, 0.66f, 0.84f};
	TRectangle<float> resignButton = {0.02f, 0.53f, 0.30f, 0.57f};
	TRectangle<float> saveButton = {0.02f, 0.48f, 0.30f, 0.53f};
	TRectangle<float> giveAwayButton = {0.02f, 0.43f + 0.01f, 0.30f, 0.48f};
	TRectangle<float> teamList = {0.02f, 0.14f + 0.01f, 0.30f, 0.43f};
	TRectangle<float> quitToMenuButton = {0.02f, 0.10f, 0.30f, 0.14f};
	TRectangle<float> quitToSystemButton = {0.02f, 0.06f, 0.30f, 0.10f};
	TRectangle<float> cancelButton = {0.02f, 0.02f, 0.30f, 0.06f};
	TRectangle<float> scrollTrack = {0.28f, 0.11f, 0.30f, 0.43f};
	TRectangle<float> scrollThumb = {0.28f, 0.40f, 0.30f, 0.43f};
	int shareTargetTeam = 0;
	bool noLivingAllies = true;
	bool draggingDialog = false;
	int firstListedTeam = 0;
	int visibleRows = 11;
	bool draggingThumb = false;
	float thumbGrabOffset = 0.0f;
	bool listScrolls = false;
};
