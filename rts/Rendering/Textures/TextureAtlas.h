// Texture atlases as the CPU sees them: named entries (a rectangle of the atlas
// and its page), looked up by name in any case, with a default entry for the
// names the atlas lacks, and the reverse lookup of an entry's name. Entries
// keep their addresses for the atlas's life. Main thread (built at start, read
// while effects are spawned and saved). Unsynced.
#pragma once

#include "Sim/Projectiles/EffectResources.h"

#include <map>
#include <string>

class CTextureAtlas : public IEffectAtlas {
public:
	/// When set, every finalised atlas is dumped to an image file.
	static inline bool debug = false;

	explicit CTextureAtlas(std::string atlasName = {}) : atlasName(std::move(atlasName)) {}

	/// Adds or replaces the entry of that name (stored in lower case).
	AtlasedTexture* AddEntry(const std::string& name, const AtlasedTexture& rect);
	bool HasTexture(const std::string& name) const;

	AtlasedTexture* GetTexture(const std::string& name) override;
	/// The entry of name, else the entry of backup, else the default entry.
	AtlasedTexture* GetTextureWithBackup(const std::string& name, const std::string& backup);
	std::string GetTextureName(const AtlasedTexture* tex) const override;
	AtlasedTexture* GetDefaultTexture() override { return &defaultEntry; }

	const std::string& GetName() const { return atlasName; }

private:
	std::string atlasName;
	std::map<std::string, AtlasedTexture> entries;
	AtlasedTexture defaultEntry;
};
