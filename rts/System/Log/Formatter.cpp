// Builds a record's text in the caller's fixed buffer: no heap memory, and a
// message too long for the buffer is cut, never overrun.
#include "System/Log/Backend.h"

#include "System/Log/Level.h"
#include "System/Log/LogUtil.h"

#include <algorithm>
#include <cstdio>

namespace {
class CBoundedText {
public:
	explicit CBoundedText(char* buffer) : text(buffer) { text[0] = '\0'; }

	void Append(const char* piece)
	{
		if (!HasRoom())
			return;
		Advance(std::snprintf(text + used, SLogRecord::TextSize - used, "%s", piece));
	}

	void AppendFormatted(const char* format, va_list args)
	{
		if (!HasRoom())
			return;
		Advance(std::vsnprintf(text + used, SLogRecord::TextSize - used, format, args));
	}

private:
	bool HasRoom() const { return used < SLogRecord::TextSize - 1; }

	void Advance(int written)
	{
		// snprintf reports the untruncated length; the text itself stops at the buffer's end.
		if (written > 0)
			used = std::min<size_t>(used + static_cast<size_t>(written), SLogRecord::TextSize - 1);
	}

	char* text;
	size_t used = 0;
};
} // namespace

extern "C" void log_formatter_format(SLogRecord* record, va_list args)
{
	CBoundedText text(record->text);

	const char* section = record->section;
	if (section == nullptr || section[0] != '\0') {
		text.Append("[");
		text.Append(log_util_prepareSection(section));
		text.Append("] ");
	}
	if (record->level != LOG_LEVEL_INFO && record->level != LOG_LEVEL_NOTICE) {
		text.Append(log_util_levelToString(record->level));
		text.Append(": ");
	}
	text.AppendFormatted(record->format, args);
}
