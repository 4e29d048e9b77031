// An array allocator whose live blocks never move: freed blocks become gaps
// that later allocations reuse best-fit, neighbouring gaps are merged lazily
// and a free tail is trimmed off. Its positions go to the GPU as they are.
// Owned by the store that embeds it; that store's lock guards every call.
#pragma once

#include "System/TarnelAssert.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <vector>

template <typename T> class StablePosAllocator {
public:
	static constexpr std::size_t NoBlock = 0xFFFFFFFFu;

	explicit StablePosAllocator(std::size_t reserve = 0) { elements.reserve(reserve); }
	virtual ~StablePosAllocator() = default;

	/// Merges gaps and trims a free tail.
	virtual void Reset() { CompactGaps(); }
	/// Position of a new block of n elements; NoBlock for n = 0.
	virtual std::size_t Allocate(std::size_t n);
	/// Gives back the block [pos, pos + n), filling it with fill when given. A
	/// block that is already free (wholly or partly) is left alone: recording
	/// it twice would hand the same elements to two owners. False when nothing was freed.
	virtual bool Free(std::size_t pos, std::size_t n, const std::optional<T>& fill = std::nullopt);
	virtual const T& operator[](std::size_t pos) const { return elements[pos]; }
	virtual T& operator[](std::size_t pos) { return elements[pos]; }

	std::size_t GetSize() const { return elements.size(); }
	std::size_t GetNumGaps() const { return gapsByPos.size(); }
	const std::map<std::size_t, std::size_t>& GetGapsByPos() const { return gapsByPos; }
	const std::vector<T>& GetElements() const { return elements; }

private:
	std::size_t Append(std::size_t n);
	void AddGap(std::size_t pos, std::size_t n);
	void RemoveGap(std::size_t pos);
	bool OverlapsGap(std::size_t pos, std::size_t n) const;
	void CompactGaps();

	std::vector<T> elements;
	std::multimap<std::size_t, std::size_t> gapsBySize;
	std::map<std::size_t, std::size_t> gapsByPos;
};

template <typename T> std::size_t StablePosAllocator<T>::Append(std::size_t n)
{
	const std::size_t pos = elements.size();
	elements.resize(pos + n, T());
	return pos;
}

template <typename T> void StablePosAllocator<T>::AddGap(std::size_t pos, std::size_t n)
{
	gapsByPos.emplace(pos, n);
	gapsBySize.emplace(n, pos);
}

template <typename T> void StablePosAllocator<T>::RemoveGap(std::size_t pos)
{
	const auto byPos = gapsByPos.find(pos);
	TARNEL_ASSERT(byPos != gapsByPos.end());
	auto [first, last] = gapsBySize.equal_range(byPos->second);
	for (auto it = first; it != last; ++it) {
		if (it->second == pos) {
			gapsBySize.erase(it);
			break;
		}
	}
	gapsByPos.erase(byPos);
}

template <typename T> bool StablePosAllocator<T>::OverlapsGap(std::size_t pos, std::size_t n) const
{
	// the gap starting at or before pos, and the first one after it
	auto next = gapsByPos.upper_bound(pos);
	if (next != gapsByPos.end() && next->first < pos + n)
		return true;
	if (next == gapsByPos.begin())
		return false;
	const auto prev = std::prev(next);
	return prev->first + prev->second > pos;
}

template <typename T> std::size_t StablePosAllocator<T>::Allocate(std::size_t n)
{
	if (n == 0)
		return NoBlock;
	// best fit: the shortest gap that holds n; among equal lengths the oldest
	const auto fit = gapsBySize.lower_bound(n);
	if (fit == gapsBySize.end())
		return Append(n);

	const std::size_t gapPos = fit->second;
	const std::size_t gapLen = fit->first;
	RemoveGap(gapPos);
	if (gapLen > n)
		AddGap(gapPos + n, gapLen - n);
	return gapPos;
}

template <typename T> bool StablePosAllocator<T>::Free(std::size_t pos, std::size_t n, const std::optional<T>& fill)
{
	if (n == 0)
		return false;
	if (pos > elements.size() || n > elements.size() - pos || OverlapsGap(pos, n)) {
		TARNEL_ASSERT_MSG(false, "freeing a block that is not allocated");
		return false;
	}
	if (fill.has_value())
		std::fill(elements.begin() + pos, elements.begin() + pos + n, *fill);

	if (pos + n == elements.size()) {
		elements.resize(pos);
		return true;
	}
	AddGap(pos, n);
	const auto threshold = static_cast<std::size_t>(std::ceil(0.025 * static_cast<double>(elements.size())));
	if (gapsByPos.size() >= threshold)
		CompactGaps();
	return true;
}

template <typename T> void StablePosAllocator<T>::CompactGaps()
{
	if (gapsByPos.empty())
		return;
	for (auto it = gapsByPos.begin(); it != gapsByPos.end();) {
		const auto next = std::next(it);
		if (next == gapsByPos.end())
			break;
		if (it->first + it->second != next->first) {
			it = next;
			continue;
		}
		const std::size_t pos = it->first;
		const std::size_t len = it->second + next->second;
		RemoveGap(next->first);
		RemoveGap(pos);
		AddGap(pos, len);
		it = gapsByPos.find(pos);
	}
	const auto last = std::prev(gapsByPos.end());
	if (last->first + last->second == elements.size()) {
		const std::size_t pos = last->first;
		RemoveGap(pos);
		elements.resize(pos);
	}
}
