// The server's replays: a whole game recorded by the server and by the hosting
// client's link, both files read back (and by python3's gzip module); the
// client's replay served by a server in replay mode to a fresh client at the
// recorded pace; and, on small replays made field by field, the skip, the
// pause toggle, spectators joining, readiness, the wait for the host and the
// records that are dropped or refused.
#include "PlayingClient.h"
#include "ServerTestSupport.h"

#include "Net/Protocol/Action.h"
#include "Net/Protocol/ChatMessage.h"
#include "Net/Protocol/CommandMessage.h"
#include "Net/Server/ServerTexts.h"
#include "System/ExitCode.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "System/GameVersion/TarnelVersion.h"
#include "Net/Save/DemoRecordCheck.h"
#include "Net/Save/DemoRecorder.h"
#include "Net/Save/DemoTestUtil.h"
#include "System/Threading/ThreadPool.h"
#include "TestOracle.h"
#include "TestProcess.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>

using servertest::CPlayingClient;
using servertest::CScriptedConnection;
using servertest::CServerWorld;
using servertest::FieldAt;
using servertest::Over;
using servertest::PacketPtr;
using servertest::SPlayer;

namespace {
constexpr int RecordedFrames = 1000;
using Bytes = std::vector<uint8_t>;

// Copies the packet's bytes, so they can be compared and kept without the packet.
Bytes ToBytes(const PacketPtr& p)
{
	return Bytes(p->data, p->data + p->length);
}

struct SRecordedGame {
	/// Relative to the writable data directory.
	std::string serverFile;
	std::string clientFile;
	std::array<uint8_t, 16> gameId{};
	int serverFrame = -1;
};

/// Ann hosts in-process and records through her link as the pre-game does;
/// Bob (with a password) plays over the tests' network; the server records too.
/// Both give orders and Ann chats; the game runs to frame 1000.
SRecordedGame RecordGame(const CScopedDataDirs& dataDirs)
{
	SRecordedGame game;
	CServerWorld world;
	// Has to be set before Start, so that the server records from the game's beginning.
	world.Set("ServerRecordDemos", true);
	CGameServer& server = world.Start(
	    servertest::Script({{"Ann"}, {"Bob", 1, false, "secret"}}, {0, 1}, "StartPosType=2;GameStartDelay=1;"));
	CNetProtocol hostLink;
	hostLink.InitLocalClient();
	server.AddLocalClient("Ann", servertest::Version, servertest::Platform);
	auto bobEnd = world.Client("10.0.0.2", 5000);
	bobEnd->Attempt("Bob", "secret");

	CPlayingClient ann("Ann", Over(hostLink), 40, RecordedFrames);
	CPlayingClient bob("Bob", Over(*bobEnd), 25, RecordedFrames);
	// Recording starts when the game data arrives. The link has no recorder yet at that moment, so
	// this packet is written by hand, after the setup text; it becomes record 0 of the file. The
	// file's name is noted before the recorder is handed to the link, which records what follows.
	ann.onGameData = [&](const PacketPtr& p) {
		CDemoRecorder recorder("Flat", "Test Game", false);
		recorder.WriteSetupText(GameData(p).GetSetupText());
		recorder.SaveToDemo(p->data, p->length, hostLink.GetPacketTime(ann.frame));
		game.clientFile = recorder.GetFileName();
		hostLink.SetDemoRecorder(recorder);
	};

	auto round = [&] {
		world.Rounds(1);
		ann.Pump();
		bob.Pump();
	};
	for (int i = 0; i < 400 && (ann.player < 0 || bob.player < 0); ++i)
		round();
	ann.DeclareReady(10.0f);
	bob.DeclareReady(90.0f);
	int chats = 0;
	for (int i = 0; i < 40000 && ann.frame < RecordedFrames; ++i) {
		round();
		// Chats go out once Ann has reached frames 300, 600 and 900, which gives the three chat
		// records the test counts.
		if (chats < 3 && ann.frame >= 300 * (chats + 1)) {
			++chats;
			ann.Send(ChatMessage(0, ChatMessage::TO_EVERYONE, "hello " + std::to_string(chats)).Pack());
		}
	}

	// Read first, because the next statement destroys the server.
	game.gameId = server.GetGameID();
	game.serverFrame = server.GetServerFrame();
	// Both recordings have to be finished before anyone reads the files: the server's ends with
	// the server, the client's when the link gives up its recorder, and then the pool's
	// outstanding jobs are cleared.
	world.server.reset();
	hostLink.ResetDemoRecorder();
	ThreadPool::ClearExtJobs();

	// The server chooses its file's name, so it is found by listing the directory. The data
	// directory is new for the test, and the one recording is all that is expected there.
	for (const auto& entry : std::filesystem::directory_iterator(dataDirs.Dir(0) + "demos-server"))
		game.serverFile = "demos-server/" + entry.path().filename().string();
	return game;
}

std::vector<SReadRecord> WithoutId(std::vector<SReadRecord> records, std::initializer_list<int> ids)
{
	// Empty records are dropped along with the listed ids, so callers can read the first byte of
	// what remains.
	std::erase_if(records, [&](const SReadRecord& r) {
		return r.bytes.empty() || std::find(ids.begin(), ids.end(), r.bytes[0]) != ids.end();
	});
	return records;
}

int CountId(const std::vector<SReadRecord>& records, int id)
{
	return int(std::count_if(records.begin(), records.end(),
	                         [&](const SReadRecord& r) { return !r.bytes.empty() && r.bytes[0] == id; }));
}
} // namespace

TEST(GameServerReplay, ServerAndHostRecordTheWholeGame)
{
	CScopedDataDirs dataDirs{1};
	const SRecordedGame game = RecordGame(dataDirs);
	ASSERT_GE(game.serverFrame, RecordedFrames);
	// Frames 990 to 1019 give 33 in whole seconds. The headers checked below hold this number, so
	// a game running on much longer would break those expectations.
	ASSERT_EQ(game.serverFrame / 30, 33) << "the game is stopped soon after frame 1000";

	for (const std::string& file : {game.serverFile, game.clientFile}) {
		SCOPED_TRACE(file);
		const bool ofServer = file.starts_with("demos-server/");
		const std::string stream = ReadGzip(dataDirs.Dir(0) + file);
		ASSERT_GT(stream.size(), 10000u);
		const DemoHeader header = HeaderOf(stream);
		EXPECT_TRUE(header.HasMagic());
		EXPECT_EQ(header.formatVersion, 5);
		EXPECT_EQ(header.headerBytes, 352);
		// The header's version field has room for 255 characters and a closing zero, so a longer
		// version is compared cut to that length.
		EXPECT_EQ(header.GetEngineVersion(), TarnelVersion::GetSync().substr(0, 255));
		EXPECT_EQ(header.playerStatRecordBytes, 20);
		EXPECT_EQ(header.teamStatRecordBytes, 80);

		// The script follows the 352-byte header directly, and its length comes from the header.
		const std::string script = stream.substr(352, size_t(header.scriptBytes));
		EXPECT_NE(script.find("Bob"), std::string::npos);
		EXPECT_EQ(script.find("secret"), std::string::npos) << "the setup text carries no password";

		const std::vector<SReadRecord> records = RecordsOf(stream);
		ASSERT_FALSE(records.empty());
		EXPECT_EQ(records[0].bytes.at(0), NETMSG_GAMEDATA);
		EXPECT_EQ(CountId(records, NETMSG_GAMEDATA), 1);
		EXPECT_GT(CountId(records, NETMSG_COMMAND), 20) << "both players' orders";
		EXPECT_EQ(CountId(records, NETMSG_CHAT), 3);
		EXPECT_GE(CountId(records, NETMSG_KEYFRAME) + CountId(records, NETMSG_NEWFRAME), RecordedFrames);
		// What is sent between the start (the last start message, after the countdown's) and the
		// first frame belongs to the first frame's time, not before it.
		const auto isFrame = [](const SReadRecord& r) {
			return r.bytes.at(0) == NETMSG_KEYFRAME || r.bytes.at(0) == NETMSG_NEWFRAME;
		};
		const auto firstFrame = std::find_if(records.begin(), records.end(), isFrame);
		// Searches backwards from the first frame. The countdown also sends start messages, and a
		// forward search would find one of those instead of the last.
		const auto start = std::find_if(std::make_reverse_iterator(firstFrame), records.rend(),
		                                [](const SReadRecord& r) { return r.bytes.at(0) == NETMSG_STARTPLAYING; });
		ASSERT_TRUE(firstFrame != records.end() && start != records.rend());
		EXPECT_FLOAT_EQ(start->time, firstFrame->time);
		// Every record is one the replay reader takes: no time that runs backwards or ahead of its frame.
		CDemoRecordCheck check;
		// One checker goes through all records in order, because whether a time is acceptable
		// depends on those before it. Each record is checked together with the head of its
		// successor; the last one has none and passes null.
		for (size_t i = 0; i < records.size(); ++i) {
			const auto head = [&](size_t k) {
				DemoRecordHead h;
				h.recordTime = records[k].time;
				h.recordLength = uint32_t(records[k].bytes.size());
				return h;
			};
			const DemoRecordHead here = head(i);
			const DemoRecordHead next = i + 1 < records.size() ? head(i + 1) : DemoRecordHead{};
			ASSERT_EQ(check.Check(here, records[i].bytes.data(), i + 1 < records.size() ? &next : nullptr), "")
			    << "record " << i << " of kind " << int(records[i].bytes.at(0));
		}
		// These header fields are compared for the server's file only. The client's header keeps
		// an id of zeros, as the output expected from python3 further down shows.
		if (ofServer) {
			EXPECT_TRUE(std::equal(game.gameId.begin(), game.gameId.end(), header.gameId))
			    << "the id of the NETMSG_GAMEID sent";
			EXPECT_EQ(header.gameSeconds, 33);
			EXPECT_EQ(header.playerCount, 2);
			EXPECT_EQ(header.teamCount, 2);
		}
	}

	TARNEL_REQUIRE_ORACLES("python3");
	// Reads the header by raw offsets, independent of the C++ structs: version at 16, header size
	// at 20, engine version from 24, game id from 280, seconds at 312 and the two statistic sizes
	// at 328 and 340. The last value is the first byte of record 0, found after the header, the
	// script and the 8-byte record head.
	const char* script = "import gzip,struct,sys\n"
	                     "for f in sys.argv[1:]:\n"
	                     "  d=gzip.open(f).read()\n"
	                     "  print(d[0:16]==b'tarnel demofile\\0',*struct.unpack_from('<ii',d,16),"
	                     "d[24:280].split(b'\\0')[0].decode(),d[280:296].hex(),struct.unpack_from('<i',d,312)[0],"
	                     "struct.unpack_from('<i',d,328)[0],struct.unpack_from('<i',d,340)[0],"
	                     "d[352+struct.unpack_from('<i',d,304)[0]+8])\n";
	const SProcessResult result =
	    RunProgram({"python3", "-c", script, dataDirs.Dir(0) + game.serverFile, dataDirs.Dir(0) + game.clientFile});
	ASSERT_EQ(result.exitCode, 0) << result.output;
	// Two hex digits for each of the 16 bytes, the form python's hex() prints; the client's zero
	// id is 32 zeros in the same form.
	std::string id;
	for (const uint8_t b : game.gameId)
		id += fmt::format("{:02x}", b);
	const std::string common = "True 5 352 " + TarnelVersion::GetSync() + " ";
	// The client's recording ends without a game over: its header counts the frames it recorded.
	EXPECT_EQ(result.output, common + id + " 33 20 80 52\n" + common + std::string(32, '0') + " 33 20 80 52\n");
}

TEST(GameServerReplay, ServedReplayReachesAFreshClientAtTheRecordedPace)
{
	CScopedDataDirs dataDirs{1};
	const SRecordedGame game = RecordGame(dataDirs);
	const std::string path = dataDirs.Dir(0) + game.clientFile;
	const std::vector<SReadRecord> recorded = RecordsOf(ReadGzip(path));

	CServerWorld world;
	// Ann and Bob are marked as coming from the replay, so the viewer is the one who connects, and
	// as third in the list he gets number 2.
	CGameServer& server = world.Start(servertest::Script(
	    {{"Ann", 0, false, "", "IsFromDemo=1;\n"}, {"Bob", 1, false, "", "IsFromDemo=1;\n"}, {"Viewer", 0, true}},
	    {0, 1}, "DemoFile=" + path + ";\nGameStartDelay=0;"));
	EXPECT_TRUE(server.IsServingReplay());
	auto [viewer, num] = world.Join("Viewer");
	ASSERT_EQ(num, 2);
	viewer->Push(CBaseNetProtocol::Get().SendPlayerName(uint8_t(num), "Viewer"));

	// The playback clock counts from the round after the one that started the game.
	struct SArrival {
		Bytes bytes;
		// The playback clock in the round the message arrived, and below it the clock of the round
		// before. A message served on time has its due time between the two.
		float clock;
		float before;
	};
	std::vector<SArrival> arrivals;
	bool started = false;
	bool ended = false;
	float playbackClock = 0.0f;
	const float step = tarnel_time::FromMilliSecs(5).ToSecsf();
	for (int i = 0; i < 20000 && !ended; ++i) {
		world.Rounds(1);
		// The announcement's own round does not move the clock, since started is still false here;
		// the next round is the first to add a step.
		const float before = playbackClock;
		if (started)
			playbackClock += step;
		for (const PacketPtr& p : viewer->Take()) {
			const std::vector<std::string> texts = servertest::SystemTexts({p});
			if (!texts.empty() && texts[0] == ServerTexts::DemoStart) {
				started = true;
				continue;
			}
			ended = ended || (!texts.empty() && texts[0] == ServerTexts::DemoEnd);
			// Neither announcement is kept: the first is skipped by the continue above, and the
			// second sets ended before this test.
			if (started && !ended)
				arrivals.push_back({ToBytes(p), playbackClock, before});
		}
	}
	ASSERT_TRUE(started) << "\"Beginning demo playback\" is announced";
	ASSERT_TRUE(ended) << "\"End of demo reached\" is announced";

	// Every record but those the live server makes itself, in order; housekeeping
	// of the live server (player infos) is left out on both sides.
	const std::initializer_list<int> dropped = {NETMSG_SETPLAYERNUM, NETMSG_USER_SPEED, NETMSG_INTERNAL_SPEED,
	                                            NETMSG_GAMEDATA, NETMSG_PLAYERINFO};
	// Record k is due at start + (t_k - t_0) - 0.1, the first at start - 0.01, and none
	// comes before those ahead of it: each is served in the first round whose clock
	// reached the latest due time so far.
	const float start = 0.0f + 0.1f;
	// The tenth in start and the one subtracted here cancel out, so a record made 2.5 seconds
	// after the first is due at about 2.5 on the playback clock. The first is due at 0.09.
	const float timeOffset = start - recorded[0].time - 0.1f;
	std::vector<SReadRecord> expected;
	std::vector<float> dueTimes;
	float due = start - 0.01f;
	for (size_t k = 0; k < recorded.size(); ++k) {
		// The due time advances for dropped records too, because a record the server holds back or
		// replaces still delays those behind it. Filtering first would make the expected times too
		// early.
		if (k > 0)
			due = std::max(due, recorded[k].time + timeOffset);
		if (!WithoutId({recorded[k]}, dropped).empty()) {
			expected.push_back(recorded[k]);
			dueTimes.push_back(due);
		}
	}
	std::erase_if(arrivals, [&](const SArrival& a) {
		return std::find(dropped.begin(), dropped.end(), a.bytes[0]) != dropped.end();
	});
	// Both lists have passed the same filter. Their sizes must agree before the loop indexes them
	// together.
	ASSERT_EQ(arrivals.size(), expected.size());
	for (size_t k = 0; k < expected.size(); ++k) {
		SCOPED_TRACE(k);
		ASSERT_EQ(arrivals[k].bytes, expected[k].bytes);
		// Together these two pin the message to one round: the clock had reached the due time, and
		// a round earlier it had not.
		EXPECT_GE(arrivals[k].clock, dueTimes[k]);
		EXPECT_LT(arrivals[k].before, dueTimes[k]);
	}
	EXPECT_GE(server.GetServerFrame(), RecordedFrames);
	const int frameAtEnd = server.GetServerFrame();
	// Half a second, in which a live game would make about 15 frames.
	world.Rounds(100);
	EXPECT_EQ(server.GetServerFrame(), frameAtEnd) << "no frames of its own after the replay";
}

namespace {
/// A replay made field by field: the game data, then `frames` frames 1/30 s
/// apart (a key frame every 16) and the given extra records at their frames.
std::string HandMadeReplay(const CScopedDataDirs& dataDirs, int frames,
                           const std::vector<std::pair<int, PacketPtr>>& extra = {}, int playerCount = 0)
{
	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	SReplayBytes bytes;
	bytes.Script("[GAME]{}");
	// The count is written as given, whatever the script says, so a test can claim more players
	// than there are.
	bytes.header.playerCount = playerCount;
	bytes.Record(0.0f, ToBytes(PacketPtr(GameData("[GAME]{}").Pack())));
	for (int f = 0; f < frames; ++f) {
		const float time = float(f) / 30.0f;
		bytes.Record(time, ToBytes((f % 16 == 0) ? proto.SendKeyFrame(f) : proto.SendNewFrame()));
		// An extra record follows the frame record with the same index and shares its time.
		// Several for one frame keep their order in the list.
		for (const auto& [at, packet] : extra) {
			if (at == f)
				bytes.Record(time, ToBytes(packet));
		}
	}
	const std::string path = dataDirs.Dir(0) + "hand.qdfz";
	// The name is fixed, so a second replay in the same data directory would replace the first.
	EXPECT_TRUE(WriteGzip(path, bytes.Stream()));
	return path;
}

/// The replay players Ann and Bob, and the watchers.
std::string PlaybackScript(const std::string& path, const std::vector<SPlayer>& watchers)
{
	// The replay's players come first and take numbers 0 and 1, so watchers are numbered from 2 in
	// the order given.
	std::vector<SPlayer> players = {{"Ann", 0, false, "", "IsFromDemo=1;\n"}, {"Bob", 1, false, "", "IsFromDemo=1;\n"}};
	players.insert(players.end(), watchers.begin(), watchers.end());
	return servertest::Script(players, {0, 1}, "DemoFile=" + path + ";\nGameStartDelay=0;");
}

std::shared_ptr<CScriptedConnection> JoinNamed(CServerWorld& world, const std::string& name)
{
	auto [conn, num] = world.Join(name);
	EXPECT_GE(num, 0) << name;
	// The name is sent only with a valid number. A failed join is reported, but the connection is
	// still returned.
	if (num >= 0)
		conn->Push(CBaseNetProtocol::Get().SendPlayerName(uint8_t(num), name));
	return conn;
}

int FrameCount(const std::vector<PacketPtr>& packets)
{
	return int(servertest::WithId(packets, NETMSG_KEYFRAME).size() +
	           servertest::WithId(packets, NETMSG_NEWFRAME).size());
}

std::vector<std::string> CommandLines(const std::vector<PacketPtr>& packets)
{
	std::vector<std::string> lines;
	for (const PacketPtr& p : servertest::WithId(packets, NETMSG_CCOMMAND)) {
		const CommandMessage msg(p);
		// Command and argument are joined by a blank, so an action without an argument ends in
		// one.
		lines.push_back(msg.GetAction().command + " " + msg.GetAction().extra);
	}
	return lines;
}
} // namespace

TEST(GameServerReplay, SkipFastForwardsAndNeverGoesBack)
{
	CScopedDataDirs dataDirs{1};
	CServerWorld world;
	CGameServer& server = world.Start(PlaybackScript(HandMadeReplay(dataDirs, 900), {{"Viewer", 0, true}}));
	auto viewer = JoinNamed(world, "Viewer");
	// The skip has to start from a running playback. The loop allows 10 seconds, while frame 50 is
	// due after less than two.
	for (int i = 0; i < 2000 && server.GetServerFrame() < 50; ++i)
		world.Rounds(1);
	ASSERT_GE(server.GetServerFrame(), 50);
	const int before = server.GetServerFrame();
	viewer->Take();

	// The skip is finished when the call returns: its messages are in the viewer's outbox without
	// another round. The outbox was emptied just before, so the frames counted below are the
	// skipped ones.
	server.SkipTo(600);
	const std::vector<PacketPtr> skipped = viewer->Take();
	EXPECT_EQ(server.GetServerFrame(), 600);
	EXPECT_EQ(CommandLines(skipped), (std::vector<std::string>{"skip start 600", "skip end"}));
	ASSERT_GE(skipped.size(), 2u);
	EXPECT_EQ(skipped.front()->data[0], NETMSG_CCOMMAND);
	EXPECT_EQ(skipped.back()->data[0], NETMSG_CCOMMAND);
	EXPECT_EQ(FrameCount(skipped), 600 - before) << "every frame up to the target, each once";

	server.SkipTo(100);
	EXPECT_TRUE(viewer->Take().empty()) << "a skip backwards does nothing";
	EXPECT_EQ(server.GetServerFrame(), 600);

	// Playback goes on at the recorded pace from there.
	world.Rounds(200);
	// 200 rounds of 5 ms are one second, or 30 frames on top of 600; two frames either way allow
	// for where the rounds fall.
	EXPECT_NEAR(server.GetServerFrame(), 630, 2);
}

TEST(GameServerReplay, WatchersPauseJoinAndDoNotHoldTheStart)
{
	CScopedDataDirs dataDirs{1};
	CServerWorld world;
	// Carl is a player of the script who never declares himself ready.
	CGameServer& server =
	    world.Start(PlaybackScript(HandMadeReplay(dataDirs, 300), {{"Carl", 0}, {"Viewer", 0, true}}));
	// The watchers stand behind Ann and Bob in the script, so Carl is number 2 and the viewer
	// number 3, the number in the pause requests below.
	auto carl = JoinNamed(world, "Carl");
	auto viewer = JoinNamed(world, "Viewer");
	world.Rounds(2);
	EXPECT_TRUE(server.HasGameStarted()) << "while a replay is played, players need not be ready";
	EXPECT_TRUE(servertest::Contains(servertest::SystemTexts(viewer->Take()), ServerTexts::DemoStart));

	world.Rounds(200);
	const int playing = server.GetServerFrame();
	EXPECT_GT(playing, 20);
	// A watcher's pause request toggles, whatever it asked for.
	for (const char* announced : {"Viewer paused the demo", "Viewer unpaused the demo"}) {
		// Both passes send the same request, to pause. The second one resumes the game, which
		// shows that the value asked for is not used.
		viewer->Push(CBaseNetProtocol::Get().SendPause(3, 1));
		world.Rounds(1);
		EXPECT_TRUE(servertest::Contains(servertest::SystemTexts(viewer->Take()), announced));
		const int frame = server.GetServerFrame();
		// Half a second is about 15 frames of playback, enough to tell a running replay from a
		// paused one.
		world.Rounds(100);
		if (server.IsPaused())
			EXPECT_EQ(server.GetServerFrame(), frame);
		else
			EXPECT_GT(server.GetServerFrame(), frame);
	}

	// Anyone may come and watch, under the name given.
	auto [late, lateNum] = world.Join("Late");
	// Numbers 0 to 3 belong to the script's players, so a newcomer gets a later one, and as a
	// spectator.
	ASSERT_GE(lateNum, 4);
	const auto lock = server.Lock();
	EXPECT_EQ(server.GetParticipants()[lateNum].name, "Late");
	EXPECT_TRUE(server.GetParticipants()[lateNum].spectator);
}

TEST(GameServerReplay, PlaybackWaitsForAHostFallingBehind)
{
	CScopedDataDirs dataDirs{1};
	CServerWorld world;
	CGameServer& server = world.Start(PlaybackScript(HandMadeReplay(dataDirs, 300), {{"Viewer", 0, true}}));
	CNetProtocol hostLink;
	hostLink.InitLocalClient();
	// This makes the viewer the host, the one client whose confirmed frames hold the playback
	// back. In the other replay tests the viewer joins over the network and confirms nothing, and
	// playback runs on.
	server.AddLocalClient("Viewer", servertest::Version, servertest::Platform);
	hostLink.Send(CBaseNetProtocol::Get().SendPlayerName(2, "Viewer"));
	world.Rounds(400);
	EXPECT_EQ(server.GetServerFrame(), 30) << "the host confirmed nothing: 29 frames ahead at most";

	hostLink.Send(CBaseNetProtocol::Get().SendKeyFrame(16));
	// Two seconds would be enough for 60 frames, but the lead stays limited: with frame 16
	// confirmed the end moves from 30 to 30 + 16 = 46.
	world.Rounds(400);
	EXPECT_EQ(server.GetServerFrame(), 46);
}

// The new players cover the edges: 250 is the last number that fits, 251 is one too many, and
// number 3 asks for team 9 in a game of two teams. The raw one has the 6 bytes its size field
// names, so it counts as a whole message, but its contents cannot be unpacked.
TEST(GameServerReplay, DamagedRecordsAreAnnouncedAndSkipped)
{
	CScopedDataDirs dataDirs{1};
	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	const auto raw = [](Bytes bytes) {
		return PacketPtr(std::make_shared<netcode::RawPacket>(bytes.data(), uint32_t(bytes.size())));
	};
	// Whole messages whose contents the server's handlers refuse.
	const std::vector<std::pair<int, PacketPtr>> extra = {
	    {5, proto.SendCreateNewPlayer(250, true, 0, "Last")},  {6, proto.SendCreateNewPlayer(251, true, 0, "Beyond")},
	    {7, proto.SendCreateNewPlayer(3, false, 9, "NoTeam")}, {8, proto.SendInternalSpeed(2.0f)},
	    {9, PacketPtr(CommandMessage("cheat 1", 255).Pack())}, {10, raw({NETMSG_CREATE_NEWPLAYER, 6, 0, 1, 0, 0})},
	};
	CServerWorld world;
	// The header claims 300 players, more than the server has slots for, which brings the
	// announcement checked below.
	CGameServer& server = world.Start(PlaybackScript(HandMadeReplay(dataDirs, 20, extra, 300), {{"Viewer", 0, true}}));
	auto viewer = JoinNamed(world, "Viewer");
	const std::vector<std::string> setupTexts = servertest::SystemTexts(viewer->Take());
	EXPECT_TRUE(servertest::Contains(setupTexts, "Too many Players (300) in the demo"));
	// The file's 300 players leave 248 slots nobody connects to: they hold the start for 30 seconds.
	world.Rounds(1, 31000);
	// A second and a half, more than the two thirds of a second that 20 frames take.
	world.Rounds(300);

	const std::vector<PacketPtr> got = viewer->Take();
	const std::vector<std::string> texts = servertest::SystemTexts(got);
	EXPECT_TRUE(servertest::Contains(texts, ServerTexts::DemoEnd));
	// All frames arrive, so a refused record costs only itself.
	EXPECT_EQ(FrameCount(got), 20);
	EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
		return t.starts_with("Warning: Discarding invalid new player packet in demo: ");
	}));
	// The live server may send speed messages of its own, so the recorded value 2 is looked for
	// and not the mere presence of such a message.
	for (const PacketPtr& p : servertest::WithId(got, NETMSG_INTERNAL_SPEED))
		EXPECT_NE(FieldAt<float>(p, 1), 2.0f) << "the recorded speed is not served";

	// Only the new player that fits the slots and the teams is announced and added.
	const auto announced = servertest::WithId(got, NETMSG_CREATE_NEWPLAYER);
	ASSERT_EQ(announced.size(), 1u);
	EXPECT_EQ(announced[0]->data[3], 250);
	const auto lock = server.Lock();
	// Slots 0 to 249 were there before, and the accepted player takes the one behind them.
	EXPECT_EQ(server.GetParticipants().size(), 251u);
	EXPECT_EQ(server.GetParticipants()[250].name, "Last");
	EXPECT_TRUE(server.GetParticipants()[250].isFromDemo);
}

TEST(GameServerReplay, RecordThatIsNoWholeMessageEndsThePlaybackAtItsFrame)
{
	const auto raw = [](Bytes bytes) {
		return PacketPtr(std::make_shared<netcode::RawPacket>(bytes.data(), uint32_t(bytes.size())));
	};
	// The first three records are shorter than their kind or their size field demands. The last
	// has the right length but names frame 99 where frame 7 would be next.
	const struct {
		const char* what;
		int frame;
		PacketPtr record;
	} cases[] = {
	    {"a key frame cut short", 2, raw({NETMSG_KEYFRAME, 1, 2})},
	    {"an order shorter than its size field", 3, raw({NETMSG_CCOMMAND, 4, 0})},
	    {"a new player of 3 bytes", 4, raw({NETMSG_CREATE_NEWPLAYER, 5, 0})},
	    {"a key frame of another frame", 6, CBaseNetProtocol::Get().SendKeyFrame(99)},
	};
	// A new data directory and world for each case, as every replay is written under the same name
	// and ends its server's playback.
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		CScopedDataDirs dataDirs{1};
		CServerWorld world;
		world.Start(PlaybackScript(HandMadeReplay(dataDirs, 20, {{c.frame, c.record}}), {{"Viewer", 0, true}}));
		auto viewer = JoinNamed(world, "Viewer");
		world.Rounds(300);

		const std::vector<PacketPtr> got = viewer->Take();
		const std::vector<std::string> texts = servertest::SystemTexts(got);
		// The bad record comes after the frame records 0 to c.frame: it belongs to the next frame.
		const std::string damaged = "the replay is damaged at frame " + std::to_string(c.frame + 1) + ": ";
		EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
			return t.starts_with(damaged);
		})) << testing::PrintToString(texts);
		EXPECT_TRUE(servertest::Contains(texts, ServerTexts::DemoEnd));
		// For a bad record at 2, frames 0, 1 and 2 are served, three in all, and the text names
		// frame 3.
		EXPECT_EQ(FrameCount(got), c.frame + 1) << "nothing after the bad record is served";
		EXPECT_EQ(tarnel::exitCode.load(), ReplayDamagedExitCode);
		// The exit code belongs to the whole process, so it is put back before the next case or
		// test can see it.
		tarnel::exitCode.store(0);
	}
}

TEST(GameServerReplay, SkipAndSingleStepCommands)
{
	CScopedDataDirs dataDirs{1};
	CServerWorld world;
	CGameServer& server = world.Start(PlaybackScript(HandMadeReplay(dataDirs, 1500), {{"Viewer", 0, true}}));
	auto viewer = JoinNamed(world, "Viewer");
	for (int i = 0; i < 2000 && server.GetServerFrame() < 5; ++i)
		world.Rounds(1);
	ASSERT_GE(server.GetServerFrame(), 5);

	// The argument has three forms here: f1000 names a frame, f+300 counts from the current one,
	// and a bare number means seconds. Each skip is complete when PushAction returns.
	server.PushAction(Action("skip f1000"), true);
	EXPECT_EQ(server.GetServerFrame(), 1000);
	server.PushAction(Action("skip f+300"), true);
	EXPECT_EQ(server.GetServerFrame(), 1300);
	server.PushAction(Action("skip 10"), true);
	EXPECT_EQ(server.GetServerFrame(), 1300) << "second 10 is frame 300, behind";

	server.PushAction(Action("singlestep"), true);
	EXPECT_EQ(server.GetServerFrame(), 1300) << "only while paused";
	server.PushAction(Action("pause 1"), true);
	// The step below needs the pause in force, since the one before it, given while playing, moved
	// nothing.
	ASSERT_TRUE(server.IsPaused());
	server.PushAction(Action("singlestep"), true);
	EXPECT_EQ(server.GetServerFrame(), 1301);
	// A quarter of a second would bring about seven frames if the step had left the game running.
	world.Rounds(50);
	EXPECT_EQ(server.GetServerFrame(), 1301) << "and paused again";
}
