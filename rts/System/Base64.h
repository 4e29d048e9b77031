// Base64 text of byte strings with the standard alphabet and "=" padding, for
// the replay recorder's log of the setup text, the Lua encoding functions and
// the downloader's hash texts. Stateless; any thread may call them. Not synced
// state, but deterministic.
#pragma once

#include <cstdint>
#include <string>

/// The 64-character alphabet; a character's position is its 6-bit value.
extern const std::string base64_chars;

/// Four characters per started group of three bytes, padded with "=".
std::string base64_encode(const unsigned char* bytes, uint32_t length);

/// Decodes from the start up to the first "=" or the first character outside
/// the alphabet, which ends the input quietly: a damaged text yields the bytes
/// decoded before the damage. A lone character left after full groups adds nothing.
std::string base64_decode(const std::string& text);
