/*
 * Caches script files by name: the map leads to an index into a deque, and GetCobFile fills both
 * on a miss once the path has passed its check. Growing the deque at its end leaves earlier
 * entries where they are, so pointers handed out stay good, and ReloadCobFile assigns into the
 * existing slot so that holders of the address see the new content.
 */
#include "Sim/Units/Scripts/CobFileHandler.h"

#include "System/FileSystem/FileHandler.h"
#include "System/Log/ILog.h"

CCobFileHandler* cobFileHandler = nullptr;

namespace {
constexpr const char* ScriptModes = "rMmeb";

// The modes include the raw file system, so a definition must not name a file
// outside the data directories.
bool IsOpenablePath(const std::string& name)
{
	// The last test catches drive prefixes such as "C:".
	if (name.empty() || name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'))
		return false;
	std::size_t start = 0;
	while (start <= name.size()) {
		const std::size_t end = name.find_first_of("/\\", start);
		const std::size_t stop = (end == std::string::npos) ? name.size() : end;
		// Whole path parts are compared: "a/../b" is refused, while "a..b/c" passes.
		if (name.compare(start, stop - start, "..") == 0)
			return false;
		start = stop + 1;
	}
	return true;
}
} // namespace

CCobFile* CCobFileHandler::GetCobFile(const std::string& name)
{
	const auto it = cobFileIndcs.find(name);
	if (it != cobFileIndcs.end())
		return &cobFiles[it->second];
	if (!IsOpenablePath(name)) {
		LOG_L(L_WARNING, "[%s] script path \"%s\" is absolute or leaves the data directories", "CCobFileHandler",
		      name.c_str());
		return nullptr;
	}
	CFileHandler file(name, ScriptModes);
	if (!file.FileExists())
		return nullptr;
	// The size before the append is the new entry's index, so this must come before the append.
	cobFileIndcs.emplace(name, cobFiles.size());
	cobFiles.emplace_back(file, name);
	return &cobFiles.back();
}

CCobFile* CCobFileHandler::ReloadCobFile(const std::string& name)
{
	const auto it = cobFileIndcs.find(name);
	if (it == cobFileIndcs.end())
		return GetCobFile(name);
	CFileHandler file(name, ScriptModes);
	cobFiles[it->second] = CCobFile(file, name);
	return &cobFiles[it->second];
}

const CCobFile* CCobFileHandler::GetScriptFile(const std::string& name) const
{
	const auto it = cobFileIndcs.find(name);
	return (it == cobFileIndcs.end()) ? nullptr : &cobFiles[it->second];
}

void CCobFileHandler::Clear()
{
	cobFileIndcs.clear();
	cobFiles.clear();
}
