// A replay file read as a stream: the gzip data (or a file that is not
// compressed, passed through) inflated piece by piece as the reader asks for
// bytes, so that a replay is never held whole in memory and a file cut short or
// damaged is read up to the place where it fails, which the stream then names.
// Owned by one reader; one thread at a time. Unsynced.
#pragma once

#include "System/FileSystem/FileHandler.h"

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

class CReplayStream {
public:
	enum class EState {
		/// Bytes may follow.
		Reading,
		/// The data ended where the compression says it ends.
		End,
		/// The file ends before its compressed data does.
		Truncated,
		/// The compressed data or its check sum is wrong.
		Corrupt,
		/// It inflates past the setting GZipMaxInflatedBytes.
		TooLarge,
	};

	/// Looks for `path` in the places `modes` lists (as CFileHandler does).
	CReplayStream(const std::string& path, const std::string& modes);
	~CReplayStream();
	CReplayStream(const CReplayStream&) = delete;
	CReplayStream& operator=(const CReplayStream&) = delete;

	/// Some place had the file.
	bool IsOpen() const { return source.FileExists(); }
	/// The size of the file itself (compressed), -1 when it is not open.
	int64_t FileSize() const { return source.FileSize(); }

	/// Copies up to `n` inflated bytes and returns how many; fewer only where the
	/// data stops, for the reason State() gives.
	int64_t Read(void* dst, int64_t n);
	/// Reads past `n` bytes; false when fewer were there.
	bool Skip(int64_t n);
	/// Inflated bytes read so far.
	int64_t GetPos() const { return position; }

	EState State() const { return state; }
	/// Why the data stopped early, for a message ("the file is cut short", ...);
	/// empty while reading and after a proper end.
	std::string Problem() const;

private:
	/// Makes more inflated bytes available; false when none can be.
	bool Fill();
	bool FillPassThrough();
	bool Inflate();
	/// Moves more file bytes to the inflater; false at the end of the file.
	bool TakeInput();
	/// After one gzip member: whether another follows (gzip allows several).
	bool StartNextMember();

	CFileHandler source;
	z_stream inflater{};
	bool inflaterReady = false;
	/// The file does not start like gzip data: its bytes are the stream.
	bool passThrough = false;
	bool sourceEnded = false;
	/// The last member ended: once its bytes are read, the stream is at its end.
	bool dataEnded = false;
	EState state = EState::Reading;
	std::string zlibMessage;

	std::vector<uint8_t> input;
	std::vector<uint8_t> output;
	size_t outputPos = 0;
	size_t outputEnd = 0;
	int64_t position = 0;
	int64_t produced = 0;
	int64_t limit = 0;
};
