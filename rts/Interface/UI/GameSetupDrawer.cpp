/*
 * Draws the waiting screen before play starts, from one heap object that can delete itself. Enable
 * makes it and StartCountdown sets its timer. Draw advances that timer, then gathers the player
 * states and a status line and offers them to the Lua event handler. If a handler takes them,
 * nothing is drawn here; otherwise DrawPlayers prints them. Player data is fetched anew through
 * the hooks each time it is needed.
 */
#include "Interface/UI/GameSetupDrawer.h"

#include "Records/Setup/GameSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Interface/UI/KeyBindings.h"
#include "Interface/UI/PanelHooks.h"
#include "Interface/UI/StartPosSelecter.h"
#include "LuaHosting/EventHandler.h"
#include "Rendering/Fonts/glFont.h"
#include "Rendering/GlobalRendering.h"
#include "System/float4.h"

#include <cstdio>

namespace {
/// Start positions are chosen in the game.
constexpr std::uint32_t StartPosChooseInGame = 2;

const float4 Red(1.0f, 0.2f, 0.2f, 1.0f);
const float4 Yellow(0.8f, 0.8f, 0.2f, 1.0f);
const float4 Green(0.2f, 1.0f, 0.2f, 1.0f);
const float4 Cyan(0.0f, 0.9f, 0.9f, 1.0f);
const float4 LightRed(1.0f, 0.5f, 0.5f, 1.0f);
const float4 White(1.0f, 1.0f, 1.0f, 1.0f);

// Spectators are tested first, so their readiness never matters here. The result refers to a
// constant of this namespace, so its address stays valid when DrawPlayers hands it to the font.
const float4& NameColor(const SPanelPlayer& p)
{
	if (p.spectator)
		return p.active ? Cyan : LightRed;
	if (!p.active)
		return Red;
	return p.readyToStart ? Green : Yellow;
}
} // namespace

void GameSetupDrawer::Enable(const SPanelHooks& hooks)
{
	// A second overlay would stay in the receiver list with nothing to remove it.
	if (instance != nullptr)
		return;
	instance = new GameSetupDrawer(hooks);
}

void GameSetupDrawer::Disable()
{
	// The pointer is cleared before the destructor runs, so the check there finds nothing to do.
	// Without an overlay this deletes null, which does nothing.
	delete std::exchange(instance, nullptr);
}

void GameSetupDrawer::StartCountdown(unsigned int milliseconds)
{
	if (instance == nullptr)
		return;
	// The clock starts here, so the first Draw subtracts only the time since this call.
	instance->lastUpdateTime = tarnel_time::GetTime();
	instance->remainingTime = tarnel_time::FromMilliSecs(static_cast<std::int64_t>(milliseconds));
}

GameSetupDrawer::GameSetupDrawer(const SPanelHooks& hooks) : CInputReceiver(FRONT), hooks(hooks)
{
	// The pointer is not kept: the other methods look for the chooser through
	// CStartPosSelecter::selector. A replay gets no chooser.
	if (gameSetup != nullptr && !gameSetup->hostDemo && gameSetup->startPosType == StartPosChooseInGame)
		new CStartPosSelecter(hooks);
}

GameSetupDrawer::~GameSetupDrawer()
{
	if (instance == this)
		instance = nullptr;
}

std::vector<std::pair<int, std::string>> GameSetupDrawer::PlayerStates() const
{
	std::vector<std::pair<int, std::string>> states;
	const std::vector<SPanelPlayer> players = hooks.players();
	for (std::size_t i = 0; i < players.size(); ++i) {
		const SPanelPlayer& p = players[i];
		// Being inactive outranks the rest, and a spectator counts as ready whatever its flag
		// says.
		const char* state = !p.active ? "missing" : ((p.spectator || p.readyToStart) ? "ready" : "notready");
		states.emplace_back(static_cast<int>(i), state);
	}
	return states;
}

std::string GameSetupDrawer::StatusLine() const
{
	if (remainingTime > tarnel_time()) {
		char buf[32];
		// Whole seconds, rounded down: 2500 ms left shows 2, and the last second shows 0.
		std::snprintf(buf, sizeof(buf), "%i", static_cast<int>(remainingTime.ToNanoSecsi() / 1000000000));
		return std::string("Starting in ") + buf;
	}
	const std::vector<SPanelPlayer> players = hooks.players();
	const int me = (gu != nullptr) ? gu->myPlayerNum : -1;
	const bool meReady = me >= 0 && std::size_t(me) < players.size() &&
	                     (players[std::size_t(me)].spectator || players[std::size_t(me)].readyToStart);
	// With fixed or random start positions there is nothing to choose: the player waits.
	if (!meReady && CStartPosSelecter::selector != nullptr)
		return "Choose start pos";
	if (!hooks.hostsServer())
		return "Waiting for players";
	const CKeyBindings::HotkeyList& keys = keyBindings.GetHotkeys("forcestart");
	return "Waiting for players, press " + (keys.empty() ? std::string("<none>") : keys.front()) + " to force start";
}

void GameSetupDrawer::Draw()
{
	if (remainingTime > tarnel_time()) {
		const tarnel_time now = tarnel_time::GetTime();
		// Real time between draws is taken off: 3000 ms left and 20 ms since the last draw give
		// 2980.
		remainingTime -= now - lastUpdateTime;
		lastUpdateTime = now;
		if (remainingTime <= tarnel_time()) {
			// Gone: nothing of this object may be touched any more.
			Disable();
			return;
		}
	}
	const std::vector<std::pair<int, std::string>> states = PlayerStates();
	const std::string status = StatusLine();

	CStartPosSelecter* chooser = CStartPosSelecter::selector;
	// Without a chooser there is nothing to confirm, so this starts true. With one it starts
	// false, and Ready is called below only if the handler turned it true.
	bool ready = (chooser == nullptr);
	if (eventHandler.GameSetup(status, ready, states)) {
		if (chooser != nullptr) {
			chooser->readyButtonShown = false;
			if (ready)
				chooser->Ready(true);
		}
		return;
	}
	if (chooser != nullptr)
		chooser->readyButtonShown = true;
	DrawPlayers(status);
}

void GameSetupDrawer::DrawPlayers(const std::string& status) const
{
	if (font == nullptr || globalRendering == nullptr)
		return;
	CglFont& f = *font;
	const std::vector<SPanelPlayer> players = hooks.players();
	const float n = static_cast<float>(players.size());
	const float h = f.GetLineHeight() * f.GetSize() * globalRendering->pixelY;
	const float size = static_cast<float>(f.GetSize());

	f.Begin(false);
	f.SetColors(nullptr, nullptr);
	f.glPrint(0.3f, 0.7f, 1.0f, FONT_OUTLINE | FONT_SCALE | FONT_NORM, status);
	// One row more than there are players: the last is the header, which must not index the list.
	// With four players and h at 0.02 the names start at y 0.46 and the header lands at 0.54.
	for (std::size_t i = 0; i <= players.size(); ++i) {
		const float y = 0.5f - 0.5f * h * n + float(i) * h;
		const bool header = (i == players.size());
		const float4& color = header ? White : NameColor(players[i]);
		f.SetTextColor(&color);
		f.glPrint(10.0f * globalRendering->pixelX, y, size, FONT_OUTLINE | FONT_NORM,
		          header ? std::string("Players:") : players[i].name);
	}
	f.End();
}
