// Packs entry sets made from arbitrary bytes with each of the six allocator
// kinds. Whatever the sizes and limits, every placed entry lies inside the atlas
// and no two on one page overlap; nothing may crash or hang.
#include "Rendering/Textures/LegacyAtlasAlloc.h"
#include "Rendering/Textures/MultiPageAtlasAlloc.h"
#include "Rendering/Textures/QuadtreeAtlasAlloc.h"
#include "Rendering/Textures/RowAtlasAlloc.h"

#include "System/Log/DefaultFilter.h"
#include "System/Log/Level.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {
struct Reader {
	const std::uint8_t* data;
	std::size_t size;
	std::size_t pos = 0;
	bool Done() const { return pos >= size; }
	unsigned Byte() { return pos < size ? data[pos++] : 0; }
	unsigned Word() { return Byte() | (Byte() << 8); }
};

std::unique_ptr<IAtlasAllocator> MakeAllocator(unsigned kind)
{
	switch (kind % 6) {
	case 0:
		return std::make_unique<CLegacyAtlasAlloc>();
	case 1:
		return std::make_unique<CQuadtreeAtlasAlloc>();
	case 2:
		return std::make_unique<CRowAtlasAlloc>();
	case 3:
		return std::make_unique<MultiPageAtlasAlloc<CLegacyAtlasAlloc>>();
	case 4:
		return std::make_unique<MultiPageAtlasAlloc<CQuadtreeAtlasAlloc>>();
	default:
		return std::make_unique<MultiPageAtlasAlloc<CRowAtlasAlloc>>();
	}
}

bool RowConvention(unsigned kind)
{
	return kind % 6 == 2 || kind % 6 == 5;
}

struct Box {
	long x0, y0, x1, y1;
	int page;
};

void Check(const IAtlasAllocator& a, unsigned kind, bool allPlaced)
{
	const int2 size = a.GetAtlasSize();
	std::vector<Box> boxes;
	for (const auto& [name, e] : a.GetEntries()) {
		if (e.size.x <= 0 || e.size.y <= 0)
			continue;
		const AtlasedTexture& t = e.texCoords;
		const Box b{long(t.x), long(t.y), long(t.x) + e.size.x, long(t.y) + e.size.y, t.pageNum};
		const long lastX = RowConvention(kind) ? b.x1 : b.x1 - 1;
		const long lastY = RowConvention(kind) ? b.y1 : b.y1 - 1;
		// after a failure some entries keep their old (zero) placement: only placed ones are checked
		const bool zero = t.x == 0.0f && t.y == 0.0f && t.z == 0.0f && t.w == 0.0f;
		if (!allPlaced && zero)
			continue;
		if (long(t.z) != lastX || long(t.w) != lastY) {
			if (allPlaced)
				std::abort();
			continue;
		}
		if (b.x0 < 0 || b.y0 < 0 || b.x1 > size.x || b.y1 > size.y)
			std::abort();
		if (b.page < 0 || b.page >= std::max(1, a.GetNumPages()))
			std::abort();
		boxes.push_back(b);
	}
	if (!allPlaced)
		return;
	for (std::size_t i = 0; i < boxes.size(); ++i) {
		for (std::size_t j = i + 1; j < boxes.size(); ++j) {
			const Box& p = boxes[i];
			const Box& q = boxes[j];
			if (p.page == q.page && p.x0 < q.x1 && q.x0 < p.x1 && p.y0 < q.y1 && q.y0 < p.y1)
				std::abort();
		}
	}
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	log_filter_section_setMinLevel(LOG_LEVEL_FATAL, "");
	Reader in{data, size};
	const unsigned kind = in.Byte();
	std::unique_ptr<IAtlasAllocator> a = MakeAllocator(kind);
	// limits up to 32768 a side, as the atlas settings allow
	a->SetMaxSize(in.Word() % 32769u, in.Word() % 32769u);
	a->SetMaxTexLevel(int(in.Byte() % 6));
	for (int batch = 0; batch < 3 && !in.Done(); ++batch) {
		const unsigned count = in.Byte() % 64;
		for (unsigned i = 0; i < count && !in.Done(); ++i) {
			const std::string name = "e" + std::to_string(in.Byte());
			const int w = int(in.Word() % 2048u);
			const int h = int(in.Word() % 2048u);
			a->AddEntry(name, {w, h});
		}
		const bool placed = a->Allocate();
		Check(*a, kind, placed);
		if (in.Byte() & 1)
			a->clear();
	}
	return 0;
}
