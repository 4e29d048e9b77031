#include "Interface/UIDocs/VFSFileInterface.h"

#include "System/FileSystem/DataDirsAccess.h"
#include "System/FileSystem/FileHandler.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ios>

namespace {
CFileHandler* AsFile(Rml::FileHandle handle)
{
	return reinterpret_cast<CFileHandler*>(handle);
}
} // namespace

Rml::FileHandle VFSFileInterface::Open(const Rml::String& path)
{
	// Documents, style sheets, images and SVG sources alike: what content names goes through
	// the one check of content's files, so no absolute path or link leads outside.
	const SContentPath checked = dataDirsAccess.CheckContentPath(path, EContentAccess::Read);
	if (checked.IsRefused()) {
		dataDirsAccess.LogRefusalOnce("RmlUi", path, checked.refusal);
		return 0;
	}
	auto* file = new CFileHandler(path, "rMmeb");
	if (file->FileSize() < 0) {
		delete file;
		return 0;
	}
	return reinterpret_cast<Rml::FileHandle>(file);
}

void VFSFileInterface::Close(Rml::FileHandle handle)
{
	CFileHandler* file = AsFile(handle);
	if (file == nullptr)
		return;
	file->Close();
	delete file;
}

size_t VFSFileInterface::Read(void* buffer, size_t size, Rml::FileHandle handle)
{
	CFileHandler* file = AsFile(handle);
	if (file == nullptr)
		return 0;
	// Passed on as a 32-bit count: no document resource comes near that size.
	const int64_t wanted = std::min<int64_t>(static_cast<int64_t>(size), INT32_MAX);
	const int64_t read = file->Read(buffer, wanted);
	return read > 0 ? static_cast<size_t>(read) : 0;
}

bool VFSFileInterface::Seek(Rml::FileHandle handle, long offset, int origin)
{
	CFileHandler* file = AsFile(handle);
	if (file == nullptr)
		return false;
	std::ios_base::seekdir dir = std::ios_base::beg;
	if (origin == SEEK_CUR)
		dir = std::ios_base::cur;
	else if (origin == SEEK_END)
		dir = std::ios_base::end;
	file->Seek(static_cast<int32_t>(offset), dir);
	return true;
}

size_t VFSFileInterface::Tell(Rml::FileHandle handle)
{
	CFileHandler* file = AsFile(handle);
	if (file == nullptr)
		return 0;
	return static_cast<size_t>(static_cast<uint32_t>(file->GetPos()));
}
