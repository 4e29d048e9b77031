// Reads a replay back: which files are replays (by extension, by contents),
// then the header checks, the setup script, the recorded messages handed out
// one by one as the caller's playback clock reaches their times, and the
// trailer's statistics. The file is inflated as it is read (CReplayStream).
// Replays come from strangers: nothing is allocated for a count before its
// bytes are there, and every record is checked against the stream and its
// frame (CDemoRecordCheck) one record ahead of the playback, so that a bad one
// ends it with the frame where it was found. A reader belongs to one thread
// (the game server's, or the pre-game's loading task). Unsynced.
#pragma once

#include "Records/Setup/PlayerStatistics.h"
#include "Net/Transport/RawPacket.h"
#include "Sim/Teams/TeamStatistics.h"
#include "Net/Save/Demo.h"
#include "Net/Save/DemoRecordCheck.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CReplayStream;

/// The entries of the setting DemoFileExtension; the first names new recordings.
std::vector<std::string> GetDemoFileExtensions();
/// `ext` (without its dot), lower-cased, equals an entry exactly.
bool IsDemoExtension(const std::string& ext);
/// The file at `path` (compressed or not) starts with the replay magic.
bool ContentsLookLikeAReplay(const std::string& path);

class CDemoReader : public CDemo {
public:
	/// Opens and checks a replay; `startTime` is the caller's playback clock now.
	/// Throws content_error (extension, damaged layout, a file cut short or damaged
	/// before its first record is whole: the text says which), user_error (missing
	/// file) or std::runtime_error (a header of another format, unless the setting
	/// DisableDemoVersionCheck turns that into a warning).
	CDemoReader(const std::string& path, float startTime);
	~CDemoReader() override;

	CDemoReader(const CDemoReader&) = delete;
	CDemoReader& operator=(const CDemoReader&) = delete;

	/// The next message once `time` has reached its playback time, else null.
	std::unique_ptr<netcode::RawPacket> GetData(float time);
	/// No further record can be read.
	bool ReachedEnd() const;
	/// Empty while the replay reads well and after its proper end; otherwise why
	/// the playback ended early: "the replay is damaged at frame N: ..." or "the
	/// replay is truncated at frame N: ...", N the frame the bad record belongs to.
	const std::string& GetProblem() const { return problem; }
	/// Reads the trailer of a finished replay into the tables below (from a second
	/// pass over the file); a trailer that does not fit the file leaves them empty
	/// (with a warning).
	void LoadStats();

	const std::string& GetSetupScript() const { return setupScript; }
	/// The record time of the next record; a skip ahead jumps its clock there.
	float GetNextReadTime() const { return pendingHead.recordTime; }
	/// The playback time at which the next record is handed out.
	float GetNextPacketTime() const { return nextPacketTime; }
	const std::vector<PlayerStatistics>& GetPlayerStats() const { return playerTable; }
	const std::vector<std::vector<TeamStatistics>>& GetTeamStats() const { return teamHistories; }
	const std::vector<uint8_t>& GetWinningAllyTeams() const { return winners; }

private:
	void ReadHeader(const std::string& path);
	void CheckHeader(const std::string& path);
	void ReadSetupScript();
	/// Makes the following record the pending one: reads its message and the head
	/// after it, and checks it. Without one (the end, or a bad record: `problem`
	/// says) nothing is pending.
	void Advance();
	/// Reads the head after the pending record into followingHead.
	void ReadFollowingHead();
	/// The text of a stream that stopped within `where`.
	std::string StreamStopped(const char* where) const;
	void SetProblem(const std::string& fault);
	bool ReadTrailer(CReplayStream& trailer);

	std::unique_ptr<CReplayStream> stream;
	CDemoRecordCheck check;
	float timeOffset = 0.0f;
	float nextPacketTime = 0.0f;
	/// Record bytes the header gives that are not yet read (heads included).
	int64_t bytesLeft = 0;
	/// Where the records start: the trailer lies streamBytes after it.
	int64_t recordsStart = 0;
	/// The record handed out next, already read and checked.
	DemoRecordHead pendingHead;
	std::unique_ptr<netcode::RawPacket> pendingPacket;
	/// The head after it, which its check needs.
	DemoRecordHead followingHead;
	bool hasFollowing = false;
	/// Why no head follows though the header promised one; told once the pending record is handed out.
	enum class EFollowingFault { None, BlockEndsInHead, StreamStopped, RecordingStopped };
	EFollowingFault followingFault = EFollowingFault::None;
	std::string problem;
	std::string setupScript;

	std::vector<PlayerStatistics> playerTable;
	std::vector<std::vector<TeamStatistics>> teamHistories;
	std::vector<uint8_t> winners;
};
