// The time prefix every sink puts in front of a line: time since the first
// prefix of the process, and the simulation frame while a game runs.
// Any thread may build a prefix; the frame reference is set on the main thread.
// Unsynced: it only reads the frame counter.
#pragma once

#include <cstddef>

#ifdef __cplusplus
extern "C" {
#endif

/// Writes "[t=HH:MM:SS.uuuuuu] " (plus "[f=NNNNNNN]" when a frame reference is
/// set) into `buffer`; returns what snprintf returns.
int log_framePrefixer_createPrefix(char* buffer, size_t size);
/// Points the prefix at the current frame number, or clears it with null.
/// The counter must outlive the reference.
void log_framePrefixer_setFrameNumReference(int* frameNumber);

#ifdef __cplusplus
}
#endif
