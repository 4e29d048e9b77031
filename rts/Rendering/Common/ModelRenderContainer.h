// The render bins of one model type: the objects to draw grouped by their
// model's texture type, so that a pass binds each texture pair once per bin.
// Keys are distinct and every bin in use holds at least one object; removing
// the last object of a bin moves the last bin in use into its place and parks
// the emptied list, storage and all, behind the bins in use for the next key.
// The key store starts with room for 3840 keys and grows past that, keeping
// the order of keys and bins. Main thread only (render events and passes).
// Unsynced.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

template <typename T> class ModelRenderContainer {
public:
	static constexpr std::size_t InitialKeys = 3840;

	ModelRenderContainer()
	{
		binKeys.assign(InitialKeys, 0);
		bins.reserve(32);
	}

	/// Appends the object to the bin of the key, opening the bin when the key is new.
	/// There is no duplicate test.
	void AddToBin(std::int32_t key, T* obj)
	{
		std::size_t bin = FindBin(key);
		if (bin == numBins) {
			if (numBins == binKeys.size())
				binKeys.push_back(0);
			binKeys[numBins] = key;
			++numBins;
			if (bins.size() < numBins)
				bins.emplace_back();
		}
		std::vector<T*>& list = bins[bin];
		if (list.empty())
			list.reserve(256);
		list.push_back(obj);
		++numObjects;
	}

	/// Takes the object out of its key's bin (the last entry takes its place); nothing
	/// when the key or the object is not there.
	void RemoveFromBin(std::int32_t key, T* obj)
	{
		const std::size_t bin = FindBin(key);
		if (bin == numBins)
			return;
		std::vector<T*>& list = bins[bin];
		const auto it = std::find(list.begin(), list.end(), obj);
		if (it == list.end())
			return;
		*it = list.back();
		list.pop_back();
		--numObjects;
		if (!list.empty())
			return;
		--numBins;
		std::swap(bins[bin], bins[numBins]);
		std::swap(binKeys[bin], binKeys[numBins]);
	}

	/// Every key 0, every list empty (storage kept), no objects.
	void Clear()
	{
		std::fill(binKeys.begin(), binKeys.end(), 0);
		for (std::vector<T*>& list : bins)
			list.clear();
		numObjects = 0;
		numBins = 0;
	}

	std::size_t GetNumObjects() const { return numObjects; }
	std::size_t GetNumBins() const { return numBins; }
	std::int32_t GetBinKey(std::size_t bin) const { return binKeys[bin]; }
	const std::vector<T*>& GetBin(std::size_t bin) const { return bins[bin]; }

private:
	/// The key's bin among those in use, or numBins.
	std::size_t FindBin(std::int32_t key) const
	{
		const auto end = binKeys.begin() + static_cast<std::ptrdiff_t>(numBins);
		return static_cast<std::size_t>(std::find(binKeys.begin(), end, key) - binKeys.begin());
	}

	std::vector<std::int32_t> binKeys;
	std::vector<std::vector<T*>> bins;
	std::size_t numObjects = 0;
	std::size_t numBins = 0;
};
