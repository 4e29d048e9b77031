// Records one replay: the setup script and every message a client receives
// (or the server broadcasts), each stamped with its game time, then the
// winners and statistics. The stream stays in memory with an up-to-date header
// at its start; destruction completes it and hands compression and the file
// write to a thread of its own, which the thread pool's external jobs join. A
// forced end of the process completes and writes every recording where it got
// to (SaveUnfinishedReplays). One thread at a time uses a recorder; each
// recorder's own lock keeps that forced end out of its work; `demoMutex`
// serialises starting a recording against a write still running. Unsynced.
#pragma once

#include "Records/Setup/PlayerStatistics.h"
#include "Sim/Teams/TeamStatistics.h"
#include "Save/Demo.h"
#include "System/Threading/SpinLock.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct gzFile_s;

/// Held while a recorder starts and while a finished replay is written.
extern std::mutex demoMutex;

/// Completes and writes, where it got to, every replay still being recorded,
/// then waits for the writes already under way (at most a minute): the forced end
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

	/// Records nothing; the client link holds one of these when not recording.
	CDemoRecorder();
	/// Starts a replay in "demos/" (or "demos-server/"); `gameName` is not used.
	CDemoRecorder(const std::string& mapName, const std::string& gameName, bool serverReplay);
	/// Finishes the replay and starts its write; does not wait for the disk. A
	/// write that fails (a full disk) is logged as an incomplete replay and makes
	/// the process exit code ReplayIncompleteExitCode.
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

	/// The stream so far, header first.
	const std::vector<uint8_t>& GetStream() const { return demoStream; }

	/// The first of `base` + extension, `base` + "_0" + extension, ... that names
	/// no file in the writable data directory; empty when all are taken.
	static std::string PickFreeName(const std::string& base, const std::string& extension);

private:
	friend bool SaveUnfinishedReplays();

	/// Under `recorderMutex`: completes the trailer and the header and hands the replay to a writer thread.
	void Finish();
	/// Completes the replay and writes it on the calling thread; false when that failed
	/// or the recording thread did not let go of the recorder.
	bool FinishNow();
	void CompleteStream();
	void GrowPlayerTable(int playerNum);
	void SetStream();
	void SetName(const std::string& mapName);
	void SetFileHeader();
	void WriteFileHeader(bool final);
	void WriteWinnerList();
	void WritePlayerStats();
	void WriteTeamStats();
	void WriteDemoFile();
	void OpenFile();
	/// False (with one warning) when `bytes` more would leave no room for the trailer.
	bool Fits(uint64_t bytes);
	/// False (with a warning) when `bytes` more would pass MaxStreamBytes.
	bool TrailerFits(uint64_t bytes) const;

	gzFile_s* outputFile = nullptr;
	std::vector<PlayerStatistics> playerTable;
	std::vector<std::vector<TeamStatistics>> teamHistories;
	std::vector<uint8_t> winners;
	bool serverReplay = false;
	bool streamFull = false;
	/// SetTime was called; otherwise the end fills in the times itself.
	bool timeSet = false;
	/// A forced end wrote the replay: later messages are dropped.
	bool savedEarly = false;
	/// Frame messages recorded so far.
	int32_t recordedFrames = 0;
	/// Taken by every member function and by a forced end (which gives up on a thread stuck holding it).
	/// A spin lock: the recording thread takes it for every message and meets no one else but the forced end.
	mutable Threading::SpinLock recorderMutex;
	/// Owned by this recorder and moved to the writer at the end, so neither an
	/// idle recorder nor the next recording can touch the bytes being written.
	std::vector<uint8_t> demoStream;
};
