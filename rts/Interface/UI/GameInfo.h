// The game-information window: a two-column table in the middle of the view
// listing the replay, the engine version, the speed, the map's physics and
// size, the map and game names, the path finder and whether cheats are on.
// At most one, reached through Enable, Disable and IsActive; Escape or a click
// on it closes it. Main thread only. Unsynced.
#pragma once

#include "Interface/UI/InputReceiver.h"
#include "System/Rectangle.h"

#include <string>
#include <vector>

class CGameInfo : public CInputReceiver {
public:
	/// One cell, measured once with the default font.
	struct FontString {
		explicit FontString(const char* s) : FontString(std::string(s)) {}
		explicit FontString(std::string s);
		explicit FontString(bool b);
		explicit FontString(float f);

		std::string text;
		/// Fractions of the view.
		float width = 0.0f;
		float height = 0.0f;

	private:
		void CalcDimensions();
	};

	static void Enable();
	static void Disable();
	static bool IsActive();
	static CGameInfo* GetInstance();

	bool KeyPressed(int keyCode, int scanCode, bool isRepeat) override;
	bool MousePress(int x, int y, int button) override;
	void MouseRelease(int x, int y, int button) override;
	bool IsAbove(int x, int y) override;
	void Draw() override;
	std::string GetTooltip(int, int) override { return "Game Information"; }

	const std::vector<FontString>& GetLabels() const { return labels; }
	const std::vector<FontString>& GetValues() const { return values; }
	const TRectangle<float>& GetBox() const { return box; }
	/// Replaces the cheats cell and lays the window out, as every Draw does first.
	void Layout();

private:
	CGameInfo();
	~CGameInfo() override;

	TRectangle<float> box = {0.5f, 0.5f, 0.5f, 0.5f};
	std::vector<FontString> labels;
	std::vector<FontString> values;
};
