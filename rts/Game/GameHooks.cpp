#include "Game/GameHooks.h"

#include "ExternalAI/AIHost.h"
#include "Game/Game.h"
#include "Game/GameView.h"
#include "Game/Players/Player.h"
#include "Game/Players/PlayerHandler.h"
#include "Interface/SelectedUnitsHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Interface/UI/CursorIcons.h"
#include "LuaHosting/EventHandler.h"
#include "LuaSynced/LuaHandleSynced.h"
#include "LuaSynced/LuaRules.h"
#include "LuaSynced/LuaUIHooks.h"
#include "LuaUnsynced/LuaUnsyncedCtrl.h"
#include "Map/MapInfo.h"
#include "Net/Server/GameServer.h"
#include "Rendering/LineDrawer.h"
#include "Sim/Projectiles/ExplosionGenerator.h"
#include "Sim/Projectiles/ExplosionListener.h"
#include "Sim/Rules/CommonDefHandler.h"
#include "Sim/Units/Scripts/CobDeferredCallin.h"
#include "Sim/Units/Scripts/CobEngine.h"
#include "Sim/Units/Unit.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/GameHelper.h"
#include "System/Exceptions.h"
#include "System/InstalledHooks.h"
#include "Interface/Save/GameStateCollector.h"
#include "Sound/GameSoundIds.h"
#include "System/Sound/ISound.h"
#include "Sound/UnitSoundPlayer.h"

#include <algorithm>
#include <set>
#include <vector>

namespace {
bool HasRules()
{
	return luaRules != nullptr;
}

/// The rules' synced half answers a script's call; args holds 10 values.
bool Cob2Lua(const LuaHashString& name, const CUnit* unit, int argCount, int* args)
{
	if (luaRules == nullptr)
		return false;
	luaRules->GetSyncedHandle().Cob2Lua(name, unit, argCount, args);
	return true;
}

/// A frame's deferred calls of one name: the rules' unsynced half, then the user interface.
void Cob2LuaBatch(const LuaHashString& name, const std::vector<CCobDeferredCallin>& callins)
{
	if (luaRules != nullptr) {
		if (CUnsyncedLuaHandle* unsynced = luaRules->GetUnsyncedHandle(); unsynced != nullptr)
			unsynced->Cob2LuaBatch(name, callins);
	}
	GameView().Cob2LuaBatch(name, callins);
}

/// What the game offers its skirmish AIs: its command text, the replies of the rules'
/// unsynced half and of the user interface, the command line drawer with its icons, the
/// game rules parameters, the players' teams, the local selection and what the game view
/// shows. The synced half is not asked: it runs on the
/// AI's host alone, and anything it changed there would split the game.
class CGameAIHost : public IAIHost {
public:
	bool ProcessCommandText(const std::string& text) override
	{
		return game != nullptr && game->ProcessCommandText(text);
	}
	std::optional<std::string> CallLua(bool ui, int team, const char* data, int size) override
	{
		CLuaHandle* handle = ui ? InstalledHooks<SLuaUIHooks>().handle() : nullptr;
		if (!ui && luaRules != nullptr)
			handle = luaRules->GetUnsyncedHandle();
		if (handle == nullptr)
			return std::nullopt;
		std::size_t outSize = 0;
		const char* reply = handle->RecvSkirmishAIMessage(team, data, size, &outSize);
		if (reply == nullptr)
			return std::nullopt;
		return std::string(reply, outSize);
	}
	void LineDrawerSetLast(const float3& pos, const AIColor& color, bool restart) override
	{
		// The drawer copies the colour: the AI's array is gone after the call.
		if (restart)
			lineDrawer.StartPath(pos, color.data());
		else
			lineDrawer.Break(pos, color.data());
	}
	void LineDrawerDrawLine(const float3& pos, const AIColor& color) override
	{
		lineDrawer.DrawLine(pos, color.data());
	}
	void LineDrawerAddIcon(int commandId, const float3* pos) override
	{
		cursorIcons.AddIcon(commandId, (pos != nullptr) ? *pos : lineDrawer.GetLastPos());
	}
	void LineDrawerRestart() override { lineDrawer.Restart(); }
	// What the view shows and its debug drawer: the game view answers, the null one as a
	// program without a view does.
	int DebugDraw(int team, const SAIDebugDrawRecord& record) override
	{
		return GameView().AIHostView().DebugDraw(team, record);
	}
	bool DebugDrawEnabled() const override { return GameView().AIHostView().DebugDrawEnabled(); }
	bool DebugDrawing() const override { return GameView().AIHostView().DebugDrawing(); }
	std::optional<float3> MouseMapPos() const override { return GameView().AIHostView().MouseMapPos(); }
	bool SphereInView(const float3& pos, float radius) const override
	{
		return GameView().AIHostView().SphereInView(pos, radius);
	}
	void AddTempDrawUnit(int unitDefId, int team, int facing, int timeoutFrame, const float3& pos, float rotation,
	                     bool transparent, bool drawBorder) override
	{
		eventHandler.AITempDrawUnitAdded(unitDefId, team, facing, timeoutFrame, pos, rotation, transparent, drawBorder);
	}
	const LuaRulesParams::Param* GameRulesParam(const std::string& name) const override
	{
		const auto it = CSplitLuaHandle::gameParams.find(name);
		return (it != CSplitLuaHandle::gameParams.end()) ? &it->second : nullptr;
	}
	bool HostsGameServer() const override { return gameServer != nullptr; }

	std::vector<int> SelectedUnitIds() const override
	{
		const SelectedUnitSet& selected = selectedUnitsHandler.selectedUnits;
		return std::vector<int>(selected.begin(), selected.end());
	}
	int PlayerTeam(int player) const override
	{
		if (player < 0 || player >= playerHandler.NumPlayers())
			return -1;
		const CPlayer* p = playerHandler.Player(player);
		return (p == nullptr || p->spectator) ? -1 : p->team;
	}
};

CGameAIHost gameAIHost;

// LuaUI hears of every weapon's explosion as a shock front; what it does with one is
// drawing, so the listener runs after everything the explosion changed.
class CShockFrontListener : public IExplosionListener {
public:
	void ExplosionOccurred(const CExplosionParams& params) override
	{
		if (params.weaponDef == nullptr)
			return;
		GameView().ShockFront(params.pos, params.weaponDef->cameraShake, std::max(1.0f, params.damageAreaOfEffect));
	}
};
CShockFrontListener shockFrontListener;

// What the unsynced API's orders, selection and messages reach of the local player.
SLuaLocalPlayerHooks LocalPlayerHooks()
{
	SLuaLocalPlayerHooks h;
	h.controlsTeam = [](int team) {
		const CPlayer* player = gu->GetMyPlayer();
		return player != nullptr && player->controlledTeams.count(team) != 0;
	};
	h.giveCommand = [](const Command& c) { selectedUnitsHandler.GiveCommand(c, true); };
	h.selection = []() -> const SelectedUnitSet* { return &selectedUnitsHandler.selectedUnits; };
	h.select = [](CUnit* unit) { selectedUnitsHandler.AddUnit(unit); };
	h.deselect = [](CUnit* unit) { selectedUnitsHandler.RemoveUnit(unit); };
	h.clearSelection = [] { selectedUnitsHandler.ClearSelected(); };
	h.playerCount = [] { return playerHandler.NumPlayers(); };
	h.activePlayerName = [](int player) {
		const CPlayer* p = playerHandler.IsValidPlayer(player) ? playerHandler.Player(player) : nullptr;
		return (p != nullptr && p->active) ? p->name : std::string();
	};
	return h;
}

} // namespace

namespace GameHooks {
SLuaGameView LuaGameView()
{
	SLuaGameView h;
	h.hasGame = [] { return game != nullptr; };
	h.updateDeltaSeconds = [] { return (game != nullptr) ? game->updateDeltaSeconds : 0.0f; };
	h.lastActionList = []() -> const std::vector<Action>* {
		return (game != nullptr) ? &game->GetLastActionList() : nullptr;
	};
	h.gameDrawMode = [] { return (game != nullptr) ? game->gameDrawMode : 0; };
	return h;
}

void Install()
{
	SCobLuaHooks::hooks = {&HasRules, &Cob2Lua, &Cob2LuaBatch};
	aiHost = &gameAIHost;
	lineDrawer.addIcon = [](int cmdID, const float3& pos) { cursorIcons.AddIcon(cmdID, pos); };
	GameSoundIds::Forget();
	InstallHooks(SDefinitionSoundIds{&GameSoundIds::OfDefinitionEntry});
	CUnitSoundPlayer::Add();
	// The listener's height above the terrain, read on the main thread.
	InstallExplosionGeneratorHooks({
	    [] { return mapInfo != nullptr && mapInfo->map.voidWater; },
	    [] { return mapInfo != nullptr && mapInfo->map.voidGround; },
	});
	InstallHooks(SGameRecordHooks{[](creg::ISerializer* s) {
		if (game == nullptr)
			throw content_error(std::string("the running game has no game to ") +
			                    (s->IsWriting() ? "save" : "restore"));
		s->SerializeObjectInstance(game, &CGame::creg_class);
	}});
	CExplosionCreator::AddExplosionListener(&shockFrontListener);
	InstallHooks(LocalPlayerHooks());
}

void Reset()
{
	SCobLuaHooks::hooks = {};
	aiHost = &nullAIHost;
	lineDrawer.addIcon = nullptr;
	InstallHooks(SDefinitionSoundIds{});
	GameSoundIds::Forget();
	CUnitSoundPlayer::Remove();
	ResetExplosionGeneratorHooks();
	InstallHooks(SGameRecordHooks{});
	CExplosionCreator::RemoveExplosionListener(&shockFrontListener);
	InstallHooks(SLuaLocalPlayerHooks{});
}
} // namespace GameHooks
