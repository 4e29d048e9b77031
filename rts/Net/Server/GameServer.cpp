/*
 * Builds the game server from its setup records, starts its thread and takes it down again.
 * Initialize fills players, teams and AIs while no other thread exists; once StartThread has run,
 * shared state is changed under `mutex`. A loaded game passes through PostLoad, which sets the
 * frame and pauses, and later ResumeLoadedGame, which lets it run. The destructor ends the thread
 * before it releases the recorder, reader, autohost link and listener.
 */
#include "Net/Server/GameServer.h"

#include "Records/Setup/ClientSetup.h"
#include "Records/Setup/GameSetup.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/GameData.h"
#include "Net/Server/AutohostInterface.h"
#include "Net/Server/ServerTexts.h"
#include "Net/Transport/LoopbackConnection.h"
#include "Net/Transport/UDPListener.h"
#include "Net/Transport/WakeSignal.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Config/GlobalConfig.h"
#include "Net/Save/DemoReader.h"
#include "Net/Save/DemoRecorder.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"
#include "System/Sync/FPUCheck.h"
#include "System/TdfParser.h"
#include "System/Threading/ThreadAffinity.h"
#include "System/Threading/Threading.h"

#include <fmt/printf.h>
#include <sstream>

LOG_REGISTER_SECTION_GLOBAL("GameServer")

CONFIG(int, AutohostPort)
    .defaultValue(0)
    .description("Which port should the engine listen on for Autohost interfact connections.");
CONFIG(int, ServerSleepTime)
    .defaultValue(5)
    .description("Number of milliseconds to sleep per tick for the server thread. Lower values have marginally "
                 "higher CPU load, while high values can introduce additional latency.");
CONFIG(int, SpeedControl)
    .defaultValue(1)
    .minimumValue(1)
    .maximumValue(2)
    .description("Sets how server adjusts speed according to player's load (CPU), 1: use average, 2: use highest");
CONFIG(bool, AllowSpectatorJoin)
    .defaultValue(true)
    .dedicatedValue(false)
    .description("allow any unauthenticated clients to join as spectator with any name, name will be prefixed with ~");
CONFIG(bool, WhiteListAdditionalPlayers)
    .defaultValue(true)
    .description("Whether the host may add players and their passwords while the server runs (/adduser).");
CONFIG(bool, ServerLockStep)
    .defaultValue(false)
    .description("A test setting: the in-process server makes the next frame only once its local client answered "
                 "the last one, so that what the client sends during a frame (a skirmish AI's orders) takes effect "
                 "in the same frame on every run, whatever the client's speed.");
CONFIG(bool, ServerRecordDemos)
    .defaultValue(false)
    .dedicatedValue(true)
    .description("Whether the game server records a replay of its own.");
CONFIG(bool, ServerLogInfoMessages)
    .defaultValue(false)
    .description("Whether the game server writes its announcements to the log as well.");
CONFIG(bool, ServerLogDebugMessages)
    .defaultValue(false)
    .description("Whether the game server logs every step of its frame clock.");
CONFIG(std::string, AutohostIP)
    .defaultValue("127.0.0.1")
    .description("The numeric address of the autohost program that watches and steers this server.");

CGameServer* gameServer = nullptr;

namespace {
// Without a config handler the setting's declared default applies, so a server can be built before
// any configuration is loaded.
template <typename T> T ReadSetting(const ConfigVariableTypedMetaData<T>& meta)
{
	if (configHandler == nullptr)
		return meta.defaultValue.Get();
	return configHandler->Get<T>(meta.key);
}

bool IsPlayerSection(const std::string& name)
{
	return StringToLower(name).starts_with("player");
}
} // namespace

// `gameData_` must not be null: its content is copied, so that StripGameSetupText changes the
// server's own copy and not the caller's. A null clock in `seams` selects the system clock.
CGameServer::CGameServer(std::shared_ptr<const ClientSetup> clientSetup_, std::shared_ptr<const GameData> gameData_,
                         std::shared_ptr<const CGameSetup> gameSetup_, SServerSeams seams)
    : clientSetup(std::move(clientSetup_)), gameData(std::make_shared<GameData>(*gameData_)),
      gameSetup(std::move(gameSetup_)), clock((seams.clock != nullptr) ? seams.clock : &netcode::SystemClock()),
      manualRounds(seams.manualRounds), wakeSignal(std::make_shared<netcode::CWakeSignal>()),
      listenerSocket(std::move(seams.listenerSocket))
{
	startedAt = clock->Now();
	lastPlayerInfoTime = startedAt;
	lastUpdateTime = startedAt;
	// The destructor does not run for an object whose constructor throws, so the thread has to be
	// joined here before the exception goes on.
	try {
		Initialize();
	} catch (...) {
		// A failure after the thread started must not leave it running on a dead object.
		quitRequested = true;
		if (thread.joinable())
			thread.join();
		throw;
	}
}

CGameServer::~CGameServer()
{
	// Raised before the wake-up, so that a thread woken by it already finds the flag set.
	quitRequested = true;
	wakeSignal->Notify();
	LOG_SL("GameServer", L_INFO, "[%s][1]", "~CGameServer");
	// There is no thread to join when rounds are driven by hand; the goodbye is then said from
	// here.
	if (thread.joinable())
		thread.join();
	else
		Goodbye(false);
	LOG_SL("GameServer", L_INFO, "[%s][2]", "~CGameServer");

	// No round can run any more, so no lock is needed. The demo data has to be written before the
	// recorder is released.
	WriteDemoData();
	autohost.reset();
	demoRecorder.reset();
	demoReader.reset();
	listener.reset();
}

void CGameServer::Initialize()
{
	ReadSettings();
	rng.SetSeed(gameData->GetSetupText().size(), true);

	// A purely local game keeps a null listener, which GetListenerPort reports as -1. A socket
	// handed in through the seams takes precedence over the configured host address and port.
	if (!gameSetup->onlyLocal) {
		if (listenerSocket != nullptr)
			listener = std::make_unique<netcode::UDPListener>(listenerSocket, *clock);
		else
			listener = std::make_unique<netcode::UDPListener>(clientSetup->hostPort, clientSetup->hostIP);
	}

	AddAutohostInterface(StringToLower(ReadSetting(cfgdataAutohostIP)), ReadSetting(cfgdataAutohostPort));
	Message(fmt::sprintf(ServerTexts::ServerStart, clientSetup->hostPort), false);

	SetUserSpeedLimits(gameSetup->minSpeed, gameSetup->maxSpeed);
	noHelperAIs = gameSetup->noHelperAIs;
	lockStep = ReadSetting(cfgdataServerLockStep);

	// Must come before the recording below, which writes this setup text and the packed game data:
	// otherwise the players' passwords would end up in the demo file.
	StripGameSetupText(*gameData);
	// Has to precede SetupParticipantsAndTeams, which takes the demo's player count from the
	// reader.
	OpenDemoReader();

	lastPingReplyTimes.fill(tarnel_notime);
	mapDrawFlood.fill({});
	muteFlags.fill({false, false});
	aiControlBarred.fill(true);
	lastRelayedSyncFrames.fill(-1);

	// Players and teams come before the AIs: SetupScriptAIs checks each AI's host and team against
	// them, and with empty lists it would skip every one.
	SetupParticipantsAndTeams();
	SetupScriptAIs();

	if (ReadSetting(cfgdataServerRecordDemos)) {
		demoRecorder = std::make_unique<CDemoRecorder>(gameSetup->mapName, gameSetup->modName, true);
		demoRecorder->WriteSetupText(gameData->GetSetupText());
		const std::unique_ptr<netcode::RawPacket> packed = gameData->Pack();
		demoRecorder->SaveToDemo(packed->data, packed->length, GetDemoTime());
		recordingFileName = demoRecorder->GetFileName();
	}

	sleepTimeMs = ReadSetting(cfgdataServerSleepTime);
	const int rate = globalConfig.linkIncomingMaxPacketRate;
	// The packet size at which the bandwidth and the packet rate run out together: a bandwidth of
	// 2048 at a rate of 64 gives 32. Without a positive rate there is nothing to divide by, and 1
	// is used.
	linkMinPacketSize = (rate > 0) ? globalConfig.linkIncomingSustainedBandwidth / rate : 1;

	lastFrameTime = clock->Now();
	lastBandwidthResetTime = lastFrameTime;

	// What the rounds need has to be set up by now; from here on another thread may read it.
	StartThread();

	if (demoReader == nullptr) {
		// The thread already runs: these broadcasts race its rounds without the lock.
		std::scoped_lock lock(mutex);
		// The ID comes first because SendRandomSeed mixes its seed from `gameID`. With a demo
		// open, neither is made here.
		GenerateAndSendGameID();
		SendRandomSeed();
	}
}

// The second half of a load, after PostLoad. The saved lock step replaces the configured one and
// the pause ends under one lock, so no frame is made in between with the wrong value.
void CGameServer::ResumeLoadedGame(bool savedLockStep)
{
	const std::scoped_lock lock(mutex);
	lockStep = savedLockStep;
	paused = false;
	syncErrorFrame = 0;
	// The loaded game never passes the start, where a new game's speed is set: the start
	// script's limits apply to it here.
	UserSpeedChange(userSpeed, ServerPlayer);
}

void CGameServer::ReadSettings()
{
	speedControl = ReadSetting(cfgdataSpeedControl);
	// A purely local game admits spectators whatever the setting says.
	allowSpectatorJoin = ReadSetting(cfgdataAllowSpectatorJoin) || gameSetup->onlyLocal;
	whiteListAdditionalPlayers = ReadSetting(cfgdataWhiteListAdditionalPlayers);
	logInfoMessages = ReadSetting(cfgdataServerLogInfoMessages);
	logDebugMessages = ReadSetting(cfgdataServerLogDebugMessages);
}

void CGameServer::SetupParticipantsAndTeams()
{
	// With room for MaxPlayers reserved, adding slots later up to that number moves none of the
	// existing ones, so references to participants stay valid.
	participants.reserve(MaxPlayers);
	teams.resize(gameSetup->teamStartingData.size());
	// A script cannot name more players than the slots hold; the reader numbers them densely.
	size_t numPlayers = gameSetup->playerStartingData.size();
	if (demoReader != nullptr) {
		// A demo may hold more players than its script lists: 2 in the script and 5 in the header
		// give 5 slots, of which the last 3 get no script data. A negative count is taken as 0.
		numPlayers = std::max<size_t>(numPlayers, size_t(std::max(demoReader->GetFileHeader().playerCount, 0)));
		if (numPlayers > MaxPlayers - 1)
			Message(fmt::sprintf("Too many Players (%d) in the demo", int(std::min<size_t>(numPlayers, INT32_MAX))));
	}
	GrowParticipants(std::min<size_t>(numPlayers, MaxPlayers));

	for (size_t i = 0; i < std::min(participants.size(), gameSetup->playerStartingData.size()); ++i) {
		// Assigns only the PlayerBase part; the link, the state and the queues of the slot stay as
		// they were built.
		static_cast<PlayerBase&>(participants[i]) = gameSetup->playerStartingData[i];
		participants[i].id = static_cast<int32_t>(i);
	}
	for (size_t i = 0; i < teams.size(); ++i)
		static_cast<TeamBase&>(teams[i]) = gameSetup->teamStartingData[i];
}

void CGameServer::SetupScriptAIs()
{
	skirmishAIs.assign(MaxSkirmishAIs, {false, GameSkirmishAI()});
	freeSkirmishAIIds.clear();
	// Pushed from the highest down because ids are taken from the back: the first AI gets 0, the
	// next 1.
	for (int id = MaxSkirmishAIs - 1; id >= 0; --id)
		freeSkirmishAIIds.push_back(static_cast<uint8_t>(id));

	const std::vector<SkirmishAIData>& scriptAIs = gameSetup->skirmishAIStartingData;
	for (const SkirmishAIData& data : scriptAIs) {
		// Running out of ids ends the loop, as no later AI could get one either; a bad host or
		// team below costs only that AI, and no id is used up.
		if (freeSkirmishAIIds.empty()) {
			Message(fmt::sprintf("Too many AIs (%d) specified in game-setup script", int(scriptAIs.size())));
			break;
		}
		const bool hostValid = data.hostPlayer >= 0 && data.hostPlayer < static_cast<int>(participants.size());
		if (!hostValid || !IsTeam(data.team)) {
			LOG_SL("GameServer", L_WARNING, "[%s] skipping AI \"%s\": host %d or team %d does not exist", "Initialize",
			       EscapeForLog(data.name).c_str(), data.hostPlayer, data.team);
			continue;
		}

		const uint8_t id = freeSkirmishAIIds.back();
		freeSkirmishAIIds.pop_back();
		// Gives the AI its own queue and bandwidth counter at its host, keyed by the AI's id
		// beside the player's own PlayerSource entry.
		participants[data.hostPlayer].linkData.insert_or_assign(id, GameParticipant::ClientLinkData(true));

		GameSkirmishAI& ai = skirmishAIs[id].second;
		skirmishAIs[id].first = true;
		ai.team = data.team;
		ai.name = data.name;
		ai.hostPlayer = data.hostPlayer;
		ai.status = data.status;

		GameTeam& team = teams[data.team];
		team.active = true;
		// The first AI placed in a team without a leader makes its host the leader; later AIs do
		// not change it.
		if (team.leader == -1)
			team.leader = data.hostPlayer;
	}
}

void CGameServer::SendRandomSeed()
{
	// Zero means that the script fixes no seed; any other value is sent as it stands.
	if (gameSetup->fixedRNGSeed != 0) {
		Broadcast(CBaseNetProtocol::Get().SendRandSeed(gameSetup->fixedRNGSeed));
		return;
	}
	uint32_t mixed = 0;
	// Folds the ID into 32 bits by XOR of its four-byte groups, lowest byte first: groups of 1, 2,
	// 4 and 8 give 15. Each step reads up to `i + 3`, so the ID's length must be a multiple of
	// four.
	for (size_t i = 0; i < gameID.size(); i += 4)
		mixed ^= uint32_t(gameID[i]) | (uint32_t(gameID[i + 1]) << 8) | (uint32_t(gameID[i + 2]) << 16) |
		         (uint32_t(gameID[i + 3]) << 24);
	rng.SetSeed(mixed, true);
	Broadcast(CBaseNetProtocol::Get().SendRandSeed(rng.NextInt()));
}

void CGameServer::StartThread()
{
	// The thread works on a plain `this`, so the object must not go before it is joined; the
	// destructor and the constructor's failure path both see to that.
	if (!manualRounds)
		thread = Threading::CreateNewThread("netcode", [this] { UpdateLoop(); });

	LOG_SL("GameServer", L_NOTICE, "%s: thread affinity %x", "Initialize", Threading::GetAffinity());
	// Creating a thread may disturb the caller's floating-point mode; the simulation needs it exact.
	good_fpu_init();
}

// Only ever adds, and keeps each id equal to its index: from 2 slots, a count of 5 adds ids 2, 3
// and 4, while a count of 1 changes nothing.
void CGameServer::GrowParticipants(size_t count)
{
	while (participants.size() < count) {
		participants.emplace_back(*clock);
		participants.back().id = static_cast<int32_t>(participants.size() - 1);
	}
}

void CGameServer::StripGameSetupText(GameData& data)
{
	// A reference into `data`, not a copy, so the text may be replaced only once the parser is
	// done with it.
	const std::string& text = data.GetSetupText();
	TdfParser parser(text.c_str(), text.size());
	TdfParser::TdfSection* game = parser.GetRootSection()->construct_subsection("GAME");
	// The host's own password sits in the same section in host-written scripts.
	game->remove("MyPasswd", false);
	// Looks only at sections directly inside GAME whose name begins with "player" in any case,
	// such as PLAYER0.
	for (auto& [name, section] : game->sections) {
		if (IsPlayerSection(name))
			section->remove("password", false);
	}

	std::ostringstream stripped;
	parser.print(stripped);
	data.SetSetupText(stripped.str());
}

void CGameServer::PostLoad(int frame)
{
	std::scoped_lock lock(mutex);
	serverFrame = frame;
	// Frame -1 stands for a game that had not begun.
	gameStarted = (frame != -1);
	localAnsweredFrame = frame;
	// Counts every slot as up to date with the loaded frame; left at 0, a game loaded at frame
	// 9000 would show each client 9000 frames behind.
	for (GameParticipant& p : participants)
		p.lastConfirmedFrame = frame;
	// No frame before ResumeLoadedGame: the AIs still load, and frames made meanwhile
	// (without the saved lock step) would overtake the orders they give in them.
	paused = true;
}

// Draws from the same stack as the script's AIs, and returns ServerPlayer when none is left, which
// the caller must check for. The entry in `skirmishAIs` is not marked in use here.
uint8_t CGameServer::ReserveSkirmishAIId()
{
	std::scoped_lock lock(mutex);
	if (freeSkirmishAIIds.empty())
		return ServerPlayer;
	const uint8_t id = freeSkirmishAIIds.back();
	freeSkirmishAIIds.pop_back();
	return id;
}

int CGameServer::GetListenerPort() const
{
	std::scoped_lock lock(mutex);
	return (listener != nullptr) ? int(listener->GetLocalEndpoint().port()) : -1;
}

// Takes no lock of its own. A team number that IsTeam rejects gives -1 and never indexes `teams`.
int CGameServer::AllyTeamOf(const GameParticipant& p) const
{
	return IsTeam(p.team) ? teams[p.team].teamAllyteam : -1;
}
