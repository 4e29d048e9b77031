/*
 * Presents a VFS file handler to Assimp as a stream. Open hands out a stream that the importer
 * holds until it passes it to Close; sizes and positions the handler reports as negative become 0
 * before they turn unsigned.
 */
#include "Sim/Models/AssIO.h"

#include "System/FileSystem/FileHandler.h"

#include <algorithm>

AssVFSStream::AssVFSStream(const char* path) : file(std::make_unique<CFileHandler>(path, "Mmeb")) {}

// Defined here because the unique_ptr needs the complete CFileHandler, which the header only
// declares.
AssVFSStream::~AssVFSStream() = default;

bool AssVFSStream::IsOpen() const
{
	return file->FileExists();
}

size_t AssVFSStream::Read(void* buffer, size_t size, size_t count)
{
	const std::int64_t got = file->Read(buffer, static_cast<std::int64_t>(size * count));
	return got > 0 ? static_cast<size_t>(got) : 0;
}

// Reports full success, so a caller that checks the count sees no write error.
size_t AssVFSStream::Write(const void*, size_t size, size_t count)
{
	return size * count;
}

aiReturn AssVFSStream::Seek(size_t offset, aiOrigin origin)
{
	const std::int64_t fileSize = file->FileSize();
	const auto off = static_cast<std::int64_t>(offset);
	switch (origin) {
	case aiOrigin_SET:
	case aiOrigin_END:
		// A negative file size counts as 0; cast directly it would be a huge number and let
		// offsets through.
		if (offset >= static_cast<size_t>(std::max<std::int64_t>(fileSize, 0)))
			return aiReturn_FAILURE;
		file->Seek(off, origin == aiOrigin_SET ? std::ios_base::beg : std::ios_base::end);
		return aiReturn_SUCCESS;
	case aiOrigin_CUR:
		if (off >= fileSize + file->GetPos())
			return aiReturn_FAILURE;
		file->Seek(off, std::ios_base::cur);
		return aiReturn_SUCCESS;
	default:
		return aiReturn_SUCCESS;
	}
}

size_t AssVFSStream::Tell() const
{
	return static_cast<size_t>(std::max<std::int64_t>(file->GetPos(), 0));
}

size_t AssVFSStream::FileSize() const
{
	return static_cast<size_t>(std::max<std::int64_t>(file->FileSize(), 0));
}

bool AssVFSSystem::Exists(const char* path) const
{
	return path != nullptr && CFileHandler::FileExists(path, "Mmeb");
}

Assimp::IOStream* AssVFSSystem::Open(const char* path, const char* mode)
{
	if (path == nullptr || mode == nullptr)
		return nullptr;
	auto stream = std::make_unique<AssVFSStream>(path);
	// the importer takes a null stream as "no such file"; a stream over a missing
	// file would read as empty and hide the reason
	if (!stream->IsOpen())
		return nullptr;
	return stream.release();
}

void AssVFSSystem::Close(Assimp::IOStream* stream)
{
	// Only for streams from Open, which come from new.
	delete stream;
}
