// The texture atlases one Lua environment built through `gl.CreateTextureAtlas`,
// named "*" and a number that is never given out twice. Slots stay where they are
// when an atlas is deleted, so a parsed atlas reference never sees another atlas.
// Main (GL) thread only; unsynced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CTextureAtlas;

class LuaAtlasTextures {
public:
	/// What a texture reference asks of an atlas.
	struct Atlas {
		std::uint32_t id = 0;
		std::uint32_t target = 0;
		int xsize = 0;
		int ysize = 0;
	};

	LuaAtlasTextures();
	~LuaAtlasTextures();

	std::string Create(int xsize, int ysize, std::uint32_t allocType);
	bool Delete(const std::string& id);
	CTextureAtlas* GetAtlasById(const std::string& id) const;
	/// NoIndex for an id not in the store.
	std::size_t GetAtlasIndexById(const std::string& id) const;
	/// Null for a deleted slot or an index past the end.
	const Atlas* GetByIndex(std::size_t index) const;
	void Clear();

private:
	std::uint32_t nextNumber = 0;
	std::vector<std::unique_ptr<CTextureAtlas>> atlases;
	std::unordered_map<std::string, std::size_t> atlasMap;
	/// Filled on each question: the atlas's texture can change when it is finalised.
	mutable Atlas answer;
};
