/*
 * Keeps one shared copy of each distinct menu entry and counts its users. A lookup hashes the
 * content, binary-searches an index sorted by hash and compares the entries of equal hash; a new
 * description takes a slot from a stack of free ones. Giving back the last reference returns the
 * slot and closes the gap in the index. Init must run before the first lookup, since the free
 * stack starts out empty. Entries must not change while shared, because their hash is computed
 * again on release.
 */
#include "Sim/Units/CommandAI/CommandDescription.h"

#include "System/Exceptions.h"
#include "System/Log/ILog.h"
#include "System/creg/ISerializer.h"

#include <xxhash.h>

#include <algorithm>

// The name serves three times: as label, as mouse icon and as the start of the tooltip. Name
// "Stop" with suffix ": halts" gives "Stop: halts". Flags and iconname keep their defaults.
SCommandDescription SCommandDescription::MenuEntry(int id, int type, const char* action, const char* name,
                                                   const char* tooltipSuffix, std::vector<std::string> params)
{
	SCommandDescription cd;
	cd.id = id;
	cd.type = type;
	cd.action = action;
	cd.name = name;
	cd.tooltip = std::string(name) + tooltipSuffix;
	cd.mouseicon = name;
	cd.params = std::move(params);
	return cd;
}

CCommandDescriptionCache commandDescriptionCache;

CR_BIND(SCommandDescription)
CR_REG_METADATA(SCommandDescription,
                (CR_MEMBER(id), CR_MEMBER(type), CR_MEMBER(refCount), CR_MEMBER(queueing), CR_MEMBER(hidden),
                 CR_MEMBER(disabled), CR_MEMBER(showUnique), CR_MEMBER(onlyTexture), CR_MEMBER(name), CR_MEMBER(action),
                 CR_MEMBER(iconname), CR_MEMBER(mouseicon), CR_MEMBER(tooltip), CR_MEMBER(params)))

CR_BIND(CCommandDescriptionCache)
CR_REG_METADATA(CCommandDescriptionCache,
                (CR_MEMBER(index), CR_MEMBER(slots), CR_MEMBER(cache), CR_MEMBER(numCmdDescrs), CR_MEMBER(numFreeSlots),
                 CR_MEMBER(cacheFullCtr), CR_SERIALIZER(Serialize)))

bool SCommandDescription::operator==(const SCommandDescription& cd) const
{
	// refCount is left out, since a new description has to equal a stored one however many users
	// that has.
	return id == cd.id && type == cd.type && queueing == cd.queueing && hidden == cd.hidden &&
	       disabled == cd.disabled && showUnique == cd.showUnique && onlyTexture == cd.onlyTexture && name == cd.name &&
	       action == cd.action && iconname == cd.iconname && mouseicon == cd.mouseicon && tooltip == cd.tooltip &&
	       params == cd.params;
}

void CCommandDescriptionCache::Init()
{
	index.fill({0, 0});
	cache.fill(SCommandDescription());
	// Filled backwards because slots are taken from the top: slots[2047] holds 0, so the first
	// description gets slot 0.
	for (uint32_t k = 0; k < NumSlots; ++k)
		slots[k] = NumSlots - 1 - k;
	numCmdDescrs = 0;
	numFreeSlots = NumSlots;
	cacheFullCtr = 0;
}

// Each field's hash seeds the next, so the order of the fields matters. The index is saved with
// its hashes, so a change here would leave the pairs of older saves unfindable. refCount stays
// out, as the hash must not move with it.
int CCommandDescriptionCache::CalcHash(const SCommandDescription& cd) const
{
	uint32_t seed = 0;
	const auto hash = [&seed](const void* data, std::size_t size) {
		seed = static_cast<uint32_t>(XXH3_64bits_withSeed(data, size, seed));
	};
	const auto hashInt = [&hash](int32_t v) {
		// The bytes are laid out by hand, lowest first, so the hash does not depend on the
		// machine's byte order.
		const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(uint32_t(v) >> 24)};
		hash(bytes, sizeof(bytes));
	};
	const auto hashBool = [&hash](bool b) {
		const uint8_t v = b ? 1 : 0;
		hash(&v, 1);
	};
	hashInt(cd.id);
	hashInt(cd.type);
	for (const bool b : {cd.queueing, cd.hidden, cd.disabled, cd.showUnique, cd.onlyTexture})
		hashBool(b);
	for (const std::string* s : {&cd.name, &cd.action, &cd.iconname, &cd.mouseicon, &cd.tooltip})
		hash(s->data(), s->size());
	for (const std::string& p : cd.params)
		hash(p.data(), p.size());
	return static_cast<int32_t>(seed);
}

// Searches the live part of the index; a result of numCmdDescrs means that no hash is large
// enough, so callers check the bound before reading.
uint32_t CCommandDescriptionCache::LowerBound(int32_t h) const
{
	const auto* end = index.begin() + numCmdDescrs;
	const auto* it = std::lower_bound(index.begin(), end, h,
	                                  [](const std::pair<int32_t, uint32_t>& p, int32_t v) { return p.first < v; });
	return static_cast<uint32_t>(it - index.begin());
}

// Needs a free place in the index, which GetPtr ensures by checking numFreeSlots. Adding 7 to the
// hashes 3, 7, 7, 9 moves it down from the end to position 1.
void CCommandDescriptionCache::InsertPair(int32_t h, uint32_t slot)
{
	uint32_t i = numCmdDescrs++;
	index[i] = {h, slot};
	// A new pair goes before the pairs of equal hash.
	while (i > 0 && index[i - 1].first >= h) {
		std::swap(index[i - 1], index[i]);
		--i;
	}
}

const SCommandDescription* CCommandDescriptionCache::GetPtr(SCommandDescription&& cd)
{
	const int32_t h = CalcHash(cd);
	for (uint32_t i = LowerBound(h); i < numCmdDescrs && index[i].first == h; ++i) {
		SCommandDescription& entry = cache[index[i].second];
		if (entry == cd) {
			entry.refCount += 1;
			return &entry;
		}
	}
	// A description whose hash collides with a live, unequal one gets a slot of its own as well:
	// handing out the fallback would silently lose the menu entry.
	if (numFreeSlots == 0) {
		LOG_L(L_WARNING,
		      "[CmdDescrCache::%s] too many unique command-descriptions.\nid: %d, type: %d, queueing: %d, hidden: %d, "
		      "disabled: %d, showUnique: %d, onlyTexture: %d, name: %s, action: %s, iconname: %s, mouseicon: %s, "
		      "tooltip: %s, hash: %d",
		      "GetPtr", cd.id, cd.type, cd.queueing, cd.hidden, cd.disabled, cd.showUnique, cd.onlyTexture,
		      cd.name.c_str(), cd.action.c_str(), cd.iconname.c_str(), cd.mouseicon.c_str(), cd.tooltip.c_str(), h);
		// Dumps at the first failure and then at every hundredth, which limits the log output.
		if ((cacheFullCtr++ % 100) == 0)
			Dump(true);
		// The fallback is not reference-counted. No index pair names it, so giving it back through
		// DecRef does nothing.
		return &cache[FallbackSlot];
	}
	const uint32_t slot = slots[--numFreeSlots];
	cache[slot] = std::move(cd);
	// The move brought along the caller's count; the caller now holds the first reference. The
	// address stays valid because the store is a fixed array.
	cache[slot].refCount = 1;
	InsertPair(h, slot);
	return &cache[slot];
}

// The hash narrows the search, but the address decides, so an equal description held elsewhere
// releases nothing.
void CCommandDescriptionCache::DecRef(const SCommandDescription& cd)
{
	const int32_t h = CalcHash(cd);
	for (uint32_t i = LowerBound(h); i < numCmdDescrs && index[i].first == h; ++i) {
		SCommandDescription& entry = cache[index[i].second];
		if (&entry != &cd)
			continue;
		if (entry.refCount != 1) {
			entry.refCount -= 1;
			return;
		}
		slots[numFreeSlots++] = index[i].second;
		// Closes the gap and keeps the order: with 5 live pairs and i = 1, pairs 2 to 4 move to 1
		// to 3. The released content stays in its slot until that is reused.
		std::move(index.begin() + i + 1, index.begin() + numCmdDescrs, index.begin() + i);
		numCmdDescrs -= 1;
		return;
	}
}

void CCommandDescriptionCache::DecRef(std::vector<const SCommandDescription*>& cmdDescs)
{
	for (const SCommandDescription* cd : cmdDescs)
		DecRef(*cd);
	cmdDescs.clear();
}

void CCommandDescriptionCache::Dump(bool enabled) const
{
	if (!enabled)
		return;
	LOG_L(L_INFO, "[CmdDescrCache::%s] numCmdDescrs=%u numFreeSlots=%u", "Dump", numCmdDescrs, numFreeSlots);
	// Entry i, not the entry the i-th pair names: the dump shows the store as it lies.
	for (uint32_t i = 0; i < numCmdDescrs; ++i) {
		const SCommandDescription& cd = cache[i];
		LOG_L(L_INFO, "\t[cmdDescr=%u hashIndex=<%d,%u>]", i, index[i].first, index[i].second);
		LOG_L(L_INFO, "\t\tid         =%d", cd.id);
		LOG_L(L_INFO, "\t\ttype       =%d", cd.type);
		LOG_L(L_INFO, "\t\trefc       =%d", cd.refCount);
		// Computed anew from the entry, not read from the index.
		LOG_L(L_INFO, "\t\thash       =%d", CalcHash(cd));
		LOG_L(L_INFO, "\t\t");
		LOG_L(L_INFO, "\t\tqueueing   =%d", cd.queueing);
		LOG_L(L_INFO, "\t\thidden     =%d", cd.hidden);
		LOG_L(L_INFO, "\t\tdisabled   =%d", cd.disabled);
		LOG_L(L_INFO, "\t\tshowUnique =%d", cd.showUnique);
		LOG_L(L_INFO, "\t\tonlyTexture=%d", cd.onlyTexture);
		LOG_L(L_INFO, "\t\t");
		LOG_L(L_INFO, "\t\tname       =%s", cd.name.c_str());
		LOG_L(L_INFO, "\t\taction     =%s", cd.action.c_str());
		LOG_L(L_INFO, "\t\ticonname   =%s", cd.iconname.c_str());
		LOG_L(L_INFO, "\t\tmouseicon  =%s", cd.mouseicon.c_str());
		LOG_L(L_INFO, "\t\ttooltip    =%s", cd.tooltip.c_str());
		LOG_L(L_INFO, "\t\t");
		LOG_L(L_INFO, "\t\tparams={");
		for (const std::string& p : cd.params)
			LOG_L(L_INFO, "\t\t\t%s", p.c_str());
		LOG_L(L_INFO, "\t\t}");
	}
}

void CCommandDescriptionCache::Serialize(creg::ISerializer* s)
{
	// Only a loaded store is checked; writing changes nothing here.
	if (!s->IsWriting())
		CheckLoaded();
}

void CCommandDescriptionCache::CheckLoaded() const
{
	// Lookups binary-search the index and hand out slots from the stack: a damaged save must
	// not send either outside the arrays or give one slot to two descriptions.
	if (numCmdDescrs > NumSlots || numFreeSlots > NumSlots || numCmdDescrs + numFreeSlots != NumSlots)
		throw content_error("command description cache: " + std::to_string(numCmdDescrs) + " entries and " +
		                    std::to_string(numFreeSlots) + " free slots do not add up to " + std::to_string(NumSlots));
	// The two counts add up to NumSlots, so if no slot is claimed twice, each one is either live
	// or free.
	std::array<bool, NumSlots> seen = {};
	const auto claim = [&seen](uint32_t slot, const char* where) {
		if (slot >= NumSlots || seen[slot])
			throw content_error(std::string("command description cache: ") + where + " names slot " +
			                    std::to_string(slot) + ", out of range or named twice");
		seen[slot] = true;
	};
	for (uint32_t i = 0; i < numCmdDescrs; ++i) {
		claim(index[i].second, "the index");
		// Equal neighbours pass, because unequal descriptions may share a hash.
		if (i > 0 && index[i - 1].first > index[i].first)
			throw content_error("command description cache: the index is not sorted at entry " + std::to_string(i));
	}
	for (uint32_t i = 0; i < numFreeSlots; ++i)
		claim(slots[i], "the free-slot stack");
}
