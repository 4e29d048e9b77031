// The input form of the binary saved-game program on the small save world. A whole save of even the
// smallest world is some 680 KB (the unit and feature id pools alone are two
// shuffled tables of 32,000 ids), far past what a fuzzing input may hold; so an
// input picks one of a few genuine saves that the program writes at its start
// through the engine's writer, and edits it: each edit overwrites, inserts or
// erases up to 64 bytes at an offset, or cuts the stream there. Any stream a
// reader may meet is one edit list away from a genuine save, and the bytes that
// are not edited keep every section of the save in reach.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace save_edits {
/// The genuine saves an input picks from by its first byte: the world's path finder
/// (-1 none, 1 quad-tree) and the frames played before the save.
struct SBase {
	int pathFinder;
	int frames;
};
inline constexpr SBase Bases[] = {{1, 45}, {-1, 45}, {1, 0}};
inline constexpr std::size_t NumBases = sizeof(Bases) / sizeof(Bases[0]);

enum EKind : uint8_t { Overwrite = 0, Insert = 1, Erase = 2, Cut = 3 };

/// One edit: the offset (4 bytes, little-endian, taken modulo the stream's size plus one),
/// then the kind in the low two bits and the length minus one in the high six, then for
/// Overwrite and Insert the bytes.
inline std::string Edit(uint32_t offset, EKind kind, const std::string& bytes = std::string(1, '\0'))
{
	std::string e;
	for (int i = 0; i < 4; ++i)
		e += static_cast<char>(offset >> (8 * i));
	const std::size_t n = (bytes.size() == 0) ? 1 : (bytes.size() > 64 ? 64 : bytes.size());
	e += static_cast<char>(kind | ((n - 1) << 2));
	if (kind == Overwrite || kind == Insert)
		e += bytes.substr(0, n);
	return e;
}

/// The stream the edits after the first byte make of `base`.
inline std::string Apply(std::string stream, const uint8_t* data, std::size_t size)
{
	std::size_t at = 1;
	while (at + 5 <= size) {
		uint32_t offset = 0;
		for (int i = 0; i < 4; ++i)
			offset |= static_cast<uint32_t>(data[at + i]) << (8 * i);
		const uint8_t op = data[at + 4];
		at += 5;
		const std::size_t pos = offset % (stream.size() + 1);
		const std::size_t n = static_cast<std::size_t>(op >> 2) + 1;
		switch (static_cast<EKind>(op & 3)) {
		case Overwrite: {
			const std::size_t k = (n < size - at) ? n : size - at;
			const std::string bytes(reinterpret_cast<const char*>(data + at), k);
			at += k;
			stream.replace(pos, k, bytes);
			break;
		}
		case Insert: {
			const std::size_t k = (n < size - at) ? n : size - at;
			stream.insert(pos, reinterpret_cast<const char*>(data + at), k);
			at += k;
			break;
		}
		case Erase:
			stream.erase(pos, n);
			break;
		case Cut:
			stream.resize(pos);
			break;
		}
	}
	return stream;
}
} // namespace save_edits
