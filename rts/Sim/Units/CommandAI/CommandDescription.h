// Command menu entries and the one shared store of them: command AIs hold
// pointers into a content-hashed, reference-counted cache of at most 2048
// distinct descriptions, `commandDescriptionCache`, and never edit an entry in
// place. The store has no lock: the simulation alone changes it, on the main
// thread; unsynced readers only read through held pointers. Synced.
#pragma once

#include "System/creg/Creg.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct SCommandDescription {
	CR_DECLARE_STRUCT(SCommandDescription)

	/// The `type` codes: how the command menu collects the command's target.
	enum : int32_t {
		ICON = 0,
		ICON_MODE = 5,
		ICON_MAP = 10,
		ICON_AREA = 11,
		ICON_UNIT = 12,
		ICON_UNIT_OR_MAP = 13,
		ICON_FRONT = 14,
		ICON_UNIT_OR_AREA = 16,
		NEXT = 17,
		PREV = 18,
		ICON_UNIT_FEATURE_OR_AREA = 19,
		ICON_BUILDING = 20,
		CUSTOM = 21,
		ICON_UNIT_OR_RECTANGLE = 22,
		NUMBER = 23,
	};

	/// Every field but refCount.
	/// A menu entry whose mouse icon is its name and whose tooltip is its name and tooltipSuffix.
	static SCommandDescription MenuEntry(int id, int type, const char* action, const char* name,
	                                     const char* tooltipSuffix, std::vector<std::string> params = {});

	bool operator==(const SCommandDescription& cd) const;
	bool operator!=(const SCommandDescription& cd) const { return !(*this == cd); }

	int32_t id = 0;
	int32_t type = ICON;
	int32_t refCount = 1;

	bool queueing = true;
	bool hidden = false;
	bool disabled = false;
	bool showUnique = false;
	bool onlyTexture = false;

	std::string name;
	std::string action;
	std::string iconname;
	std::string mouseicon;
	std::string tooltip;

	std::vector<std::string> params;
};

class CCommandDescriptionCache {
	CR_DECLARE_STRUCT(CCommandDescriptionCache)
public:
	static constexpr uint32_t NumSlots = 2048;
	/// The entry handed out when every slot is taken.
	static constexpr uint32_t FallbackSlot = NumSlots;

	void Init();
	/// The shared entry equal to cd, with one more reference; cd is moved into a new slot when new.
	const SCommandDescription* GetPtr(SCommandDescription&& cd);
	/// Gives back one reference of the entry at that address; nothing for foreign addresses.
	void DecRef(const SCommandDescription& cd);
	/// DecRef of each, in order; then empties the vector.
	void DecRef(std::vector<const SCommandDescription*>& cmdDescs);

	int CalcHash(const SCommandDescription& cd) const;
	void Dump(bool enabled) const;

	uint32_t GetNumCmdDescrs() const { return numCmdDescrs; }
	uint32_t GetNumFreeSlots() const { return numFreeSlots; }
	uint32_t GetCacheFullCtr() const { return cacheFullCtr; }
	const SCommandDescription& GetSlot(uint32_t slot) const { return cache[slot]; }
	const std::pair<int32_t, uint32_t>& GetIndexPair(uint32_t i) const { return index[i]; }

	/// Reading: throws content_error when the loaded store breaks its invariants.
	void Serialize(creg::ISerializer* s);

private:
	/// The first live pair whose hash is not below h.
	uint32_t LowerBound(int32_t h) const;
	void InsertPair(int32_t h, uint32_t slot);
	void CheckLoaded() const;

	std::array<std::pair<int32_t, uint32_t>, NumSlots> index = {};
	std::array<uint32_t, NumSlots> slots = {};
	std::array<SCommandDescription, NumSlots + 1> cache;

	uint32_t numCmdDescrs = 0;
	uint32_t numFreeSlots = 0;
	uint32_t cacheFullCtr = 0;
};

extern CCommandDescriptionCache commandDescriptionCache;
