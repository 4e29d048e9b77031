// The authoritative server of one running game, inside the hosting process:
// it binds players to their slots, reads every participant within a bandwidth
// budget, checks and relays their messages, paces the game with its frame
// clock and starts it. Created by the pre-game controller (`gameServer`), it
// owns its participants, its listener and its thread "netcode"; every call from
// another thread takes the server mutex (recursive, because operations call
// each other while holding it). Tests may inject the clock and the listener's
// socket and run the loop's rounds themselves. Unsynced.
#pragma once

#include "Net/Server/GameParticipant.h"
#include "Net/Server/JoinRateLimit.h"
#include "Net/Transport/Clock.h"
#include "Net/Transport/DatagramSocket.h"
#include "Net/Transport/RawPacket.h"
#include "Records/GlobalConstants.h"
#include "System/GlobalRNG.h"
#include "System/Misc/TarnelTime.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <span>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

class Action;
class AutohostInterface;
class CDemoReader;
class CDemoRecorder;
class ChatMessage;
class ClientSetup;
class CGameSetup;
class GameData;
namespace netcode {
class CConnection;
class CWakeSignal;
class UDPListener;
} // namespace netcode

/// What tests put in place of the engine clock, the listener's own UDP socket
/// and the server thread.
struct SServerSeams {
	/// Must outlive the server; null: engine time.
	const netcode::IClock* clock = nullptr;
	/// Used instead of binding a UDP socket (ignored in a local-only game).
	std::shared_ptr<netcode::IDatagramSocket> listenerSocket;
	/// No thread is started: the caller runs the rounds with RunRound.
	bool manualRounds = false;
};

class CGameServer {
public:
	/// Player numbers 0..250; 252 to 255 address groups and the server itself.
	static constexpr int MaxPlayers = MAX_PLAYERS;
	/// Skirmish-AI ids 0..254; 255 names the player itself.
	static constexpr int MaxSkirmishAIs = 255;
	/// The sender number of the server's own messages.
	static constexpr uint8_t ServerPlayer = 255;

	/// Text commands a client sends to the server instead of running them itself,
	/// in ascending byte order for bisection.
	static constexpr std::array<std::string_view, 26> commandBlacklist = [] {
		std::array<std::string_view, 26> words = {
		    "kick",       "kickbynum", "mute",     "mutebynum", "aictrl",          "aictrlbynum", "setminspeed",
		    "setmaxspeed", "nopause",  "nohelp",   "cheat",     "desync",          "godmode",     "globallos",
		    "nocost",     "forcestart", "nospectatorchat", "nospecdraw", "skip", "reloadcob",   "reloadcegs",
		    "devlua",     "editdefs",  "singlestep", "spec",    "specbynum"};
		std::sort(words.begin(), words.end());
		return words;
	}();
	static bool IsServerCommand(std::string_view word)
	{
		return std::binary_search(commandBlacklist.begin(), commandBlacklist.end(), word);
	}

	/// The 32-bit djb2 hash of a command word (bytes as signed chars) that selects a server command.
	static constexpr uint32_t CommandHash(std::string_view word)
	{
		uint32_t hash = 5381;
		for (const char c : word)
			hash = hash * 33 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
		return hash;
	}
	/// The frame "skip" goes to from `serverFrame`: "f<n>", "f+<n>" frames, "<n>", "+<n>"
	/// seconds; clamped to 0 .. the largest frame.
	static int32_t SkipTarget(const std::string& arg, int32_t serverFrame);

	/// Builds the server and starts its thread; exceptions of the listener
	/// (network_error) pass to the caller with nothing left running.
	CGameServer(std::shared_ptr<const ClientSetup> clientSetup, std::shared_ptr<const GameData> gameData,
	            std::shared_ptr<const CGameSetup> gameSetup, SServerSeams seams = {});
	/// Stops and joins the thread, which says goodbye to every client first.
	~CGameServer();

	CGameServer(const CGameServer&) = delete;
	CGameServer& operator=(const CGameServer&) = delete;

	/// Removes every player's "password" and the host's "MyPasswd" from the setup text.
	static void StripGameSetupText(GameData& gameData);

	/// After a saved game was loaded at `frame` (-1: not started); any thread. Paused until
	/// ResumeLoadedGame.
	void PostLoad(int frame);
	/// From synced game code on the main thread; no lock.
	void SetGamePausable(bool pausable_) { pausable = pausable_; }
	/// Set before destruction on a reload: the goodbye skips its waits.
	void SetReloading(bool reloading_) { reloading = reloading_; }
	/// The lowest free skirmish-AI id, taken; 255 when all are in use.
	uint8_t ReserveSkirmishAIId();

	/// One round of the loop: the listener waits up to `listenerWaitMs` for
	/// datagrams (a message of the in-process client ends the wait too), then the
	/// participants are read and the server updated. The server thread runs these
	/// itself; tests with manual rounds call it.
	void RunRound(int listenerWaitMs);
	/// How long the next round may wait: until the next frame, the housekeeping or
	/// the start countdown is due, at most 100 ms; at most the sleep time while
	/// datagrams came in the last round, a link has data on its way or a replay
	/// plays, so that links are flushed and resent as often as before.
	int NextWaitMs();
	/// Frame clock step; `fixedFrameTime` makes exactly one frame whatever the time.
	void CreateNewFrame(bool fromServerThread, bool fixedFrameTime);
	bool IsQuitRequested() const { return quitRequested; }
	/// The server's shutdown to everyone (and the autohost), once; the loop says it after its last round.
	void SayGoodbye();
	/// After the goodbye, one round that only delivers: the listener waits up to
	/// `listenerWaitMs`, takes acknowledgements and resends. True once every client has
	/// everything (or stopped answering), or the bound since the goodbye has passed.
	bool RunDeliveryRound(int listenerWaitMs);

	/// The fields of a client's first message (NETMSG_ATTEMPTCONNECT).
	struct SConnectAttempt {
		std::string name;
		/// Secret: never logged.
		std::string passwd;
		std::string version;
		std::string platform;
		bool reconnect = false;
		int netloss = 0;
	};
	/// Checks and reads a first message; throws netcode::UnpackPacketException
	/// with the reason a client is told ("Packet too short (data:  0x41 0x0)", ...).
	static SConnectAttempt ReadConnectAttempt(const std::shared_ptr<const netcode::RawPacket>& packet);

	/// Binds the hosting client over a new in-process connection; main thread.
	void AddLocalClient(const std::string& name, const std::string& version, const std::string& platform);
	/// Binds a connection to a slot and sends it what it needs to join.
	/// Returns the player number, or -1 when the attempt was rejected.
	/// With `held`, a fresh client whose name's slot still holds a link that has not yet
	/// gone silent is not refused: *held becomes true, nothing is sent, and the caller
	/// asks again later (the old link of a crashed client falls silent within seconds).
	int BindConnection(std::shared_ptr<netcode::CConnection> link, std::string name, const std::string& passwd,
	                   const std::string& version, const std::string& platform, bool isLocal, bool reconnect,
	                   int netloss, bool* held = nullptr);
	/// Creates or overwrites a slot (a negative number takes the lowest vacant slot or
	/// appends one). Returns the slot, or -1 when the slots are full or the team does not exist.
	int AddAdditionalUser(const std::string& name, const std::string& passwd, bool fromDemo, bool spectator, int team,
	                      int playerNum);
	/// True unless the slot requires another password; changes nothing.
	bool CheckPlayerPassword(int playerNum, const std::string& pw) const;

	/// The read pass: new connections, then every participant within its budget.
	void ServerReadNet();
	/// The rule book for one message of a participant.
	void ProcessPacket(unsigned playerNum, std::shared_ptr<const netcode::RawPacket> packet);

	/// Sends to everyone, keeps for late joiners while anyone may still join, records.
	void Broadcast(std::shared_ptr<const netcode::RawPacket> packet);
	/// Broadcasts each message in this order, exactly as one Broadcast each would.
	void BroadcastPackets(std::span<const std::shared_ptr<const netcode::RawPacket>> packets);
	/// A system message to everyone, or only to the hosting client.
	void Message(const std::string& message, bool broadcast = true);
	void PrivateMessage(int playerNum, const std::string& message);
	void GotChatMessage(const ChatMessage& msg);
	void ResignPlayer(int playerNum);
	/// The named participants' names joined by ", ".
	std::string GetPlayerNames(const std::vector<int>& playerNums) const;
	/// Whether the sender may send this AI order for the team at byte 5.
	/// The name of an AI message kind for the server's texts ("AICHEAT"), its number for any other.
	static std::string AIMessageName(int msgID);
	bool ValidateAICommandTeam(uint8_t sourceAI, int msgID, const netcode::RawPacket& packet,
	                           const GameParticipant& participant);

	/// Judges the clients' checksums of every pending frame; at each frame-clock step.
	void CheckSync();
	/// Reports loads and lags and adapts the internal speed; every 2 seconds of a running game.
	void LagProtection();

	/// Executes a server command of the hosting client or the autohost; server thread.
	void PushAction(const Action& action, bool fromAutohost);

	/// Starts the countdown once everyone is ready (or `forced`), and the game when it ran out.
	void CheckForGameStart(bool forced = false);

	/// A player (or the server, 255) asks for a speed; the script's limits clamp it.
	void UserSpeedChange(float newSpeed, int player);
	/// The speed the frame clock runs; broadcast when it changes.
	void InternalSpeedChange(float newSpeed);
	/// 1: the median load counts; other values: the highest. Any thread.
	void UpdateSpeedControl(int32_t mode);
	static std::string SpeedControlToString(int32_t mode);

	void MutePlayer(int playerNum, bool muteChat, bool muteDraw);
	void KickPlayer(int playerNum);
	void SpecPlayer(int playerNum);

	/// The time stamp of records of the server's own replay, in seconds.
	float GetDemoTime() const;
	/// Fast-forwards a replay being served to `targetFrame`; nothing when it is not ahead.
	void SkipTo(int targetFrame);
	/// Whether this server was set up to serve a replay (also after its end); any thread, no lock.
	bool IsServingReplay() const { return servingReplay; }
	/// Whether a served replay has handed out its last record; any thread, no lock.
	bool HasReplayEnded() const { return replayEnded; }
	// The replay served and the one recorded, as their reader and recorder name them:
	// fixed before the server thread starts, so any thread reads them without the lock
	// (the reader itself goes away at the end of the replay). Empty when there is none.
	const std::string& GetReplayFileName() const { return replayFileName; }
	/// The game seconds the served replay's header gives; 0 without one.
	int GetReplayGameSeconds() const { return replayGameSeconds; }
	const std::string& GetRecordingFileName() const { return recordingFileName; }

	/// For callers on other threads: hold this while reading the state below.
	std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock(mutex); }
	const std::vector<GameParticipant>& GetParticipants() const { return participants; }
	const std::vector<GameTeam>& GetTeams() const { return teams; }
	const std::pair<bool, GameSkirmishAI>& GetSkirmishAI(uint8_t id) const { return skirmishAIs[id]; }
	int GetServerFrame() const { return serverFrame; }
	bool HasGameStarted() const { return gameStarted; }
	bool IsPaused() const { return paused; }
	/// A game loaded from a save starts unpaused, with no sync error seen yet, at the speed the
	/// start script's limits give a new game, in lock step when the saving game ran so: the
	/// frames of an AI's orders depend on it.
	void ResumeLoadedGame(bool savedLockStep);
	bool IsLockStep() const { return lockStep; }
	float GetInternalSpeed() const { return internalSpeed; }
	float GetUserSpeed() const { return userSpeed; }
	int GetLocalClientPlayer() const { return localClientPlayer; }
	const std::array<uint8_t, 16>& GetGameID() const { return gameID; }
	const GameData& GetGameData() const { return *gameData; }
	/// The port the listener is bound to; -1 in a local-only game.
	int GetListenerPort() const;

private:
	void Initialize();
	void ReadSettings();
	void SetupParticipantsAndTeams();
	void SetupScriptAIs();
	void SendRandomSeed();
	void StartThread();
	void UpdateLoop();
	/// Ends the loop's life: the goodbye to every client, delivered to all of them when `wait`.
	void Goodbye(bool wait);
	bool HasDeliveredEverything() const;

	void Update();
	void PlayerInfoUpdate();
	void HandleAutohostLine(const std::string& line);
	void CheckForNoClients();
	unsigned TimedFrameCount();
	unsigned LimitByLocalClient(unsigned numNewFrames) const;
	void SendNewFrames(unsigned numNewFrames);

	void StartGame(bool forced);
	void GenerateAndSendGameID();

	void HandleConnectionAttempts();
	/// Binds each held rejoin whose old link went silent; refuses one held for the whole
	/// network timeout; forgets one whose own link fell silent.
	void RetryHeldRejoins();
	/// A held rejoin hears that the game it waits for has ended, and why.
	void TellGameEnded(netcode::CConnection& link) const;
	void RejectConnectionAttempt(netcode::CConnection& conn, const std::string& address, const std::string& reason);
	/// False when the address used up its replies to failed attempts; counts one otherwise.
	bool CountRejection(const std::string& address);
	/// Whether a version refusal from the address is announced now: once a minute per address.
	bool AnnounceVersionRefusal(const std::string& address);
	/// Tells a client of another version why, once, and closes its connection.
	void RefuseVersion(netcode::CConnection& link, const std::string& name, const std::string& passwd,
	                   const std::string& version, bool announce);
	/// Whether a slot that is no stranger's waits for a client of this name: such a join
	/// never waits for the address's budget.
	bool IsWaitingSlot(const std::string& name) const;
	/// Strangers bound to a slot whose clients are not in the game yet.
	int CountJoiningStrangers() const;
	/// Gives a stranger's slot up for the next join: its client went silent before it was in the game.
	void VacateSlot(GameParticipant& participant);
	/// The per-player tables of a slot as a new participant finds them.
	void ResetPlayerTables(int playerNum);
	void AcceptOnSlot(int playerNum, const std::shared_ptr<netcode::CConnection>& link, bool isLocal,
	                  bool takeOver, int netloss);
	void GrowParticipants(size_t count);

	void SortIncoming(GameParticipant& participant);
	void ProcessSource(GameParticipant& participant, uint8_t source, bool refill, float elapsed);
	bool CheckTimedOut(GameParticipant& participant);

	void DispatchPacket(GameParticipant& p, const std::shared_ptr<const netcode::RawPacket>& packet);
	/// Announces WrongPlayer unless `claimed` is the sender.
	bool CheckPlayer(const GameParticipant& p, int msgID, int claimed);
	void ProcessQuit(GameParticipant& p);
	void ProcessPlayerName(GameParticipant& p, const std::shared_ptr<const netcode::RawPacket>& packet);
	void ProcessChat(GameParticipant& p, const std::shared_ptr<const netcode::RawPacket>& packet);
	void ProcessPause(GameParticipant& p, const netcode::RawPacket& packet);
	void ProcessUserSpeed(GameParticipant& p, const netcode::RawPacket& packet);
	void ProcessCpuUsage(GameParticipant& p, const netcode::RawPacket& packet);
	void ProcessUnitControl(GameParticipant& p, const netcode::RawPacket& packet);
	void ProcessShare(GameParticipant& p, const netcode::RawPacket& packet);
	void ProcessGameOver(GameParticipant& p, const std::shared_ptr<const netcode::RawPacket>& packet);
	void ProcessMapDraw(GameParticipant& p, const std::shared_ptr<const netcode::RawPacket>& packet);
	void ProcessSyncResponse(GameParticipant& p, const netcode::RawPacket& packet);
	void ProcessStartPos(GameParticipant& p, const netcode::RawPacket& packet);
	void ProcessGameStateDump(GameParticipant& p, const std::shared_ptr<const netcode::RawPacket>& packet);
	void ProcessAlliance(GameParticipant& p, const netcode::RawPacket& packet);
	void ProcessCommandMessage(GameParticipant& p, const std::shared_ptr<const netcode::RawPacket>& packet);
	void ProcessPing(GameParticipant& p, const netcode::RawPacket& packet);
	/// Relays a message whose player byte sits at `playerOffset`, checked first; true when relayed.
	bool RelayChecked(GameParticipant& p, const std::shared_ptr<const netcode::RawPacket>& packet,
	                  size_t playerOffset, const char* failure, bool nameFirst = true);
	void ProcessAIOrder(GameParticipant& p, const std::shared_ptr<const netcode::RawPacket>& packet);

	void ProcessTeamMessage(GameParticipant& p, const netcode::RawPacket& packet);
	void GiveAwayEverything(GameParticipant& p, int toTeam, int fromTeam);
	void TeamDied(GameParticipant& p, int team);
	void ProcessAICreated(GameParticipant& p, const std::shared_ptr<const netcode::RawPacket>& packet);
	void ProcessAIStateChanged(GameParticipant& p, const std::shared_ptr<const netcode::RawPacket>& packet);
	/// Frees the AI's id and its host's queue for it.
	void ReleaseSkirmishAI(uint8_t id);
	bool IsTeam(int team) const { return team >= 0 && team < static_cast<int>(teams.size()); }
	/// The ally team of the participant's team; -1 when its team does not exist.
	int AllyTeamOf(const GameParticipant& p) const;

	// Filled by later work: replay serving and the replay's statistics.
	struct SSyncVerdict;
	/// The hosting client's answer, else the most frequent (first to reach its count); none without answers.
	std::optional<uint32_t> CorrectChecksum(int32_t frame) const;
	/// Marks the desynced and collects who is to be named for the frame.
	SSyncVerdict JudgeFrame(int32_t frame);
	void ReportDesyncs(int32_t frame, const SSyncVerdict& verdict);
	/// Reports every in-game player's load and lag; the load that speed control counts.
	float ReportLoads();
	/// The script's limits, made runnable: finite, positive, minimum at most maximum.
	void SetUserSpeedLimits(float minSpeed, float maxSpeed);
	struct ServerCommands;
	friend struct ServerCommands;
	/// Hands a command on to every client, from the server.
	void RelayCommand(const Action& action);
	/// The first participant whose name begins with `prefix` in any letter case; -1 when none.
	int MatchPlayerName(const std::string& prefix) const;
	void MuteCommand(const Action& action, bool byNumber);
	/// The number names a participant with a link that is not leaving.
	bool IsConnected(int playerNum) const;
	void AddUserCommand(const Action& action);
	void AddAutohostInterface(const std::string& autohostIP, int autohostPort);
	bool SendDemoData(int targetFrame);
	void WriteDemoData();
	/// Creates the reader when the script names a replay; its exceptions pass to the caller.
	void OpenDemoReader();
	void ServeDemoRecord(const std::shared_ptr<const netcode::RawPacket>& packet, int targetFrame);
	/// False when the record is to be dropped.
	bool ServeDemoCommand(const std::shared_ptr<const netcode::RawPacket>& packet);
	bool ServeDemoNewPlayer(const std::shared_ptr<const netcode::RawPacket>& packet);

	std::shared_ptr<const ClientSetup> clientSetup;
	/// A copy of the given game data, whose setup text Initialize strips.
	std::shared_ptr<GameData> gameData;
	std::shared_ptr<const CGameSetup> gameSetup;

	/// Indexed by AI id; always MaxSkirmishAIs entries.
	std::vector<std::pair<bool, GameSkirmishAI>> skirmishAIs;
	/// A stack: the lowest free id on top.
	std::vector<uint8_t> freeSkirmishAIIds;
	/// Index = player number = id.
	std::vector<GameParticipant> participants;
	std::vector<GameTeam> teams;
	std::vector<uint8_t> winningAllyTeams;

	struct SMapDrawFlood {
		tarnel_time lastTime;
		int32_t count = 0;
	};
	std::array<tarnel_time, MaxPlayers> lastPingReplyTimes{};
	std::array<SMapDrawFlood, MaxPlayers> mapDrawFlood{};
	/// Chat muted, drawing muted.
	std::array<std::pair<bool, bool>, MaxPlayers> muteFlags{};
	std::array<bool, MaxPlayers> aiControlBarred{};
	/// The last sync response relayed for each player; relays only move forwards.
	std::array<int32_t, MaxPlayers> lastRelayedSyncFrames{};

	/// Replies sent per remote address for failed attempts; at most MaxRejectedAddresses entries.
	std::map<std::string, int> rejectedConnections;
	/// When a version refusal from each remote address was last announced.
	std::map<std::string, tarnel_time> versionRefusalTimes;
	/// Connection attempts per remote address.
	CJoinRateLimit joinRateLimit;
	/// Rejoins waiting for the old link of their slot to fall silent, oldest first.
	struct SHeldRejoin {
		std::shared_ptr<netcode::CConnection> link;
		SConnectAttempt attempt;
		tarnel_time since;
	};
	std::vector<SHeldRejoin> heldRejoins;
	bool retryingHeldRejoin = false;
	/// A game over was relayed: the held rejoins were told and stay held until the end.
	bool gameEnded = false;
	std::string referenceVersionSetter;
	std::string referenceVersion;

	/// Every broadcast a joiner must replay, in order, while someone may still join.
	/// It grows by every relayed message of a game: kept in blocks of thousands,
	/// so that a message costs one slot, not a share of a small allocation.
	class CPacketCache {
	public:
		void push_back(std::shared_ptr<const netcode::RawPacket> packet)
		{
			if (blocks.empty() || blocks.back().size() == BlockSize) {
				blocks.emplace_back();
				blocks.back().reserve(BlockSize);
			}
			blocks.back().push_back(std::move(packet));
		}
		void clear() { blocks.clear(); }
		template <typename F> void ForEach(F&& f) const
		{
			for (const auto& block : blocks) {
				for (const auto& packet : block)
					f(packet);
			}
		}

	private:
		static constexpr size_t BlockSize = 4096;
		std::vector<std::vector<std::shared_ptr<const netcode::RawPacket>>> blocks;
	};
	CPacketCache packetCache;
	std::set<int32_t> pendingSyncFrames;

	const netcode::IClock* clock;
	tarnel_time startedAt;
	std::optional<tarnel_time> countdownStartedAt;
	/// Set by the goodbye: when the server stops resending it.
	std::optional<tarnel_time> goodbyeDeadline;
	/// The countdown was forced: the game it starts is, whenever it runs out.
	bool countdownForced = false;
	tarnel_time lastFrameTime;
	tarnel_time lastPlayerInfoTime;
	tarnel_time lastUpdateTime;
	tarnel_time lastBandwidthResetTime;

	float playbackTime = 0.0f;
	float elapsedTime = 0.0f;
	float gameStartElapsedTime = 0.0f;
	/// In frames.
	float frameTimeLeft = 0.0f;
	float userSpeed = 1.0f;
	float internalSpeed = 1.0f;

	int32_t speedControl = 1;
	int32_t sleepTimeMs = 5;
	int32_t serverFrame = -1;
	int32_t syncErrorFrame = 0;
	int32_t syncWarningFrame = 0;
	bool gameStateDumpRequested = false;
	int32_t linkMinPacketSize = 1;
	int32_t localClientPlayer = -1;

	float maxUserSpeed = 1.0f;
	float minUserSpeed = 1.0f;

	bool paused = false;
	std::atomic<bool> pausable{true};
	bool cheating = false;
	bool noHelperAIs = false;
	bool canReconnect = false;
	bool allowSpecDraw = true;
	bool allowSpectatorJoin = false;
	bool whiteListAdditionalPlayers = false;
	bool logInfoMessages = false;
	bool logDebugMessages = false;
	bool manualRounds = false;
	/// ServerLockStep: frame f + 1 waits for the local client's answer to frame f.
	bool lockStep = false;
	/// The newest frame the local client answered with its checksum, that is, simulated
	/// with every order it gave in it already sent. Its key-frame echo confirms a frame
	/// before that frame has run, too early for lock step.
	int32_t localAnsweredFrame = -1;

	/// Ends the wait of a round when the in-process client sends.
	std::shared_ptr<netcode::CWakeSignal> wakeSignal;
	/// Whether the last round's wait ended on a datagram.
	bool recentDatagrams = true;

	std::shared_ptr<netcode::IDatagramSocket> listenerSocket;
	std::unique_ptr<netcode::UDPListener> listener;
	std::unique_ptr<CDemoReader> demoReader;
	std::unique_ptr<CDemoRecorder> demoRecorder;
	std::string replayFileName;
	int replayGameSeconds = 0;
	std::string recordingFileName;
	std::unique_ptr<AutohostInterface> autohost;

	CGlobalUnsyncedRNG rng;
	std::thread thread;
	mutable std::recursive_mutex mutex;

	std::atomic<bool> gameStarted{false};
	std::atomic<bool> reloading{false};
	std::atomic<bool> quitRequested{false};
	/// Set once at the start when a replay is served; after its end no live frames follow.
	std::atomic<bool> servingReplay{false};
	/// Set after the last record of the served replay was broadcast.
	std::atomic<bool> replayEnded{false};

	std::array<uint8_t, 16> gameID{};
};

/// The server of the game this process hosts; null when it hosts none.
extern CGameServer* gameServer;
