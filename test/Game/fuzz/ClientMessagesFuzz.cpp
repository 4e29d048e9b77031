// Feeds arbitrary message sequences to the game's message loop as the server's
// link would deliver them (records of a flag byte, a u16 length and the
// message; what the link's framing refuses never arrives), on a small world of
// three players on three teams in two ally teams and a spectator, a few units
// and two skirmish AIs; chat lines and synced actions name any sender and
// receiver. Flag bit 0 runs the loop after the record. Nothing may crash or
// leak, and the player, AI, team and ally-team tables keep within their sizes.
#include "ExternalAI/SkirmishAIHandler.h"
#include "Game/Game.h"
#include "Game/InMapDraw.h"
#include "Game/InMapDrawModel.h"
#include "Game/Players/PlayerHandler.h"
#include "Interface/SelectedUnitsHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/NetProtocol.h"
#include "Net/Transport/LocalConnection.h"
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

class CFuzzGame : public CGame {
public:
	CFuzzGame() : CGame(SCallerWorld{}) {}
};

void MakePlayersAndAIs()
{
	playerHandler.ResetState();
	netSelections.netSelected.clear();
	for (int j = 0; j < Teams; ++j) {
		CPlayer p;
		p.playerNum = j;
		p.team = j;
		p.active = true;
		p.name = "p" + std::to_string(j);
		playerHandler.AddPlayer(p);
	}
	// A spectator from the replay, for the chat lines of spectators and replays.
	CPlayer watcher;
	watcher.playerNum = Teams;
	watcher.team = 0;
	watcher.spectator = true;
	watcher.isFromDemo = true;
	watcher.name = "watcher";
	playerHandler.AddPlayer(watcher);
	CPlayer::UpdateControlledTeams();
	gu->myPlayerNum = 0;
	gu->myTeam = 0;
	gu->myAllyTeam = 0;
	skirmishAIHandler.ResetState();
	skirmishAIHandler.AddSkirmishAI("bot", "Bot", 2, 1);
	skirmishAIHandler.AddSkirmishAI("mine", "Bot", 1, 0);
	SkirmishAIData asked;
	asked.team = 1;
	asked.name = "asked";
	skirmishAIHandler.CreateLocalSkirmishAI(asked);
}

void MakeUnits()
{
	for (int i = 0; i < 6; ++i) {
		UnitLoadParams p;
		p.unitDef = unitDefHandler->GetUnitDefByName("tank");
		p.pos = float3(100.0f + 30.0f * i, 5.0f, 200.0f);
		p.teamID = i % Teams;
		p.beingBuilt = (i == 5);
		CUnitLoader::GetInstance()->LoadUnit(p);
	}
	for (int t = 0; t < Teams; ++t)
		teamHandler.Team(t)->res = SResourcePack(500.0f, 500.0f);
}

void RunLoop(CGame& game)
{
	game.lastQueuedFramesUpdateTime = game.lastReadNetTime = tarnel_time::GetTime();
	game.msgProcTimeLeft = 1.0e9f;
	game.ClientReadNet();
}

void CheckTables()
{
	if (playerHandler.NumPlayers() > CPlayerHandler::MaxPlayers || skirmishAIHandler.ais.size() > 255 ||
	    teamHandler.TeamCount() != Teams || teamHandler.AllyTeamCount() != AllyTeams)
		std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	log_filter_global_setMinLevel(LOG_LEVEL_FATAL);
	const auto dir = std::filesystem::temp_directory_path() / "tarnel-client-messages-fuzz";
	std::filesystem::create_directories(dir);
	// the server's desync requests write state dumps into the current directory
	std::filesystem::current_path(dir);
	ConfigHandler::InstantiateWithLocations({(dir / "settings.cfg").string()}, false);
	// The client-data path reads the setting; with it on, the data is inflated too.
	configHandler->Set("LogClientData", 1, true);
	CBaseNetProtocol::Get();
	SFuzzUnitWorld spec;
	spec.teams = Teams;
	spec.allyTeams = AllyTeams;
	spec.defs = Defs;
	BuildFuzzUnitWorld(spec);
	BuildFuzzHandlers();
	gu->avgDrawFrameTime = 100.0f;
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > 16384)
		return 0;
	// What the messages change but the units and features, which stay built: their id pools
	// would be nearly all of an input's time. The teams come back from the setup.
	RebuildFuzzObjects(FuzzInputServices() | SimServices({ESimService::Teams}));
	gs->frameNum = 0;
	gs->speedFactor = gs->wantedSpeedFactor = 1.0f;
	gs->paused = false;
	MakePlayersAndAIs();
	MakeUnits();

	clientNet = new CNetProtocol();
	clientNet->InitLocalClient();
	auto server = std::make_unique<netcode::CLocalConnection>();
	auto game = std::make_unique<CFuzzGame>();
	inMapDrawerModel = new CInMapDrawModel();
	inMapDrawer = new CInMapDraw();

	netfuzz::ForEachRecord(data, size, [&](uint8_t flags, const uint8_t* bytes, size_t n) {
		if (n > 0)
			server->SendData(std::make_shared<netcode::RawPacket>(bytes, static_cast<uint32_t>(n)));
		if ((flags & 1) != 0)
			RunLoop(*game);
		CheckTables();
	});
	for (int i = 0; i < 64 && clientNet->Peek(0) != nullptr; ++i)
		RunLoop(*game);
	CheckTables();

	game.reset();
	delete clientNet;
	clientNet = nullptr;
	server.reset();
	delete inMapDrawerModel;
	inMapDrawerModel = nullptr;
	delete inMapDrawer;
	inMapDrawer = nullptr;
	playerHandler.ResetState();
	netSelections.netSelected.clear();
	skirmishAIHandler.ResetState();
	ClearFuzzInput();
	return 0;
}
