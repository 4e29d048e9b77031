/*
 * Turns level numbers into names, letters and the nearest named level, gives section names a
 * printable form and writes record text with its control bytes escaped. Letters come from a table
 * built at compile time, names from a switch and rounding from a chain of comparisons. Any int is
 * accepted as a level.
 */
#include "System/Log/LogUtil.h"

#include "System/Log/Level.h"

#include <array>
#include <cstring>

namespace {
constexpr int FirstLetterLevel = LOG_LEVEL_DEBUG;
constexpr int LastLetterLevel = LOG_LEVEL_FATAL;

// One letter per number from Debug to Fatal; '?' marks numbers without a name
// (Deprecated deliberately has no letter of its own).
constexpr std::array<char, LastLetterLevel - FirstLetterLevel + 1> MakeLevelLetters()
{
	// Indexed by level minus FirstLetterLevel with both bounds included, so the + 1 keeps the slot
	// for Fatal.
	std::array<char, LastLetterLevel - FirstLetterLevel + 1> letters{};
	letters.fill('?');
	letters[LOG_LEVEL_DEBUG - FirstLetterLevel] = 'D';
	letters[LOG_LEVEL_INFO - FirstLetterLevel] = 'I';
	letters[LOG_LEVEL_NOTICE - FirstLetterLevel] = 'N';
	letters[LOG_LEVEL_WARNING - FirstLetterLevel] = 'W';
	letters[LOG_LEVEL_ERROR - FirstLetterLevel] = 'E';
	letters[LOG_LEVEL_FATAL - FirstLetterLevel] = 'F';
	return letters;
}

constexpr auto LevelLetters = MakeLevelLetters();
} // namespace

extern "C" {

const char* log_util_levelToString(int level)
{
	switch (level) {
	case LOG_LEVEL_DEBUG:
		return "Debug";
	case LOG_LEVEL_INFO:
		return "Info";
	case LOG_LEVEL_NOTICE:
		return "Notice";
	case LOG_LEVEL_DEPRECATED:
		return "Deprecated";
	case LOG_LEVEL_WARNING:
		return "Warning";
	case LOG_LEVEL_ERROR:
		return "Error";
	case LOG_LEVEL_FATAL:
		return "Fatal";
	default:
		return "<unknown>";
	}
}

char log_util_levelToChar(int level)
{
	if (level < FirstLetterLevel || level > LastLetterLevel)
		return '?';
	return LevelLetters[level - FirstLetterLevel];
}

int log_util_getNearestLevel(int level)
{
	// Tested from the highest level down, so the first match is the greatest named level not above
	// the number: one just under Error falls through to Warning.
	if (level >= LOG_LEVEL_FATAL)
		return LOG_LEVEL_FATAL;
	if (level >= LOG_LEVEL_ERROR)
		return LOG_LEVEL_ERROR;
	if (level >= LOG_LEVEL_WARNING)
		return LOG_LEVEL_WARNING;
	if (level >= LOG_LEVEL_DEPRECATED)
		return LOG_LEVEL_DEPRECATED;
	if (level >= LOG_LEVEL_NOTICE)
		return LOG_LEVEL_NOTICE;
	if (level >= LOG_LEVEL_INFO)
		return LOG_LEVEL_INFO;
	if (level >= LOG_LEVEL_DEBUG)
		return LOG_LEVEL_DEBUG;
	// Below Debug means "no real level given": use what named sections show by default.
	return LOG_LEVEL_NOTICE;
}

const char* log_util_prepareSection(const char* section)
{
	return (section == nullptr) ? "<default>" : section;
}

size_t log_util_writeEscaped(FILE* stream, const char* text)
{
	// The unsigned parameter matters where char is signed: UTF-8 bytes from 0x80 up would be
	// negative there and count as below 0x20.
	const auto isEscaped = [](unsigned char c) { return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F; };
	size_t bytes = 0;
	const char* run = text;
	for (const char* p = text; *p != '\0'; ++p) {
		const auto c = static_cast<unsigned char>(*p);
		if (!isEscaped(c))
			continue;
		fwrite(run, 1, static_cast<size_t>(p - run), stream);
		fprintf(stream, "\\x%02x", c);
		// The plain bytes before p plus four for the escape: "ab" followed by 0x1B adds 2 + 4 = 6.
		bytes += static_cast<size_t>(p - run) + 4;
		run = p + 1;
	}
	fputs(run, stream);
	return bytes + strlen(run);
}
}
