/*
 * Collects records in memory blocks and turns them into a gzip file, with the work shared between
 * threads. Append fills pending; Flush, Complete or a full buffer takes the blocks, and
 * DeflateBlocks, Deflate and WriteOut carry them through the compressor to the descriptor. Both
 * locks are held at the moment the blocks are taken, pendingLock first, and only fileMutex while
 * they are compressed. Run ends either by completing the file or, when told to stop, by leaving
 * that to FinishNow. After a failure or completion, closed and failed turn later writes into
 * no-ops.
 */
#include "Net/Save/ReplayFileWriter.h"

#include "Net/Save/DemoRecorder.h"
#include "System/ExitCode.h"
#include "System/Log/ILog.h"
#include "System/Threading/Threading.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {
constexpr size_t CompressedBlockBytes = size_t(64) << 10;
/// zlib takes unsigned counts; larger buffers go in pieces.
constexpr size_t DeflateChunkBytes = size_t(1) << 30;
/// Window bits of a zlib compressor that writes gzip data.
constexpr int GzipWriteWindowBits = 15 + 16;

std::atomic<bool> anyFailed{false};

/// Finishes under way on writer threads, which the forced end waits for.
struct SPendingFinishes {
	std::mutex mutex;
	std::condition_variable done;
	int count = 0;
};
SPendingFinishes& PendingFinishes()
{
	// Never destroyed: a forced end may come while the process exits.
	static SPendingFinishes& pending = *new SPendingFinishes();
	return pending;
}

// Lowest byte first whatever the machine's own order: 0x11223344 is stored as 44 33 22 11.
void PutLittle32(uint8_t* at, uint32_t v)
{
	for (int i = 0; i < 4; ++i)
		at[i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

CReplayFileWriter::CReplayFileWriter(const std::string& path, const std::string& name_, const DemoHeader& header)
    : name(name_), out(CompressedBlockBytes)
{
	fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
	if (fd < 0)
		return;
	deflaterReady = deflateInit2(&deflater, Z_BEST_COMPRESSION, Z_DEFLATED, GzipWriteWindowBits, 8, Z_DEFAULT_STRATEGY) ==
	                Z_OK;
	std::scoped_lock file(fileMutex);
	if (!deflaterReady) {
		Fail(0, "the compressor did not start");
		return;
	}
	// This goes through pwrite, which leaves the file offset at 0. The seek below moves it to 375
	// (10 + 5 + 352 + 8), where WriteOut starts.
	WriteHeaderMember(header);
	// The compressed member starts right after the header's.
	if (!failed.load() && ::lseek(fd, static_cast<off_t>(HeaderMemberBytes), SEEK_SET) < 0)
		Fail(errno, "seek");
}

CReplayFileWriter::~CReplayFileWriter()
{
	// Compressed data still inside zlib is dropped here: an unfinished file keeps what was already
	// written.
	if (deflaterReady)
		deflateEnd(&deflater);
	if (fd >= 0)
		::close(fd);
}

std::thread CReplayFileWriter::StartWriter(const std::shared_ptr<CReplayFileWriter>& self)
{
	// The captured shared_ptr keeps the object alive until Run returns, even if the owner lets go
	// of it first.
	return std::thread([self] { self->Run(); });
}

void CReplayFileWriter::Run()
{
	Threading::SetThreadName("replaywriter");
	std::unique_lock lock(wakeMutex);
	while (true) {
		wake.wait_for(lock, FlushInterval, [this] { return wakeEarly || stopRequested || finishRequested; });
		wakeEarly = false;
		if (stopRequested)
			return;
		if (finishRequested) {
			lock.unlock();
			{
				// One finished replay written at a time, against the start of the next recording.
				std::scoped_lock recorders(demoMutex);
				std::vector<Block> taken;
				std::unique_lock own(pendingLock);
				std::scoped_lock file(fileMutex);
				taken.swap(pending);
				own.unlock();
				Complete(taken, finalTrailer, finalHeader);
			}
			SPendingFinishes& finishes = PendingFinishes();
			std::scoped_lock count(finishes.mutex);
			--finishes.count;
			finishes.done.notify_all();
			return;
		}
		// Released during the compression, since Append takes wakeMutex to wake this thread and
		// would otherwise wait for the whole flush.
		lock.unlock();
		Flush();
		lock.lock();
	}
}

void CReplayFileWriter::Append(const void* a, size_t aBytes, const void* b, size_t bBytes)
{
	std::unique_lock own(pendingLock);
	if (closed.load())
		return;
	// A record stays in one block: a new one starts where it would not fit.
	if (pending.empty() || (!pending.back().empty() && pending.back().size() + aBytes + bBytes > BlockBytes)) {
		// Reused blocks come back cleared but with their capacity. With 262,000 bytes in a block
		// of 262,144, a 200-byte record opens the next one instead of making the vector
		// reallocate.
		if (!spare.empty()) {
			pending.push_back(std::move(spare.back()));
			spare.pop_back();
		} else {
			pending.emplace_back().reserve(BlockBytes);
		}
	}
	Block& block = pending.back();
	const auto* pa = static_cast<const uint8_t*>(a);
	const auto* pb = static_cast<const uint8_t*>(b);
	block.insert(block.end(), pa, pa + aBytes);
	if (bBytes > 0)
		block.insert(block.end(), pb, pb + bBytes);
	// Stays set when this thread compresses the buffer itself below, so that the next Flush still
	// sends a Z_SYNC_FLUSH for data zlib may be holding back.
	dirty = true;
	pendingBytes += aBytes + bBytes;
	const size_t waiting = pendingBytes;
	if (waiting >= PendingLimitBytes) {
		// The writer cannot keep up: this thread takes its share rather than let the buffer grow.
		std::vector<Block> taken;
		{
			std::scoped_lock file(fileMutex);
			taken.swap(pending);
			pendingBytes = 0;
			own.unlock();
			DeflateBlocks(taken, Z_NO_FLUSH);
		}
		Recycle(taken);
		return;
	}
	own.unlock();
	// True only for the append that crosses the mark: from 1,048,500 waiting bytes, 100 more pass
	// 1,048,576 and wake the writer; the next append skips wakeMutex.
	if (waiting >= WakeBytes && waiting - aBytes - bBytes < WakeBytes) {
		std::scoped_lock lock(wakeMutex);
		wakeEarly = true;
		wake.notify_one();
	}
}

bool CReplayFileWriter::Flush()
{
	std::vector<Block> taken;
	{
		std::unique_lock own(pendingLock);
		if (!dirty)
			return !failed.load();
		dirty = false;
		std::scoped_lock file(fileMutex);
		taken.swap(pending);
		pendingBytes = 0;
		own.unlock();
		// The sync flush ends on a byte boundary, so a reader can inflate everything up to this
		// point even if nothing follows.
		DeflateBlocks(taken, Z_SYNC_FLUSH);
	}
	Recycle(taken);
	return !failed.load();
}

void CReplayFileWriter::Recycle(std::vector<Block>& blocks)
{
	std::scoped_lock own(pendingLock);
	for (Block& block : blocks) {
		if (spare.size() >= MaxSpareBlocks)
			break;
		// A long record's block goes: kept, it would hold its memory for good.
		if (block.capacity() > BlockBytes)
			continue;
		block.clear();
		spare.push_back(std::move(block));
	}
	blocks.clear();
}

void CReplayFileWriter::SetHeader(const DemoHeader& header)
{
	std::scoped_lock file(fileMutex);
	WriteHeaderMember(header);
}

void CReplayFileWriter::RequestFinish(std::vector<uint8_t> trailer, const DemoHeader& header)
{
	{
		// Counted before the flag is set, so the writer cannot count down a finish that was not
		// yet counted up.
		SPendingFinishes& finishes = PendingFinishes();
		std::scoped_lock count(finishes.mutex);
		++finishes.count;
	}
	std::scoped_lock lock(wakeMutex);
	finalTrailer = std::move(trailer);
	finalHeader = header;
	finishRequested = true;
	wake.notify_one();
}

bool CReplayFileWriter::FinishNow(const std::vector<uint8_t>& trailer, const DemoHeader& header,
                                  std::chrono::milliseconds lockWait)
{
	{
		// A writer in the middle of a flush sees this after it; the lock on fileMutex below waits
		// for that flush.
		std::scoped_lock lock(wakeMutex);
		stopRequested = true;
		wake.notify_one();
	}
	std::unique_lock own(pendingLock, std::defer_lock);
	if (!replay_locks::LockWithin(own, lockWait))
		return false;
	std::unique_lock file(fileMutex, std::defer_lock);
	if (!replay_locks::LockWithin(file, lockWait))
		return false;
	std::vector<Block> taken;
	taken.swap(pending);
	own.unlock();
	Complete(taken, trailer, header);
	return !failed.load();
}

bool CReplayFileWriter::AnyFailed()
{
	return anyFailed.load();
}

bool CReplayFileWriter::WaitForFinishes(std::chrono::milliseconds wait)
{
	SPendingFinishes& finishes = PendingFinishes();
	std::unique_lock lock(finishes.mutex);
	return finishes.done.wait_for(lock, wait, [&] { return finishes.count == 0; });
}

void CReplayFileWriter::Complete(const std::vector<Block>& last, const std::vector<uint8_t>& trailer,
                                 const DemoHeader& header)
{
	if (closed.load())
		return;
	// Whatever the recording thread appended last, then the trailer, then the end of the data.
	DeflateBlocks(last, Z_NO_FLUSH);
	Deflate(trailer.data(), trailer.size(), Z_FINISH);
	// Last, so that the header describes a finished replay only once the data is in the file.
	// After a write failure it does nothing and the earlier header stays.
	WriteHeaderMember(header);
	// fd becomes -1 before the result is looked at, so the destructor cannot close the descriptor
	// twice.
	if (!failed.load() && ::close(std::exchange(fd, -1)) != 0)
		Fail(errno, "close");
	closed.store(true);
	out = {};
}

void CReplayFileWriter::DeflateBlocks(const std::vector<Block>& blocks, int flush)
{
	for (size_t i = 0; i < blocks.size(); ++i)
		Deflate(blocks[i].data(), blocks[i].size(), i + 1 == blocks.size() ? flush : Z_NO_FLUSH);
	// What the recording thread compressed itself still needs the flush.
	if (blocks.empty() && flush != Z_NO_FLUSH)
		Deflate(nullptr, 0, flush);
}

void CReplayFileWriter::Deflate(const uint8_t* bytes, size_t length, int flush)
{
	if (closed.load() || failed.load())
		return;
	size_t pos = 0;
	// A do loop, so that a call with no bytes still passes its flush on, as for an empty trailer.
	// With 2.5 GiB the pieces are 1, 1 and 0.5 GiB, and only the last gets the flush mode.
	do {
		const size_t chunk = std::min(length - pos, DeflateChunkBytes);
		deflater.next_in = const_cast<Bytef*>(bytes + pos);
		deflater.avail_in = static_cast<uInt>(chunk);
		pos += chunk;
		const int mode = (pos == length) ? flush : Z_NO_FLUSH;
		do {
			deflater.next_out = out.data();
			deflater.avail_out = static_cast<uInt>(out.size());
			// Z_BUF_ERROR is no failure: it comes when the previous round exactly filled out and
			// zlib has nothing left to give.
			if (deflate(&deflater, mode) == Z_STREAM_ERROR) {
				Fail(0, "compression failed");
				return;
			}
			WriteOut(out.data(), out.size() - deflater.avail_out);
			if (failed.load())
				return;
		} while (deflater.avail_out == 0);
	} while (pos < length);
}

void CReplayFileWriter::WriteOut(const uint8_t* bytes, size_t length)
{
	while (length > 0 && !failed.load()) {
		const ssize_t n = ::write(fd, bytes, length);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0) {
			Fail(n < 0 ? errno : ENOSPC, "write");
			return;
		}
		bytes += n;
		length -= static_cast<size_t>(n);
	}
}

void CReplayFileWriter::WriteHeaderMember(const DemoHeader& header)
{
	if (closed.load() || failed.load() || fd < 0)
		return;
	DemoHeader little = header;
	little.swab();
	uint8_t member[HeaderMemberBytes] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 255};
	// One final stored block: its length, then the length's complement.
	const uint32_t bytes = DemoHeader::HeaderBytes;
	member[10] = 1;
	// 352 is 0x160: the length bytes are 0x60 0x01 and the complement 0x9f 0xfe.
	member[11] = static_cast<uint8_t>(bytes);
	member[12] = static_cast<uint8_t>(bytes >> 8);
	member[13] = static_cast<uint8_t>(~bytes);
	member[14] = static_cast<uint8_t>(~bytes >> 8);
	std::memcpy(member + 15, &little, bytes);
	const uLong crc = crc32(crc32(0L, Z_NULL, 0), member + 15, bytes);
	PutLittle32(member + 15 + bytes, static_cast<uint32_t>(crc));
	PutLittle32(member + 19 + bytes, bytes);

	for (size_t done = 0; done < sizeof(member);) {
		const ssize_t n = ::pwrite(fd, member + done, sizeof(member) - done, static_cast<off_t>(done));
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0) {
			Fail(n < 0 ? errno : ENOSPC, "header write");
			return;
		}
		done += static_cast<size_t>(n);
	}
}

void CReplayFileWriter::Fail(int cause, const char* what)
{
	if (failed.exchange(true))
		return;
	LOG_L(L_ERROR, "[DemoRecorder::%s] could not write \"%s\" (%s: %s): the replay is incomplete; it holds what was "
	      "written before", "WriteDemoFile", name.c_str(), what, cause != 0 ? std::strerror(cause) : "unknown cause");
	anyFailed.store(true);
	int none = 0;
	// Replaces only a zero exit code; one set earlier by something else stays.
	tarnel::exitCode.compare_exchange_strong(none, ReplayIncompleteExitCode);
	// Nothing more is taken: the buffer would grow for a file no longer written.
	closed.store(true);
}
