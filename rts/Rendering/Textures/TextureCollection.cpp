/*
 * Keeps names, file names and GL ids in three parallel vectors where one index stands for one
 * entry, so additions and removals touch all three together. Lookups scan the names from the front
 * and turn the position into an id, with NoIndex becoming 0. An empty file name marks an entry
 * that Reload passes over. Ids given out are borrowed: a removal, a replacing reload or the
 * destructor deletes them.
 */
#include "Rendering/Textures/TextureCollection.h"

#include "Rendering/GL/myGL.h"
#include "Rendering/Textures/Bitmap.h"

#include <algorithm>

CTextureCollection::~CTextureCollection()
{
	if (!textureIds.empty())
		glDeleteTextures(static_cast<GLsizei>(textureIds.size()), textureIds.data());
}

std::size_t CTextureCollection::AddTexFromBitmap(const std::string& name, const std::string& fileName,
                                                 const CBitmap& bitmap)
{
	// The texture is made before the lists grow, so a failed upload leaves no partial entry
	// behind.
	const std::uint32_t texId = bitmap.CreateMipMapTexture(0.0f, 0.0f, 0, 0);
	if (texId == 0)
		return NoIndex;
	names.push_back(name);
	fileNames.push_back(fileName);
	textureIds.push_back(texId);
	return names.size() - 1;
}

std::size_t CTextureCollection::AddTexFromFile(const std::string& name, const std::string& fileName)
{
	CBitmap bmp;
	if (!bmp.Load(fileName, 1.0f, 4, GL_UNSIGNED_BYTE))
		return NoIndex;
	return AddTexFromBitmap(name, fileName, bmp);
}

std::size_t CTextureCollection::AddTexBlank(const std::string& name, int width, int height, const SColor& color)
{
	CBitmap dot;
	dot.AllocDummy(color);
	// The dummy bitmap is stretched to the wanted size, and sides below 1 become 1: 0 x 16 gives 1
	// x 16.
	const CBitmap bmp = dot.CreateRescaled(std::max(width, 1), std::max(height, 1));
	GL::TextureCreationParams params;
	params.linearMipMapFilter = true;
	params.linearTextureFilter = true;
	params.wrapRepeat = true;
	names.push_back(name);
	// The empty file name keeps the indices of the three lists aligned and makes Reload skip this
	// entry.
	fileNames.emplace_back();
	textureIds.push_back(bmp.CreateTexture(params));
	return names.size() - 1;
}

bool CTextureCollection::DeleteTex(const std::string& name)
{
	const std::size_t pos = GetTexturePos(name);
	if (pos == NoIndex)
		return false;
	glDeleteTextures(1, &textureIds[pos]);
	// the last entry moves into the gap: indices of the others stay, the order does not
	const std::size_t last = names.size() - 1;
	// Deleting index 1 of 4 moves entry 3 to index 1. When the entry is itself the last, the move
	// is skipped, as it would move a string onto itself.
	if (pos != last) {
		names[pos] = std::move(names[last]);
		fileNames[pos] = std::move(fileNames[last]);
		textureIds[pos] = textureIds[last];
	}
	names.pop_back();
	fileNames.pop_back();
	textureIds.pop_back();
	return true;
}

void CTextureCollection::Reload()
{
	for (std::size_t i = 0; i < names.size(); ++i) {
		if (fileNames[i].empty())
			continue;
		CBitmap bmp;
		if (!bmp.Load(fileNames[i], 1.0f, 4, GL_UNSIGNED_BYTE))
			continue;
		const std::uint32_t texId = bmp.CreateMipMapTexture(0.0f, 0.0f, 0, textureIds[i]);
		// The old id was offered for reuse. When it comes back, the texture was refilled in place,
		// and deleting it would destroy the fresh picture.
		if (texId == textureIds[i])
			continue;
		glDeleteTextures(1, &textureIds[i]);
		textureIds[i] = texId;
	}
}

bool CTextureCollection::TextureExists(const std::string& name, const std::string& backupName) const
{
	return TextureExists(name) || (!backupName.empty() && TextureExists(backupName));
}

std::uint32_t CTextureCollection::GetTextureID(const std::string& name) const
{
	const std::size_t pos = GetTexturePos(name);
	return pos == NoIndex ? 0 : textureIds[pos];
}

std::uint32_t CTextureCollection::GetTextureID(const std::string& name, const std::string& backupName) const
{
	const std::uint32_t id = GetTextureID(name);
	if (id != 0 || backupName.empty())
		return id;
	return GetTextureID(backupName);
}

std::size_t CTextureCollection::GetTexturePos(const std::string& name) const
{
	const auto it = std::find(names.begin(), names.end(), name);
	return it == names.end() ? NoIndex : static_cast<std::size_t>(it - names.begin());
}

std::size_t CTextureCollection::GetTexturePos(const std::string& name, const std::string& backupName) const
{
	const std::size_t pos = GetTexturePos(name);
	if (pos != NoIndex || backupName.empty())
		return pos;
	return GetTexturePos(backupName);
}
