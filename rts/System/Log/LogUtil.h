// Level names, letters and rounding, the printed form of a section name, and
// the escaped writing of a record's text. Functions with C linkage over
// constant tables: any thread, no state. Unsynced.
#pragma once

#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/// "Debug", "Info", ... for the named levels, "<unknown>" for any other number.
const char* log_util_levelToString(int level);
/// 'D', 'I', 'N', 'W', 'E' or 'F'; '?' for Deprecated and every unnamed number.
char log_util_levelToChar(int level);
/// Rounds any number down to a named level; numbers below Debug become Notice.
int log_util_getNearestLevel(int level);
/// The section itself, or "<default>" for a null name.
const char* log_util_prepareSection(const char* section);
/// Writes the text with every control byte but tab and line feed, and DEL, as "\xNN":
/// a chat line or a name from a stranger cannot steer the terminal or hide lines of
/// the file. Other bytes, UTF-8 included, pass unchanged. Returns the bytes written.
size_t log_util_writeEscaped(FILE* stream, const char* text);

#ifdef __cplusplus
}
#endif
