/*
 * Routes model file access through one replaceable source, falling back to the VFS while none is
 * installed, and judges file names by their text alone. The installed pointer is atomic but not
 * owned, so its object must outlive every use.
 */
#include "Sim/Models/ModelReadHelpers.h"

#include "System/FileSystem/FileHandler.h"

#include <atomic>

namespace {
class CVFSModelFileSource final : public ModelRead::IFileSource {
public:
	bool FileExists(const std::string& path, const std::string& modes) override
	{
		return CFileHandler::FileExists(path, modes);
	}
	bool ReadFile(const std::string& path, const std::string& modes, std::vector<std::uint8_t>& outData) override
	{
		CFileHandler file(path, modes);
		if (!file.FileExists())
			return false;
		outData.resize(static_cast<std::size_t>(file.FileSize()));
		const std::int64_t n = outData.empty() ? 0 : file.Read(outData.data(), file.FileSize());
		// Cut to what was really read: a failed read leaves an empty buffer but still returns
		// true, which ReadModelBytes then reports as size 0.
		outData.resize(static_cast<std::size_t>(n > 0 ? n : 0));
		return true;
	}
};

CVFSModelFileSource vfsSource;
std::atomic<ModelRead::IFileSource*> installedSource{nullptr};
} // namespace

ModelRead::IFileSource& ModelRead::GetFileSource()
{
	IFileSource* s = installedSource.load();
	return (s != nullptr) ? *s : vfsSource;
}

void ModelRead::SetFileSource(IFileSource* source)
{
	installedSource.store(source);
}

bool ModelRead::IsSafeFileName(const std::string& name)
{
	if (name.empty())
		return true;
	if (name[0] == '/' || name[0] == '\\')
		return false;
	if (name.size() >= 2 && name[1] == ':')
		return false;
	std::size_t start = 0;
	// Whole parts are compared, so "a/../b" is refused at its second part while "a..b" passes.
	while (start <= name.size()) {
		std::size_t end = name.find_first_of("/\\", start);
		if (end == std::string::npos)
			end = name.size();
		if (name.compare(start, end - start, "..") == 0)
			return false;
		start = end + 1;
	}
	return true;
}
