// Archives built in memory by engine code (for example a generated map): the
// factory keeps every registered archive until the process ends, and the
// loader hands out read-only views of them for "NAME.qva". No locks: an
// archive is built and scanned on its creator's thread; views only read
// afterwards. Adding files while other threads read is not guarded. Unsynced.
#pragma once

#include "System/FileSystem/Archives/IArchive.h"
#include "System/FileSystem/Archives/IArchiveFactory.h"

#include <memory>

class CVirtualArchive;

class CVirtualFile {
public:
	CVirtualFile(std::string fileName, uint32_t fileIndex) : name(std::move(fileName)), index(fileIndex) {}
	/// Adds the file to an open minizip zip file, deflated at level 9.
	void WriteZip(void* zipFile) const;

	std::vector<uint8_t> buffer;
	std::string name;
	uint32_t index;
};

class CVirtualArchiveOpen : public IArchive {
public:
	explicit CVirtualArchiveOpen(CVirtualArchive* archive);

	uint32_t GetType() const override { return ARCHIVE_TYPE_QVA; }
	bool IsOpen() override { return true; }
	uint32_t NumFiles() const override;
	bool GetFile(uint32_t fid, std::vector<uint8_t>& buffer) override;
	using IArchive::GetFile;
	const std::string& FileName(uint32_t fid) const override;
	int32_t FileSize(uint32_t fid) const override;
	SFileInfo FileInfo(uint32_t fid) const override;

private:
	CVirtualArchive* archive;
};

class CVirtualArchive {
public:
	explicit CVirtualArchive(std::string archiveName) : name(std::move(archiveName)) {}

	/// Appends an empty file; a name given twice then refers to the newer file.
	uint32_t AddFile(const std::string& fileName);
	CVirtualFile* GetFilePtr(uint32_t fid) { return &files[fid]; }
	uint32_t NumFiles() const { return static_cast<uint32_t>(files.size()); }
	bool GetFile(uint32_t fid, std::vector<uint8_t>& buffer) const;
	const std::string& FileName(uint32_t fid) const { return files[fid].name; }
	int32_t FileSize(uint32_t fid) const { return static_cast<int32_t>(files[fid].buffer.size()); }
	IArchive::SFileInfo FileInfo(uint32_t fid) const;
	const std::string& GetName() const { return name; }
	const emilib::HashMap<std::string, uint32_t>& GetNameIndex() const { return nameIndex; }

	/// A new view owned by the caller.
	CVirtualArchiveOpen* Open();
	/// Writes the archive as "NAME.qdz" into the writable data directory (the working directory after
	/// start-up); refuses absolute names and names with "..". False when refused or not created.
	bool WriteToFile() const;
	/// Writes the archive as a zip file at the given path; false when it cannot be created.
	bool WriteZipTo(const std::string& target) const;

private:
	std::string name;
	std::vector<CVirtualFile> files;
	emilib::HashMap<std::string, uint32_t> nameIndex;
};

class CVirtualArchiveFactory : public IArchiveFactory {
public:
	CVirtualArchiveFactory();
	~CVirtualArchiveFactory() override;

	/// A new empty archive, kept until the process ends; registering a name twice makes two archives.
	CVirtualArchive* AddArchive(const std::string& archiveName);

protected:
	IArchive* DoCreateArchive(const std::string& path) const override;

private:
	std::vector<std::unique_ptr<CVirtualArchive>> archives;
};

extern CVirtualArchiveFactory* virtualArchiveFactory;
