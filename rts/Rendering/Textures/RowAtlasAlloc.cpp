#include "Rendering/Textures/RowAtlasAlloc.h"

#include <algorithm>
#include <bit>
#include <cstdint>

CRowAtlasAlloc::CRowAtlasAlloc()
{
	atlasSize = {256, 256};
	maxTexLevel = 1;
}

bool CRowAtlasAlloc::CompareTex(const SAtlasEntry* a, const SAtlasEntry* b)
{
	if (a->size.y != b->size.y)
		return a->size.y > b->size.y;
	if (a->size.x != b->size.x)
		return a->size.x > b->size.x;
	return a->name > b->name;
}

void CRowAtlasAlloc::EstimateNeededSize()
{
	// 64 bits: glyph batches and big atlases overflow a 32-bit sum of areas
	std::int64_t area = 0;
	for (const auto& [name, entry] : entries)
		area += std::int64_t(entry.size.x) * entry.size.y;
	const float needed = 1.2f * static_cast<float>(area);

	std::int64_t free = std::int64_t(atlasSize.y - nextRowPos) * atlasSize.x;
	for (const Row& row : rows)
		free += std::int64_t(atlasSize.x - row.width) * row.height;

	while (static_cast<float>(free) < needed) {
		bool grown = false;
		// a side clamped to a zero maximum never grows: stop instead of doubling nothing
		if (atlasSize.x > 0 && 2u * atlasSize.x <= maxSize.x) {
			free += std::int64_t(atlasSize.x) * atlasSize.y;
			atlasSize.x *= 2;
			grown = true;
		}
		if (atlasSize.y > 0 && 2u * atlasSize.y <= maxSize.y) {
			free += std::int64_t(atlasSize.x) * atlasSize.y;
			atlasSize.y *= 2;
			grown = true;
		}
		if (!grown)
			break;
	}
}

CRowAtlasAlloc::Row* CRowAtlasAlloc::FindRow(int width, int height)
{
	Row* best = nullptr;
	float bestRatio = 10000.0f;
	int bestWidth = atlasSize.x;
	for (Row& row : rows) {
		if (atlasSize.x - row.width < width || row.height < height)
			continue;
		const float ratio = static_cast<float>(row.height) / static_cast<float>(height);
		if (ratio < bestRatio || (ratio == bestRatio && row.width < bestWidth)) {
			best = &row;
			bestRatio = ratio;
			bestWidth = row.width;
		}
	}
	return best != nullptr ? best : AddRow(width, height);
}

CRowAtlasAlloc::Row* CRowAtlasAlloc::AddRow(int width, int height)
{
	const auto atMax = [this] {
		return static_cast<unsigned>(atlasSize.x) >= maxSize.x && static_cast<unsigned>(atlasSize.y) >= maxSize.y;
	};
	while (static_cast<unsigned>(nextRowPos + height) > static_cast<unsigned>(atlasSize.y)) {
		if (atMax())
			return nullptr;
		atlasSize.x = static_cast<int>(std::min(2u * atlasSize.x, maxSize.x));
		atlasSize.y = static_cast<int>(std::min(2u * atlasSize.y, maxSize.y));
	}
	// height drives the growth above; a row must also be wide enough, else the
	// entry would reach past the atlas edge: widen, or fail at the maximum
	while (width > atlasSize.x) {
		if (static_cast<unsigned>(atlasSize.x) >= maxSize.x)
			return nullptr;
		atlasSize.x = static_cast<int>(std::min(2u * atlasSize.x, maxSize.x));
	}
	rows.push_back({nextRowPos, height, 0});
	nextRowPos += height;
	return &rows.back();
}

bool CRowAtlasAlloc::Allocate()
{
	// the start size may exceed a maximum set below it; nothing may be placed past the maximum
	atlasSize.x = static_cast<int>(std::min(static_cast<unsigned>(atlasSize.x), maxSize.x));
	atlasSize.y = static_cast<int>(std::min(static_cast<unsigned>(atlasSize.y), maxSize.y));
	if (atlasSize.y <= 1)
		atlasSize.y = 1;
	else
		atlasSize.y = static_cast<int>(std::bit_ceil(static_cast<unsigned>(atlasSize.y)));
	// rounding up may pass a maximum that is no power of two; rows past it would be clamped away
	atlasSize.y = static_cast<int>(std::min(static_cast<unsigned>(atlasSize.y), std::max(maxSize.y, 1u)));
	EstimateNeededSize();

	std::vector<SAtlasEntry*> ordered = EntriesByName();
	std::stable_sort(ordered.begin(), ordered.end(), CompareTex);

	const int pad = GetPadding();
	bool placedAll = true;
	for (SAtlasEntry* entry : ordered) {
		Row* row = FindRow(entry->size.x + pad, entry->size.y + pad);
		if (row == nullptr) {
			placedAll = false;
			continue;
		}
		entry->texCoords.x = static_cast<float>(row->width);
		entry->texCoords.y = static_cast<float>(row->position);
		entry->texCoords.z = static_cast<float>(row->width + entry->size.x);
		entry->texCoords.w = static_cast<float>(row->position + entry->size.y);
		row->width += entry->size.x + pad;
	}
	atlasSize.y = nextRowPos;
	SizeRoundUp();
	return placedAll;
}
