/*
 * Loads a model's bytes and locates the Lua and texture files that go with it. Model bytes and
 * meta-file go through the installed file source, but textures are looked up with CFileHandler
 * directly, so replacing the source does not redirect them. A missing or empty model throws, while
 * a failed lookup shows in the result.
 */
#include "Sim/Models/ModelMetaFile.h"

#include "Sim/Models/ModelReadHelpers.h"
#include "System/Exceptions.h"
#include "System/FileSystem/FileHandler.h"
#include "System/FileSystem/FileSystem.h"

#include <algorithm>

namespace ModelFiles {
std::vector<std::uint8_t> ReadModelBytes(const std::string& name)
{
	std::vector<std::uint8_t> bytes;
	if (!ModelRead::GetFileSource().ReadFile(name, "Mmeb", bytes))
		throw content_error("An assimp model has invalid size of -1");
	if (bytes.empty())
		throw content_error("An assimp model has invalid size of 0");
	return bytes;
}

SMetaFile FindMetaFile(const std::string& modelName)
{
	SMetaFile meta{modelName + ".lua", false};
	if (ModelRead::GetFileSource().FileExists(meta.name, "Mmeb")) {
		meta.exists = true;
		return meta;
	}
	// For "a/b.dae" the first try is "a/b.dae.lua" and this one "a/b.lua"; when both fail, the
	// second name is returned with exists false.
	meta.name = FileSystem::GetDirectory(modelName) + FileSystem::GetBasename(modelName) + ".lua";
	meta.exists = ModelRead::GetFileSource().FileExists(meta.name, "Mmeb");
	return meta;
}

std::string FindTexture(std::string name, const std::string& modelDir, const std::string& fallback)
{
	if (name.empty())
		return fallback;
	if (name.size() > 3 && name.compare(0, 4, "//..") == 0)
		name.erase(0, 4);
	if (CFileHandler::FileExists(name, "Mmebr"))
		return name;
	if (CFileHandler::FileExists("unittextures/" + name, "Mmebr"))
		return "unittextures/" + name;
	if (CFileHandler::FileExists(modelDir + name, "Mmebr"))
		return modelDir + name;
	return fallback;
}

std::string FindTextureByRegex(const std::string& directory, const std::string& name)
{
	const std::vector<std::string> files = CFileHandler::FindFiles(directory, name + ".*");
	if (files.empty())
		return {};
	// The directory is dropped here, so the match counts only if its bare name exists at the VFS
	// root or under unittextures/.
	return FindTexture(FileSystem::GetFilename(files.front()), "", "");
}
} // namespace ModelFiles
