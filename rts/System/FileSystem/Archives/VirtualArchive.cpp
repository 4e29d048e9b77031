/*
 * Keeps archives in memory, serves them through the archive interface and can save them as zip
 * files. The factory owns the archives and looks them up by base name; opening one creates a view
 * that forwards its reads to it by file index. Views hold a plain pointer, so the archive must
 * outlive them. Saving checks the name first, then writes the files into a new zip in the order
 * they were added.
 */
#include "System/FileSystem/Archives/VirtualArchive.h"

#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"

#include <minizip/zip.h>

CVirtualArchiveFactory* virtualArchiveFactory = nullptr;

CVirtualArchiveFactory::CVirtualArchiveFactory() : IArchiveFactory("qva")
{
	virtualArchiveFactory = this;
}

CVirtualArchiveFactory::~CVirtualArchiveFactory()
{
	virtualArchiveFactory = nullptr;
}

CVirtualArchive* CVirtualArchiveFactory::AddArchive(const std::string& archiveName)
{
	// Held by pointer so that the returned address stays valid when the vector grows.
	archives.push_back(std::make_unique<CVirtualArchive>(archiveName));
	return archives.back().get();
}

IArchive* CVirtualArchiveFactory::DoCreateArchive(const std::string& path) const
{
	const std::string baseName = FileSystem::GetBasename(path);
	for (const std::unique_ptr<CVirtualArchive>& a : archives) {
		// With two archives of the same name, the one registered first is opened.
		if (a->GetName() == baseName)
			return a->Open();
	}
	return nullptr;
}

uint32_t CVirtualArchive::AddFile(const std::string& fileName)
{
	const auto fid = static_cast<uint32_t>(files.size());
	nameIndex.insert_or_assign(fileName, fid);
	// May move the stored files, so a pointer from GetFilePtr must not be used after another
	// AddFile.
	files.emplace_back(fileName, fid);
	return fid;
}

bool CVirtualArchive::GetFile(uint32_t fid, std::vector<uint8_t>& buffer) const
{
	// The buffer is left untouched on a bad index; FileInfo has no such check and needs a valid
	// one.
	if (fid >= files.size())
		return false;
	buffer = files[fid].buffer;
	return true;
}

IArchive::SFileInfo CVirtualArchive::FileInfo(uint32_t fid) const
{
	return {files[fid].name, "", FileSize(fid), 0};
}

CVirtualArchiveOpen* CVirtualArchive::Open()
{
	return new CVirtualArchiveOpen(this);
}

void CVirtualFile::WriteZip(void* zipFile) const
{
	zipOpenNewFileInZip(zipFile, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9);
	zipWriteInFileInZip(zipFile, buffer.data(), static_cast<unsigned>(buffer.size()));
	zipCloseFileInZip(zipFile);
}

bool CVirtualArchive::WriteToFile() const
{
	// The name decides where the file lands: it must stay inside the writable directory.
	if (name.empty() || FileSystem::IsAbsolutePath(name) || !FileSystem::CheckFile(name)) {
		LOG_L(L_WARNING, "[VirtualArchive::%s] refusing to write archive \"%s\": absolute or \"..\" name",
		      "WriteToFile", name.c_str());
		return false;
	}
	const std::string target = name + ".qdz";
	LOG_L(L_NOTICE, "Writing zip file for virtual archive %s to %s", name.c_str(), target.c_str());
	return WriteZipTo(target);
}

bool CVirtualArchive::WriteZipTo(const std::string& target) const
{
	zipFile zip = zipOpen(target.c_str(), APPEND_STATUS_CREATE);
	if (zip == nullptr) {
		LOG_L(L_NOTICE, "[VirtualArchive::%s] could not open zip file %s for writing", "WriteToFile", target.c_str());
		return false;
	}
	// Goes through the files, not the name index, so a name added twice gives two zip entries.
	for (const CVirtualFile& f : files)
		f.WriteZip(zip);
	zipClose(zip, nullptr);
	return true;
}

CVirtualArchiveOpen::CVirtualArchiveOpen(CVirtualArchive* viewed) : IArchive(viewed->GetName()), archive(viewed)
{
	// Copies the names as they are now. A file added later is counted and readable by index
	// through this view, but its name is not entered here.
	for (const auto& [fileName, fid] : archive->GetNameIndex())
		lcNameIndex.insert(fileName, fid);
}

uint32_t CVirtualArchiveOpen::NumFiles() const
{
	return archive->NumFiles();
}

bool CVirtualArchiveOpen::GetFile(uint32_t fid, std::vector<uint8_t>& buffer)
{
	return archive->GetFile(fid, buffer);
}

const std::string& CVirtualArchiveOpen::FileName(uint32_t fid) const
{
	return archive->FileName(fid);
}

int32_t CVirtualArchiveOpen::FileSize(uint32_t fid) const
{
	return archive->FileSize(fid);
}

IArchive::SFileInfo CVirtualArchiveOpen::FileInfo(uint32_t fid) const
{
	return archive->FileInfo(fid);
}
