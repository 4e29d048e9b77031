/*
 * Carries this client from opening the link to the handover to the load screen, one Update at a
 * time. Each Update collects the background task first and reads no message while one runs or once
 * quitting is set, so the game data is unpacked before the player number behind it is handled.
 * Messages are dispatched on their first byte. ReturnToMenu and ReceivePlayerNumber end in `delete
 * this`, and the bool results passed back up tell callers to touch no member afterwards.
 */
#include "Game/PreGame.h"

#include "Game/AppGraphics.h"
#include "Game/GameView.h"
#include "Game/LoadScreen.h"
#include "Game/Players/Player.h"
#include "Game/Players/PlayerHandler.h"
#include "Records/Setup/ClientSetup.h"
#include "Records/Setup/GameSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Game/SyncedCode.h"
#include "Records/Keys/KeyInput.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/NetProtocol.h"
#include "Net/Server/GameServer.h"
#include "Net/Transport/NetExceptions.h"
#include "Net/Transport/ProtocolDef.h"
#include "Net/Transport/UnpackPacket.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Exceptions.h"
#include "System/ExitCode.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/GameVersion/TarnelVersion.h"
#include "Interface/Save/LoadSaveHandler.h"
#include "System/Log/ILog.h"
#include "System/Platform/ErrorHandler.h"
#include "System/Platform/Misc.h"
#include "System/StringUtil.h"
#include "System/Sync/FPUCheck.h"
#include "System/Threading/Threading.h"
#include "lib/luasocket/src/LuaSocketRestrictions.h"

#include <chrono>
#include <cstdio>
#include <utility>

CPreGame* pregame = nullptr;

namespace {
// Values of a packet's first byte, compared in HandleMessage; they belong to the wire format, so
// they cannot change on this side alone.
constexpr uint8_t MsgQuit = 3;
constexpr uint8_t MsgSetPlayerNum = 5;
constexpr uint8_t MsgGameOver = 30;
constexpr uint8_t MsgSystemMessage = 35;
constexpr uint8_t MsgGameData = 52;
constexpr uint8_t MsgRejectConnect = 66;
constexpr uint8_t MsgCreateNewPlayer = 75;
constexpr int KeyEscape = 27;

// Written by the game-data task, read by the main thread after it collected the task.
char mapChecksumMsgBuf[1024];
char modChecksumMsgBuf[1024];
} // namespace

// The timer starts here, so the seconds on the waiting screen count from construction, not from
// the first packet.
CPreGame::CPreGame(std::shared_ptr<ClientSetup> setup, SPreGameSeams seams_)
    : clientSetup(std::move(setup)), connectTimer(tarnel_time::GetTime()), seams(std::move(seams_))
{
	auto* link = new CNetProtocol();
	activeController = this;
	clientNet = link;

	// A host talks to its server in-process, so it returns before the socket rule and the version
	// and platform handshake below.
	if (clientSetup->isHost) {
		LOG_L(L_NOTICE, "[%s] using server IP %s and port %i", "CPreGame", clientSetup->hostIP.c_str(),
		      clientSetup->hostPort);
		clientNet->InitLocalClient();
		return;
	}

	LOG_L(L_NOTICE, "[%s] using client IP %s and port %i", "CPreGame", clientSetup->hostIP.c_str(),
	      clientSetup->hostPort);
	// Game code must not open a socket of its own to the host.
	if (luaSocketRestrictions != nullptr)
		luaSocketRestrictions->addRule(CLuaSocketRestrictions::UDP_CONNECT, clientSetup->hostIP, clientSetup->hostPort,
		                               false);
	clientNet->InitClient(*clientSetup, TarnelVersion::GetSync(), Platform::GetPlatformStr());
}

// Also reached through `delete this`, for instance when the user aborts during a task; the main
// thread then blocks here until that task ends.
CPreGame::~CPreGame()
{
	// A running task still uses this object.
	if (asyncTask.valid())
		asyncTask.wait();
	// Both globals are cleared only while they still point here, so a controller that has already
	// taken over stays in place.
	if (pregame == this)
		pregame = nullptr;
	if (activeController == this)
		activeController = nullptr;
}

// Wraps a member task so that its outcome comes back through the future. The argument is copied
// into the closure because the caller's string may be gone before the thread reads it.
void CPreGame::AsyncExecute(Task task, const std::string& argument)
{
	StartTask(
	    [this, task, argument] {
		    // Reset first: an UnusableSave left by an earlier task would otherwise be reported for
		    // this one too.
		    taskOutcome = ETaskOutcome::Done;
		    (this->*task)(argument);
		    return taskOutcome;
	    },
	    true);
}

// The message loop calls this only with `asyncTask` empty. Assigning over a future from std::async
// that is still running would block until that task ended and lose its result.
void CPreGame::StartTask(std::function<ETaskOutcome()> body, bool named)
{
	if (seams.inlineTasks) {
		std::promise<ETaskOutcome> done;
		// An exception is stored, not thrown from here, so an inline task fails at the same place
		// as a threaded one: in CollectTask.
		try {
			done.set_value(body());
		} catch (...) {
			done.set_exception(std::current_exception());
		}
		asyncTask = done.get_future();
		return;
	}
	asyncTask = std::async(std::launch::async, [body = std::move(body), named] {
		if (named)
			Threading::SetThreadName("pregame");
		return body();
	});
}

bool CPreGame::CollectTask()
{
	// No task counts as collected, so callers can go straight on.
	if (!asyncTask.valid())
		return true;
	// A zero wait only polls; the main thread keeps drawing while the task works.
	if (asyncTask.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
		return false;
	// Empties the future first, so a task's exception leaves no finished task behind.
	std::future<ETaskOutcome> finished = std::move(asyncTask);
	// Rethrows the task's exception on the main thread; `collectedOutcome` then keeps its earlier
	// value.
	collectedOutcome = finished.get();
	return true;
}

// An outcome collected here is not handled here: it stays in `collectedOutcome` until the next
// UpdateClientNet.
bool CPreGame::HasPendingAsyncTask()
{
	return !CollectTask();
}

bool CPreGame::HandleTaskOutcome()
{
	// The exchange puts Done back, so one unusable save is acted on once, however often this is
	// called.
	if (std::exchange(collectedOutcome, ETaskOutcome::Done) != ETaskOutcome::UnusableSave)
		return false;
	if (ReturnToMenu("[PreGame] incompatible save-file"))
		return true;
	tarnel::exitCode.store(1004);
	gu->globalQuit.store(true);
	// This controller still exists, hence false; the callers stop on `globalQuit`, which they test
	// right after this call.
	return false;
}

// The menu is activated first because a refusal must leave this controller working. After a true
// result the object is gone and the caller may only return.
bool CPreGame::ReturnToMenu(const std::string& message)
{
	IAppGraphics* graphics = IAppGraphics::GetInstance();
	if (graphics == nullptr || !graphics->ActivateLuaMenu(message))
		return false;
	// Cleared before the deletion, so the global does not point at an object whose destructor may
	// still be waiting for a task.
	pregame = nullptr;
	delete this;
	return true;
}

bool CPreGame::Update()
{
	const ScopedSyncedCode synced;
	good_fpu_control_registers("CPreGame::Update");
	UpdateClientNet();
	// The controller may have been deleted by the call above, so nothing from there on reads a
	// member.
	return true;
}

void CPreGame::UpdateClientNet()
{
	// The order matters: an outcome exists only after collecting, and HandleTaskOutcome may delete
	// this object or set the quit flag that is tested last.
	if (!CollectTask() || HandleTaskOutcome() || gu->globalQuit.load())
		return;

	clientNet->Update();
	if (clientNet->CheckTimeout(0, true)) {
		if (ReturnToMenu("[PreGame] Server Connection Timeout"))
			return;
		LOG_L(L_ERROR, "[PreGame::%s] server connection timeout", "UpdateClientNet");
		// Reached only without a menu to return to: the exit code is stored before the quit flag
		// is raised.
		tarnel::exitCode.store(1001);
		gu->globalQuit.store(true);
		return;
	}

	while (true) {
		// Tested again before each message, because the previous one may have started a task. With
		// game data and a player number queued, the first pass starts the task, the second finds
		// it running and returns, and the number stays unread until a later Update. An inline task
		// is already finished, so there both are handled in one call.
		if (!CollectTask() || HandleTaskOutcome() || gu->globalQuit.load())
			return;
		std::shared_ptr<const netcode::RawPacket> packet =
		    seams.receive ? seams.receive() : clientNet->GetData(gs->frameNum);
		if (packet == nullptr)
			return;
		if (HandleMessage(packet))
			return;
	}
}

bool CPreGame::HandleMessage(const std::shared_ptr<const netcode::RawPacket>& packet)
{
	// Must come before the switch, which reads the first byte.
	if (packet->length == 0) {
		// There is no id byte to show.
		LOG_L(L_WARNING, "[PreGame::%s] zero-length packet (header: %i)", "UpdateClientNet", -1);
		return false;
	}

	switch (packet->data[0]) {
	case MsgGameData:
		// Every later message waits until the task has finished.
		StartTask(
		    [this, packet] {
			    // The closure holds its own shared pointer, so the packet's bytes live as long as
			    // the task needs them.
			    GameDataReceived(packet);
			    // Failures leave as exceptions through the future, so a normal return is a plain
			    // Done.
			    return ETaskOutcome::Done;
		    },
		    false);
		return false;
	case MsgSetPlayerNum:
		ReceivePlayerNumber(packet);
		// The call either deletes this controller or throws, so the loop must not continue in
		// either case.
		return true;
	case MsgCreateNewPlayer:
		AddNewPlayer(packet);
		return false;
	case MsgGameOver:
		// a rejoin the server held until the game ended: nothing is left to join
		gameOverHeard = true;
		return false;
	// Both carry a reason and share one handler, which looks at the first byte again to tell them
	// apart.
	case MsgQuit:
	case MsgRejectConnect:
		return ServerQuit(packet);
	case MsgSystemMessage:
		// before the game data the server speaks only to say why the client waits
		ServerMessage(packet);
		return false;
	default:
		LOG_L(L_WARNING, "[PreGame::%s] unknown packet type (header: %i)", "UpdateClientNet", packet->data[0]);
		return false;
	}
}

// The last step of the pre-game: checks the number, answers the server, then replaces this
// controller with the load screen. It needs the player table, `modArchive` and the checksum
// reports that the game-data task filled in.
void CPreGame::ReceivePlayerNumber(const std::shared_ptr<const netcode::RawPacket>& packet)
{
	if (!CGameSetup::ScriptLoaded())
		throw content_error("No game data received from server");

	uint8_t playerNum = 0;
	try {
		netcode::UnpackPacket(packet, 1) >> playerNum;
	} catch (const netcode::UnpackPacketException&) {
		throw content_error("Invalid player number received from server");
	}
	// Numbers run from 0, so with 4 players 3 is the highest accepted and 4 throws. The table
	// lookup for the name below relies on this.
	if (playerNum >= playerHandler.NumPlayers())
		throw content_error("Invalid player number received from server");

	// Comes before the log line, which prints the team and allyteam of the local player.
	gu->SetMyPlayer(playerNum);
	// Captures `this`, so it may be used only before the deletion below.
	const auto send = [this](std::shared_ptr<const netcode::RawPacket> message) {
		if (seams.send)
			seams.send(std::move(message));
		else
			clientNet->Send(std::move(message));
	};
	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	send(proto.SendClientData(playerNum, ClientData::GetCompressed()));
	LOG_L(L_NOTICE, "[PreGame::%s] received local player number %i (team %i, allyteam %i), creating LoadScreen",
	      "UpdateClientNet", gu->myPlayerNum, gu->myTeam, gu->myAllyTeam);

	// The host's log records both checksum reports.
	send(proto.SendLogMsg(playerNum, L_INFO, mapChecksumMsgBuf));
	send(proto.SendLogMsg(playerNum, L_INFO, modChecksumMsgBuf));
	// Those are for whoever hunts a desync; this is for the players, once, before it comes.
	const std::string& myName = playerHandler.Player(playerNum)->name;
	// At most two entries, the map and the game; with matching archives nothing is sent.
	for (const SDifferingArchive& differing : differingArchives)
		send(proto.SendSystemMessage(playerNum,
		                             DifferingArchiveText(myName, differing.archive, differing.mine, differing.host)));

	// The load screen outlives this controller; in a single-threaded load the whole game
	// loads inside this call.
	std::string mapFile = gameSetup->MapFileName();
	// What the load screen needs moves into locals first, since the members die with `delete
	// this`. The save handler is moved out, or the destructor would free it.
	std::string mod = modArchive;
	std::unique_ptr<ILoadSaveHandler> save = std::move(saveFile);
	pregame = nullptr;
	delete this;
	CLoadScreen::CreateDeleteInstance(std::move(mapFile), std::move(mod), std::move(save));
}

// A malformed or refused message is logged and dropped; the table stays as it was and the client
// goes on waiting.
void CPreGame::AddNewPlayer(const std::shared_ptr<const netcode::RawPacket>& packet)
{
	try {
		uint8_t playerNum = 0;
		uint8_t spectator = 0;
		uint8_t team = 0;
		std::string name;
		// The fields must be read in exactly this order, as the packet carries no names for them.
		netcode::UnpackPacket(packet, 3) >> playerNum >> spectator >> team >> name;

		// The table holds player numbers up to 250, and a player's team must exist. Before
		// the game data there are no teams yet (a replay's watcher joins then): the game
		// data's check of every player's team covers the team.
		const bool teamsKnown = teamHandler.TeamCount() > 0;
		if (playerNum >= CPlayerHandler::MaxPlayers || (teamsKnown && !teamHandler.ValidTeam(team))) {
			LOG_L(L_ERROR, "[PreGame::%s][NETMSG_CREATE_NEWPLAYER] refused player %d with team %d", "UpdateClientNet",
			      playerNum, team);
			return;
		}

		CPlayer player;
		player.name = name;
		player.spectator = (spectator != 0);
		player.team = team;
		player.playerNum = playerNum;
		// The player enters the table only after the whole packet was read and checked, so no
		// half-filled entry can appear.
		playerHandler.AddPlayer(player);
		LOG_L(L_NOTICE, "[PreGame::%s] added new player \"%s\" with number %d to team %d (#active=%d)",
		      "UpdateClientNet", EscapeForLog(name).c_str(), playerNum, team, playerHandler.NumPlayers());
	} catch (const netcode::UnpackPacketException& ex) {
		LOG_L(L_ERROR, "[PreGame::%s][NETMSG_CREATE_NEWPLAYER] exception \"%s\"", "UpdateClientNet", ex.what());
	}
}

void CPreGame::ServerMessage(const std::shared_ptr<const netcode::RawPacket>& packet)
{
	std::string text;
	uint8_t player = 0;
	try {
		// The player number is read only to reach the text behind it.
		netcode::UnpackPacket(packet, 3) >> player >> text;
	} catch (const netcode::UnpackPacketException& ex) {
		LOG_L(L_ERROR, "[PreGame::%s][NETMSG_SYSTEMMSG] exception \"%s\"", "UpdateClientNet", ex.what());
		return;
	}
	// The text comes from the network, so it is escaped before it reaches the log.
	LOG_L(L_NOTICE, "[PreGame::%s] server: %s", "UpdateClientNet", EscapeForLog(text).c_str());
}

// Shows the server's reason in the menu if there is one; otherwise it goes to the log and a
// message box. A packet without a readable reason is only logged.
bool CPreGame::ServerQuit(const std::shared_ptr<const netcode::RawPacket>& packet)
{
	std::string reason;
	try {
		netcode::UnpackPacket(packet, 3) >> reason;
	} catch (const netcode::UnpackPacketException& ex) {
		LOG_L(L_ERROR, "[PreGame::%s][NETMSG_{QUIT,REJECT_CONNECT}] exception \"%s\"", "UpdateClientNet", ex.what());
		return false;
	}
	// Both conditions count: a rejection, or a quit with no game-over message before it, takes the
	// failure path below.
	if (gameOverHeard && packet->data[0] == MsgQuit) {
		LOG_L(L_NOTICE, "[PreGame::%s] the game ended before this client could join: %s", "UpdateClientNet",
		      EscapeForLog(reason).c_str());
		if (ReturnToMenu(reason))
			return true;
		// The game ending first is no error, so the exit code is 0.
		tarnel::exitCode.store(0);
		gu->globalQuit.store(true);
		return true;
	}
	if (ReturnToMenu(reason))
		return true;
	LOG_L(L_NOTICE, "[PreGame::%s] server requested quit or rejected connection (reason \"%s\")", "UpdateClientNet",
	      EscapeForLog(reason).c_str());
	// The reason is what the user can act on (another version, a wrong password): the box carries it too.
	const std::string message = "server requested quit or rejected connection: " + EscapeForLog(reason);
	ErrorMessageBox(message.c_str(), "Quit message", 5);
	return false;
}

bool CPreGame::Draw()
{
	return GameView().DrawWaitingScreen(GetDrawLines());
}

// Rebuilt from the current state at each call; the first matching connection state below gives the
// headline.
std::vector<CPreGame::SDrawLine> CPreGame::GetDrawLines() const
{
	std::vector<SDrawLine> lines;
	if (clientNet != nullptr && clientNet->Connected()) {
		lines.push_back({"Waiting for server response", 0.5f, 0.6f, 2.0f, true});
	} else if (clientSetup->isHost && clientSetup->hostIP == "localhost") {
		lines.push_back({"Waiting for game to start", 0.5f, 0.6f, 2.0f, true});
	} else if (clientSetup->isHost) {
		lines.push_back({"Waiting for server to start", 0.5f, 0.6f, 2.0f, true});
	} else {
		const long long secs = (tarnel_time::GetTime() - connectTimer).ToSecsi();
		lines.push_back({"Connecting to server (" + std::to_string(secs) + "s)", 0.5f, 0.6f, 2.0f, true});
	}

	// A server name replaces both the address and the user name line.
	if (!clientSetup->showServerName.empty()) {
		lines.push_back({"Connecting to: " + clientSetup->showServerName, 0.6f, 0.5f, 1.0f, false});
	} else {
		const std::string address = (clientNet != nullptr) ? clientNet->ConnectionStr() : "";
		lines.push_back({"Connecting to: " + address, 0.6f, 0.5f, 1.0f, false});
		lines.push_back({"User name: " + clientSetup->myPlayerName, 0.6f, 0.45f, 1.0f, false});
	}

	// An atomic counter, because the game-data task can be hashing while the main thread draws. At
	// zero both checksum lines are left out.
	const uint32_t hashed = (archiveScanner != nullptr) ? archiveScanner->numFilesHashed.load() : 0;
	if (hashed != 0) {
		lines.push_back({"[Performing necessary checksum calculations]", 0.6f, 0.35f, 1.0f, false});
		lines.push_back({"Number of files checked: " + std::to_string(hashed), 0.6f, 0.3f, 1.0f, false});
	}
	lines.push_back({"Press SHIFT + ESC to quit", 0.5f, 0.15f, 0.8f, true});
	lines.push_back({"Quenor " + TarnelVersion::GetFull(), 0.5f, 0.06f, 1.0f, true});
	lines.push_back({"", 0.5f, 0.02f, 0.6f, true});
	return lines;
}

// Returns 0 on every path. Escape without shift only logs the hint, so a single stray key press
// does not abort the start.
int CPreGame::KeyPressed(int keyCode, int /*scanCode*/, bool /*isRepeat*/)
{
	if (keyCode != KeyEscape)
		return 0;
	if (!KeyInput::GetKeyModState(KeyInput::ShiftMask)) {
		LOG_L(L_NOTICE, "[PreGame::%s] press shift+escape to abort loading or exit", "KeyPressed");
		return 0;
	}
	// On success this object is gone, so only the constant is returned.
	if (ReturnToMenu("[PreGame] User Aborted Loading"))
		return 0;
	LOG_L(L_NOTICE, "[PreGame::%s] user exited", "KeyPressed");
	gu->globalQuit.store(true);
	return 0;
}

// Points into a static buffer that outlives the controller. It reads as an empty string until the
// first report is written, and the next report overwrites it.
const char* CPreGame::GetMapChecksumMsg()
{
	return mapChecksumMsgBuf;
}

const char* CPreGame::GetModChecksumMsg()
{
	return modChecksumMsgBuf;
}

// Takes this client's checksum before the host's, the order in which SDifferingArchive stores
// them.
std::string CPreGame::DifferingArchiveText(const std::string& playerName, const std::string& archive,
                                           const GameData::Checksum& mine, const GameData::Checksum& host)
{
	return "player " + playerName + " has a different copy of " + archive + " (checksum " + sha512::dump_digest(mine) +
	       ", the host's " + sha512::dump_digest(host) + "): the game will desync";
}

// Takes the server's checksum before the client's in each pair. All four have the same type, so
// the compiler would not notice a swap.
void CPreGame::WriteChecksumReports(const GameData::Checksum& mapServer, const GameData::Checksum& mapClient,
                                    const GameData::Checksum& modServer, const GameData::Checksum& modClient)
{
	// snprintf stops at the buffer's size and still terminates the text, so the later send reads a
	// proper string.
	std::snprintf(mapChecksumMsgBuf, sizeof(mapChecksumMsgBuf),
	              "[PreGame::%s][map-checksums]\n\tserver=%s\n\tclient=%s", "GameDataReceived",
	              sha512::dump_digest(mapServer).c_str(), sha512::dump_digest(mapClient).c_str());
	std::snprintf(modChecksumMsgBuf, sizeof(modChecksumMsgBuf),
	              "[PreGame::%s][mod-checksums]\n\tserver=%s\n\tclient=%s", "GameDataReceived",
	              sha512::dump_digest(modServer).c_str(), sha512::dump_digest(modClient).c_str());
}
