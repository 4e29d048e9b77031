/*
 * Plays a replay back one message at a time and reads its closing statistics. The constructor
 * checks header and script, then reads one record ahead, so a fault in the first record is thrown,
 * while later ones end playback and are kept in problem. GetData hands out the pending message and
 * calls Advance for the next; Advance also keeps the following record's head read, because a
 * record is checked together with the head after it. LoadStats opens the file a second time, so it
 * doesn't disturb playback.
 */
#include "Net/Save/DemoReader.h"

#include "Net/Transport/ProtocolDef.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Exceptions.h"
#include "System/FileSystem/FileSystem.h"
#include "System/GameVersion/TarnelVersion.h"
#include "Net/Save/ReplayStream.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"
#include "System/ZlibUtil.h"

#include <fmt/printf.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

CONFIG(std::string, DemoFileExtension)
    .defaultValue("qdfz")
    .description("Comma-separated list of replay file extensions. The first entry is used when recording; all entries "
                 "are accepted when loading. Set by the lobby (for example \"qdfz,qdf\")");
CONFIG(bool, DisableDemoVersionCheck)
    .defaultValue(false)
    .description("Allow to play every replay file (may crash / cause undefined behaviour in replays)");

namespace {
/// A game message never exceeds this; a longer record is damage.
constexpr uint32_t MaxRecordBytes = 65535;
/// The trailer's table of row counts has room for this many teams.
constexpr int32_t MaxStatTeams = 255;
constexpr size_t MaxHeaderMessageBytes = 1023;
/// Where the replay is looked for: the working directory, the data directories, the archives.
constexpr const char* ReplayModes = "prMmeb";
/// The most bytes read into a table at a time: counts come from the file.
constexpr int64_t ReadStepBytes = int64_t(1) << 16;

template <typename T> T ReadSetting(const ConfigVariableTypedMetaData<T>& meta)
{
	if (configHandler == nullptr)
		return meta.defaultValue.Get();
	return configHandler->Get<T>(meta.key);
}
} // namespace

// Splits the setting at commas and trims each piece: "qdfz, qdf" gives qdfz and qdf in that order.
// The list returned is never empty, so its first entry can be used without a test.
std::vector<std::string> GetDemoFileExtensions()
{
	std::vector<std::string> extensions;
	const std::string setting = ReadSetting(cfgdataDemoFileExtension);
	for (size_t start = 0; start <= setting.size();) {
		const size_t comma = std::min(setting.find(',', start), setting.size());
		const std::string piece = StringTrim(setting.substr(start, comma - start), " \t\n\r");
		// An entry with a dot or a path separator is skipped, so ".qdfz" in the setting doesn't
		// count.
		if (!piece.empty() && piece.find_first_of("\\./") == std::string::npos)
			extensions.push_back(piece);
		start = comma + 1;
	}
	if (extensions.empty())
		extensions.emplace_back("qdfz");
	return extensions;
}

bool IsDemoExtension(const std::string& ext)
{
	const std::string lower = StringToLower(ext);
	const std::vector<std::string> extensions = GetDemoFileExtensions();
	return std::find(extensions.begin(), extensions.end(), lower) != extensions.end();
}

// Reads the first 16 inflated bytes and compares them with the magic, its NUL included. gzread
// passes a file without a gzip header through unchanged, so uncompressed replays are recognised
// too.
bool ContentsLookLikeAReplay(const std::string& path)
{
	gzFile file = zlib::OpenRegularGzFile(path);
	if (file == nullptr)
		return false;
	char magic[sizeof(DemoHeader::Magic)] = {};
	const int numRead = gzread(file, magic, sizeof(magic));
	gzclose(file);
	return numRead == static_cast<int>(sizeof(magic)) && std::memcmp(magic, DemoHeader::Magic, sizeof(magic)) == 0;
}

CDemoReader::CDemoReader(const std::string& path, float startTime)
{
	fileName = path;
	const std::string ext = FileSystem::GetExtensionLowerCase(path);
	if (!IsDemoExtension(ext))
		throw content_error("Unsupported demo extension: " + ext);
	stream = std::make_unique<CReplayStream>(path, ReplayModes);
	if (!stream->IsOpen())
		throw user_error("Demofile not found: " + path);
	// The records' checks need the message catalogue's length table.
	netcode::ProtocolDef::LoadCatalogue();

	ReadHeader(path);
	ReadSetupScript();
	recordsStart = stream->GetPos();
	if (header.streamBytes < 0)
		throw content_error(
		    fmt::sprintf("demo-file \"%s\": negative record block length %d", EscapeForLog(path), header.streamBytes));

	// An unfinished replay (streamBytes 0) is read to its end.
	bytesLeft = (header.streamBytes != 0) ? header.streamBytes : std::numeric_limits<int64_t>::max();
	// Advance takes the head read by the call before it, so the first head has to be fetched
	// separately.
	ReadFollowingHead();
	Advance();
	// Nothing can be played from a replay without its first record, the game data.
	if (pendingPacket == nullptr && !problem.empty())
		throw content_error(fmt::sprintf("demo-file \"%s\": %s", EscapeForLog(path), problem));

	// Shifts recorded times to the caller's clock. With startTime 10 and a first record at 2.0 the
	// offset is 7.9, so a record at 2.5 is due at 10.4. The first message has its own time, 9.99,
	// just before the start.
	timeOffset = startTime - pendingHead.recordTime - 0.1f;
	nextPacketTime = startTime - 0.01f;
}

CDemoReader::~CDemoReader() = default;

void CDemoReader::ReadHeader(const std::string& path)
{
	DemoHeader read;
	// Filled through a local: if the data ends early, header keeps its zeros and CheckHeader finds
	// no magic in it.
	const int64_t got = stream->Read(&read, sizeof(read));
	if (got == static_cast<int64_t>(sizeof(read))) {
		read.swab();
		header = read;
	} else if (stream->State() != CReplayStream::EState::End) {
		// A plain short file is refused by the header check below, as it always was.
		throw content_error(fmt::sprintf("demo-file \"%s\": %s", EscapeForLog(path), StreamStopped("its header")));
	}
	CheckHeader(path);
}

void CDemoReader::CheckHeader(const std::string& path)
{
	// A release build also wants the very same engine version; other builds accept any version as
	// long as the format and record sizes agree.
	const bool acceptable = header.HasMagic() && header.formatVersion == DemoHeader::FormatVersion &&
	                        header.headerBytes == DemoHeader::HeaderBytes &&
	                        header.playerStatRecordBytes == DemoHeader::PlayerStatRecordBytes &&
	                        header.teamStatRecordBytes == DemoHeader::TeamStatRecordBytes &&
	                        (!TarnelVersion::IsRelease() || header.GetEngineVersion() == TarnelVersion::GetSync());
	if (acceptable)
		return;

	// The size of the file itself: the inflated size is known only once all of it is read.
	const std::string magic(header.magic, std::find(header.magic, header.magic + sizeof(header.magic), '\0'));
	std::string message =
	    fmt::sprintf("[%s] demo-file \"%s\" (%d bytes, magic \"%s\") corrupt or created by a different Tarnel version, "
	                 "expected \"%s\"",
	                 "CDemoReader", EscapeForLog(path), static_cast<int>(stream->FileSize()), EscapeForLog(magic),
	                 EscapeForLog(header.GetEngineVersion()));
	message.resize(std::min(message.size(), MaxHeaderMessageBytes));

	if (!ReadSetting(cfgdataDisableDemoVersionCheck))
		throw std::runtime_error(message);
	LOG_L(L_WARNING, "%s", message.c_str());
}

void CDemoReader::ReadSetupScript()
{
	if (header.scriptBytes < 0)
		throw content_error(fmt::sprintf("demo-file \"%s\": the setup script claims %d bytes", EscapeForLog(fileName),
		                                 header.scriptBytes));
	// Grown as the bytes come: the length is the file's claim.
	for (int64_t left = header.scriptBytes; left > 0;) {
		// A script of 100000 bytes is read as 65536 and then 34464, so a false length in the
		// header makes the string grow at most one step beyond what the file holds.
		const size_t at = setupScript.size();
		const int64_t step = std::min(left, ReadStepBytes);
		setupScript.resize(at + static_cast<size_t>(step));
		const int64_t got = stream->Read(setupScript.data() + at, step);
		if (got < step) {
			throw content_error(fmt::sprintf("demo-file \"%s\": the setup script claims %d bytes, %lld follow the "
			                                 "header; %s",
			                                 EscapeForLog(fileName), header.scriptBytes,
			                                 static_cast<long long>(at + static_cast<size_t>(got)),
			                                 StreamStopped("its setup script")));
		}
		left -= step;
	}
}

// Words the fault from the stream's state. The frame is the checker's current one, so callers ask
// only after the records before the fault have been checked.
std::string CDemoReader::StreamStopped(const char* where) const
{
	const int frame = check.Frame();
	switch (stream->State()) {
	case CReplayStream::EState::Truncated:
		return fmt::sprintf("the replay is truncated at frame %d: %s, within %s", frame, stream->Problem(), where);
	case CReplayStream::EState::Corrupt:
	case CReplayStream::EState::TooLarge:
		return fmt::sprintf("the replay is damaged at frame %d: %s, within %s", frame, stream->Problem(), where);
	default:
		// The compressed data ended properly: the replay itself claims more than there is.
		if (header.streamBytes == 0)
			return fmt::sprintf("the replay is damaged at frame %d: its data ends within %s", frame, where);
		return fmt::sprintf("the replay is damaged at frame %d: its data ends within %s, before the length its "
		                    "header gives",
		                    frame, where);
	}
}

void CDemoReader::SetProblem(const std::string& fault)
{
	// The first fault is the one kept; later calls, and empty texts, change nothing.
	if (problem.empty() && !fault.empty())
		problem = fault;
}

// Reads the head of the record after the current one and only notes a fault in followingFault;
// Advance reports it when playback gets there.
void CDemoReader::ReadFollowingHead()
{
	hasFollowing = false;
	if (bytesLeft == 0)
		return;
	const bool unfinished = header.streamBytes == 0;
	// A block with 5 bytes left can't hold an 8-byte head. Unfinished replays have no length to
	// compare with, so for them only the stream decides.
	if (!unfinished && bytesLeft < DemoRecordHead::Bytes) {
		followingFault = EFollowingFault::BlockEndsInHead;
		return;
	}
	DemoRecordHead head;
	const int64_t got = stream->Read(&head, sizeof(head));
	if (got != static_cast<int64_t>(sizeof(head))) {
		// An unfinished replay ends where its records do. One whose file stops
		// between two records is one whose recording was cut off (the process was killed).
		const bool betweenRecords = unfinished && got == 0;
		if (betweenRecords && stream->State() == CReplayStream::EState::Truncated)
			followingFault = EFollowingFault::RecordingStopped;
		else if (!(betweenRecords && stream->State() == CReplayStream::EState::End))
			followingFault = EFollowingFault::StreamStopped;
		return;
	}
	head.swab();
	followingHead = head;
	hasFollowing = true;
	bytesLeft -= DemoRecordHead::Bytes;
}

// Makes the record whose head is in followingHead the pending one. On any failure pendingPacket
// stays null, which GetData and ReachedEnd take as the end, so Advance isn't called again.
void CDemoReader::Advance()
{
	pendingPacket.reset();
	if (!hasFollowing) {
		// Told only now, once the record before has counted: the frame is the one after it.
		if (followingFault == EFollowingFault::BlockEndsInHead)
			SetProblem(fmt::sprintf("the replay is damaged at frame %d: its record block ends within a record head",
			                        check.Frame()));
		else if (followingFault == EFollowingFault::StreamStopped)
			SetProblem(StreamStopped("a record head"));
		else if (followingFault == EFollowingFault::RecordingStopped)
			SetProblem(fmt::sprintf("the replay is truncated at frame %d: its recording was cut off there (%s)",
			                        check.Frame(), stream->Problem()));
		return;
	}
	const DemoRecordHead head = followingHead;
	// Tested before the buffer is allocated. bytesLeft no longer includes this record's head: with
	// 100 bytes left before the head, the message may take 92.
	if (head.recordLength > MaxRecordBytes || int64_t(head.recordLength) > bytesLeft) {
		SetProblem(fmt::sprintf(
		    "the replay is damaged at frame %d: a record claims %u bytes, %s", check.Frame(), head.recordLength,
		    head.recordLength > MaxRecordBytes ? "more than any message" : "more than the record block has left"));
		return;
	}
	auto packet = std::make_unique<netcode::RawPacket>(head.recordLength, uint8_t(0));
	if (stream->Read(packet->data, head.recordLength) != int64_t(head.recordLength)) {
		SetProblem(StreamStopped("a record"));
		return;
	}
	bytesLeft -= head.recordLength;
	// Overwrites followingHead, which is why the current head was copied above; the check needs
	// both.
	ReadFollowingHead();

	const std::string fault = check.Check(head, packet->data, hasFollowing ? &followingHead : nullptr);
	if (!fault.empty()) {
		// The frame before the record counted it: name the frame it belongs to.
		SetProblem(fmt::sprintf("the replay is damaged at frame %d: %s", check.Frame(), fault));
		hasFollowing = false;
		return;
	}
	pendingHead = head;
	pendingPacket = std::move(packet);
}

std::unique_ptr<netcode::RawPacket> CDemoReader::GetData(float time)
{
	// A message is due when its time is reached or passed. One comes out per call, so a caller
	// catching up calls again until it gets null.
	if (ReachedEnd() || nextPacketTime > time)
		return nullptr;
	std::unique_ptr<netcode::RawPacket> packet = std::move(pendingPacket);
	Advance();
	if (pendingPacket != nullptr)
		nextPacketTime = pendingHead.recordTime + timeOffset;
	return packet;
}

bool CDemoReader::ReachedEnd() const
{
	return pendingPacket == nullptr;
}

// Leaves either the whole trailer in the three tables or nothing: they are cleared first, and
// again when the trailer doesn't fit. An unfinished replay, whose header says 0 stream bytes, gets
// no statistics.
void CDemoReader::LoadStats()
{
	winners.clear();
	playerTable.clear();
	teamHistories.clear();
	if (header.streamBytes == 0)
		return;
	// A pass of its own: the playback's stream stays where it is.
	CReplayStream trailer(fileName, ReplayModes);
	if (!ReadTrailer(trailer)) {
		winners.clear();
		playerTable.clear();
		teamHistories.clear();
		LOG_L(L_WARNING, "[CDemoReader] demo-file \"%s\": the statistics do not fit the file and are ignored",
		      EscapeForLog(fileName).c_str());
	}
}

// The trailer follows the record block and is read strictly in order: winners, player statistics,
// one row count per team, then each team's rows. Each part starts where the last one ended, so
// none can be left out.
bool CDemoReader::ReadTrailer(CReplayStream& trailer)
{
	// With recordsStart 1352 and a block of 5000 bytes, the trailer begins at 6352.
	if (header.teamCount > MaxStatTeams || !trailer.Skip(recordsStart + header.streamBytes))
		return false;

	// Grown as the bytes come: the counts come from the file.
	const auto readInto = [&trailer](auto& values, int64_t count) {
		// Refuses the negative counts a damaged file may hold; a count of 0 gives an empty table
		// and succeeds.
		if (count < 0)
			return false;
		// Elements per step: 16384 for 4-byte values. The lower bound of 1 keeps the loop moving
		// for elements larger than a step.
		const int64_t step = std::max<int64_t>(ReadStepBytes / int64_t(sizeof(values[0])), 1);
		values.clear();
		for (int64_t done = 0; done < count;) {
			const int64_t n = std::min(step, count - done);
			values.resize(static_cast<size_t>(done + n));
			const int64_t bytes = n * int64_t(sizeof(values[0]));
			if (trailer.Read(&values[static_cast<size_t>(done)], bytes) != bytes)
				return false;
			done += n;
		}
		return true;
	};

	if (!readInto(winners, header.winnerBytes) || !readInto(playerTable, header.playerCount))
		return false;
	for (PlayerStatistics& stats : playerTable)
		stats.swab();

	std::vector<int32_t> rowCounts;
	if (!readInto(rowCounts, header.teamCount))
		return false;
	// The counts must be in host order before they size the histories below.
	for (int32_t& rows : rowCounts)
		rows = static_cast<int32_t>(demo_bytes::ToLittle(static_cast<uint32_t>(rows)));

	teamHistories.resize(rowCounts.size());
	for (size_t team = 0; team < rowCounts.size(); ++team) {
		if (!readInto(teamHistories[team], rowCounts[team]))
			return false;
		for (TeamStatistics& row : teamHistories[team])
			demo_bytes::SwabWords(&row, sizeof(row));
	}
	return true;
}
