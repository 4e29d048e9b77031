/*
 * Records a game as a replay, built up completely in memory and compressed to disk at the end. The
 * constructor picks a free file name, puts a provisional header at the front of the stream and
 * opens the file. The setup text must come next, then the messages, since each is appended. The
 * destructor appends the statistics, rewrites the header with the final counts and hands stream
 * and file to a background thread. The member header stays in native byte order; only the copies
 * placed in the stream are converted.
 */
#include "System/LoadSave/DemoRecorder.h"

#include "System/Base64.h"
#include "System/FileSystem/DataDirsAccess.h"
#include "System/FileSystem/FileSystem.h"
#include "System/GameVersion/TarnelVersion.h"
#include "System/LoadSave/DemoReader.h"
#include "System/Log/ILog.h"
#include "System/Threading/ThreadPool.h"
#include "System/TimeUtil.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <thread>
#include <utility>

// Held while a recorder sets itself up and while a background job writes, so a new recording waits
// for a write in progress.
std::mutex demoMutex;

namespace {
constexpr size_t ReservedStreamBytes = size_t(8) << 20;
/// Room kept below the stream's limit for the trailer, so that a full stream still finishes.
constexpr uint64_t TrailerReserveBytes = uint64_t(16) << 20;
/// Player numbers are bytes on the wire: no larger table can be meant.
constexpr int MaxPlayerTableSize = 256;
/// gzwrite takes an unsigned count; large streams are written in pieces.
constexpr size_t WriteChunkBytes = size_t(1) << 30;

// Copies the value's memory as it stands, so the caller converts it to the file's byte order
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
	// Cut first, then cleaned: "a/../b" becomes "a_.._b" and then "a____b". Each replacement keeps
	// the length, so the result never exceeds maxBytes.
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

// Runs on its own thread, possibly after the recorder is gone; it therefore owns the bytes and the
// name and closes the file itself.
void WriteStreamToFile(gzFile file, std::vector<uint8_t> bytes, std::string name)
{
	std::scoped_lock lock(demoMutex);
	bool written = true;
	for (size_t pos = 0; pos < bytes.size() && written;) {
		const size_t chunk = std::min(bytes.size() - pos, WriteChunkBytes);
		const int count = gzwrite(file, bytes.data() + pos, static_cast<unsigned>(chunk));
		// gzwrite returns 0 on an error, which ends the loop; a short count merely moves the
		// position on.
		written = (count > 0);
		pos += static_cast<size_t>(std::max(count, 0));
	}
	// The call stands to the left of the && so that flushing and closing happen even after a
	// failed write; otherwise the file handle would leak.
	written = (gzflush(file, Z_FINISH) == Z_OK) && written;
	written = (gzclose(file) == Z_OK) && written;
	if (!written)
		LOG_L(L_ERROR, "[DemoRecorder::%s] could not write \"%s\" completely; the replay is damaged", "WriteDemoFile",
		      name.c_str());
}
} // namespace

CDemoRecorder::CDemoRecorder(const std::string& mapName, const std::string&, bool serverReplay_)
    : serverReplay(serverReplay_)
{
	// The order matters: the stream is emptied before the header goes in, the header is filled
	// before it is copied there, and the name is chosen before the file is opened.
	std::scoped_lock lock(demoMutex);
	SetStream();
	SetName(mapName);
	SetFileHeader();
	WriteFileHeader(false);
	OpenFile();
}

CDemoRecorder::~CDemoRecorder()
{
	// Without an open file, because no name was found, the opening failed or the recording was
	// moved away, there is nowhere to write and the stream is dropped.
	if (outputFile == nullptr)
		return;
	WriteWinnerList();
	WritePlayerStats();
	WriteTeamStats();
	// Comes after the three trailer parts, as each of them sets the counts that this header
	// declares, and before the stream is handed away.
	WriteFileHeader(true);
	WriteDemoFile();
}

CDemoRecorder& CDemoRecorder::operator=(CDemoRecorder&& other) noexcept
{
	// Exchanged rather than copied and cleared: a recording moved into a
	// recorder that was recording too must keep the header of its own stream.
	std::swap(header, other.header);
	std::swap(outputFile, other.outputFile);
	std::swap(fileName, other.fileName);
	std::swap(playerTable, other.playerTable);
	std::swap(teamHistories, other.teamHistories);
	std::swap(winners, other.winners);
	std::swap(serverReplay, other.serverReplay);
	std::swap(streamFull, other.streamFull);
	std::swap(demoStream, other.demoStream);
	// The recording that was here now belongs to the other recorder, whose destructor finishes and
	// writes it.
	return *this;
}

void CDemoRecorder::SetStream()
{
	demoStream.clear();
	demoStream.reserve(ReservedStreamBytes);
}

void CDemoRecorder::SetName(const std::string& mapName)
{
	const std::string dir = serverReplay ? "demos-server/" : "demos/";
	const std::string dirPath = dataDirsAccess.LocateDir(dir, DataDirsAccess::LOCATE_WRITE);
	// Leaves fileName empty, which OpenFile takes as the sign not to open anything.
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
	// The round with -1 tries the plain name and the following ones append "_0", "_1" and so on:
	// if "x.qdfz" exists, "x_0.qdfz" is next.
	for (int i = -1; i < MaxNameCandidates - 1; ++i) {
		const std::string name = base + ((i < 0) ? "" : "_" + std::to_string(i)) + extension;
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
	header.recordingStart = static_cast<int64_t>(std::time(nullptr));
	header.playerStatRecordBytes = DemoHeader::PlayerStatRecordBytes;
	header.teamStatRecordBytes = DemoHeader::TeamStatRecordBytes;
	header.teamStatPeriod = DemoHeader::TeamStatPeriod;
}

void CDemoRecorder::OpenFile()
{
	if (fileName.empty())
		return;
	const std::string path = dataDirsAccess.LocateFile(fileName, DataDirsAccess::LOCATE_WRITE);
	if (!path.empty())
		outputFile = gzopen(path.c_str(), "wb9");
}

void CDemoRecorder::WriteFileHeader(bool final)
{
	DemoHeader copy = header;
	// Until the recording is finished the stream declares 0 record bytes, which the reader
	// understands as an unfinished replay to be read to its end. The member keeps the true count.
	if (!final)
		copy.streamBytes = 0;
	copy.swab();
	const auto* bytes = reinterpret_cast<const uint8_t*>(&copy);
	// Only the first call finds a stream shorter than a header and inserts one; later calls
	// overwrite it in place, so what follows never moves.
	if (demoStream.size() < sizeof(copy))
		demoStream.insert(demoStream.begin(), bytes, bytes + sizeof(copy));
	else
		std::memcpy(demoStream.data(), bytes, sizeof(copy));
}

bool CDemoRecorder::Fits(uint64_t bytes)
{
	// Once something has been refused, everything later is refused as well, even if it is smaller;
	// otherwise the replay would have a gap in the middle of its messages.
	if (streamFull)
		return false;
	if (demoStream.size() + bytes <= MaxStreamBytes - TrailerReserveBytes)
		return true;
	streamFull = true;
	LOG_L(L_WARNING, "[CDemoRecorder::%s] replay \"%s\" reached %llu bytes; the rest of the game is not recorded",
	      "SaveToDemo", fileName.c_str(), static_cast<unsigned long long>(demoStream.size()));
	return false;
}

bool CDemoRecorder::TrailerFits(uint64_t bytes) const
{
	// Measured against the full limit, including the reserve that Fits keeps free. A refusal is
	// not remembered, so a smaller part of the trailer can still be written after a larger one was
	// left out.
	if (demoStream.size() + bytes <= MaxStreamBytes)
		return true;
	LOG_L(L_WARNING, "[CDemoRecorder::%s] replay \"%s\" has no room left for %llu bytes of statistics", "WriteDemoFile",
	      fileName.c_str(), static_cast<unsigned long long>(bytes));
	return false;
}

void CDemoRecorder::SaveToDemo(const uint8_t* bytes, uint32_t length, float time)
{
	// Added in 64 bits, so a length near the 32-bit maximum cannot wrap to a small sum and pass
	// the limit.
	const uint64_t recordBytes = uint64_t(length) + DemoRecordHead::Bytes;
	// The common case decided here; Fits says why not.
	const bool roomy = !streamFull && demoStream.size() + recordBytes <= MaxStreamBytes - TrailerReserveBytes;
	if (!roomy && !Fits(recordBytes))
		return;
	DemoRecordHead head;
	head.recordTime = time;
	head.recordLength = length;
	head.swab();
	AppendRaw(demoStream, head);
	demoStream.insert(demoStream.end(), bytes, bytes + length);
	// Counts heads and messages but neither the file header nor the setup text: a 10-byte message
	// adds 18. The reader finds the trailer by this sum, so nothing else may be appended between
	// records.
	header.streamBytes += static_cast<int32_t>(recordBytes);
}

void CDemoRecorder::WriteSetupText(const std::string& text)
{
	// In base64 a text with line breaks or NUL bytes stays whole on one log line.
	const std::string encoded =
	    base64_encode(reinterpret_cast<const unsigned char*>(text.data()), static_cast<uint32_t>(text.size()));
	LOG_L(L_INFO, "[CDemoRecorder::%s] SetupText=\"%s\"", "WriteSetupText", encoded.c_str());

	// npos + 1 is 0: an empty or all-NUL text leaves nothing.
	const size_t length = text.find_last_not_of('\0') + 1;
	if (length == 0) {
		LOG_L(L_ERROR, "[CDemoRecorder::%s] Invalid game setup text (len %d):\n%s", "WriteSetupText",
		      static_cast<int>(text.size()), text.c_str());
		throw std::runtime_error("Invalid game setup text");
	}
	if (!Fits(length))
		return;
	header.scriptBytes = static_cast<int32_t>(length);
	// Appended at the end of the stream, whereas the reader expects the text directly behind the
	// header; this has to happen once and before the first SaveToDemo.
	demoStream.insert(demoStream.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
	WriteFileHeader(false);
}

void CDemoRecorder::SetGameID(const uint8_t id[16])
{
	std::memcpy(header.gameId, id, sizeof(header.gameId));
	WriteFileHeader(false);
}

void CDemoRecorder::SetTime(int gameSeconds, int wallSeconds)
{
	// Changes the member alone; the times reach the stream with the next header written, at the
	// latest in the destructor.
	header.gameSeconds = gameSeconds;
	header.wallSeconds = wallSeconds;
}

void CDemoRecorder::InitializeStats(int numPlayers, int numTeams)
{
	playerTable.resize(static_cast<size_t>(std::clamp(numPlayers, 0, MaxPlayerTableSize)));
	// The reader refuses a trailer with more than 255 teams, so the limits must stay equal.
	header.teamCount = std::clamp(numTeams, 0, 255);
	teamHistories.resize(static_cast<size_t>(header.teamCount));
}

void CDemoRecorder::AddNewPlayer(const std::string&, int playerNum)
{
	if (playerNum < 0 || playerNum >= MaxPlayerTableSize)
		return;
	// Numbers may arrive with gaps: player 5 in a table of 3 grows it to 6, with default entries
	// for 3 and 4. The table never shrinks here.
	if (static_cast<size_t>(playerNum) >= playerTable.size())
		playerTable.resize(static_cast<size_t>(playerNum) + 1);
}

void CDemoRecorder::SetPlayerStats(int playerNum, const PlayerStatistics& stats)
{
	AddNewPlayer("", playerNum);
	// Tested again because AddNewPlayer ignores a number outside the allowed range and leaves the
	// table as it was.
	if (playerNum >= 0 && static_cast<size_t>(playerNum) < playerTable.size())
		playerTable[static_cast<size_t>(playerNum)] = stats;
}

void CDemoRecorder::SetTeamStats(int teamNum, const std::vector<TeamStatistics>& history)
{
	if (teamNum < 0 || static_cast<size_t>(teamNum) >= teamHistories.size()) {
		LOG_L(L_WARNING, "[CDemoRecorder::%s] team %d is not one of the %d teams of the replay", "SetTeamStats",
		      teamNum, static_cast<int>(teamHistories.size()));
		return;
	}
	teamHistories[static_cast<size_t>(teamNum)] = history;
}

void CDemoRecorder::SetWinningAllyTeams(const std::vector<uint8_t>& allyTeams)
{
	winners = allyTeams;
	header.winnerBytes = static_cast<int32_t>(winners.size());
}

void CDemoRecorder::WriteWinnerList()
{
	// Without a team table the trailer holds no winner list, whatever was reported.
	header.winnerBytes = 0;
	if (header.teamCount == 0 || !TrailerFits(winners.size()))
		return;
	demoStream.insert(demoStream.end(), winners.begin(), winners.end());
	header.winnerBytes = static_cast<int32_t>(winners.size());
	winners.clear();
}

void CDemoRecorder::WritePlayerStats()
{
	// Zeroed first, so that a table left out for lack of room is declared as absent and the reader
	// does not take other bytes for it.
	header.playerCount = 0;
	header.playerStatsBytes = 0;
	if (playerTable.empty() || !TrailerFits(playerTable.size() * sizeof(PlayerStatistics)))
		return;
	// Iterates over copies, so the byte swap does not touch the table itself.
	for (PlayerStatistics stats : playerTable) {
		stats.swab();
		AppendRaw(demoStream, stats);
	}
	header.playerCount = static_cast<int32_t>(playerTable.size());
	header.playerStatsBytes = static_cast<int32_t>(playerTable.size() * sizeof(PlayerStatistics));
	playerTable.clear();
}

void CDemoRecorder::WriteTeamStats()
{
	header.teamStatsBytes = 0;
	if (teamHistories.empty())
		return;
	uint64_t rows = 0;
	for (const auto& history : teamHistories)
		rows += history.size();
	// Two teams with 3 and 5 rows need two 4-byte counts and 8 rows.
	const uint64_t bytes = teamHistories.size() * sizeof(int32_t) + rows * sizeof(TeamStatistics);
	if (!TrailerFits(bytes))
		return;

	// All counts precede all rows, because the reader loads the whole count table before it sizes
	// any history.
	for (const auto& history : teamHistories)
		AppendRaw(demoStream, demo_bytes::ToLittle(static_cast<uint32_t>(history.size())));
	for (const auto& history : teamHistories) {
		for (TeamStatistics row : history) {
			demo_bytes::SwabWords(&row, sizeof(row));
			AppendRaw(demoStream, row);
		}
	}
	header.teamStatsBytes = static_cast<int32_t>(bytes);
	teamHistories.clear();
}

void CDemoRecorder::WriteDemoFile()
{
	LOG_L(L_NOTICE, "[DemoRecorder::%s] writing %s-demo \"%s\" (%llu bytes)", "WriteDemoFile",
	      serverReplay ? "server" : "client", fileName.c_str(), static_cast<unsigned long long>(demoStream.size()));
	// The handle passes to the writing thread, which closes it; the null left behind marks this
	// recorder as having no file.
	gzFile file = std::exchange(outputFile, nullptr);
	ThreadPool::AddExtJob(std::thread(WriteStreamToFile, file, std::move(demoStream), fileName));
	demoStream = {};
}
