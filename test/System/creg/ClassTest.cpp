// Registry behaviour with classes registered on the spot; they are not meant
// to pass the self-test, so they live in their own test program.
#include "System/creg/Class.h"
#include "System/creg/ISerializer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {
// For classes whose members do not matter to the test.
void NoMembers(creg::Class*) {}
// The tests compare the addresses of this function and PoolFree to see which pool a class ended up
// with.
void* PoolAlloc(std::size_t size)
{
	return ::operator new(size);
}
void PoolFree(void* p)
{
	::operator delete(p);
}

/// A registry object that, like a static one, is never destroyed.
creg::Class* Register(const char* name, creg::Class* base, creg::ClassFlags flags = creg::CF_None,
                      creg::Class::MemberRegistrator members = &NoMembers, creg::Class::PoolAllocFunc alloc = nullptr,
                      creg::Class::PoolFreeFunc release = nullptr)
{
	// Growing the vector moves only the unique_ptrs, not the classes they own. The returned
	// pointers therefore stay valid, as do those that other classes keep as their base.
	static std::vector<std::unique_ptr<creg::Class>> keep;
	keep.push_back(
	    std::make_unique<creg::Class>(name, flags, base, members, 8, 8, true, false, nullptr, nullptr, alloc, release));
	return keep.back().get();
}

/// Zeroed room for a registry object that is constructed only later, as static
/// storage is before its unit initialises; fresh for every run of a test.
creg::Class* LateClassStorage()
{
	// The alignment makes the bytes fit for a later placement new, and the braces zero them. The
	// vector owns plain bytes, so a class constructed here never has its destructor run.
	struct alignas(creg::Class) SStorage {
		unsigned char bytes[sizeof(creg::Class)]{};
	};
	static std::vector<std::unique_ptr<SStorage>> keep;
	keep.push_back(std::make_unique<SStorage>());
	return reinterpret_cast<creg::Class*>(keep.back()->bytes);
}

/// Records what a member type writes.
class ByteCounter : public creg::ISerializer {
public:
	bool IsWriting() override { return writing; }
	void Serialize(void* data, int byteSize) override
	{
		// Writing records the bytes. Reading only counts them and leaves the target memory alone.
		for (int i = 0; i < byteSize; ++i) {
			if (writing)
				bytes.push_back(static_cast<std::uint8_t*>(data)[i]);
			else
				++consumed;
		}
	}
	// The remaining operations do nothing: the ignored type under test is expected to go through
	// Serialize alone.
	void SerializeInt(void*, int) override {}
	void SerializeObjectPtr(void**, creg::Class*) override {}
	void SerializeObjectInstance(void*, creg::Class*) override {}
	void AddPostLoadCallback(void (*)(void*), void*) override {}

	bool writing = true;
	std::vector<std::uint8_t> bytes;
	int consumed = 0;
};
} // namespace

TEST(Class, DerivedClassRegisteredBeforeItsBaseGetsTheBasePools)
{
	// The base's registry object is not constructed yet, as when its unit
	// initialises later; its storage is zero like static storage.
	creg::Class* base = LateClassStorage();
	// Registers with a base that is still all zero bytes, so at this point there is no pool to
	// take over.
	creg::Class* derived = Register("EarlyDerived", base);
	creg::Class* grandChild = Register("EarlyGrandChild", derived);
	EXPECT_EQ(derived->poolAllocFunc, nullptr);

	::new (base) creg::Class("LateBase", creg::CF_None, nullptr, &NoMembers, 8, 8, true, false, nullptr, nullptr,
	                         &PoolAlloc, &PoolFree);
	// Only the direct child is listed; the grandchild is reached through it. The base must know a
	// child that registered before its own construction.
	EXPECT_EQ(base->GetDerivedClasses(), std::vector<creg::Class*>{derived});
	EXPECT_EQ(derived->poolAllocFunc, &PoolAlloc);
	// The pools travel down more than one level once the base is there.
	EXPECT_EQ(grandChild->poolFreeFunc, &PoolFree);
}

TEST(Class, HalfAPoolIsKeptAndNotPassedOn)
{
	creg::Class* half = LateClassStorage();
	// Registered before its base, so it would receive whatever the later construction of HalfPool
	// passes on.
	creg::Class* earlyChild = Register("HalfPoolChild", half);

	creg::Class* base = Register("PoolBase", nullptr, creg::CF_None, &NoMembers, &PoolAlloc, &PoolFree);
	::new (half) creg::Class("HalfPool", creg::CF_None, base, &NoMembers, 8, 8, true, false, nullptr, nullptr,
	                         &PoolAlloc, nullptr);
	EXPECT_EQ(half->poolAllocFunc, &PoolAlloc);
	// Filling the gap from PoolBase would pair one class's allocation with another's release, so
	// an incomplete pair stays as given.
	EXPECT_EQ(half->poolFreeFunc, nullptr) << "inherits nothing from its base";
	EXPECT_EQ(earlyChild->poolAllocFunc, nullptr) << "propagates nothing";
}

TEST(Class, ImplementationsSkipAbstractClassesButNotTheirChildren)
{
	creg::Class* root = Register("ImplRoot", nullptr);
	creg::Class* middle = Register("ImplMiddle", root, creg::ClassAbstract);
	creg::Class* leaf = Register("ImplLeaf", middle);
	// The result leaves out both the abstract middle class and the class that was asked, but the
	// search continues below the abstract one.
	EXPECT_EQ(root->GetImplementations(), std::vector<creg::Class*>{leaf});
	EXPECT_TRUE(leaf->IsSubclassOf(root));
	// A class counts as its own subclass.
	EXPECT_TRUE(leaf->IsSubclassOf(leaf));
	EXPECT_FALSE(root->IsSubclassOf(leaf));
}

TEST(Class, FindMemberIgnoresCaseAndSetMemberFlagDoesNot)
{
	creg::Class* base = Register("FindBase", nullptr, creg::CF_None, [](creg::Class* c) {
		c->AddMember("sync_id", creg::IType::CreateBasicType(creg::BasicInt, 8), 0, 8, creg::CM_None);
	});
	creg::Class* derived = Register("FindDerived", base, creg::CF_None, [](creg::Class* c) {
		c->AddMember("own", creg::IType::CreateBasicType(creg::BasicInt, 4), 8, 4, creg::CM_None);
	});
	EXPECT_NE(base->FindMember("SYNC_ID", false), nullptr);
	// The second argument extends the search to base classes: sync_id belongs to FindBase, so the
	// same lookup with false finds nothing.
	EXPECT_NE(derived->FindMember("sync_id", true), nullptr);
	EXPECT_EQ(derived->FindMember("sync_id", false), nullptr);
	EXPECT_EQ(derived->FindMember("missing", true), nullptr);

	// A name in the wrong case is skipped without an error, so a misspelt call shows only in the
	// unchanged flags.
	base->SetMemberFlag("SYNC_ID", creg::MemberNotSaved);
	EXPECT_EQ(base->members[0].flags, 0u);
	base->SetMemberFlag("sync_id", creg::MemberNotSaved);
	EXPECT_EQ(base->members[0].flags, std::uint32_t(creg::MemberNotSaved));
}

TEST(Class, LaterClassOfTheSameNameWinsTheLookup)
{
	creg::Class* first = Register("SameName", nullptr);
	creg::Class* second = Register("SameName", nullptr);
	EXPECT_EQ(creg::System::GetClass("SameName"), second);
	EXPECT_EQ(creg::System::GetClass("samename"), nullptr);
	const auto& all = creg::System::GetClasses();
	// The older class loses the lookup by name but stays in the full list.
	EXPECT_NE(std::find(all.begin(), all.end(), first), all.end());
}

TEST(Class, ChecksumFoldsOwnMembersBeforeTheBaseChain)
{
	// The argument is a running value that is read and updated. A class with no members and no
	// base must leave it alone, not reset it.
	std::uint32_t untouched = 1234;
	Register("NoMembersAtAll", nullptr)->CalculateChecksum(untouched);
	EXPECT_EQ(untouched, 1234u);

	creg::Class* base = Register("SumChainBase", nullptr, creg::CF_None, [](creg::Class* c) {
		c->AddMember("a", creg::IType::CreateBasicType(creg::BasicInt, 4), 0, 4, creg::CM_None);
	});
	creg::Class* derived = Register("SumChainDerived", base, creg::CF_None, [](creg::Class* c) {
		c->AddMember("b", creg::IType::CreateBasicType(creg::BasicInt, 4), 4, 4, creg::CM_None);
	});
	// Registers b before a, matching the order in which the derived class folds its own b and then
	// the base's a. The sums agree although the class names differ, so the names play no part in
	// them.
	creg::Class* flat = Register("SumChainFlat", nullptr, creg::CF_None, [](creg::Class* c) {
		c->AddMember("b", creg::IType::CreateBasicType(creg::BasicInt, 4), 4, 4, creg::CM_None);
		c->AddMember("a", creg::IType::CreateBasicType(creg::BasicInt, 4), 0, 4, creg::CM_None);
	});
	std::uint32_t chained = 0;
	std::uint32_t flattened = 0;
	derived->CalculateChecksum(chained);
	flat->CalculateChecksum(flattened);
	EXPECT_EQ(chained, flattened);
	// Both sums start at 0, so without this check two calls that did nothing would also compare
	// equal.
	EXPECT_NE(chained, 0u);
}

TEST(Class, IgnoredMemberWritesAndSkipsZeroBytes)
{
	auto ignored = creg::IType::CreateIgnoredType(3);
	const std::uint8_t member[3] = {7, 8, 9};
	ByteCounter counter;
	ignored->Serialize(&counter, const_cast<std::uint8_t*>(member));
	// Three zeros are written in place of 7, 8, 9, so the member still takes up its full size in
	// the stream.
	EXPECT_EQ(counter.bytes, (std::vector<std::uint8_t>{0, 0, 0}));
	counter.writing = false;
	ignored->Serialize(&counter, const_cast<std::uint8_t*>(member));
	// Reading must consume the same three bytes that writing produced, or the data after the
	// member would be read from the wrong place.
	EXPECT_EQ(counter.consumed, 3);
	EXPECT_EQ(member[0], 7) << "the member keeps its value";
}
