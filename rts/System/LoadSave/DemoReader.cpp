/*
 * Recognises replay files and plays them back from a stream that is read strictly forwards, except
 * for a detour to the trailer. The constructor reads the header, the setup script and the head of
 * the first record, so one head is always read ahead of its message while records remain. GetData
 * compares that head's time with the caller's clock, takes the message and reads the following
 * head. bytesLeft counts what remains of the record block and ends playback at zero; LoadStats
 * jumps behind the block and returns.
 */
#include "System/LoadSave/DemoReader.h"

#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Exceptions.h"
#include "System/FileSystem/FileSystem.h"
#include "System/FileSystem/GZFileHandler.h"
#include "System/GameVersion/TarnelVersion.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"
#include "System/ZlibUtil.h"

#include <fmt/printf.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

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

template <typename T> T ReadSetting(const ConfigVariableTypedMetaData<T>& meta)
{
	// Without a configuration handler the declared default applies, so the extension and version
	// questions can be answered before the settings are loaded.
	if (configHandler == nullptr)
		return meta.defaultValue.Get();
	return configHandler->Get<T>(meta.key);
}
} // namespace

std::vector<std::string> GetDemoFileExtensions()
{
	std::vector<std::string> extensions;
	const std::string setting = ReadSetting(cfgdataDemoFileExtension);
	// For "qdfz,qdf" the first comma is at 4, so the next piece starts at 5; there the search
	// fails, the end is clamped to 8, and a start of 9 ends the loop.
	for (size_t start = 0; start <= setting.size();) {
		const size_t comma = std::min(setting.find(',', start), setting.size());
		const std::string piece = StringTrim(setting.substr(start, comma - start), " \t\n\r");
		// An entry holding a dot or a slash is dropped: the recorder appends the first entry to a
		// file name, where it could otherwise change the path.
		if (!piece.empty() && piece.find_first_of("\\./") == std::string::npos)
			extensions.push_back(piece);
		start = comma + 1;
	}
	// The list is never empty, which the recorder relies on when it takes the front entry.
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

bool ContentsLookLikeAReplay(const std::string& path)
{
	// gzread passes data without a gzip header through unchanged, so one read serves compressed
	// and plain replays.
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
	inputFile = std::make_unique<CGZFileHandler>(path, "prMmeb");
	fileName = path;

	const std::string ext = FileSystem::GetExtensionLowerCase(path);
	if (!IsDemoExtension(ext))
		throw content_error("Unsupported demo extension: " + ext);
	if (!inputFile->FileExists())
		throw user_error("Demofile not found: " + path);

	streamEnd = inputFile->FileSize();
	CheckHeader(path);
	ReadSetupScript();
	recordsStart = inputFile->GetPos();
	if (header.streamBytes < 0)
		throw content_error(
		    fmt::sprintf("demo-file \"%s\": negative record block length %d", EscapeForLog(path), header.streamBytes));

	// An unfinished replay (streamBytes 0) is read to its end; a finished one
	// never past the bytes that are really there.
	bytesLeft = BytesAvailable();
	if (header.streamBytes != 0)
		bytesLeft = std::min<int64_t>(bytesLeft, header.streamBytes);
	if (ReadRecordHead())
		bytesLeft -= DemoRecordHead::Bytes;
	else
		bytesLeft = 0;

	// With a startTime of 10 and a first record at 100, the offset is -90.1 and the first message
	// is due at 9.99, so at once. A record at 102 is then due at 11.9.
	timeOffset = startTime - nextHead.recordTime - 0.1f;
	nextPacketTime = startTime - 0.01f;
}

CDemoReader::~CDemoReader() = default;

void CDemoReader::CheckHeader(const std::string& path)
{
	DemoHeader read;
	// A short read leaves the member header as it was, so the checks below judge its defaults and
	// not a half-filled header.
	if (inputFile->Read(&read, sizeof(read)) == static_cast<int64_t>(sizeof(read))) {
		read.swab();
		header = read;
	}

	const bool acceptable = header.HasMagic() && header.formatVersion == DemoHeader::FormatVersion &&
	                        header.headerBytes == DemoHeader::HeaderBytes &&
	                        header.playerStatRecordBytes == DemoHeader::PlayerStatRecordBytes &&
	                        header.teamStatRecordBytes == DemoHeader::TeamStatRecordBytes &&
	                        (!TarnelVersion::IsRelease() || header.GetEngineVersion() == TarnelVersion::GetSync());
	if (acceptable)
		return;

	// The magic comes from the file and may lack a terminating NUL, so the search stops at the end
	// of the array.
	const std::string magic(header.magic, std::find(header.magic, header.magic + sizeof(header.magic), '\0'));
	std::string message =
	    fmt::sprintf("[%s] demo-file \"%s\" (%d bytes, magic \"%s\") corrupt or created by a different Tarnel version, "
	                 "expected \"%s\"",
	                 "CDemoReader", EscapeForLog(path), static_cast<int>(streamEnd), EscapeForLog(magic),
	                 EscapeForLog(header.GetEngineVersion()));
	message.resize(std::min(message.size(), MaxHeaderMessageBytes));

	// With the check disabled the constructor carries on with the rejected header, so the later
	// steps must cope with arbitrary counts and lengths in it.
	if (!ReadSetting(cfgdataDisableDemoVersionCheck))
		throw std::runtime_error(message);
	LOG_L(L_WARNING, "%s", message.c_str());
}

void CDemoReader::ReadSetupScript()
{
	// Tested before the resize, since a negative length cast to size_t would ask for an enormous
	// string.
	if (header.scriptBytes < 0 || header.scriptBytes > BytesAvailable())
		throw content_error(fmt::sprintf("demo-file \"%s\": the setup script claims %d bytes, %lld follow the header",
		                                 EscapeForLog(fileName), header.scriptBytes,
		                                 static_cast<long long>(BytesAvailable())));
	setupScript.resize(static_cast<size_t>(header.scriptBytes));
	inputFile->Read(setupScript.data(), header.scriptBytes);
}

int64_t CDemoReader::BytesAvailable() const
{
	return std::max<int64_t>(streamEnd - inputFile->GetPos(), 0);
}

bool CDemoReader::ReadRecordHead()
{
	DemoRecordHead head;
	if (inputFile->Read(&head, sizeof(head)) != static_cast<int64_t>(sizeof(head)))
		return false;
	head.swab();
	// +inf would stall the playback clock, NaN would poison a skip's clock.
	if (!std::isfinite(head.recordTime))
		head.recordTime = lastRecordTime;
	// Remembering the repaired time keeps a run of bad records at the last finite one: 5, NaN,
	// NaN, 6 plays as 5, 5, 5, 6. Before any good record the fallback is 0.
	lastRecordTime = head.recordTime;
	nextHead = head;
	return true;
}

std::unique_ptr<netcode::RawPacket> CDemoReader::GetData(float time)
{
	if (ReachedEnd() || nextPacketTime > time)
		return nullptr;

	const uint32_t length = nextHead.recordLength;
	// The length is unsigned and comes from the file; it is widened to 64 bits so that the
	// comparisons with the signed byte counts are exact. bytesLeft holds it to the record block,
	// BytesAvailable to the file itself.
	if (length > MaxRecordBytes || int64_t(length) > bytesLeft || int64_t(length) > BytesAvailable()) {
		LOG_L(L_WARNING,
		      "[CDemoReader] demo-file \"%s\": a record of %u bytes runs past the data; the replay ends here",
		      EscapeForLog(fileName).c_str(), length);
		bytesLeft = 0;
		return nullptr;
	}

	auto packet = std::make_unique<netcode::RawPacket>(length, uint8_t(0));
	inputFile->Read(packet->data, length);
	bytesLeft -= length;

	// A finished record whose successor's head is cut short ends the replay with it.
	if (bytesLeft > 0 && !ReachedEnd()) {
		if (bytesLeft < DemoRecordHead::Bytes || !ReadRecordHead()) {
			bytesLeft = 0;
			return nullptr;
		}
		// bytesLeft pays for a head as soon as it is read and for the message when it is taken.
		// Two records of 10 bytes make a block of 36: 28 after the first head, 18 after its
		// message, 10 after the second head, 0 at the end.
		bytesLeft -= DemoRecordHead::Bytes;
		nextPacketTime = nextHead.recordTime + timeOffset;
	}
	return packet;
}

bool CDemoReader::ReachedEnd() const
{
	return bytesLeft <= 0 || inputFile->Eof() || inputFile->GetPos() > streamEnd;
}

void CDemoReader::LoadStats()
{
	// A length of 0 marks an unfinished recording, for which the place of a trailer cannot be
	// computed.
	if (header.streamBytes == 0)
		return;
	// Playback may be in the middle of the records, so its position is restored below whether or
	// not the trailer could be read.
	const int64_t position = inputFile->GetPos();
	if (!ReadTrailer()) {
		// ReadTrailer can fail after filling some tables; all are emptied so that callers never
		// see a partial result.
		winners.clear();
		playerTable.clear();
		teamHistories.clear();
		LOG_L(L_WARNING, "[CDemoReader] demo-file \"%s\": the statistics do not fit the file and are ignored",
		      EscapeForLog(fileName).c_str());
	}
	inputFile->Seek(position);
}

bool CDemoReader::ReadTrailer()
{
	winners.clear();
	playerTable.clear();
	teamHistories.clear();

	// Computed from the start of the records and not from the current position, so the statistics
	// can be loaded at any point of playback.
	const int64_t start = recordsStart + header.streamBytes;
	if (start > streamEnd || header.teamCount > MaxStatTeams)
		return false;
	inputFile->Seek(start);

	// Sized only once the bytes are known to be there: the counts come from the file.
	const auto readInto = [this](auto& values, int64_t count) {
		// The count is widened to 64 bits by the parameter before it is multiplied. A negative one
		// is rejected in the next test, before the resize.
		const int64_t bytes = count * int64_t(sizeof(values[0]));
		if (count < 0 || bytes > BytesAvailable())
			return false;
		values.resize(static_cast<size_t>(count));
		return inputFile->Read(values.data(), bytes) == bytes;
	};

	// The order is the one the recorder writes: winners, player table, one row count per team,
	// then the rows of each team. Each step starts where the previous one stopped, so none can be
	// skipped or moved.
	if (!readInto(winners, header.winnerBytes) || !readInto(playerTable, header.playerCount))
		return false;
	for (PlayerStatistics& stats : playerTable)
		stats.swab();

	std::vector<int32_t> rowCounts;
	if (!readInto(rowCounts, header.teamCount))
		return false;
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
