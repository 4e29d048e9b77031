// Which elements of a CPU-side array must be copied to its GPU buffer: one
// small counter per element, set to the mark value when the element changes
// and counted down by the uploader after each upload, and a flag that marks
// them all at once. Owned by the array it tracks; used under that array's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class UpdateList {
public:
	UpdateList() = default;
	explicit UpdateList(std::size_t count) : updates(count, 0) {}

	std::size_t Size() const { return updates.size(); }
	/// Something is marked since the last upload.
	bool NeedUpdate() const { return changed; }
	bool NeedUpdateAll() const { return updateAll; }
	/// Whether element i is to be uploaded, the mark-all flag included.
	bool IsMarked(std::size_t i) const { return updateAll || updates[i] > 0; }
	/// The counter of one element, the mark-all flag not included.
	std::uint8_t GetCounter(std::size_t i) const { return updates[i]; }

	void SetMarkValue(std::uint8_t value) { markValue = value; }
	std::uint8_t GetMarkValue() const { return markValue; }

	void SetUpdate(std::size_t i)
	{
		updates[i] = markValue;
		changed = true;
	}
	/// Marks count elements from first; the range must lie inside the list.
	void SetUpdate(std::size_t first, std::size_t count)
	{
		for (std::size_t i = first; i < first + count; ++i)
			updates[i] = markValue;
		changed = true;
	}
	void EmplaceBackUpdate()
	{
		updates.push_back(markValue);
		changed = true;
	}
	/// Resizes to count counters; new ones are clean.
	void Trim(std::size_t count) { updates.resize(count, 0); }
	/// Marks every element with one flag instead of a walk: large arrays grow by
	/// small blocks, and each growth must not cost a pass over all of them.
	void SetNeedUpdateAll()
	{
		updateAll = true;
		changed = true;
	}
	/// After an upload: counts each marked element down, drops the mark-all
	/// flag, and clears the changed flag once nothing is left.
	void ConsumeUpdates()
	{
		bool any = false;
		for (std::uint8_t& u : updates) {
			if (u > 0)
				--u;
			any = any || (u > 0);
		}
		updateAll = false;
		changed = any;
	}
	/// Drops every counter and both flags.
	void Clear()
	{
		updates.clear();
		updateAll = false;
		changed = false;
	}

private:
	std::vector<std::uint8_t> updates;
	std::uint8_t markValue = 1;
	bool updateAll = false;
	bool changed = false;
};
