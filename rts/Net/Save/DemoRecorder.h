// Records one replay: the setup script and every message a client receives
// (or the server broadcasts), each stamped with its game time, then the
// winners and statistics. The replay goes to its file as it is recorded
// (CReplayFileWriter, whose thread compresses and flushes it at a bounded
// interval), its header saying "unfinished" until the end; destruction hands the
// trailer and the final header to that thread, which the thread pool's external
// jobs join. A forced end of the process completes every recording where it got
// to (SaveUnfinishedReplays); a process killed outright leaves a replay that
// plays back up to its last flush. One thread at a time uses a recorder; each
// recorder's own lock keeps that forced end out of its work; `demoMutex`
// serialises starting a recording against a replay being completed. Unsynced.
#pragma once

#include "Records/Setup/PlayerStatistics.h"
#include "Sim/Teams/TeamStatistics.h"
#include "Net/Save/Demo.h"
#include "System/Threading/SpinLock.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CReplayFileWriter;

/// Held while a recorder starts and while a finished replay is completed.
extern std::mutex demoMutex;

/// Completes, where it got to, every replay still being recorded, then waits
/// for the completions already under way (at most a minute): the forced end
/// of the process runs it (ErrorHandler's forced-end hook, installed by this
/// library). Any thread; false when a replay could not be written whole.
bool SaveUnfinishedReplays();

class CDemoRecorder : public CDemo {
public:
	/// Candidate names per replay: the plain one, then "_0" to "_98".
	static constexpr int MaxNameCandidates = 100;
	/// The map part of a file name is cut to this many bytes.
	static constexpr size_t MaxMapNameBytes = 64;
	/// The stream stops growing before this: the header's lengths are 32-bit.
	static constexpr uint64_t MaxStreamBytes = 0x7FFFFFFF;

	/// Records nothing (and keeps nothing); the client link holds one of these when not recording.
	CDemoRecorder();
	/// Starts a replay in "demos/" (or "demos-server/"); `gameName` is not used.
	CDemoRecorder(const std::string& mapName, const std::string& gameName, bool serverReplay);
	/// Finishes the replay: its writer completes the file; does not wait for the
	/// disk. A write that fails, then or during the game (a full disk), is logged as
	/// an incomplete replay and makes the process exit code ReplayIncompleteExitCode;
	/// the file keeps what was written before.
	~CDemoRecorder() override;

	CDemoRecorder(const CDemoRecorder&) = delete;
	CDemoRecorder& operator=(const CDemoRecorder&) = delete;
	/// Exchanges everything with the other recorder: the client link ends a
	/// recording by swapping in an idle one, whose header is zero.
	CDemoRecorder& operator=(CDemoRecorder&& other) noexcept;

	/// True while the replay file is open: only then does the client link append.
	bool IsRecording() const;

	/// Appends one record: the 8-byte head, then the message.
	void SaveToDemo(const uint8_t* bytes, uint32_t length, float time);
	/// Appends the setup script without its trailing NULs; once, before the
	/// first record. Throws std::runtime_error "Invalid game setup text" when nothing is left.
	void WriteSetupText(const std::string& text);
	void SetGameID(const uint8_t id[16]);
	/// Without a call, the finished header counts the recorded frames and the seconds since the start.
	void SetTime(int gameSeconds, int wallSeconds);
	void InitializeStats(int numPlayers, int numTeams);
	void AddNewPlayer(const std::string& name, int playerNum);
	void SetPlayerStats(int playerNum, const PlayerStatistics& stats);
	/// Ignored for a team outside the count InitializeStats gave.
	void SetTeamStats(int teamNum, const std::vector<TeamStatistics>& history);
	void SetWinningAllyTeams(const std::vector<uint8_t>& allyTeams);

	/// The first of `base` + extension, `base` + "_0" + extension, ... that names
	/// no file in the writable data directory; empty when all are taken.
	static std::string PickFreeName(const std::string& base, const std::string& extension);

private:
	friend bool SaveUnfinishedReplays();

	/// Under `recorderMutex`: builds the trailer and the final header and hands them to the writer thread.
	void Finish();
	/// Completes the replay on the calling thread; false when that failed or the
	/// recording thread did not let go of the recorder.
	bool FinishNow();
	/// The trailer; the header then holds its final fields.
	std::vector<uint8_t> CompleteStream();
	void GrowPlayerTable(int playerNum);
	void SetName(const std::string& mapName);
	void SetFileHeader();
	/// The header as the file's start holds it while recording: streamBytes 0.
	void WriteFileHeader();
	void WriteWinnerList(std::vector<uint8_t>& trailer);
	void WritePlayerStats(std::vector<uint8_t>& trailer);
	void WriteTeamStats(std::vector<uint8_t>& trailer);
	void OpenFile();
	/// False (with one warning) when `bytes` more would leave no room for the trailer.
	bool Fits(uint64_t bytes);
	/// False (with a warning) when `bytes` more after `trailerBytes` would pass MaxStreamBytes.
	bool TrailerFits(uint64_t trailerBytes, uint64_t bytes) const;

	/// Null when not recording. Shared with its thread, which may outlive the
	/// recorder while it completes the file.
	std::shared_ptr<CReplayFileWriter> file;
	/// The writer's thread; handed to the thread pool's external jobs at the end.
	std::thread writerThread;
	/// Bytes of the inflated stream so far, header included.
	uint64_t streamSize = 0;
	std::vector<PlayerStatistics> playerTable;
	std::vector<std::vector<TeamStatistics>> teamHistories;
	std::vector<uint8_t> winners;
	bool serverReplay = false;
	bool streamFull = false;
	/// SetTime was called; otherwise the end fills in the times itself.
	bool timeSet = false;
	/// A forced end completed the replay: later messages are dropped.
	bool savedEarly = false;
	/// Frame messages recorded so far.
	int32_t recordedFrames = 0;
	/// Taken by every member function and by a forced end (which gives up on a thread stuck holding it).
	/// A spin lock: the recording thread takes it for every message and meets no one else but the forced end.
	mutable Threading::SpinLock recorderMutex;
};
