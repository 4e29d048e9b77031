#include "Rendering/Textures/LegacyAtlasAlloc.h"

#include <algorithm>
#include <cstdint>
#include <deque>

namespace {
struct Corner {
	std::int64_t x;
	std::int64_t y;
};
} // namespace

CLegacyAtlasAlloc::CLegacyAtlasAlloc()
{
	atlasSize = {32, 32};
	maxTexLevel = 1;
}

bool CLegacyAtlasAlloc::CompareTex(const SAtlasEntry* a, const SAtlasEntry* b)
{
	if (a->size.y != b->size.y)
		return a->size.y > b->size.y;
	if (a->size.x != b->size.x)
		return a->size.x > b->size.x;
	return a->name > b->name;
}

bool CLegacyAtlasAlloc::IncreaseSize()
{
	const auto sx = static_cast<std::uint64_t>(static_cast<unsigned>(atlasSize.x));
	const auto sy = static_cast<std::uint64_t>(static_cast<unsigned>(atlasSize.y));
	// a zero side never grows by doubling: growing it would loop for ever
	const bool canX = sx > 0 && 2 * sx <= maxSize.x;
	const bool canY = sy > 0 && 2 * sy <= maxSize.y;
	const bool widthFirst = sy >= sx;
	if (widthFirst ? canX : !canY) {
		if (!canX)
			return false;
		atlasSize.x *= 2;
		return true;
	}
	if (!canY)
		return false;
	atlasSize.y *= 2;
	return true;
}

bool CLegacyAtlasAlloc::Allocate()
{
	// the start size may exceed a maximum set below it: shelves measured against it
	// would hold entries past the final, clamped atlas
	atlasSize.x = static_cast<int>(std::min(static_cast<unsigned>(atlasSize.x), maxSize.x));
	atlasSize.y = static_cast<int>(std::min(static_cast<unsigned>(atlasSize.y), maxSize.y));

	std::vector<SAtlasEntry*> ordered = EntriesByName();
	std::stable_sort(ordered.begin(), ordered.end(), CompareTex);
	// every pass places from scratch: an entry this pass cannot place must not keep
	// a placement from an earlier atlas, which may lie outside this one
	for (SAtlasEntry* e : ordered)
		e->texCoords = AtlasedTexture{};

	const std::int64_t p = GetPadding();
	std::int64_t maxX = 0;
	std::int64_t maxY = 0;
	std::deque<Corner> current;
	std::deque<Corner> next;
	bool placedAll = true;

	for (std::size_t i = 0; i < ordered.size();) {
		SAtlasEntry& e = *ordered[i];
		const std::int64_t w = e.size.x;
		const std::int64_t h = e.size.y;

		if (current.empty()) {
			if (!next.empty()) {
				current.swap(next);
				next.clear();
			} else if (maxY + h + p > static_cast<unsigned>(atlasSize.y)) {
				if (IncreaseSize()) {
					// no entry may keep coordinates from the smaller atlas
					for (SAtlasEntry* o : ordered)
						o->texCoords = AtlasedTexture{};
					maxY = 0;
					current.clear();
					next.clear();
					i = 0;
					continue;
				}
				placedAll = false;
				maxY += h + p;
				++i;
				continue;
			} else {
				current.push_back({0, maxY});
				maxY += h + p;
			}
		}

		const Corner f = current.front();
		if (f.x + w + p > static_cast<unsigned>(atlasSize.x)) {
			current.clear();
			continue;
		}
		if (f.y + h + p > maxY) {
			current.pop_front();
			continue;
		}

		e.texCoords.x = static_cast<float>(f.x);
		e.texCoords.y = static_cast<float>(f.y);
		e.texCoords.z = static_cast<float>(f.x + w - 1);
		e.texCoords.w = static_cast<float>(f.y + h - 1);
		maxX = std::max(maxX, f.x + w + p);
		if (f.y + h + p < maxY)
			next.push_back({f.x + p, f.y + h + p});

		current.front().x += w + p;
		while (current.size() > 1 && current[1].x <= current.front().x) {
			current[1].x = current.front().x;
			current.pop_front();
		}
		++i;
	}

	atlasSize = {static_cast<int>(std::min<std::int64_t>(maxX, INT32_MAX)),
	             static_cast<int>(std::min<std::int64_t>(maxY, INT32_MAX))};
	SizeRoundUp();
	return placedAll;
}
