/*
 * Builds the default size query and whole-file read on the host's primitives; a short read fails
 * but leaves the bytes it got in `out`.
 */
#include "lib/uidoc/FileInterface.h"

namespace Rml {
FileInterface::~FileInterface() = default;

size_t FileInterface::Length(FileHandle file)
{
	// The position is restored afterwards, so reading can go on.
	const size_t current = Tell(file);
	Seek(file, 0, SEEK_END);
	const size_t length = Tell(file);
	Seek(file, static_cast<long>(current), SEEK_SET);
	return length;
}

bool FileInterface::LoadFile(const String& path, String& out)
{
	const FileHandle file = Open(path);
	if (!file)
		return false;
	const size_t length = Length(file);
	if (length > MaxFileBytes) {
		Close(file);
		return false;
	}
	out.assign(length, '\0');
	const size_t read = length ? Read(out.data(), length, file) : 0;
	Close(file);
	out.resize(read);
	return read == length;
}
} // namespace Rml
