/*
 * Fills a table of small functions through which the panels question the game, and keeps the
 * switched panels matched to the actions' record. The functions capture nothing and look up the
 * globals on each call, so one table goes on working while the game, the camera or the server
 * comes and goes. FollowPresentation has to be called repeatedly, since it finds changes by
 * comparing the record with what its statics kept from the call before.
 */
#include "Game/View/PanelGameHooks.h"

#include "Game/Actions/PresentationTargets.h"
#include "Game/Camera.h"
#include "Game/Game.h"
#include "Game/InMapDraw.h"
#include "Game/Players/Player.h"
#include "Game/Players/PlayerHandler.h"
#include "Interface/UI/EndGameBox.h"
#include "Interface/UI/GameInfo.h"
#include "Interface/UI/InfoConsole.h"
#include "Interface/UI/InputReceiver.h"
#include "Interface/UI/PanelHooks.h"
#include "Interface/UI/ProfileDrawer.h"
#include "Net/Server/GameServer.h"
#include "System/InstalledHooks.h"
#include "Interface/UIDocs/Backend.h"

namespace PanelGameHooks {
SPanelHooks Panels()
{
	SPanelHooks h;
	h.loadDone = [] { return game != nullptr && game->IsLoadDone(); };
	// With no active camera the panels get a default position here and a far plane distance of 0
	// below, so a caller need not test for a camera first.
	h.cameraPos = [] {
		const CCamera* cam = CCamera::GetActive();
		return (cam != nullptr) ? cam->GetPos() : float3();
	};
	h.farPlaneDist = [] {
		const CCamera* cam = CCamera::GetActive();
		return (cam != nullptr) ? cam->frustum.scales.w : 0.0f;
	};
	h.sendErase = [](const float3& pos) {
		if (inMapDrawer != nullptr)
			inMapDrawer->SendErase(pos);
	};
	h.players = [] {
		std::vector<SPanelPlayer> players;
		for (const CPlayer& p : playerHandler.players)
			players.push_back({p.name, p.team, p.active, p.spectator, p.readyToStart, p.currentStats});
		return players;
	};
	h.hostsServer = [] { return gameServer != nullptr; };
	h.save = [](const std::string& fileName, const std::string& saveArgs) {
		if (game != nullptr)
			game->Save(fileName, saveArgs);
	};
	h.totalGameTime = [] { return (game != nullptr) ? game->totalGameTime : 0.0f; };
	return h;
}

void Install()
{
	// The receiver under the pointer is the documents' bridge while a document holds it.
	InstallHooks(SReceiverDocumentsHooks{
	    []() -> CInputReceiver* { return RmlGui::IsMouseInteractingWith() ? RmlGui::GetInputReceiver() : nullptr; }});
}

void Reset()
{
	// Empty hooks take the place of the lambda that Install put in.
	InstallHooks(SReceiverDocumentsHooks{});
	CGameInfo::Disable();
	ProfileDrawer::SetEnabled(false);
}

void FollowPresentation(SPresentationState& state)
{
	// The console's own switch starts from its geometry; the action's changes reach it.
	static bool consoleSwitch = state.consoleEnabled;
	if (state.consoleEnabled != consoleSwitch && infoConsole != nullptr)
		infoConsole->enabled = state.consoleEnabled;
	consoleSwitch = state.consoleEnabled;
	static bool gameInfoOpen = false;
	// Open at the end of the last call but closed now means something else closed the window. The
	// switch is cleared before the comparison below, which would otherwise open the window again.
	if (gameInfoOpen && !CGameInfo::IsActive())
		state.gameInfoShown = false;
	if (state.gameInfoShown != CGameInfo::IsActive()) {
		if (state.gameInfoShown)
			CGameInfo::Enable();
		else
			CGameInfo::Disable();
	}
	gameInfoOpen = CGameInfo::IsActive();
	CEndGameBox::enabledMode = state.endGraphMode;
	if (state.profilerOverlay != ProfileDrawer::IsEnabled())
		ProfileDrawer::SetEnabled(state.profilerOverlay);
}
} // namespace PanelGameHooks
