// The ETag side file beside a download's target ("<target>.etag": the
// target's MD5 text, ":", the tag as the server sent it), so that the next
// download of the same file can be conditional. Any one thread per target at
// a time. Unsynced.
#pragma once

#include <optional>
#include <string>

/// The stored tag, while the target still has the MD5 it had when the tag was stored.
std::optional<std::string> getETag(const std::string& path);
/// Stores a strong tag (one that starts with a double quote); any other is ignored.
void setETag(const std::string& path, const std::string& etag);
