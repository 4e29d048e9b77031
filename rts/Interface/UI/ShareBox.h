// The share dialog: two sliders choose the fractions of the stored metal and
// energy to give, a check box adds the selected units, a scrolled list picks
// the receiving team; "Ok" gives and closes, "Apply" gives, "Cancel" closes.
// It sits at the front of the receiver list and deletes itself on Ok, Cancel
// or Escape. Main thread only. Unsynced.
#pragma once

#include "Interface/UI/InputReceiver.h"
#include "System/Rectangle.h"

#include <string>

class CShareBox : public CInputReceiver {
public:
	CShareBox();

	bool KeyPressed(int keyCode, int scanCode, bool isRepeat) override;
	bool MousePress(int x, int y, int button) override;
	void MouseMove(int x, int y, int dx, int dy, int button) override;
	void MouseRelease(int x, int y, int button) override;
	bool IsAbove(int x, int y) override;
	void Draw() override;
	std::string GetTooltip(int x, int y) override;

	int GetShareTargetTeam() const { return shareTargetTeam; }
	float GetMetalShare() const { return metalShare; }
	float GetEnergyShare() const { return energyShare; }
	bool SharesUnits() const { return shareUnits; }
	bool ListScrolls() const { return listScrolls; }
	int GetFirstListedTeam() const { return firstListedTeam; }
	const TRectangle<float>& GetDialogBox() const { return dialogBox; }
	/// The areas by name, relative to the dialog's corner.
	const TRectangle<float>& GetOkButton() const { return okButton; }
	const TRectangle<float>& GetCancelButton() const { return cancelButton; }
	const TRectangle<float>& GetApplyButton() const { return applyButton; }
	const TRectangle<float>& GetTeamList() const { return teamList; }
	const TRectangle<float>& GetShareUnitsBox() const { return shareUnitsBox; }
	const TRectangle<float>& GetMetalBar() const { return metalBar; }
	const TRectangle<float>& GetEnergyBar() const { return energyBar; }
	const TRectangle<float>& GetScrollTrack() const { return scrollTrack; }
	const TRectangle<float>& GetScrollThumb() const { return scrollThumb; }

	/// The receiver of the last share sent; seeds the next dialog.
	static inline int lastShareTeam = 0;
	static constexpr float RowHeight = 0.025f;

private:
	bool InArea(float mx, float my, const TRectangle<float>& r) const { return InBox(mx, my, dialogBox + r); }
	bool OnAnyArea(float mx, float my) const;
	float SliderValue(float mx, const TRectangle<float>& bar) const;
	void SelectTeamAt(float my);
	void Share();
	void UpdateThumb();
	void DrawTexts() const;

	TRectangle<float> dialogBox = {0.34f, 0.18f, 0.66f, 0.82f};
	TRectangle<float> okButton = {0.22f, 0.02f, 0.30f, 0.06f};
	TRectangle<float> cancelButton = {0.02f, 0.02f, 0.10f, 0.06f};
	TRectangle<float> applyButton = {0.12f, 0.02f, 0.20f, 0.06f};
	TRectangle<float> teamList = {0.02f, 0.25f, 0.30f, 0.62f};
	TRectangle<float> shareUnitsBox = {0.01f, 0.07f, 0.05f, 0.12f};
	TRectangle<float> metalBar = {0.02f, 0.205f, 0.30f, 0.215f};
	TRectangle<float> energyBar = {0.02f, 0.145f, 0.30f, 0.155f};
	TRectangle<float> scrollTrack = {0.28f, 0.25f, 0.30f, 0.62f};
	TRectangle<float> scrollThumb = {0.28f, 0.59f, 0.30f, 0.62f};
	int shareTargetTeam = -1;
	float metalShare = 0.0f;
	float energyShare = 0.0f;
	bool shareUnits = false;
	bool draggingEnergy = false;
	bool draggingMetal = false;
	bool draggingDialog = false;
	int firstListedTeam = 0;
	int visibleRows = 14;
	bool draggingThumb = false;
	float thumbGrabOffset = 0.0f;
	bool listScrolls = false;
};
