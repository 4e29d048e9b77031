// Bounded copies into fixed C buffers that callers outside the engine hand in
// (the lobby library's name buffers). Stateless; any thread.
#pragma once

#include <cstddef>
#include <cstring>

/// Copies at most size - 1 characters of src and fills the rest of dst with NULs, so
/// dst[size - 1] is always a NUL. Nothing happens for a null dst or a size of 0.
inline char* safe_strcpy(char* dst, std::size_t size, const char* src)
{
	if (dst == nullptr || size == 0)
		return dst;
	// strncpy pads with NULs up to size - 1; the last byte is set by hand.
	std::strncpy(dst, (src != nullptr) ? src : "", size - 1);
	dst[size - 1] = '\0';
	return dst;
}
