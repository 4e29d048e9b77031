// Test helpers for replays: a replay stream built field by field (to make
// damaged ones), written gzip-compressed, and read back inflated. Each test
// owns its objects; main test thread.
#pragma once

#include "Net/Save/Demo.h"

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

/// A replay stream: a well-formed header, then whatever the test appends.
struct SReplayBytes {
	DemoHeader header;
	std::vector<uint8_t> body;

	SReplayBytes()
	{
		std::memcpy(header.magic, DemoHeader::Magic, sizeof(header.magic));
		header.formatVersion = DemoHeader::FormatVersion;
		header.headerBytes = DemoHeader::HeaderBytes;
		header.SetEngineVersion("some other engine 1.0");
		header.playerStatRecordBytes = DemoHeader::PlayerStatRecordBytes;
		header.teamStatRecordBytes = DemoHeader::TeamStatRecordBytes;
		header.teamStatPeriod = DemoHeader::TeamStatPeriod;
	}

	SReplayBytes& Script(const std::string& text)
	{
		header.scriptBytes = static_cast<int32_t>(text.size());
		body.insert(body.end(), text.begin(), text.end());
		return *this;
	}
	/// Counts the record into streamBytes unless `counted` is false.
	SReplayBytes& Record(float time, const std::vector<uint8_t>& message, bool counted = true)
	{
		return RecordClaiming(time, static_cast<uint32_t>(message.size()), message, counted);
	}
	/// A record head that claims `length` bytes, followed by `message`.
	SReplayBytes& RecordClaiming(float time, uint32_t length, const std::vector<uint8_t>& message, bool counted = true)
	{
		Append(&time, 4);
		Append(&length, 4);
		body.insert(body.end(), message.begin(), message.end());
		if (counted)
			header.streamBytes += static_cast<int32_t>(8 + message.size());
		return *this;
	}
	SReplayBytes& Append(const void* bytes, size_t length)
	{
		const auto* p = static_cast<const uint8_t*>(bytes);
		body.insert(body.end(), p, p + length);
		return *this;
	}
	template <typename T> SReplayBytes& Value(const T& value) { return Append(&value, sizeof(T)); }

	std::string Stream() const
	{
		std::string out(reinterpret_cast<const char*>(&header), sizeof(header));
		out.append(body.begin(), body.end());
		return out;
	}
};

/// Writes the bytes gzip-compressed; false on failure.
inline bool WriteGzip(const std::string& path, const std::string& bytes)
{
	gzFile file = gzopen(path.c_str(), "wb");
	if (file == nullptr)
		return false;
	const bool written = bytes.empty() || gzwrite(file, bytes.data(), static_cast<unsigned>(bytes.size())) > 0;
	return (gzclose(file) == Z_OK) && written;
}

/// The inflated content of a gzip file; empty when it cannot be read.
inline std::string ReadGzip(const std::string& path)
{
	gzFile file = gzopen(path.c_str(), "rb");
	if (file == nullptr)
		return "";
	std::string out;
	char block[65536];
	for (int n; (n = gzread(file, block, sizeof(block))) > 0;)
		out.append(block, static_cast<size_t>(n));
	gzclose(file);
	return out;
}

/// The header at the start of an inflated stream.
inline DemoHeader HeaderOf(const std::string& stream)
{
	DemoHeader header;
	std::memcpy(static_cast<void*>(&header), stream.data(), std::min(stream.size(), sizeof(header)));
	return header;
}

struct SReadRecord {
	float time;
	std::vector<uint8_t> bytes;
};

/// The packet records of an inflated stream, taken straight from the bytes.
inline std::vector<SReadRecord> RecordsOf(const std::string& stream)
{
	const DemoHeader header = HeaderOf(stream);
	std::vector<SReadRecord> records;
	size_t pos = sizeof(DemoHeader) + static_cast<size_t>(header.scriptBytes);
	const size_t end = pos + static_cast<size_t>(header.streamBytes);
	while (pos + 8 <= end && end <= stream.size()) {
		SReadRecord record;
		uint32_t length;
		std::memcpy(&record.time, stream.data() + pos, 4);
		std::memcpy(&length, stream.data() + pos + 4, 4);
		record.bytes.assign(stream.begin() + static_cast<std::ptrdiff_t>(pos + 8),
		                    stream.begin() + static_cast<std::ptrdiff_t>(pos + 8 + length));
		records.push_back(std::move(record));
		pos += 8 + length;
	}
	return records;
}
