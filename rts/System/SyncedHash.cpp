/*
 * Hashes a text's bytes with unseeded XXH3, so a string and a view with equal characters give
 * equal values.
 */
#include "System/SyncedHash.h"

#include <xxhash.h>

namespace tarnel {
std::size_t synced_hash<std::string>::operator()(const std::string& text) const
{
	return static_cast<std::size_t>(XXH3_64bits(text.data(), text.size()));
}

std::size_t synced_hash<std::string_view>::operator()(std::string_view text) const
{
	return static_cast<std::size_t>(XXH3_64bits(text.data(), text.size()));
}
} // namespace tarnel
