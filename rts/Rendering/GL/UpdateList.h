// Which elements of a CPU-side array must still be copied to its GPU buffer: one
// small counter per element, set to TypedTrue when the element changes and
// counted down after each upload, so an array whose GPU side is a ring of N
// copies (TypedTrue = N) reaches every copy. Uploaders walk the dirty runs.
// Marking everything is one flag, read as every counter at TypedTrue, so a large
// array that grows in small blocks never pays a pass per growth. Owned by the
// uploader of the array it tracks (the model stores reach it through their
// update marks), used under that array's lock; a registered class. Unsynced.
#pragma once

#include "System/creg/Creg.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class UpdateList {
	CR_DECLARE_STRUCT(UpdateList)

public:
	using Counters = std::vector<std::uint8_t>;
	/// A run [first, last) of dirty counters.
	using ConstRun = std::pair<Counters::const_iterator, Counters::const_iterator>;
	using Run = std::pair<Counters::iterator, Counters::iterator>;

	UpdateList() = default;
	explicit UpdateList(std::size_t count) : updateList(count, 0) {}

	/// Every counter at TypedTrue, in constant time.
	void SetNeedUpdateAll()
	{
		needUpdateAll = true;
		changed = true;
	}
	void ResetNeedUpdateAll()
	{
		std::fill(updateList.begin(), updateList.end(), std::uint8_t(0));
		needUpdateAll = false;
		changed = false;
	}
	/// Recomputes `changed` when it is set: whether any counter is non-zero.
	void CalcNeedUpdateAll()
	{
		if (!changed)
			return;
		const std::uint8_t* data = updateList.data();
		changed = IsAllMarked() || FindNonZero(data, data + updateList.size()) != data + updateList.size();
	}
	/// Resizes to count counters; new ones are clean (while everything is marked, marked too).
	void Trim(std::size_t count) { updateList.resize(count, 0); }

	/// Marks count elements from first (inside the list); `changed` is set even for none.
	void SetUpdate(std::size_t first, std::size_t count)
	{
		std::fill_n(updateList.begin() + static_cast<std::ptrdiff_t>(first), count, TypedTrue);
		changed = true;
	}
	void SetUpdate(const Run& run)
	{
		std::fill(run.first, run.second, TypedTrue);
		changed = true;
	}
	void SetUpdate(std::size_t index)
	{
		updateList[index] = TypedTrue;
		changed = true;
	}

	/// Counts the non-zero counters of the range down by one.
	void DecrementUpdate(std::size_t first, std::size_t count)
	{
		WriteOutNeedUpdateAll();
		Decrement(updateList.begin() + static_cast<std::ptrdiff_t>(first),
		          updateList.begin() + static_cast<std::ptrdiff_t>(first + count));
	}
	void DecrementUpdate(const Run& run)
	{
		// The run's positions survive the write-out: it never reallocates.
		WriteOutNeedUpdateAll();
		Decrement(run.first, run.second);
	}
	void DecrementUpdate(std::size_t index) { DecrementUpdate(index, 1); }

	void EmplaceBackUpdate()
	{
		updateList.push_back(TypedTrue);
		changed = true;
	}
	void PopBack()
	{
		updateList.pop_back();
		changed = true;
	}
	void PopBack(std::size_t count)
	{
		updateList.resize(updateList.size() - std::min(count, updateList.size()));
		changed = true;
	}

	/// The next run after `previous` (from the start without one); none past the last.
	std::optional<ConstRun> GetNext(const std::optional<ConstRun>& previous = std::nullopt) const
	{
		const auto start = previous ? previous->second : updateList.cbegin();
		return NextRun(start, updateList.cend());
	}
	std::optional<Run> GetNext(const std::optional<Run>& previous = std::nullopt)
	{
		const auto start = previous ? previous->second : updateList.begin();
		return NextRun(start, updateList.end());
	}
	/// The run's first element and its length.
	std::pair<std::size_t, std::size_t> GetOffsetAndSize(const ConstRun& run) const
	{
		return {static_cast<std::size_t>(run.first - updateList.cbegin()),
		        static_cast<std::size_t>(run.second - run.first)};
	}
	std::pair<std::size_t, std::size_t> GetOffsetAndSize(const Run& run) const
	{
		return GetOffsetAndSize(ConstRun(run.first, run.second));
	}

	std::size_t Size() const { return updateList.size(); }
	/// Something was marked since the last recount (it may be all clean by now).
	bool NeedUpdate() const { return changed; }
	/// Everything is marked by the one flag.
	bool NeedUpdateAll() const { return needUpdateAll; }
	/// Whether element i is to be uploaded, the mark-all flag included.
	bool IsMarked(std::size_t i) const { return IsAllMarked() || updateList[i] != 0; }
	/// The stored counter of one element, the mark-all flag not included.
	std::uint8_t GetCounter(std::size_t i) const { return updateList[i]; }
	void SetMarkValue(std::uint8_t value) { TypedTrue = value; }
	std::uint8_t GetMarkValue() const { return TypedTrue; }

	/// After an upload of everything marked: every counter down by one.
	void ConsumeUpdates()
	{
		DecrementUpdate(0, updateList.size());
		CalcNeedUpdateAll();
	}
	/// Drops every counter and both flags.
	void Clear()
	{
		updateList.clear();
		needUpdateAll = false;
		changed = false;
	}
	/// Turns the mark-all flag into the counters it stands for.
	void WriteOutNeedUpdateAll()
	{
		if (!needUpdateAll)
			return;
		std::fill(updateList.begin(), updateList.end(), TypedTrue);
		needUpdateAll = false;
	}

	/// The value a mark writes; the number of GPU copies of the array.
	std::uint8_t TypedTrue = 1;
	Counters updateList;
	bool changed = false;

private:
	bool IsAllMarked() const { return needUpdateAll && TypedTrue != 0 && !updateList.empty(); }

	// The counters are walked eight at a time: a list has one per element of its array
	// (hundreds of thousands for the model transforms), walked several times a frame, and
	// a byte at a time the walks cost more than the copies they find.
	static constexpr std::uint64_t Ones = 0x0101010101010101ull;
	static constexpr std::uint64_t Highs = 0x8080808080808080ull;
	static std::uint64_t Load(const std::uint8_t* p)
	{
		std::uint64_t w;
		std::memcpy(&w, p, sizeof(w));
		return w;
	}
	/// The byte order of the loads: the first byte in the lowest bits on little-endian machines.
	static std::size_t FirstMarkedByte(std::uint64_t bits)
	{
		if constexpr (std::endian::native == std::endian::little)
			return static_cast<std::size_t>(std::countr_zero(bits)) / 8;
		else
			return static_cast<std::size_t>(std::countl_zero(bits)) / 8;
	}
	/// The high bit of every non-zero byte of w.
	static std::uint64_t NonZeroBytes(std::uint64_t w) { return (((w & ~Highs) + ~Highs) | w) & Highs; }
	static const std::uint8_t* FindNonZero(const std::uint8_t* p, const std::uint8_t* end)
	{
		for (; end - p >= 8; p += 8)
			if (const std::uint64_t w = Load(p); w != 0)
				return p + FirstMarkedByte(w);
		while (p != end && *p == 0)
			++p;
		return p;
	}
	static const std::uint8_t* FindZero(const std::uint8_t* p, const std::uint8_t* end)
	{
		for (; end - p >= 8; p += 8)
			if (const std::uint64_t zeros = ~NonZeroBytes(Load(p)) & Highs; zeros != 0)
				return p + FirstMarkedByte(zeros);
		while (p != end && *p != 0)
			++p;
		return p;
	}
	template <typename It> void Decrement(It first, It last)
	{
		// eight counters a step: one less in each non-zero byte, which never borrows from
		// its neighbour; the flag stays out of memory, as the byte stores would otherwise
		// make the compiler reload it for every element
		if (first == last)
			return;
		std::uint8_t* p = std::to_address(first);
		std::uint8_t* const end = p + (last - first);
		std::uint64_t any = 0;
		for (; end - p >= 8; p += 8) {
			const std::uint64_t w = Load(p);
			const std::uint64_t next = w - (NonZeroBytes(w) >> 7);
			std::memcpy(p, &next, sizeof(next));
			any |= next;
		}
		for (; p != end; ++p) {
			const std::uint8_t v = *p;
			const std::uint8_t next = static_cast<std::uint8_t>(v - (v != 0 ? 1 : 0));
			*p = next;
			any |= next;
		}
		changed = changed || any != 0;
	}
	template <typename It> std::optional<std::pair<It, It>> NextRun(It start, It end) const
	{
		if (IsAllMarked())
			return start != end ? std::optional<std::pair<It, It>>({start, end}) : std::nullopt;
		if (start == end)
			return std::nullopt;
		const std::uint8_t* const base = std::to_address(start);
		const std::uint8_t* const stop = base + (end - start);
		const std::uint8_t* const first = FindNonZero(base, stop);
		if (first == stop)
			return std::nullopt;
		const std::uint8_t* const last = FindZero(first, stop);
		return std::pair<It, It>(start + (first - base), start + (last - base));
	}
	/// Carries the mark-all flag through a save.
	void SerializeNeedUpdateAll(creg::ISerializer* s);

	bool needUpdateAll = false;
};
