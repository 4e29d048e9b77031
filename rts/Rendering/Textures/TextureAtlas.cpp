#include "Rendering/Textures/TextureAtlas.h"

#include "System/StringUtil.h"

AtlasedTexture* CTextureAtlas::AddEntry(const std::string& name, const AtlasedTexture& rect)
{
	AtlasedTexture& entry = entries[StringToLower(name)];
	entry = rect;
	return &entry;
}

bool CTextureAtlas::HasTexture(const std::string& name) const
{
	return entries.find(StringToLower(name)) != entries.end();
}

AtlasedTexture* CTextureAtlas::GetTexture(const std::string& name)
{
	const auto it = entries.find(StringToLower(name));
	return (it == entries.end()) ? &defaultEntry : &it->second;
}

AtlasedTexture* CTextureAtlas::GetTextureWithBackup(const std::string& name, const std::string& backup)
{
	if (HasTexture(name))
		return GetTexture(name);
	return GetTexture(backup);
}

std::string CTextureAtlas::GetTextureName(const AtlasedTexture* tex) const
{
	if (tex == nullptr)
		return {};
	for (const auto& [name, entry] : entries) {
		if (entry.x == tex->x && entry.y == tex->y && entry.z == tex->z && entry.w == tex->w &&
		    entry.pageNum == tex->pageNum)
			return name;
	}
	return {};
}
