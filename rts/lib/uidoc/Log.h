// The library's log: messages go to the system interface's LogMessage, which
// decides where they end up. Main thread only; unsynced.
#pragma once

#include "lib/uidoc/Types.h"

namespace Rml {
class Log {
public:
	enum Type { LT_ALWAYS = 0, LT_ERROR, LT_ASSERT, LT_WARNING, LT_INFO, LT_DEBUG, LT_MAX };

	/// One printf-style line; longer than 4 KiB is cut.
	static void Message(Type type, const char* format, ...) __attribute__((format(printf, 2, 3)));
	/// A complaint about outside input, prefixed with its source and line when known.
	static void ParseError(const String& source, int line, const char* format, ...)
		__attribute__((format(printf, 3, 4)));
};
} // namespace Rml
