// Unpacking of zip and 7z archives, and of downloaded engines.
#include "FileSystem/FileSystem.h"

#include "Logger.h"

#include "System/FileSystem/Archives/SevenZipArchive.h"
#include "System/FileSystem/Archives/ZipArchive.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace {
/// Entries by index with their recorded permission bits, whichever reader it is.
class CArchiveReader {
public:
	explicit CArchiveReader(const std::string& path)
	{
		if (path.size() > 4 && path.ends_with(".7z"))
			sevenZip = std::make_unique<CSevenZipArchive>(path);
		else
			zip = std::make_unique<CZipArchive>(path);
	}
	uint32_t NumFiles() const { return sevenZip ? sevenZip->NumFiles() : zip->NumFiles(); }
	const std::string& FileName(uint32_t fid) const { return sevenZip ? sevenZip->FileName(fid) : zip->FileName(fid); }
	bool GetFile(uint32_t fid, std::vector<uint8_t>& buffer)
	{
		return sevenZip ? sevenZip->GetFile(fid, buffer) : zip->GetFile(fid, buffer);
	}
	uint32_t FileMode(uint32_t fid) const { return sevenZip ? sevenZip->FileMode(fid) : zip->FileMode(fid); }

private:
	std::unique_ptr<CSevenZipArchive> sevenZip;
	std::unique_ptr<CZipArchive> zip;
};

/// A name that would climb out of the target directory.
bool HasParentComponent(const std::string& name)
{
	size_t start = 0;
	for (;;) {
		const size_t end = name.find('/', start);
		if (name.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0)
			return true;
		if (end == std::string::npos)
			return false;
		start = end + 1;
	}
}

/// The archive's recorded permissions are a stranger's: no file becomes writable by others
/// or runs as its owner (set-user and set-group bits), as an archiver run without privilege
/// would unpack it.
mode_t LocalMode(uint32_t archiveMode)
{
	return static_cast<mode_t>(archiveMode & 0755u);
}

/// An entry recorded as a symbolic link: extracted, it would be a file holding the link's
/// target, or point anywhere; neither belongs in what is unpacked.
bool IsLinkEntry(uint32_t archiveMode)
{
	return (archiveMode & S_IFMT) == S_IFLNK;
}

/// A settings file of any of the names the engine reads, in any folder: the archive's own
/// would replace the person's.
bool IsSettingsFileName(const std::string& path)
{
	std::string name = path.substr(path.find_last_of('/') + 1);
	for (char& c : name)
		c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
	return name.starts_with("tarnelsettings") || name.starts_with("tarnelrc");
}

bool WriteEntry(FILE* f, const std::string& name, const std::vector<uint8_t>& data, uint32_t mode)
{
	const bool written = data.empty() || fwrite(data.data(), data.size(), 1, f) == 1;
	const int writeError = errno;
	fchmod(fileno(f), LocalMode(mode));
	if (!written) {
		LOG_ERROR("fwrite(%s): %d %s", name.c_str(), ferror(f), strerror(writeError));
		return false;
	}
	return true;
}
} // namespace

bool CFileSystem::extract(const std::string& filename, const std::string& dstdir, bool overwrite,
                          std::vector<std::string>* outWritten)
{
	LOG_INFO("Extracting %s to %s", filename.c_str(), dstdir.c_str());
	CArchiveReader archive(filename);
	const uint32_t numFiles = archive.NumFiles();
	if (numFiles == 0) {
		LOG_WARN("Empty archive:  %s", filename.c_str());
		return false;
	}
	const std::string prefix = dstdir.empty() || dstdir.back() == '/' ? dstdir : dstdir + "/";
	std::vector<uint8_t> buffer;
	for (uint32_t i = 0; i < numFiles; ++i) {
		const std::string& name = archive.FileName(i);
		if (!archive.GetFile(i, buffer) || HasParentComponent(name)) {
			LOG_ERROR("Error extracting %s from %s", name.c_str(), filename.c_str());
			return false;
		}
		if (IsLinkEntry(archive.FileMode(i))) {
			LOG_WARN("Not extracting the link %s from %s", name.c_str(), filename.c_str());
			continue;
		}
		const std::string target = prefix + name;
		createSubdirs(DirName(target));
		if (fileExists(target)) {
			LOG_WARN("File already exists: %s", target.c_str());
			if (!overwrite)
				continue;
		}
		LOG_INFO("extracting (%s)", target.c_str());
		FILE* f = propen(target, "wb+");
		if (f == nullptr) {
			LOG_ERROR("Error creating %s", target.c_str());
			return false;
		}
		if (outWritten != nullptr)
			outWritten->push_back(target);
		const bool written = WriteEntry(f, name, buffer, archive.FileMode(i));
		fclose(f);
		if (!written)
			return false;
	}
	LOG_INFO("done");
	return true;
}

bool CFileSystem::extractEngine(const std::string& filename, const std::string& version, const std::string& platform)
{
	// the version names a folder: "." or ".." would put the engine above its own
	if (version.empty() || version == "." || version == "..") {
		LOG_ERROR("Invalid engine version \"%s\" for %s", version.c_str(), filename.c_str());
		return false;
	}
	const std::string dir = getTarnelDir() + "/engine/" + platform + "/" + EscapeFilename(version);
	std::error_code error;
	const bool existed = std::filesystem::exists(dir, error);
	std::vector<std::string> written;
	if (!extract(filename, dir, false, &written)) {
		// Half an engine would be taken for a whole one (and could carry the
		// archive's own settings file): nothing of this attempt stays.
		if (!existed) {
			std::filesystem::remove_all(dir, error);
		} else {
			for (const std::string& path : written)
				std::filesystem::remove(path, error);
		}
		if (error)
			LOG_ERROR("Couldn't remove the partly extracted %s: %s", dir.c_str(), error.message().c_str());
		return false;
	}
	// The archive's own settings files, at the top or below it, would be read as the person's.
	std::vector<std::string> settings;
	for (auto it = std::filesystem::recursive_directory_iterator(dir, error);
	     !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
		if (!it->is_directory(error) && IsSettingsFileName(it->path().string()))
			settings.push_back(it->path().string());
	}
	bool removed = true;
	for (const std::string& path : settings) {
		LOG_INFO("Removing the archive's settings file %s", path.c_str());
		removed = removeFile(path) && removed;
	}
	return removed;
}
