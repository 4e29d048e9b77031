// Base64 text with the standard alphabet and "=" padding (RFC 4648, section 4),
// for replay setup texts, the Lua Encoding table and download hashes.
// Stateless; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// Never fails; the text is 4 * ceil(length / 3) characters long.
std::string base64_encode(const unsigned char* bytes, uint32_t length);
/// Decodes up to the first "=" or the first character outside the alphabet (and stops at a
/// zero byte); what follows is ignored without an error.
std::string base64_decode(std::string_view text);
