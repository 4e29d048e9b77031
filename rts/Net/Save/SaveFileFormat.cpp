/*
 * Reads and writes the pieces of a save file, and packs the finished bytes as gzip on disk. Texts
 * end with a NUL and blocks start with their length; the readers throw content_error, naming the
 * file and section through DamagedText, when the data does not fit. The gzip functions return
 * their errors as text instead: WriteGzipFile gives nullopt on success and ReadGzipFile fills
 * error. They work on whole files in memory, while the string and block functions work on streams.
 */
#include "Net/Save/SaveFileFormat.h"

#include "System/Exceptions.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"
#include "System/creg/Serializer.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <istream>
#include <ostream>

namespace SaveFileFormat {
namespace {
/// One gzwrite takes an unsigned count; a save of several GiB goes in pieces.
constexpr std::size_t WriteChunkBytes = std::size_t(1) << 24;
constexpr std::size_t ReadChunkBytes = 4096;

std::uint64_t BytesLeft(std::istream& s)
{
	// A stream that cannot tell its position counts as having nothing left, so ReadBlock refuses
	// any block with a length above 0.
	const std::istream::pos_type here = s.tellg();
	if (here == std::istream::pos_type(-1))
		return 0;
	s.seekg(0, std::ios::end);
	const std::istream::pos_type end = s.tellg();
	s.seekg(here);
	return (end > here) ? static_cast<std::uint64_t>(end - here) : 0;
}
} // namespace

std::string DamagedText(const std::string& file, const char* section, const std::string& what)
{
	return "damaged save file \"" + file + "\": section \"" + section + "\": " + what;
}

std::string EarlierFormatText(const std::string& file, const std::string& build)
{
	// Text from the file goes into a message, so it is cut at 64 characters and bytes other than
	// printable ASCII become question marks.
	constexpr std::size_t MaxShown = 64;
	std::string shown;
	for (const char c : build.substr(0, MaxShown))
		shown += (c >= 0x20 && c < 0x7F) ? c : '?';
	if (build.size() > MaxShown)
		shown += "...";
	return "save file \"" + file + "\" was written by build \"" + shown +
	       "\" in an earlier save format, whose binary saves hold drawing state; this build loads only binary saves " +
	       "of its own format (a .qlsf save of that build still loads)";
}

void WriteString(std::ostream& s, const std::string& text)
{
	if (text.size() > MaxStringBytes)
		throw content_error("[creg::WriteString] string \"" + text + "\" too long");
	// ReadString stops at the first NUL, so the rest of such a text would be read as the next
	// item.
	if (text.find('\0') != std::string::npos)
		throw content_error("[creg::WriteString] a saved text may hold no NUL byte");
	s.write(text.data(), static_cast<std::streamsize>(text.size()));
	s.put('\0');
}

std::string ReadString(std::istream& s, const std::string& file, const char* section)
{
	std::string text;
	// c is an int, so that eof stays distinct from a 0xFF byte. A text of exactly MaxStringBytes
	// passes, as its terminator ends the loop before the size is tested.
	for (int c = s.get(); c != 0; c = s.get()) {
		if (c == std::char_traits<char>::eof())
			throw content_error(DamagedText(file, section, "the text ends without its terminator"));
		if (text.size() == MaxStringBytes)
			throw content_error(DamagedText(file, section, "the text runs past " + std::to_string(MaxStringBytes) +
			                                                   " bytes without its terminator"));
		text.push_back(static_cast<char>(c));
	}
	return text;
}

void WriteBlock(std::ostream& s, const std::string& bytes)
{
	creg::WriteUInt(&s, bytes.size());
	s.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadBlock(std::istream& s, const std::string& file, const char* section)
{
	std::uint64_t size = 0;
	try {
		creg::ReadUInt(&s, &size);
	} catch (const content_error& e) {
		throw content_error(DamagedText(file, section, e.what()));
	}
	// Checked before the allocation below, so a damaged length cannot ask for huge memory: 5000
	// with 120 bytes left is refused here.
	const std::uint64_t left = BytesLeft(s);
	if (size > left)
		throw content_error(DamagedText(file, section,
		                                "a block of " + std::to_string(size) + " bytes where " +
		                                    std::to_string(left) + " are left"));
	std::string bytes(static_cast<std::size_t>(size), '\0');
	s.read(bytes.data(), static_cast<std::streamsize>(size));
	return bytes;
}

std::string FormatSize(const char* label, std::uint64_t bytes)
{
	char text[256];
	constexpr std::uint64_t KB = 1024, MB = KB * 1024, GB = MB * 1024;
	// The comparisons are strict: 1024 gives "1024 B", 1536 gives "1.5 KB".
	if (bytes > GB)
		std::snprintf(text, sizeof(text), "%s %.1f GB", label, double(float(bytes) / float(GB)));
	else if (bytes > MB)
		std::snprintf(text, sizeof(text), "%s %.1f MB", label, double(float(bytes) / float(MB)));
	else if (bytes > KB)
		std::snprintf(text, sizeof(text), "%s %.1f KB", label, double(float(bytes) / float(KB)));
	else
		std::snprintf(text, sizeof(text), "%s %u B", label, unsigned(bytes));
	return text;
}

void PrintSize(const char* label, std::uint64_t bytes)
{
	LOG_L(L_NOTICE, "%s", FormatSize(label, bytes).c_str());
}

std::optional<std::string> WriteGzipFile(const std::string& path, const std::string& bytes)
{
	// Written beside the target and renamed at the end, so a save already at path stays intact
	// until the new one is complete.
	const std::string partial = path + ".tmp";
	gzFile file = gzopen(partial.c_str(), "wb5");
	if (file == nullptr)
		return "cannot create \"" + partial + "\": " + std::strerror(errno);
	std::string error;
	for (std::size_t pos = 0; pos < bytes.size() && error.empty();) {
		const std::size_t chunk = std::min(bytes.size() - pos, WriteChunkBytes);
		const int count = gzwrite(file, bytes.data() + pos, static_cast<unsigned>(chunk));
		if (count <= 0) {
			int code = Z_OK;
			error = std::string("compressed writing failed: ") + gzerror(file, &code);
		}
		// A failed write may return a negative count; max keeps that from moving pos backwards,
		// and the loop ends on error.
		pos += static_cast<std::size_t>(std::max(count, 0));
	}
	if (error.empty() && gzflush(file, Z_FINISH) != Z_OK) {
		int code = Z_OK;
		error = std::string("finishing the stream failed: ") + gzerror(file, &code);
	}
	// The close writes what is still buffered; a full disk shows here too.
	if (gzclose(file) != Z_OK && error.empty())
		error = "closing the file failed";
	std::error_code ec;
	if (error.empty()) {
		std::filesystem::rename(partial, path, ec);
		if (ec)
			error = "cannot rename \"" + partial + "\": " + ec.message();
	}
	if (error.empty())
		return std::nullopt;
	// Only failures get here. The outcome of the removal is ignored, and the first error is what
	// the caller sees.
	std::filesystem::remove(partial, ec);
	return error;
}

SInflated ReadGzipFile(const std::string& path, std::uint64_t maxBytes)
{
	SInflated result;
	gzFile file = gzopen(path.c_str(), "rb");
	if (file == nullptr) {
		result.error = "cannot open it";
		return result;
	}
	// A file that is not gzip would be passed through as it stands: refuse it instead.
	if (gzdirect(file) != 0 && gzgetc(file) != -1) {
		gzclose(file);
		result.error = "it is not a compressed save";
		return result;
	}
	// Puts back the byte that gzgetc may have taken in the test above.
	gzrewind(file);
	std::string chunk(ReadChunkBytes, '\0');
	for (;;) {
		const int count = gzread(file, chunk.data(), static_cast<unsigned>(chunk.size()));
		if (count < 0) {
			int code = Z_OK;
			result.error = std::string("its compressed data is damaged: ") + gzerror(file, &code);
			break;
		}
		if (count == 0) {
			// The end of a cut stream reads as the end of the file; only the error state tells.
			int code = Z_OK;
			const char* text = gzerror(file, &code);
			if (code != Z_OK)
				result.error = std::string("its compressed data is damaged: ") + text;
			break;
		}
		// Tested before the append, so bytes never grows past maxBytes: with 10,000, two chunks of
		// 4096 fit and a third full one is refused.
		if (result.bytes.size() + std::size_t(count) > maxBytes) {
			result.error = "it inflates to more than " + std::to_string(maxBytes) + " bytes";
			break;
		}
		result.bytes.append(chunk.data(), std::size_t(count));
	}
	gzclose(file);
	// A caller never gets half a save: with an error set, bytes is empty.
	if (!result.error.empty())
		result.bytes.clear();
	return result;
}
} // namespace SaveFileFormat
