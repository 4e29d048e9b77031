// Reads a replay back: which files are replays (by extension, by contents),
// then the header checks, the setup script, the recorded messages handed out
// one by one as the caller's playback clock reaches their times, and the
// trailer's statistics. Replays come from strangers: every count is checked
// against the bytes that are there before anything is allocated. A reader
// belongs to one thread (the game server's, or the pre-game's loading task). Unsynced.
#pragma once

#include "Game/Setup/PlayerStatistics.h"
#include "Net/Transport/RawPacket.h"
#include "Sim/Teams/TeamStatistics.h"
#include "System/LoadSave/Demo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFileHandler;

/// The entries of the setting DemoFileExtension; the first names new recordings.
std::vector<std::string> GetDemoFileExtensions();
/// `ext` (without its dot), lower-cased, equals an entry exactly.
bool IsDemoExtension(const std::string& ext);
/// The file at `path` (compressed or not) starts with the replay magic.
bool ContentsLookLikeAReplay(const std::string& path);

class CDemoReader : public CDemo {
public:
	/// Opens and checks a replay; `startTime` is the caller's playback clock now.
	/// Throws content_error (extension, damaged layout), user_error (missing file)
	/// or std::runtime_error (a header of another format, unless the setting
	/// DisableDemoVersionCheck turns that into a warning).
	CDemoReader(const std::string& path, float startTime);
	~CDemoReader() override;

	CDemoReader(const CDemoReader&) = delete;
	CDemoReader& operator=(const CDemoReader&) = delete;

	/// The next message once `time` has reached its playback time, else null.
	std::unique_ptr<netcode::RawPacket> GetData(float time);
	/// No further record can be read.
	bool ReachedEnd() const;
	/// Reads the trailer of a finished replay into the tables below; a trailer
	/// that does not fit the file leaves them empty (with a warning).
	void LoadStats();

	const std::string& GetSetupScript() const { return setupScript; }
	/// The record time of the next record; a skip ahead jumps its clock there.
	float GetNextReadTime() const { return nextHead.recordTime; }
	/// The playback time at which the next record is handed out.
	float GetNextPacketTime() const { return nextPacketTime; }
	const std::vector<PlayerStatistics>& GetPlayerStats() const { return playerTable; }
	const std::vector<std::vector<TeamStatistics>>& GetTeamStats() const { return teamHistories; }
	const std::vector<uint8_t>& GetWinningAllyTeams() const { return winners; }

private:
	void CheckHeader(const std::string& path);
	void ReadSetupScript();
	/// False when fewer than 8 bytes are left; a non-finite time becomes the previous record's.
	bool ReadRecordHead();
	int64_t BytesAvailable() const;
	bool ReadTrailer();

	std::unique_ptr<CFileHandler> inputFile;
	float timeOffset = 0.0f;
	float nextPacketTime = 0.0f;
	/// Record bytes not yet consumed.
	int64_t bytesLeft = 0;
	int64_t streamEnd = 0;
	/// Where the records start: the trailer lies streamBytes after it.
	int64_t recordsStart = 0;
	DemoRecordHead nextHead;
	float lastRecordTime = 0.0f;
	std::string setupScript;

	std::vector<PlayerStatistics> playerTable;
	std::vector<std::vector<TeamStatistics>> teamHistories;
	std::vector<uint8_t> winners;
};
