// Files that lie next to a model file: the model's own bytes, its optional Lua
// meta-file and the texture files found by name, all through the VFS. Shared
// by the Assimp and glTF readers. Stateless; any thread; unsynced.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ModelFiles {
struct SMetaFile {
	/// The model name plus ".lua" when that exists, else directory, base name and ".lua".
	std::string name;
	bool exists = false;
};

/// The whole file through the VFS modes "Mmeb". Throws content_error "An assimp
/// model has invalid size of N" for a missing (-1) or empty (0) file.
std::vector<std::uint8_t> ReadModelBytes(const std::string& name);

SMetaFile FindMetaFile(const std::string& modelName);

/// The VFS path under which the texture exists: the name itself (a leading
/// "//.." dropped), under "unittextures/", under the model directory; else fallback.
std::string FindTexture(std::string name, const std::string& modelDir, const std::string& fallback);
/// The first file (sorted, case ignored) in the directory named `name` with any
/// extension, resolved by FindTexture without model directory; empty when none.
std::string FindTextureByRegex(const std::string& directory, const std::string& name);
} // namespace ModelFiles
