/*
 * The constructor picks a free name, fills the header and opens the file; from then on the script
 * and the messages go straight to the writer, while streamSize and the header's lengths keep count
 * of them. Statistics and winners only wait in memory until CompleteStream turns them into the
 * trailer and puts the final values into the header. Finish (from the destructor) or FinishNow
 * (from a forced end) then delivers both, and savedEarly keeps the two from completing the same
 * replay twice. A recorder without an open file drops its messages. Forced ends find the recorders
 * through a registry, whose lock is taken before a recorder's own and never while holding it.
 */
#include "Net/Save/DemoRecorder.h"

#include "Net/Protocol/BaseNetProtocol.h"
#include "Records/GlobalConstants.h"
#include "System/Base64.h"
#include "System/ExitCode.h"
#include "System/FileSystem/DataDirsAccess.h"
#include "System/FileSystem/FileSystem.h"
#include "System/GameVersion/TarnelVersion.h"
#include "Net/Save/DemoReader.h"
#include "Net/Save/ReplayFileWriter.h"
#include "System/Log/ILog.h"
#include "System/Platform/ErrorHandler.h"
#include "System/Threading/ThreadPool.h"
#include "System/TimeUtil.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

std::mutex demoMutex;

namespace {
/// Room kept below the stream's limit for the trailer, so that a full stream still finishes.
constexpr uint64_t TrailerReserveBytes = uint64_t(16) << 20;
/// Player numbers are bytes on the wire: no larger table can be meant.
constexpr int MaxPlayerTableSize = 256;

// Appends the bytes as they lie in memory, so callers convert the value to the file's byte order
// first.
template <typename T> void AppendRaw(std::vector<uint8_t>& stream, const T& value)
{
	const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
	stream.insert(stream.end(), bytes, bytes + sizeof(T));
}

/// A file-name piece that cannot leave the directory, hide a ".." or carry
/// control bytes into the log; the name comes from a script a peer sent.
std::string SafeNamePart(const std::string& text, size_t maxBytes)
{
	// Each replacement below keeps the length, so the search can go on from the same position:
	// "a...b" becomes "a__.b".
	std::string safe = text.substr(0, maxBytes);
	for (char& c : safe) {
		if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
			c = '_';
	}
	// The data-directory lookup refuses any path holding "..".
	for (size_t pos = safe.find(".."); pos != std::string::npos; pos = safe.find("..", pos))
		safe.replace(pos, 2, "__");
	return safe;
}

/// How long a forced end waits for a recording thread to let go of its recorder,
/// and for the completions under way.
constexpr auto ForcedEndLockWait = std::chrono::milliseconds(2000);
constexpr auto ForcedEndWriteWait = std::chrono::minutes(1);

/// Every recorder alive, for the forced end. Never destroyed: a forced end may
/// come while the process exits.
std::mutex& RegistryMutex()
{
	static std::mutex& mutex = *new std::mutex();
	return mutex;
}

std::set<CDemoRecorder*>& Registry()
{
	static std::set<CDemoRecorder*>& recorders = *new std::set<CDemoRecorder*>();
	return recorders;
}

// The length is tested before the first byte, so an empty message is never read. The count this
// feeds gives the game's length when SetTime was not called.
bool IsFrameMessage(const uint8_t* bytes, uint32_t length)
{
	return (length == 1 && bytes[0] == NETMSG_NEWFRAME) || (length == 5 && bytes[0] == NETMSG_KEYFRAME);
}

// A forced end of the process (an interrupt the game does not answer, a crash)
// writes what was recorded so far.
const bool forcedEndHookInstalled = [] {
	ErrorHandler::InstallForcedEndHooks({&SaveUnfinishedReplays});
	return true;
}();
} // namespace

// Holds the registry's lock through the whole loop: a recorder being destroyed must wait for that
// lock to take itself off the list, so no pointer in it goes stale meanwhile. The wait for the
// writers comes after the lock is released.
bool SaveUnfinishedReplays()
{
	bool whole = true;
	{
		// Taken with a time limit, because the thread that was interrupted may itself hold this
		// lock and never get to release it.
		std::unique_lock registry(RegistryMutex(), std::defer_lock);
		if (!replay_locks::LockWithin(registry, ForcedEndLockWait))
			return false;
		// FinishNow stands on the left of the && so that one failed replay does not keep the
		// remaining ones from being completed.
		for (CDemoRecorder* recorder : Registry())
			whole = recorder->FinishNow() && whole;
	}
	// Also covers replays that Finish handed to their threads earlier and that are no longer tied
	// to a recorder.
	whole = CReplayFileWriter::WaitForFinishes(ForcedEndWriteWait) && whole;
	return whole && !CReplayFileWriter::AnyFailed();
}

CDemoRecorder::CDemoRecorder()
{
	// An idle recorder registers as well, since move assignment can later put a running recording
	// into it.
	std::scoped_lock registry(RegistryMutex());
	Registry().insert(this);
}

CDemoRecorder::CDemoRecorder(const std::string& mapName, const std::string&, bool serverReplay_)
    : serverReplay(serverReplay_)
{
	{
		// The order matters: OpenFile needs the name and the header that the two calls before it
		// set.
		std::scoped_lock lock(demoMutex);
		SetName(mapName);
		SetFileHeader();
		OpenFile();
	}
	std::scoped_lock registry(RegistryMutex());
	Registry().insert(this);
}

CDemoRecorder::~CDemoRecorder()
{
	{
		// This lock is released before the registry's is taken. A forced end holds the registry
		// while it waits for this lock, so keeping it would leave each side waiting for the other.
		std::scoped_lock lock(recorderMutex);
		if (file != nullptr && !savedEarly)
			Finish();
	}
	// Left only after a forced end, which told the thread to end.
	if (writerThread.joinable())
		writerThread.join();
	// Only now: a forced end meanwhile finds the replay handed to its writer.
	std::scoped_lock registry(RegistryMutex());
	Registry().erase(this);
}

// Works once per recording, as each part empties its table after writing it. Callers hold
// recorderMutex and pass the header on only afterwards, because the counts and lengths in it are
// set here.
std::vector<uint8_t> CDemoRecorder::CompleteStream()
{
	// The division drops a last incomplete second, and the max keeps the duration at 0 if the
	// system clock was set back during the game.
	if (!timeSet) {
		header.gameSeconds = recordedFrames / GAME_SPEED;
		header.wallSeconds = static_cast<int32_t>(std::max<int64_t>(std::time(nullptr) - header.recordingStart, 0));
	}
	std::vector<uint8_t> trailer;
	WriteWinnerList(trailer);
	WritePlayerStats(trailer);
	WriteTeamStats(trailer);
	return trailer;
}

void CDemoRecorder::Finish()
{
	std::vector<uint8_t> trailer = CompleteStream();
	LOG_L(L_NOTICE, "[DemoRecorder::%s] writing %s-demo \"%s\" (%llu bytes)", "WriteDemoFile",
	      serverReplay ? "server" : "client", fileName.c_str(),
	      static_cast<unsigned long long>(streamSize + trailer.size()));
	file->RequestFinish(std::move(trailer), header);
	// Gives up only this recorder's share; the writer's thread keeps the object alive until the
	// file is complete. The thread is then moved away, since destroying a std::thread that is
	// still joinable terminates the process.
	file.reset();
	if (writerThread.joinable())
		ThreadPool::AddExtJob(std::move(writerThread));
}

bool CDemoRecorder::FinishNow()
{
	std::unique_lock own(recorderMutex, std::defer_lock);
	if (!replay_locks::LockWithin(own, ForcedEndLockWait)) {
		LOG_L(L_ERROR, "[DemoRecorder::%s] replay \"%s\" is held by its recording thread: it is not completed",
		      "WriteDemoFile", fileName.c_str());
		return false;
	}
	// Nothing to complete counts as success, so idle recorders do not make the forced end report a
	// failure.
	if (file == nullptr || savedEarly)
		return true;
	const std::vector<uint8_t> trailer = CompleteStream();
	LOG_L(L_NOTICE, "[DemoRecorder::%s] completing %s-demo \"%s\" (%llu bytes) before the process ends",
	      "WriteDemoFile", serverReplay ? "server" : "client", fileName.c_str(),
	      static_cast<unsigned long long>(streamSize + trailer.size()));
	// Set before the outcome is known: the tables are used up by now, so the destructor must not
	// build a second trailer even if this write fails. The file and its thread stay, and the
	// destructor joins the thread.
	savedEarly = true;
	return file->FinishNow(trailer, header, ForcedEndLockWait);
}

bool CDemoRecorder::IsRecording() const
{
	std::scoped_lock own(recorderMutex);
	return file != nullptr && !savedEarly;
}

// Both locks are taken together by scoped_lock, which avoids a deadlock when two threads lock the
// same pair in opposite order; the two recorders must be different ones. The locks and the
// registry entries stay with their objects. A new field that belongs to a recording has to be
// swapped here too.
CDemoRecorder& CDemoRecorder::operator=(CDemoRecorder&& other) noexcept
{
	// Exchanged rather than copied and cleared: a recording moved into a
	// recorder that was recording too must keep the header of its own stream.
	std::scoped_lock both(recorderMutex, other.recorderMutex);
	std::swap(header, other.header);
	std::swap(file, other.file);
	std::swap(writerThread, other.writerThread);
	std::swap(streamSize, other.streamSize);
	std::swap(fileName, other.fileName);
	std::swap(playerTable, other.playerTable);
	std::swap(teamHistories, other.teamHistories);
	std::swap(winners, other.winners);
	std::swap(serverReplay, other.serverReplay);
	std::swap(streamFull, other.streamFull);
	std::swap(timeSet, other.timeSet);
	std::swap(savedEarly, other.savedEarly);
	std::swap(recordedFrames, other.recordedFrames);
	return *this;
}

void CDemoRecorder::SetName(const std::string& mapName)
{
	const std::string dir = serverReplay ? "demos-server/" : "demos/";
	const std::string dirPath = dataDirsAccess.LocateDir(dir, DataDirsAccess::LOCATE_WRITE);
	// An early return leaves fileName empty, which OpenFile takes as the sign not to record.
	if (dirPath.empty() || !FileSystem::CreateDirectory(dirPath))
		return;

	const std::string base = dir + CTimeUtil::GetCurrentTimeStr(true) + "_" + SafeNamePart(mapName, MaxMapNameBytes) +
	                         "_" + SafeNamePart(TarnelVersion::GetSync(), std::string::npos);
	fileName = PickFreeName(base, "." + GetDemoFileExtensions().front());
	if (fileName.empty())
		LOG_L(L_WARNING, "[CDemoRecorder::%s] \"%s\" and its %d numbered variants exist already; not recording",
		      "SetName", base.c_str(), MaxNameCandidates - 1);
}

std::string CDemoRecorder::PickFreeName(const std::string& base, const std::string& extension)
{
	// The index -1 stands for the plain name and 0 to 98 for the numbered ones, which makes the
	// 100 candidates. An unusable path ends the search at once, with the same empty result as when
	// every name is taken.
	for (int i = -1; i < MaxNameCandidates - 1; ++i) {
		std::string name = base;
		if (i >= 0)
			name.append("_").append(std::to_string(i));
		name += extension;
		const std::string path = dataDirsAccess.LocateFile(name, DataDirsAccess::LOCATE_WRITE);
		if (path.empty())
			return "";
		if (!FileSystem::FileExists(path))
			return name;
	}
	return "";
}

void CDemoRecorder::SetFileHeader()
{
	header = DemoHeader();
	std::memcpy(header.magic, DemoHeader::Magic, sizeof(header.magic));
	header.formatVersion = DemoHeader::FormatVersion;
	header.headerBytes = DemoHeader::HeaderBytes;
	header.SetEngineVersion(TarnelVersion::GetSync());
	// CompleteStream later measures the wall time from this value.
	header.recordingStart = static_cast<int64_t>(std::time(nullptr));
	header.playerStatRecordBytes = DemoHeader::PlayerStatRecordBytes;
	header.teamStatRecordBytes = DemoHeader::TeamStatRecordBytes;
	header.teamStatPeriod = DemoHeader::TeamStatPeriod;
}

void CDemoRecorder::OpenFile()
{
	// The count includes the header, so it can be compared directly with MaxStreamBytes.
	streamSize = sizeof(DemoHeader);
	if (fileName.empty())
		return;
	const std::string path = dataDirsAccess.LocateFile(fileName, DataDirsAccess::LOCATE_WRITE);
	if (path.empty())
		return;
	DemoHeader unfinished = header;
	unfinished.streamBytes = 0;
	auto opened = std::make_shared<CReplayFileWriter>(path, fileName, unfinished);
	// When the file cannot be opened, `file` stays null, and every later call that would append
	// returns early.
	if (!opened->IsOpen())
		return;
	file = std::move(opened);
	writerThread = CReplayFileWriter::StartWriter(file);
}

void CDemoRecorder::WriteFileHeader()
{
	if (file == nullptr)
		return;
	// Only the copy is zeroed; the recorder's own header keeps the running count for the end.
	DemoHeader unfinished = header;
	unfinished.streamBytes = 0;
	file->SetHeader(unfinished);
}

// The limit is 2147483647 - 16777216 = 2130706431 bytes. Once a record is refused, all later ones
// are too, even short ones that would still fit: the stream then stops at one point instead of
// having gaps, and the warning comes once.
bool CDemoRecorder::Fits(uint64_t bytes)
{
	if (streamFull)
		return false;
	if (streamSize + bytes <= MaxStreamBytes - TrailerReserveBytes)
		return true;
	streamFull = true;
	LOG_L(L_WARNING, "[CDemoRecorder::%s] replay \"%s\" reached %llu bytes; the rest of the game is not recorded",
	      "SaveToDemo", fileName.c_str(), static_cast<unsigned long long>(streamSize));
	return false;
}

// Measures against the full limit, so the trailer may use the reserve that Fits keeps free. Each
// part is judged by itself: team histories that are too large are left out while the winners and
// player statistics stay.
bool CDemoRecorder::TrailerFits(uint64_t trailerBytes, uint64_t bytes) const
{
	if (streamSize + trailerBytes + bytes <= MaxStreamBytes)
		return true;
	LOG_L(L_WARNING, "[CDemoRecorder::%s] replay \"%s\" has no room left for %llu bytes of statistics", "WriteDemoFile",
	      fileName.c_str(), static_cast<unsigned long long>(bytes));
	return false;
}

void CDemoRecorder::SaveToDemo(const uint8_t* bytes, uint32_t length, float time)
{
	std::scoped_lock own(recorderMutex);
	if (file == nullptr || savedEarly)
		return;
	const uint64_t recordBytes = uint64_t(length) + DemoRecordHead::Bytes;
	// The common case decided here; Fits says why not.
	const bool roomy = !streamFull && streamSize + recordBytes <= MaxStreamBytes - TrailerReserveBytes;
	if (!roomy && !Fits(recordBytes))
		return;
	DemoRecordHead head;
	head.recordTime = time;
	head.recordLength = length;
	// From here on the head is in file byte order, so the code below uses `length` and not
	// head.recordLength.
	head.swab();
	file->Append(&head, sizeof(head), bytes, length);
	streamSize += recordBytes;
	// Counts records with their heads but not the script, which has its own field: a 5-byte key
	// frame adds 13. The limit checked above keeps the sum within 32 bits.
	header.streamBytes += static_cast<int32_t>(recordBytes);
	// Reached only by messages that were really appended, so the derived game time matches what
	// the file holds.
	if (IsFrameMessage(bytes, length))
		++recordedFrames;
}

void CDemoRecorder::WriteSetupText(const std::string& text)
{
	std::scoped_lock own(recorderMutex);
	const std::string encoded =
	    base64_encode(reinterpret_cast<const unsigned char*>(text.data()), static_cast<uint32_t>(text.size()));
	LOG_L(L_INFO, "[CDemoRecorder::%s] SetupText=\"%s\"", "WriteSetupText", encoded.c_str());

	// npos + 1 is 0: an empty or all-NUL text leaves nothing.
	const size_t length = text.find_last_not_of('\0') + 1;
	// Tested before the file is, so an invalid script throws even when nothing is being recorded.
	// For "abc" and two NULs the last other byte is at 2, which gives a length of 3.
	if (length == 0) {
		LOG_L(L_ERROR, "[CDemoRecorder::%s] Invalid game setup text (len %d):\n%s", "WriteSetupText",
		      static_cast<int>(text.size()), text.c_str());
		throw std::runtime_error("Invalid game setup text");
	}
	if (file == nullptr || !Fits(length))
		return;
	header.scriptBytes = static_cast<int32_t>(length);
	file->Append(text.data(), length);
	streamSize += length;
	// Written at once, so that the header of an unfinished replay already gives the script's
	// length, after which the records begin.
	WriteFileHeader();
}

void CDemoRecorder::SetGameID(const uint8_t id[16])
{
	std::scoped_lock own(recorderMutex);
	std::memcpy(header.gameId, id, sizeof(header.gameId));
	WriteFileHeader();
}

void CDemoRecorder::SetTime(int gameSeconds, int wallSeconds)
{
	std::scoped_lock own(recorderMutex);
	timeSet = true;
	header.gameSeconds = gameSeconds;
	header.wallSeconds = wallSeconds;
}

void CDemoRecorder::InitializeStats(int numPlayers, int numTeams)
{
	std::scoped_lock own(recorderMutex);
	playerTable.resize(static_cast<size_t>(std::clamp(numPlayers, 0, MaxPlayerTableSize)));
	// The table below gets exactly this many histories, which is what lets teamCount describe the
	// trailer.
	header.teamCount = std::clamp(numTeams, 0, 255);
	teamHistories.resize(static_cast<size_t>(header.teamCount));
}

void CDemoRecorder::AddNewPlayer(const std::string&, int playerNum)
{
	std::scoped_lock own(recorderMutex);
	GrowPlayerTable(playerNum);
}

// Takes no lock, because its callers already hold recorderMutex. Numbers outside 0 to 255 change
// nothing; a gap is filled with default entries, so player 5 in a table of two makes it six long.
void CDemoRecorder::GrowPlayerTable(int playerNum)
{
	if (playerNum < 0 || playerNum >= MaxPlayerTableSize)
		return;
	if (static_cast<size_t>(playerNum) >= playerTable.size())
		playerTable.resize(static_cast<size_t>(playerNum) + 1);
}

void CDemoRecorder::SetPlayerStats(int playerNum, const PlayerStatistics& stats)
{
	std::scoped_lock own(recorderMutex);
	GrowPlayerTable(playerNum);
	// Tested again because GrowPlayerTable leaves the table alone for a number out of range; such
	// statistics are dropped silently.
	if (playerNum >= 0 && static_cast<size_t>(playerNum) < playerTable.size())
		playerTable[static_cast<size_t>(playerNum)] = stats;
}

void CDemoRecorder::SetTeamStats(int teamNum, const std::vector<TeamStatistics>& history)
{
	std::scoped_lock own(recorderMutex);
	if (teamNum < 0 || static_cast<size_t>(teamNum) >= teamHistories.size()) {
		LOG_L(L_WARNING, "[CDemoRecorder::%s] team %d is not one of the %d teams of the replay", "SetTeamStats",
		      teamNum, static_cast<int>(teamHistories.size()));
		return;
	}
	teamHistories[static_cast<size_t>(teamNum)] = history;
}

void CDemoRecorder::SetWinningAllyTeams(const std::vector<uint8_t>& allyTeams)
{
	std::scoped_lock own(recorderMutex);
	winners = allyTeams;
	header.winnerBytes = static_cast<int32_t>(winners.size());
}

void CDemoRecorder::WriteWinnerList(std::vector<uint8_t>& trailer)
{
	// Without a team table the trailer holds no winner list, whatever was reported.
	header.winnerBytes = 0;
	if (header.teamCount == 0 || !TrailerFits(trailer.size(), winners.size()))
		return;
	// The length goes into the header only together with the bytes, so a list that was left out
	// stays at 0.
	trailer.insert(trailer.end(), winners.begin(), winners.end());
	header.winnerBytes = static_cast<int32_t>(winners.size());
	winners.clear();
}

void CDemoRecorder::WritePlayerStats(std::vector<uint8_t>& trailer)
{
	header.playerCount = 0;
	header.playerStatsBytes = 0;
	if (playerTable.empty() || !TrailerFits(trailer.size(), playerTable.size() * sizeof(PlayerStatistics)))
		return;
	// Taken by value: swab changes the copy, not the table.
	for (PlayerStatistics stats : playerTable) {
		stats.swab();
		AppendRaw(trailer, stats);
	}
	header.playerCount = static_cast<int32_t>(playerTable.size());
	header.playerStatsBytes = static_cast<int32_t>(playerTable.size() * sizeof(PlayerStatistics));
	playerTable.clear();
}

// Writes one row count per team first and then all rows, team after team, so the counts tell where
// each history begins. Two teams with 3 and 2 rows take 2 * 4 bytes plus five rows. Either
// everything is written or nothing, with teamStatsBytes left at 0.
void CDemoRecorder::WriteTeamStats(std::vector<uint8_t>& trailer)
{
	header.teamStatsBytes = 0;
	if (teamHistories.empty())
		return;
	uint64_t rows = 0;
	for (const auto& history : teamHistories)
		rows += history.size();
	const uint64_t bytes = teamHistories.size() * sizeof(int32_t) + rows * sizeof(TeamStatistics);
	if (!TrailerFits(trailer.size(), bytes))
		return;

	for (const auto& history : teamHistories)
		AppendRaw(trailer, demo_bytes::ToLittle(static_cast<uint32_t>(history.size())));
	for (const auto& history : teamHistories) {
		for (TeamStatistics row : history) {
			demo_bytes::SwabWords(&row, sizeof(row));
			AppendRaw(trailer, row);
		}
	}
	header.teamStatsBytes = static_cast<int32_t>(bytes);
	teamHistories.clear();
}
