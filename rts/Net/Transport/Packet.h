// The UDP datagram: an acknowledgement, an optional list of missing chunks, a
// one-byte checksum and numbered chunks of the sender's message stream, with
// its writing and its reading. A datagram refers to chunk bytes it does not
// own (the sender's queued chunks, or the receive buffer), so reading and
// building allocate nothing once its lists have grown. One thread at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class CRC;

namespace netcode {
/// Largest chunk a sender makes; the size byte would allow 255.
constexpr unsigned MaxChunkSize = 254;
/// The number of a chunk that carries a join cookie rather than stream bytes (those
/// count up from 0): the listener's challenge holds one alone, and a new client's
/// hello returns it as its first chunk, before chunk 0.
constexpr int32_t JoinCookieChunk = -2;
constexpr uint8_t JoinCookieBytes = 8;

/// A numbered slice of the outgoing stream, owned by the sending connection's
/// queues (and shared by every datagram that carries it), or an incoming chunk
/// kept until the chunks before it arrive.
struct Chunk {
	int32_t number = 0;
	uint8_t size = 0;
	std::array<uint8_t, 255> data;
};

/// One chunk as a datagram carries it: the bytes belong to someone else.
struct ChunkRef {
	int32_t number = 0;
	uint8_t size = 0;
	const uint8_t* data = nullptr;

	/// Feeds number, size (as 32 bits) and data into the datagram's checksum.
	void UpdateChecksum(CRC& crc) const;
};

class Packet {
public:
	static constexpr size_t HeaderSize = 6;
	static constexpr size_t ChunkHeaderSize = 5;

	Packet() = default;
	Packet(int32_t ackNumber, int8_t nakCode) { Reset(ackNumber, nakCode); }
	/// Reads a datagram of at least HeaderSize bytes; see Read.
	Packet(const uint8_t* data, size_t length) { Read(data, length); }

	/// Starts an empty datagram, keeping the lists' storage.
	void Reset(int32_t ack, int8_t nak);
	/// Parses a datagram; chunks refer into `data`, which must outlive their use.
	/// Offsets stop at the payload's end; a last chunk claiming more bytes than
	/// remain is left out, as are trailing bytes too few for a chunk.
	void Read(const uint8_t* data, size_t length);

	void AddChunk(const Chunk& chunk) { chunks.push_back({chunk.number, chunk.size, chunk.data.data()}); }

	/// Bytes on the wire: header, offsets and every chunk with its header.
	size_t GetSize() const;
	/// The low byte of the CRC-32 of ack, sign-extended nak code, offsets and chunks.
	uint8_t GetChecksum() const;
	/// Replaces `out` with the wire bytes.
	void Serialize(std::vector<uint8_t>& out) const;

	int32_t ackNumber = 0;
	/// 0 none missing; n > 0: n offsets follow; -k: the k chunks after ackNumber are missing.
	int8_t nakCode = 0;
	uint8_t checksum = 0;
	std::vector<uint8_t> nakOffsets;
	std::vector<ChunkRef> chunks;
};

/// Whether the datagram is a listener's challenge: it acknowledges nothing, reports nothing
/// missing and carries one cookie chunk only.
bool IsJoinChallenge(const Packet& datagram);
} // namespace netcode
