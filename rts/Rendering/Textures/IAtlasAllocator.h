// The base of the atlas allocators: named rectangles ("entries") are added,
// placed by a concrete allocator's Allocate, and read back in texels or as
// normalised coordinates. No pixel work. One owner at a time; no lock.
// Unsynced.
#pragma once

#include "Sim/Projectiles/EffectResources.h"
#include "System/type2.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class IAtlasAllocator {
public:
	struct SAtlasEntry {
		SAtlasEntry() = default;
		SAtlasEntry(const int2& entrySize, std::string entryName) : size(entrySize), name(std::move(entryName)) {}

		int2 size = {0, 0};
		std::string name;
		/// Texels once placed: x, y the first texel, z, w as the allocator states; all zero before.
		AtlasedTexture texCoords = ZeroTexture();
	};
	using EntryMap = std::unordered_map<std::string, SAtlasEntry>;

	virtual ~IAtlasAllocator() = default;

	/// Places every entry; false when some found no place within the maximum size.
	virtual bool Allocate() = 0;
	virtual int GetNumTexLevels() const = 0;
	virtual int GetReqNumTexLevels() const = 0;
	virtual int GetNumPages() const = 0;

	/// Adds or replaces; a replaced entry's placement returns to zero.
	void AddEntry(const std::string& name, const int2& size)
	{
		minDim = std::min({minDim, size.x, size.y});
		entries[name] = SAtlasEntry(size, name);
	}
	void AddEntry(const SAtlasEntry& entry) { AddEntry(entry.name, entry.size); }
	bool contains(const std::string& name) const { return entries.find(name) != entries.end(); }
	EntryMap::const_iterator FindEntry(const std::string& name) const { return entries.find(name); }
	/// The placement, or the all-zero default texture for an unknown name; copy the values.
	const AtlasedTexture& GetEntry(const std::string& name) const { return GetEntry(entries.find(name)); }
	const AtlasedTexture& GetEntry(EntryMap::const_iterator it) const
	{
		return it == entries.end() ? DefaultTexture() : it->second.texCoords;
	}
	const EntryMap& GetEntries() const { return entries; }
	/// Forgets the entries and the smallest size; the packing state stays.
	void clear()
	{
		entries.clear();
		minDim = INT_MAX;
	}

	void SetMaxSize(unsigned int x, unsigned int y) { maxSize = {x, y}; }
	void SetMaxTexLevel(int n) { maxTexLevel = n; }
	int2 GetAtlasSize() const { return atlasSize; }
	int GetMinDim() const { return minDim == INT_MAX ? 1 : minDim; }
	int GetPadding() const { return 1 << std::max(GetNumTexLevels() - 1, 0); }

	AtlasedTexture GetTexCoordsCntr(const std::string& name) const { return GetTexCoordsCntr(entries.find(name)); }
	AtlasedTexture GetTexCoordsCntr(EntryMap::const_iterator it) const { return Normalised(it, 0.5f, 0.5f); }
	AtlasedTexture GetTexCoordsEdge(const std::string& name) const { return GetTexCoordsEdge(entries.find(name)); }
	AtlasedTexture GetTexCoordsEdge(EntryMap::const_iterator it) const { return Normalised(it, 0.0f, 1.0f); }

protected:
	static constexpr AtlasedTexture ZeroTexture() { return AtlasedTexture{0.0f, 0.0f, 0.0f, 0.0f, 0}; }
	static const AtlasedTexture& DefaultTexture() { return AtlasedTexture::DefaultAtlasTexture; }
	/// Every entry in ascending name order, the base of each allocator's stable
	/// sort: placements never follow the hash map's iteration order.
	std::vector<SAtlasEntry*> EntriesByName()
	{
		std::vector<SAtlasEntry*> ordered;
		ordered.reserve(entries.size());
		for (auto& [name, entry] : entries)
			ordered.push_back(&entry);
		std::sort(ordered.begin(), ordered.end(),
		          [](const SAtlasEntry* a, const SAtlasEntry* b) { return a->name < b->name; });
		return ordered;
	}
	/// Bit length of the smallest entry side.
	int MinDimBitLength() const
	{
		const auto d = static_cast<std::uint32_t>(GetMinDim());
		return d == 0 ? 0 : 32 - __builtin_clz(d);
	}
	void SizeRoundUp()
	{
		const int p = GetPadding();
		atlasSize.x = static_cast<int>(std::min<unsigned>(((atlasSize.x + p - 1) / p) * p, maxSize.x));
		atlasSize.y = static_cast<int>(std::min<unsigned>(((atlasSize.y + p - 1) / p) * p, maxSize.y));
	}

	EntryMap entries;
	int2 atlasSize = {0, 0};
	struct {
		unsigned int x;
		unsigned int y;
	} maxSize = {2048, 2048};
	int maxTexLevel = INT_MAX;
	int minDim = INT_MAX;

private:
	AtlasedTexture Normalised(EntryMap::const_iterator it, float lowOffset, float highOffset) const
	{
		if (it == entries.end())
			return DefaultTexture();
		const float invW = 1.0f / static_cast<float>(static_cast<unsigned>(atlasSize.x));
		const float invH = 1.0f / static_cast<float>(static_cast<unsigned>(atlasSize.y));
		const AtlasedTexture& t = it->second.texCoords;
		return AtlasedTexture{(t.x + lowOffset) * invW, (t.y + lowOffset) * invH, (t.z + highOffset) * invW,
		                      (t.w + highOffset) * invH, t.pageNum};
	}
};
