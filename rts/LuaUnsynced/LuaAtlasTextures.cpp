/*
 * Keeps the atlases in a vector and maps each id to its slot. An id is turned into an index once,
 * and later reads go through that index, so a slot must not move: Delete empties it and drops the
 * id without compacting the vector.
 */
#include "LuaUnsynced/LuaAtlasTextures.h"

#include "LuaUnsynced/LuaTextures.h"
#include "Rendering/Textures/TextureAtlas.h"

#include <fmt/format.h>

LuaAtlasTextures::LuaAtlasTextures() = default;

LuaAtlasTextures::~LuaAtlasTextures()
{
	Clear();
}

std::string LuaAtlasTextures::Create(int xsize, int ysize, std::uint32_t allocType)
{
	// Numbers only grow: an id names one atlas for the life of the environment.
	std::string id = fmt::format("*{}", nextNumber++);
	atlases.push_back(std::make_unique<CTextureAtlas>(allocType, static_cast<std::uint32_t>(xsize),
	                                                  static_cast<std::uint32_t>(ysize), id, false));
	// The slot just pushed: the first atlas, "*0", gets slot 0.
	atlasMap[id] = atlases.size() - 1;
	return id;
}

bool LuaAtlasTextures::Delete(const std::string& id)
{
	const auto it = atlasMap.find(id);
	if (it == atlasMap.end())
		return false;
	// The slot stays, empty: references parsed from other ids keep their atlas.
	atlases[it->second].reset();
	atlasMap.erase(it);
	return true;
}

CTextureAtlas* LuaAtlasTextures::GetAtlasById(const std::string& id) const
{
	const std::size_t index = GetAtlasIndexById(id);
	return index != LuaTextures::NoIndex ? atlases[index].get() : nullptr;
}

std::size_t LuaAtlasTextures::GetAtlasIndexById(const std::string& id) const
{
	const auto it = atlasMap.find(id);
	return it != atlasMap.end() ? it->second : LuaTextures::NoIndex;
}

const LuaAtlasTextures::Atlas* LuaAtlasTextures::GetByIndex(std::size_t index) const
{
	if (index >= atlases.size() || atlases[index] == nullptr)
		return nullptr;
	const CTextureAtlas& atlas = *atlases[index];
	const int2 size = atlas.GetSize();
	// Overwrites the one shared answer, so a pointer returned earlier now shows this atlas; copy
	// what must outlast the next call.
	answer = {atlas.GetTexID(), atlas.GetTexTarget(), size.x, size.y};
	return &answer;
}

void LuaAtlasTextures::Clear()
{
	// nextNumber keeps counting, so an old id is not reused.
	atlases.clear();
	atlasMap.clear();
}
