// The file interface: how the library reads documents, style sheets, fonts,
// images and scripts. The host derives from it and hands one object to
// SetFileInterface, keeping its ownership. Main thread only; unsynced.
#pragma once

#include "lib/uidoc/Types.h"

#include <cstdio>

namespace Rml {
class FileInterface {
public:
	virtual ~FileInterface();
	/// A handle of the opened file; 0 when it cannot be opened.
	virtual FileHandle Open(const String& path) = 0;
	virtual void Close(FileHandle file) = 0;
	/// Reads up to `size` bytes; returns how many were read.
	virtual size_t Read(void* buffer, size_t size, FileHandle file) = 0;
	/// `origin` is SEEK_SET, SEEK_CUR or SEEK_END.
	virtual bool Seek(FileHandle file, long offset, int origin) = 0;
	virtual size_t Tell(FileHandle file) = 0;
	/// The size in bytes; the default seeks to the end and back.
	virtual size_t Length(FileHandle file);
	/// The whole file into `out`; the default opens, reads and closes through the above.
	virtual bool LoadFile(const String& path, String& out);
};

/// Files larger than this are refused: documents, sheets and fonts are far smaller.
inline constexpr size_t MaxFileBytes = 64u << 20;
} // namespace Rml
