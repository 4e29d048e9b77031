// A package refused part-way has written into the objects it was read into (a saved
// game: the running world's handlers) and made objects of its own that point at each
// other. The reader deletes its own, each once, and the objects read in place keep no
// reference to them: lists by id keep their length with null entries, maps and sets
// lose the entries that named them. A load check refuses a package before any
// post-load step has run.
#include "CregTestClasses.h"
#include "CregTestUtil.h"

#include "System/Exceptions.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace creg_test;

namespace {
/// The package of a registry of three holders, the first owning a fourth; `firstValue`
/// goes into the first holder.
Bytes RegistryPackage(std::int32_t firstValue)
{
	HolderRegistry live;
	const auto make = [] { return static_cast<Holder*>(Holder::creg_class.CreateInstance(sizeof(Holder))); };
	for (int i = 0; i < 3; ++i) {
		live.byId.push_back(make());
		live.byId.back()->value = i;
	}
	live.byId[0]->value = firstValue;
	live.byId[0]->part = make();
	live.byName[1] = live.byId[1];
	live.watched.insert(live.byId[2]);
	live.first = live.byId[0];
	InPlaceRoot::target = &live;
	InPlaceRoot root;
	return SavePackage(root);
}

/// Loads the package into `into`: the error, or "" when it loaded.
std::string LoadInto(HolderRegistry& into, const Bytes& package)
{
	InPlaceRoot::target = &into;
	std::stringstream stream(std::string(package.begin(), package.end()));
	creg::CInputStreamSerializer reader;
	void* root = nullptr;
	creg::Class* rootClass = nullptr;
	try {
		reader.LoadPackage(&stream, root, rootClass, &InPlaceRoot::creg_class);
	} catch (const content_error& e) {
		return e.what();
	}
	rootClass->DeleteInstance(root);
	return "";
}
} // namespace

TEST(RefusedPackage, LeavesNoReferenceToTheObjectsItMadeAndDeletesEachOnce)
{
	const Bytes genuine = RegistryPackage(0);
	const struct {
		const char* why;
		Bytes package;
		const char* error;
	} cases[] = {
	    {"the data ends inside the last holder", ShortenData(genuine, 1), "the stream ends"},
	    {"a load check refuses a holder", RegistryPackage(13), "a holder of 13"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		const int alive = Holder::alive;
		const int postLoads = Holder::postLoads;
		{
			HolderRegistry fresh;
			const std::string error = LoadInto(fresh, c.package);
			EXPECT_NE(error.find(c.error), std::string::npos) << error;
			EXPECT_EQ(Holder::alive, alive) << "every holder the reader made is gone";
			EXPECT_EQ(Holder::postLoads, postLoads) << "no post-load step ran";
			ASSERT_EQ(fresh.byId.size(), 3u) << "a list by id keeps its length";
			for (const Holder* h : fresh.byId)
				EXPECT_EQ(h, nullptr);
			EXPECT_TRUE(fresh.byName.empty());
			EXPECT_TRUE(fresh.watched.empty());
			EXPECT_EQ(fresh.first, nullptr);
		} // the registry's own teardown meets only null entries
		EXPECT_EQ(Holder::alive, alive);
	}

	// The same registry loads the genuine package afterwards, and owns what it lists.
	const int alive = Holder::alive;
	{
		HolderRegistry fresh;
		EXPECT_EQ(LoadInto(fresh, genuine), "");
		ASSERT_EQ(fresh.byId.size(), 3u);
		EXPECT_EQ(fresh.first, fresh.byId[0]);
		EXPECT_NE(fresh.byId[0]->part, nullptr);
		EXPECT_EQ(Holder::alive, alive + 4);
	}
	EXPECT_EQ(Holder::alive, alive);
}
