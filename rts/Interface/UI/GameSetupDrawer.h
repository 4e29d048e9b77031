// The overlay between the end of loading and the start of play: the local
// player's status line or the start countdown, and every player's name
// coloured by readiness; a Lua interface may take the screen over through the
// GameSetup call-in. At most one, `GameSetupDrawer::instance`, made and
// removed by the game (and by itself when the countdown ends). Main thread
// only. Unsynced.
#pragma once

#include "Interface/UI/InputReceiver.h"
#include "Interface/UI/PanelHooks.h"
#include "System/Misc/TarnelTime.h"

#include <string>
#include <utility>
#include <vector>

class GameSetupDrawer : public CInputReceiver {
public:
	/// A second call while an overlay exists keeps that one; the hooks go on to its chooser.
	static void Enable(const SPanelHooks& hooks = {});
	static void Disable();
	/// Starts (or restarts) the countdown; ignored without an overlay.
	static void StartCountdown(unsigned int milliseconds);

	void Draw() override;

	/// The status line as the next Draw would show it (the countdown is not advanced).
	std::string StatusLine() const;
	/// (player number, "missing" / "ready" / "notready") for every player.
	std::vector<std::pair<int, std::string>> PlayerStates() const;

	static inline GameSetupDrawer* instance = nullptr;

private:
	explicit GameSetupDrawer(const SPanelHooks& hooks);
	~GameSetupDrawer() override;

	void DrawPlayers(const std::string& status) const;

	tarnel_time remainingTime;
	tarnel_time lastUpdateTime;
	SPanelHooks hooks;
};
