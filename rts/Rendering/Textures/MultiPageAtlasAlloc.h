// Spreads one atlas over pages (the layers of a texture array), each page its
// own allocator of type T: the page count follows from the total entry area,
// entries are dealt so that pages carry similar areas, and an overflowing round
// is retried with one more page, up to maxPages. One owner at a time. Unsynced.
#pragma once

#include "Rendering/Textures/IAtlasAllocator.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

template <typename T> class MultiPageAtlasAlloc : public IAtlasAllocator {
public:
	/// Each entry keeps the placement its page gave it (in that page's convention) and its page as pageNum.
	bool Allocate() override;
	int GetNumTexLevels() const override { return PageLevels(); }
	int GetReqNumTexLevels() const override { return PageLevels(); }
	int GetNumPages() const override { return static_cast<int>(pages.size()); }

private:
	int PageLevels() const
	{
		if (pages.empty())
			return 0;
		int levels = pages.front()->GetNumTexLevels();
		for (const auto& page : pages)
			levels = std::min(levels, page->GetNumTexLevels());
		return levels;
	}
	static std::int64_t Area(const SAtlasEntry* e) { return std::int64_t(e->size.x) * e->size.y; }
	bool TryPages(const std::vector<SAtlasEntry*>& ordered, std::size_t count);

	int maxPages = 16;
	std::vector<std::unique_ptr<T>> pages;
};

template <typename T> bool MultiPageAtlasAlloc<T>::TryPages(const std::vector<SAtlasEntry*>& ordered, std::size_t count)
{
	pages.clear();
	for (std::size_t k = 0; k < count; ++k) {
		pages.push_back(std::make_unique<T>());
		pages.back()->SetMaxSize(maxSize.x, maxSize.y);
		pages.back()->SetMaxTexLevel(maxTexLevel);
	}
	std::vector<std::uint64_t> load(count, 0);
	for (const SAtlasEntry* e : ordered) {
		const auto k = static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
		pages[k]->AddEntry(e->name, e->size);
		load[k] += static_cast<std::uint64_t>(std::max<std::int64_t>(Area(e), 0));
	}
	bool placedAll = true;
	// every page packs, also after one that failed: a retry starts from fresh pages anyway
	for (const auto& page : pages)
		placedAll = page->Allocate() && placedAll;
	return placedAll;
}

template <typename T> bool MultiPageAtlasAlloc<T>::Allocate()
{
	const std::uint64_t pageArea = std::uint64_t(maxSize.x) * maxSize.y;
	if (pageArea == 0)
		return false;

	std::vector<SAtlasEntry*> ordered = EntriesByName();
	std::stable_sort(ordered.begin(), ordered.end(), [](const SAtlasEntry* a, const SAtlasEntry* b) {
		if (Area(a) != Area(b))
			return Area(a) > Area(b);
		return a->name > b->name;
	});
	std::int64_t total = 0;
	for (const SAtlasEntry* e : ordered)
		total += std::max<std::int64_t>(Area(e), 0);

	auto n = static_cast<std::size_t>(std::ceil(static_cast<float>(total) / static_cast<float>(pageArea)));
	// zero-area entries need a page as well; dealing them to none would lose them
	if (!ordered.empty())
		n = std::max<std::size_t>(n, 1);

	for (;; ++n) {
		if (n > static_cast<std::size_t>(maxPages))
			return false;
		if (TryPages(ordered, n))
			break;
	}
	for (std::size_t k = 0; k < pages.size(); ++k) {
		for (const auto& [name, pageEntry] : pages[k]->GetEntries()) {
			AtlasedTexture& t = entries[name].texCoords;
			t = pageEntry.texCoords;
			t.pageNum = static_cast<int>(k);
		}
		const int2 s = pages[k]->GetAtlasSize();
		atlasSize.x = static_cast<int>(std::max(static_cast<unsigned>(atlasSize.x), static_cast<unsigned>(s.x)));
		atlasSize.y = static_cast<int>(std::max(static_cast<unsigned>(atlasSize.y), static_cast<unsigned>(s.y)));
	}
	return true;
}
