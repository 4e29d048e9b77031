// An effect atlas of fixed records for the effect tests: each name gets the
// rectangle and page the test chooses (distinct pages tell which texture an
// effect drew with), with no placement, pixels or GL. Names in any case, as the
// real atlas looks them up. Test thread only.
#pragma once

#include "Rendering/Textures/TextureAtlas.h"
#include "System/StringUtil.h"

#include <map>
#include <string>

class CTestEffectAtlas : public CTextureAtlas {
public:
	explicit CTestEffectAtlas(std::string name) : CTextureAtlas(AllocLegacy, 64, 64, std::move(name)) {}

	AtlasedTexture* AddEntry(const std::string& name, const AtlasedTexture& rect)
	{
		AtlasedTexture& entry = records[StringToLower(name)];
		entry = rect;
		return &entry;
	}
	bool TextureExists(const std::string& name) const override { return records.count(StringToLower(name)) > 0; }
	AtlasedTexture* GetTexture(const std::string& name) override
	{
		const auto it = records.find(StringToLower(name));
		return it == records.end() ? GetDefaultTexture() : &it->second;
	}
	std::string GetTextureName(const AtlasedTexture* tex) const override
	{
		for (const auto& [name, entry] : records) {
			if (&entry == tex)
				return name;
		}
		return {};
	}

private:
	std::map<std::string, AtlasedTexture> records;
};
