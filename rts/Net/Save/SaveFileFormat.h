// The byte-level pieces of the binary saved game: NUL-terminated save strings,
// varint-framed blocks, the size report, the gzip file writer and reader. The
// reader functions treat their input as a stranger's file: every length and
// terminator is checked against what is left, and damage is a content_error
// naming the file and the section. Stateless; any thread. Unsynced.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

namespace SaveFileFormat {
/// The longest text a save string holds (the NUL comes after it).
constexpr std::size_t MaxStringBytes = 524287;

/// The first save string of a binary save of this format. Saves of the earlier formats
/// held drawing state, which no program reads any more: those of format 1 began with
/// the engine version of the build that wrote them and held the drawers' state (the
/// objects' draw flags, the ground decals); those of format 2 began with their marker,
/// then that version, and held the effects in flight, their colour maps, the shields'
/// drawn bubbles and the drawn lines; those of format 3 held neither the server's lock
/// step, nor the AIs' orders in flight, nor the explosions' damages on their way.
constexpr const char* FormatMarker = "Tarnel binary save, format 4";
/// The marker of format 3, whose saves still load: their AIs have no orders in flight, their
/// server runs in lock step as its own setting says, and no explosion's damage is on its way.
constexpr const char* OlderFormatMarker = "Tarnel binary save, format 3";
/// What every format's marker begins with, from format 2 on: a save whose first string
/// begins so names its build in its second.
constexpr const char* FormatMarkerStart = "Tarnel binary save, format ";
/// The refusal of a binary save that does not begin with FormatMarker: it names the
/// build (cut short, unprintable bytes shown as '?').
std::string EarlierFormatText(const std::string& file, const std::string& build);

/// The text and one NUL byte. Throws content_error for a text longer than
/// MaxStringBytes or one holding a NUL.
void WriteString(std::ostream& s, const std::string& text);
/// The text up to the next NUL (consumed). Throws content_error naming `file` and
/// `section` when the stream ends first or more than MaxStringBytes come before it.
std::string ReadString(std::istream& s, const std::string& file, const char* section);

/// A block: its length as a varint, then its bytes.
void WriteBlock(std::ostream& s, const std::string& bytes);
/// Throws content_error naming `file` and `section` when the length is cut off or
/// larger than what is left of the stream.
std::string ReadBlock(std::istream& s, const std::string& file, const char* section);

/// "%s %u B", "%s %.1f KB", "%s %.1f MB" or "%s %.1f GB" of the byte count.
std::string FormatSize(const char* label, std::uint64_t bytes);
/// Logs FormatSize as a notice.
void PrintSize(const char* label, std::uint64_t bytes);

/// Compresses `bytes` (gzip, level 5) into "<path>.tmp" and renames it to `path`
/// once all of it is written; on any failure the partial file is removed and the
/// reason comes back. Long streams are written in pieces, so any size works.
std::optional<std::string> WriteGzipFile(const std::string& path, const std::string& bytes);
/// The inflated content of a gzip file of at most `maxBytes` inflated bytes; the
/// reason when it cannot be opened, is damaged (its trailer's check too) or too large.
struct SInflated {
	std::string bytes;
	std::string error;
};
SInflated ReadGzipFile(const std::string& path, std::uint64_t maxBytes);

/// The content_error text of damage in one section of a save file.
std::string DamagedText(const std::string& file, const char* section, const std::string& what);
} // namespace SaveFileFormat
