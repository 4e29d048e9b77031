// Level names, letters and rounding, and the printed form of a section name.
// Pure functions with C linkage over constant tables: any thread, no state.
// Unsynced.
#pragma once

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

#ifdef __cplusplus
}
#endif
