// Feeds command messages from arbitrary bytes to the synced registry through
// the game's ActionReceived, on a small world of three players on three teams
// in two ally teams and a few units: records of a flag byte, a u16 length and
// the message (sender byte, then the command line). Flag bit 0 turns cheats
// on, bit 1 runs the record before the first frame, bit 2 marks the game as
// playing. Nothing may crash, hang or leak, and the team tables keep their sizes.
#include "Game/Game.h"
#include "Game/GameCommands.h"
#include "Game/InMapDraw.h"
#include "Game/Players/PlayerHandler.h"
#include "Interface/SelectedUnitsHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "LuaSynced/LuaHandle.h"
#include "Net/Protocol/Action.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Transport/fuzz/FuzzRecords.h"
#include "World/SimWorld.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/Units/fuzz/FuzzUnitWorld.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Config/ConfigHandler.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/ILog.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {
constexpr int Teams = 3;
constexpr int AllyTeams = 2;

constexpr const char* Defs = R"(return {
	WeaponDefs = {noweapon = {}},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	FeatureDefs = {},
	UnitDefs = {
		tank = {speed = 30, canMove = true, movementClass = 'tank2', buildCostMetal = 10, buildTime = 20, health = 100,
			objectName = 'm.q3o'},
	},
})";

class CSyncedFuzzGame : public CGame {
public:
	CSyncedFuzzGame() : CGame(SCallerWorld{}) {}
};

void MakePlayers()
{
	playerHandler.ResetState();
	for (int j = 0; j < Teams; ++j) {
		CPlayer p;
		p.playerNum = j;
		p.team = j;
		p.active = (j != 1);
		p.name = "p" + std::to_string(j);
		playerHandler.AddPlayer(p);
	}
	CPlayer::UpdateControlledTeams();
	gu->myPlayerNum = 0;
	gu->myTeam = 0;
	gu->myAllyTeam = 0;
}

void MakeUnits()
{
	for (int i = 0; i < 6; ++i) {
		UnitLoadParams p;
		p.unitDef = unitDefHandler->GetUnitDefByName("tank");
		p.pos = float3(100.0f + 30.0f * i, 5.0f, 200.0f);
		p.teamID = i % Teams;
		CUnitLoader::GetInstance()->LoadUnit(p);
	}
}

/// Everything a command may switch, back to the start of an input.
void ResetSwitches()
{
	gs->cheatEnabled = false;
	gs->godMode = 0;
	gs->noHelperAIs = false;
	gs->editDefsEnabled = false;
	CLuaHandle::SetDevMode(false);
	unitDefHandler->SetNoCost(false);
	if (inMapDrawer != nullptr)
		inMapDrawer->SetSpecMapDrawingAllowed(true);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	log_filter_global_setMinLevel(LOG_LEVEL_FATAL);
	const auto dir = std::filesystem::temp_directory_path() / "tarnel-synced-actions-fuzz";
	std::filesystem::create_directories(dir);
	ConfigHandler::InstantiateWithLocations({(dir / "settings.cfg").string()}, false);
	CBaseNetProtocol::Get();
	SFuzzUnitWorld spec;
	spec.teams = Teams;
	spec.allyTeams = AllyTeams;
	spec.defs = Defs;
	BuildFuzzUnitWorld(spec);
	BuildFuzzHandlers();
	SyncedGameCommands::CreateInstance()->AddDefaultActionExecutors();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > 16384)
		return 0;
	RebuildFuzzObjects(FuzzInputServices() | SimServices({ESimService::Teams}));
	MakePlayers();
	MakeUnits();
	auto game = std::make_unique<CSyncedFuzzGame>();
	inMapDrawer = new CInMapDraw();

	netfuzz::ForEachRecord(data, size, [&](uint8_t flags, const uint8_t* bytes, size_t n) {
		if (n == 0)
			return;
		gs->cheatEnabled = (flags & 1) != 0;
		gs->frameNum = ((flags & 2) != 0) ? -1 : 0;
		game->playing = (flags & 4) != 0;
		const std::string line(reinterpret_cast<const char*>(bytes + 1), n - 1);
		game->ActionReceived(Action(line), bytes[0]);
		if (teamHandler.TeamCount() != Teams || teamHandler.AllyTeamCount() != AllyTeams ||
		    !(gs->godMode >= 0 && gs->godMode <= 3))
			std::abort();
	});

	game.reset();
	ResetSwitches();
	playerHandler.ResetState();
	selectedUnitsHandler.ClearSelected();
	ClearFuzzInput();
	delete inMapDrawer;
	inMapDrawer = nullptr;
	return 0;
}
