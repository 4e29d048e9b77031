/*
 * Turns a file into a stream of plain bytes through two fixed 64 KiB buffers. Read and Skip
 * consume output; when it is empty, Fill refills it through FillPassThrough or Inflate, which draw
 * on input through TakeInput. The next_in and avail_in fields track the unread input in both
 * modes. An end or error may be found while good bytes are still in output: these are handed out
 * first, and the following Fill then reports the stop.
 */
#include "Net/Save/ReplayStream.h"

#include "System/FileSystem/GZFileHandler.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr size_t InputBytes = size_t(64) << 10;
constexpr size_t OutputBytes = size_t(64) << 10;
/// Window bits of a zlib inflater that reads gzip data only.
constexpr int GzipWindowBits = 15 + 16;

bool StartsLikeGzip(const uint8_t* bytes, size_t length)
{
	return length >= 2 && bytes[0] == 0x1f && bytes[1] == 0x8b;
}
} // namespace

CReplayStream::CReplayStream(const std::string& path, const std::string& modes)
    : source(path, modes), input(InputBytes), output(OutputBytes), limit(CGZFileHandler::GetMaxInflatedSize())
{
	if (!IsOpen()) {
		state = EState::End;
		return;
	}
	// Plain files pass through, as the gzip file reader lets them.
	TakeInput();
	// An empty file or one of a single byte counts as plain too. The inflater is started
	// afterwards with next_in already pointing at these bytes, so nothing is read twice.
	passThrough = !StartsLikeGzip(input.data(), inflater.avail_in);
	if (passThrough)
		return;
	if (inflateInit2(&inflater, GzipWindowBits) != Z_OK) {
		state = EState::Corrupt;
		return;
	}
	inflaterReady = true;
}

CReplayStream::~CReplayStream()
{
	if (inflaterReady)
		inflateEnd(&inflater);
}

int64_t CReplayStream::Read(void* dst, int64_t n)
{
	auto* out = static_cast<uint8_t*>(dst);
	int64_t copied = 0;
	while (copied < n && (outputPos < outputEnd || Fill())) {
		const size_t chunk = std::min<size_t>(outputEnd - outputPos, static_cast<size_t>(n - copied));
		std::memcpy(out + copied, output.data() + outputPos, chunk);
		outputPos += chunk;
		copied += static_cast<int64_t>(chunk);
	}
	position += copied;
	return copied;
}

bool CReplayStream::Skip(int64_t n)
{
	// Skipped data is still inflated, so it costs nearly as much as reading it and counts toward
	// the limit.
	while (n > 0 && (outputPos < outputEnd || Fill())) {
		const size_t chunk = std::min<size_t>(outputEnd - outputPos, static_cast<size_t>(n));
		outputPos += chunk;
		position += static_cast<int64_t>(chunk);
		n -= static_cast<int64_t>(chunk);
	}
	return n <= 0;
}

std::string CReplayStream::Problem() const
{
	switch (state) {
	case EState::Truncated:
		return "the file is cut short";
	case EState::Corrupt:
		return "its compressed data is damaged (" + (zlibMessage.empty() ? std::string("unreadable") : zlibMessage) +
		       ")";
	case EState::TooLarge:
		return "it inflates to more than " + std::to_string(limit) + " bytes (setting GZipMaxInflatedBytes)";
	default:
		return "";
	}
}

bool CReplayStream::Fill()
{
	outputPos = outputEnd = 0;
	// dataEnded may be set together with the last bytes; only now that those are used up does the
	// state change.
	if (dataEnded && state == EState::Reading)
		state = EState::End;
	if (state != EState::Reading)
		return false;
	const bool filled = passThrough ? FillPassThrough() : Inflate();
	// The block that crosses the limit is dropped whole: with a limit of 100,000 and full blocks,
	// 65,536 bytes get through and the second block is refused. Exactly the limit is allowed.
	if (filled && produced + static_cast<int64_t>(outputEnd) > limit) {
		state = EState::TooLarge;
		outputEnd = 0;
		return false;
	}
	produced += static_cast<int64_t>(outputEnd);
	return filled;
}

bool CReplayStream::FillPassThrough()
{
	// The first bytes went to the input block when the kind of file was told.
	if (inflater.avail_in == 0 && !TakeInput()) {
		state = EState::End;
		return false;
	}
	outputEnd = std::min<size_t>(inflater.avail_in, output.size());
	std::memcpy(output.data(), inflater.next_in, outputEnd);
	inflater.next_in += outputEnd;
	inflater.avail_in -= static_cast<uInt>(outputEnd);
	return true;
}

bool CReplayStream::Inflate()
{
	while (outputEnd == 0) {
		// A failed TakeInput is no reason to stop: zlib may still hold output to give.
		if (inflater.avail_in == 0)
			TakeInput();
		inflater.next_out = output.data();
		inflater.avail_out = static_cast<uInt>(output.size());
		const int result = inflate(&inflater, Z_NO_FLUSH);
		outputEnd = output.size() - inflater.avail_out;
		if (result == Z_STREAM_END) {
			if (!StartNextMember()) {
				dataEnded = true;
				return outputEnd > 0;
			}
		} else if (result == Z_BUF_ERROR || (result == Z_OK && outputEnd == 0)) {
			// No progress: the inflater needs bytes the file no longer has.
			if (inflater.avail_in == 0 && sourceEnded && outputEnd == 0) {
				state = EState::Truncated;
				return false;
			}
		} else if (result != Z_OK) {
			zlibMessage = inflater.msg != nullptr ? inflater.msg : "";
			state = EState::Corrupt;
			// Bytes inflated before the damage still go to the reader.
			return outputEnd > 0;
		}
	}
	return true;
}

bool CReplayStream::TakeInput()
{
	if (sourceEnded)
		return false;
	const int64_t n = source.Read(input.data(), static_cast<int64_t>(input.size()));
	if (n <= 0) {
		sourceEnded = true;
		return false;
	}
	inflater.next_in = input.data();
	inflater.avail_in = static_cast<uInt>(n);
	return true;
}

bool CReplayStream::StartNextMember()
{
	// The next member's first two bytes may straddle two reads of the file.
	if (inflater.avail_in < 2 && !sourceEnded) {
		// One leftover byte moves to the front of input and the read fills in behind it; TakeInput
		// would overwrite it.
		const uInt kept = inflater.avail_in;
		if (kept == 1)
			input[0] = *inflater.next_in;
		const int64_t n = source.Read(input.data() + kept, static_cast<int64_t>(input.size() - kept));
		sourceEnded = (n <= 0);
		inflater.next_in = input.data();
		inflater.avail_in = kept + static_cast<uInt>(std::max<int64_t>(n, 0));
	}
	// Bytes after the last member that are not gzip data are ignored, as the gzip
	// file reader ignores them.
	if (!StartsLikeGzip(inflater.next_in, inflater.avail_in)) {
		inflater.avail_in = 0;
		sourceEnded = true;
		return false;
	}
	// Keeps next_in and avail_in, so the next member continues from the same input.
	return inflateReset(&inflater) == Z_OK;
}
