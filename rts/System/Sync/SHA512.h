// SHA-512 digests and their hexadecimal text form: every content checksum
// (archives, caches, path data, pre-game checks) is one of these or a mix of
// them. Free functions without shared state; any thread may call them, and the
// results are identical on every machine, so synced code may rely on them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sha512 {
constexpr size_t SHA_LEN = 64;
constexpr size_t HEX_LEN = SHA_LEN * 2;
constexpr size_t BLOCK_LEN = 128;

/// The digest bytes, first byte = most significant byte of the first state word.
using raw_digest = std::array<uint8_t, SHA_LEN>;
/// The 128 lower-case hexadecimal digits and a terminating NUL.
using hex_digest = std::array<char, HEX_LEN + 1>;

/// Stands for a checksum that was not taken.
constexpr raw_digest NULL_RAW_DIGEST{};

extern const std::array<uint64_t, 8> STATE_CONSTS;
extern const std::array<uint64_t, 80> ROUND_CONSTS;

/// Writes the digest of size bytes at data to the 64 bytes at out.
void calc_digest(const uint8_t* data, size_t size, uint8_t* out);
void calc_digest(const std::vector<uint8_t>& bytes, raw_digest& out);

void dump_digest(const raw_digest& digest, hex_digest& out);
std::string dump_digest(const raw_digest& digest);

/// Text of any length but 128 gives NULL_RAW_DIGEST; characters that are not
/// hexadecimal digits count as 0. Upper and lower case read alike.
void read_digest(std::string_view text, raw_digest& out);
raw_digest read_digest(std::string_view text);
/// Reads the first 128 characters of the buffer.
void read_digest(const hex_digest& text, raw_digest& out);

/// True when the digest of the characters of input equals the expected text.
bool unit_test(const char* input, const char* expected);

/// Compresses size bytes (a multiple of BLOCK_LEN) into the eight state words.
void dm_compress(uint64_t state[8], const uint8_t* blocks, size_t size);
} // namespace sha512
