// A list of named, separate GL textures (no packing), each made from a bitmap,
// an image file or a solid colour; entries from files can be read again by
// Reload. Names compare exactly and the first of equal names is found. Owns its
// textures. Main thread (the GL context's) only. Unsynced.
#pragma once

#include "System/Color.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CBitmap;

class CTextureCollection {
public:
	static constexpr std::size_t NoIndex = ~std::size_t(0);

	CTextureCollection() = default;
	~CTextureCollection();
	CTextureCollection(const CTextureCollection&) = delete;
	CTextureCollection& operator=(const CTextureCollection&) = delete;

	/// The new entry's index; NoIndex when the upload gave no texture.
	std::size_t AddTexFromBitmap(const std::string& name, const std::string& fileName, const CBitmap& bitmap);
	/// NoIndex when the file cannot be loaded.
	std::size_t AddTexFromFile(const std::string& name, const std::string& fileName);
	std::size_t AddTexBlank(const std::string& name, int width, int height, const SColor& color);
	/// Removes the first entry of the name; the last entry takes its index.
	bool DeleteTex(const std::string& name);
	/// Reads every entry that came from a file again; unreadable files leave their entry as it was.
	void Reload();

	bool TextureExists(const std::string& name) const { return GetTexturePos(name) != NoIndex; }
	bool TextureExists(const std::string& name, const std::string& backupName) const;
	std::uint32_t GetTextureID(const std::string& name) const;
	std::uint32_t GetTextureID(const std::string& name, const std::string& backupName) const;
	std::size_t GetTexturePos(const std::string& name) const;
	std::size_t GetTexturePos(const std::string& name, const std::string& backupName) const;
	std::size_t Size() const { return names.size(); }

private:
	std::vector<std::string> names;
	std::vector<std::string> fileNames;
	std::vector<std::uint32_t> textureIds;
};
