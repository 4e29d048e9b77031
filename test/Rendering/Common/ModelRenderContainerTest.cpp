// The render bins of one model type: bins open per new key, the removal of a
// bin's last object moves the last bin into its place and parks the empty list
// for the next key, unknown keys and objects are ignored, and keys past the
// first 3840 keep their order.
#include "Rendering/Common/ModelRenderContainer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
struct SObj {
	int id;
};

/// "key:ids|key:ids" of the bins in use, in bin order.
std::string Layout(const ModelRenderContainer<SObj>& c)
{
	std::string text;
	for (std::size_t b = 0; b < c.GetNumBins(); ++b) {
		text += (b > 0 ? "|" : "") + std::to_string(c.GetBinKey(b)) + ":";
		for (const SObj* o : c.GetBin(b))
			text += std::to_string(o->id);
	}
	return text;
}
} // namespace

TEST(ModelRenderContainer, BinsFollowTheKeysAndEmptiedBinsMoveBehind)
{
	std::vector<SObj> objs{{0}, {1}, {2}, {3}, {4}};
	ModelRenderContainer<SObj> c;
	c.AddToBin(7, &objs[0]);
	c.AddToBin(3, &objs[1]);
	c.AddToBin(7, &objs[2]);
	c.AddToBin(9, &objs[3]);
	EXPECT_EQ(Layout(c), "7:02|3:1|9:3");
	EXPECT_EQ(c.GetNumObjects(), 4u);

	struct SStep {
		const char* what;
		bool add;
		int key;
		int obj;
		std::string layout;
		std::size_t objects;
	};
	const std::vector<SStep> steps{
	    {"the first object of a bin: the last one takes its place", false, 7, 0, "7:2|3:1|9:3", 3},
	    {"a bin's last object: the last bin moves in", false, 3, 1, "7:2|9:3", 2},
	    {"an unknown key", false, 5, 2, "7:2|9:3", 2},
	    {"an object not in the bin", false, 9, 4, "7:2|9:3", 2},
	    {"a new key reuses the parked list", true, 4, 4, "7:2|9:3|4:4", 3},
	};
	for (const SStep& s : steps) {
		SCOPED_TRACE(s.what);
		if (s.add)
			c.AddToBin(s.key, &objs[s.obj]);
		else
			c.RemoveFromBin(s.key, &objs[s.obj]);
		EXPECT_EQ(Layout(c), s.layout);
		EXPECT_EQ(c.GetNumObjects(), s.objects);
	}

	c.Clear();
	EXPECT_EQ(c.GetNumBins(), 0u);
	EXPECT_EQ(c.GetNumObjects(), 0u);
	c.AddToBin(1, &objs[0]);
	EXPECT_EQ(Layout(c), "1:0") << "a cleared container opens bins afresh";
}

TEST(ModelRenderContainer, KeysPastTheFirstStoreKeepTheirOrder)
{
	const int n = static_cast<int>(ModelRenderContainer<SObj>::InitialKeys) + 10;
	std::vector<SObj> objs(static_cast<std::size_t>(n));
	ModelRenderContainer<SObj> c;
	for (int k = 0; k < n; ++k) {
		objs[static_cast<std::size_t>(k)].id = k;
		c.AddToBin(k + 1, &objs[static_cast<std::size_t>(k)]);
	}
	ASSERT_EQ(c.GetNumBins(), static_cast<std::size_t>(n));
	for (int k = 0; k < n; ++k) {
		EXPECT_EQ(c.GetBinKey(static_cast<std::size_t>(k)), k + 1);
		EXPECT_EQ(c.GetBin(static_cast<std::size_t>(k)).front()->id, k);
	}
	// the last key's bin is found again, not opened twice
	c.AddToBin(n, &objs[0]);
	EXPECT_EQ(c.GetNumBins(), static_cast<std::size_t>(n));
	EXPECT_EQ(c.GetBin(static_cast<std::size_t>(n - 1)).size(), 2u);
}
