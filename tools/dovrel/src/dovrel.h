// The content downloader's C interface. So far only the hash helper that the
// Lua VFS library uses. Stateless; any thread.
#pragma once

/// For type 0 the MD5 digest of the bytes in Base64 with padding (24 characters), as a
/// new zero-terminated text the caller frees with free(); null for any other type.
char* CalcHash(const char* data, int size, int type);
