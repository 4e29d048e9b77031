// Writes one replay file while the game is recorded, so that neither a long
// game nor a hostile one holds its replay in memory and a process that dies
// mid-game leaves a file that plays back as far as it got.
//
// The file is gzip data in two members, which every gzip reader joins into one
// stream: the first holds the 352-byte header alone, stored uncompressed, so
// that it always has the same length and can be rewritten in place (it says
// "unfinished", streamBytes 0, until the end); the second holds everything after
// the header, compressed at level 9. The recording thread only appends to a
// buffer; a thread of its own compresses it and flushes the compressed data to
// the system at least every FlushInterval (and as soon as a wake-up's worth has
// come), then, at the end, completes the data, rewrites the header and closes the
// file. That thread is the replay's writer: its owner hands it to the thread
// pool's external jobs when the recording ends. The buffer's spin lock is the
// only lock the recording thread takes, unless the writer falls so far behind
// that the buffer reaches PendingLimitBytes: the recording thread then
// compresses that much itself, which bounds the memory. Unsynced.
#pragma once

#include "Net/Save/Demo.h"
#include "System/Threading/SpinLock.h"

#include <zlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace replay_locks {
/// Takes the lock unless another thread keeps it longer than `wait`. Polled:
/// a thread stuck for good while holding it must not hold the forced end too.
template <typename Mutex> bool LockWithin(std::unique_lock<Mutex>& lock, std::chrono::milliseconds wait)
{
	const auto deadline = std::chrono::steady_clock::now() + wait;
	while (!lock.try_lock()) {
		if (std::chrono::steady_clock::now() >= deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return true;
}
} // namespace replay_locks

class CReplayFileWriter {
public:
	/// The gzip member that holds the header: gzip head, one stored block, check sum and length.
	static constexpr size_t HeaderMemberBytes = 10 + 5 + DemoHeader::HeaderBytes + 8;
	/// A process killed at any time loses at most the messages of this last stretch.
	static constexpr std::chrono::milliseconds FlushInterval{1000};
	/// The writer is woken early once this much waits.
	static constexpr size_t WakeBytes = size_t(1) << 20;
	/// The recording thread compresses the buffer itself beyond this.
	static constexpr size_t PendingLimitBytes = size_t(32) << 20;
	/// The buffer is kept in blocks of this size (a longer record gets one of its
	/// own), which the writer hands back emptied: appending never moves what came
	/// before, and seldom touches new memory.
	static constexpr size_t BlockBytes = size_t(256) << 10;
	static constexpr size_t MaxSpareBlocks = 8;

	/// Creates the file at `path` (never replacing one: it fails when one is
	/// there) with `header` as its first member. `name` is for messages. Check IsOpen.
	CReplayFileWriter(const std::string& path, const std::string& name, const DemoHeader& header);
	/// Closes the file where it got to, unless Finish closed it.
	~CReplayFileWriter();
	CReplayFileWriter(const CReplayFileWriter&) = delete;
	CReplayFileWriter& operator=(const CReplayFileWriter&) = delete;

	/// The file was created; false when a write failed since (the failure was logged).
	bool IsOpen() const { return fd >= 0; }
	bool Failed() const { return failed.load(); }

	/// Starts the writer thread, which holds `self` until it ends: the thread
	/// flushes until Finish or Stop, then completes the file or leaves it.
	static std::thread StartWriter(const std::shared_ptr<CReplayFileWriter>& self);

	/// Appends `a` then `b` after what came before. Recording thread.
	void Append(const void* a, size_t aBytes, const void* b = nullptr, size_t bBytes = 0);
	/// Rewrites the header member at the start of the file now. Any thread.
	void SetHeader(const DemoHeader& header);
	/// Compresses what was appended and hands it to the system; false when the file
	/// is not written whole (a write failed). Any thread.
	bool Flush();

	/// Asks the writer thread to append `trailer`, complete the data with the
	/// final `header` and close the file. The thread ends after that.
	void RequestFinish(std::vector<uint8_t> trailer, const DemoHeader& header);
	/// Completes the file on the calling thread (the forced end of the process),
	/// waiting at most `lockWait` for a thread that holds the file; the writer thread
	/// is told to end. False when the file was not written whole.
	bool FinishNow(const std::vector<uint8_t>& trailer, const DemoHeader& header, std::chrono::milliseconds lockWait);

	/// Some replay could not be written whole since the process started.
	static bool AnyFailed();
	/// Waits for the finishes requested so far; false when some were still running after `wait`.
	static bool WaitForFinishes(std::chrono::milliseconds wait);

private:
	using Block = std::vector<uint8_t>;

	void Run();
	/// Under fileMutex: the blocks in order, the last with `flush`.
	void DeflateBlocks(const std::vector<Block>& blocks, int flush);
	/// Takes pendingLock: keeps emptied blocks for the recording thread, frees the rest.
	void Recycle(std::vector<Block>& blocks);
	/// Under fileMutex: compresses `bytes` into the file with zlib's `flush` mode.
	void Deflate(const uint8_t* bytes, size_t length, int flush);
	/// Under fileMutex: writes the header member at offset 0.
	void WriteHeaderMember(const DemoHeader& header);
	/// Under fileMutex: writes at the end of the file.
	void WriteOut(const uint8_t* bytes, size_t length);
	/// Under fileMutex: the last blocks (which the caller took), the trailer, the final header, the close.
	void Complete(const std::vector<Block>& last, const std::vector<uint8_t>& trailer, const DemoHeader& header);
	/// Under fileMutex: logs the first failure, sets the exit code and stops all writing.
	void Fail(int cause, const char* what);

	const std::string name;
	int fd = -1;

	/// Guards `pending`, `pendingBytes`, `spare` and `dirty` (not `closed`, which
	/// only turns true); held only to append, to take the buffer or to hand blocks back.
	Threading::SpinLock pendingLock;
	/// What was appended and not yet compressed; the last block is the one filled.
	std::vector<Block> pending;
	size_t pendingBytes = 0;
	std::vector<Block> spare;
	/// Something was appended since the last flush.
	bool dirty = false;

	/// Guards the compressor and the file. Taken while pendingLock is held (never
	/// the reverse), so that buffers reach the compressor in the order they were taken.
	std::timed_mutex fileMutex;
	z_stream deflater{};
	bool deflaterReady = false;
	std::vector<uint8_t> out;
	/// The file was completed and closed, or given up on: nothing more is taken.
	std::atomic<bool> closed{false};
	std::atomic<bool> failed{false};

	/// Wakes the writer thread early, to finish or to stop.
	std::mutex wakeMutex;
	std::condition_variable wake;
	bool wakeEarly = false;
	bool stopRequested = false;
	bool finishRequested = false;
	std::vector<uint8_t> finalTrailer;
	DemoHeader finalHeader;
};
