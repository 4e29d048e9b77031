// The Assimp IO system over the VFS: every file the importer opens, the model
// itself and whatever the format refers to (material libraries, external
// buffers), is read through the VFS sections (modes "Mmeb"), never from the raw
// file system. Owned by the importer it is installed on; one thread at a time.
#pragma once

#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>

#include <memory>

class CFileHandler;

class AssVFSStream : public Assimp::IOStream {
public:
	explicit AssVFSStream(const char* path);
	~AssVFSStream() override;

	/// Bytes read (not elements).
	size_t Read(void* buffer, size_t size, size_t count) override;
	/// Writes nothing; reports size * count.
	size_t Write(const void* buffer, size_t size, size_t count) override;
	aiReturn Seek(size_t offset, aiOrigin origin) override;
	size_t Tell() const override;
	size_t FileSize() const override;
	void Flush() override {}

	bool IsOpen() const;

private:
	std::unique_ptr<CFileHandler> file;
};

class AssVFSSystem : public Assimp::IOSystem {
public:
	bool Exists(const char* path) const override;
	char getOsSeparator() const override { return '/'; }
	/// Null for a null path or mode and for a file the VFS does not hold.
	Assimp::IOStream* Open(const char* path, const char* mode) override;
	void Close(Assimp::IOStream* stream) override;
};
