/*
 * Checks the death dependences between CObjects: who listens to whom, under which type, and who is
 * told when an object is destroyed. A link is held on both sides, in the listening list of one
 * object and the listeners list of the other, and the tests read both. Probe writes a Notice to
 * the fixture's log from DependentDied, so a test builds links, resets a pointer and then reads
 * the log. Sync ids ascend in order of creation and decide the order of lists and notices, so the
 * order of the Make calls matters.
 */
#include "System/Object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {
/// One DependentDied call: who was told, about whom, and under which types
/// the listener still listened to the dying object at that moment.
struct Notice {
	const CObject* listener;
	// Kept for its address only: by the time a test reads the log the object is gone, so this must
	// not be dereferenced.
	const CObject* dying;
	std::vector<DependenceType> stillListening;
};

// Records each death it is told about, together with the links it still holds at that moment. The
// log is borrowed and has to outlive the probe; the fixture owns it, while the probes are locals
// of the test body.
class Probe : public CObject {
public:
	explicit Probe(std::vector<Notice>* log) : log(log) {}

	void DependentDied(CObject* obj) override
	{
		// Types are scanned in ascending order, so the recorded vector is sorted and can be
		// compared directly with an expected list.
		std::vector<DependenceType> types;
		for (int t = 0; t < NumDependenceTypes; ++t) {
			const auto& v = GetListening(static_cast<DependenceType>(t));
			if (std::find(v.begin(), v.end(), obj) != v.end())
				types.push_back(static_cast<DependenceType>(t));
		}
		// The notice is stored before the handler runs, so whatever the handler changes cannot
		// alter what was recorded.
		log->push_back({this, obj, types});
		if (onDied)
			onDied(obj);
	}

	// Counts the lists held, including emptied ones, and not the links in them. This is how the
	// tests see whether a list is reused or a new one is added.
	std::size_t ListenerVectorCount() const { return listeners.size(); }
	std::size_t ListeningVectorCount() const { return listening.size(); }

	// Optional reaction of a test to the notice; while it is empty the probe only records.
	std::function<void(CObject*)> onDied;

private:
	std::vector<Notice>* log;
};

class CObjectTest : public testing::Test {
protected:
	// Each call creates an object with a higher sync id than the one before, which fixes its place
	// in sorted lists.
	std::unique_ptr<Probe> Make() { return std::make_unique<Probe>(&log); }
	std::vector<Notice> log;
};
} // namespace

TEST_F(CObjectTest, SyncIdsAscendFromTheCounter)
{
	// The counter is shared by the whole process and earlier tests have advanced it, so ids are
	// checked relative to its present value.
	const std::int64_t before = CObject::cur_sync_id.load();
	auto a = Make();
	auto b = Make();
	EXPECT_EQ(a->GetSyncID(), before + 1);
	EXPECT_EQ(b->GetSyncID(), before + 2);
}

TEST_F(CObjectTest, ADependenceAddedTwiceIsStoredOnce)
{
	auto a = Make();
	auto b = Make();
	a->AddDeathDependence(b.get(), DependenceType::Attacker);
	a->AddDeathDependence(b.get(), DependenceType::Attacker);
	EXPECT_EQ(a->GetListening(DependenceType::Attacker), std::vector<CObject*>{b.get()});
	EXPECT_EQ(b->GetListeners(DependenceType::Attacker), std::vector<CObject*>{a.get()});

	// The link exists under Attacker only, so a deletion under Builder finds nothing and must
	// leave it alone.
	a->DeleteDeathDependence(b.get(), DependenceType::Builder);
	EXPECT_EQ(a->GetListening(DependenceType::Attacker).size(), 1u) << "deleting a missing dependence changes nothing";
}

TEST_F(CObjectTest, DeletedDependencesKeepTheirVectorsForReuse)
{
	auto a = Make();
	auto b = Make();
	a->AddDeathDependence(b.get(), DependenceType::Attacker);
	a->DeleteDeathDependence(b.get(), DependenceType::Attacker);
	EXPECT_TRUE(a->GetListening(DependenceType::Attacker).empty());
	EXPECT_TRUE(b->GetListeners(DependenceType::Attacker).empty());
	// The link is gone but its empty list is still counted; adding the same type again must fill
	// that list and keep the count at 1.
	EXPECT_EQ(a->ListeningVectorCount(), 1u);
	EXPECT_EQ(b->ListenerVectorCount(), 1u);

	a->AddDeathDependence(b.get(), DependenceType::Attacker);
	EXPECT_EQ(a->ListeningVectorCount(), 1u);
	EXPECT_EQ(b->ListenerVectorCount(), 1u);
	// One notice shows that removing and adding the link again did not leave a duplicate behind.
	b.reset();
	EXPECT_EQ(log.size(), 1u);
}

TEST_F(CObjectTest, ListenersAreToldByTypeThenBySyncId)
{
	auto first = Make();
	auto second = Make();
	auto third = Make();
	auto dying = Make();
	// The links are added out of order in both type and sync id, so the expected order cannot come
	// about by insertion order.
	third->AddDeathDependence(dying.get(), DependenceType::Selection);
	first->AddDeathDependence(dying.get(), DependenceType::Selection);
	second->AddDeathDependence(dying.get(), DependenceType::Selection);
	third->AddDeathDependence(dying.get(), DependenceType::AttackTarget);
	third->AddDeathDependence(dying.get(), DependenceType::OrderTarget);
	// OrderTarget and AttackTarget each tell third alone. Selection comes last and tells first,
	// second and third by sync id, although third was linked first.
	const CObject* expectedOrder[] = {third.get(), third.get(), first.get(), second.get(), third.get()};

	// The destructor of the dying object sends the notices, so the log is complete once reset
	// returns.
	dying.reset();
	ASSERT_EQ(log.size(), std::size(expectedOrder));
	for (std::size_t i = 0; i < log.size(); ++i)
		EXPECT_EQ(log[i].listener, expectedOrder[i]) << "notice " << i;
	// 11 before 14 before 26: each notice comes before its own type's link is removed.
	EXPECT_EQ(log[0].stillListening,
	          (std::vector<DependenceType>{DependenceType::OrderTarget, DependenceType::AttackTarget,
	                                       DependenceType::Selection}));
	// The OrderTarget link was removed after the first notice, so the second one no longer sees
	// it.
	EXPECT_EQ(log[1].stillListening,
	          (std::vector<DependenceType>{DependenceType::AttackTarget, DependenceType::Selection}));
	for (const auto* listener : {first.get(), second.get(), third.get()})
		EXPECT_TRUE(listener->GetListening(DependenceType::Selection).empty());
}

TEST_F(CObjectTest, ListsStaySortedWhateverTheOrderOfAddsAndDeletes)
{
	auto a = Make();
	auto b = Make();
	auto c = Make();
	auto d = Make();
	// Added as d, b, c and expected as b, c, d. The deletions below then take one entry from the
	// middle and one from the end.
	for (Probe* p : {d.get(), b.get(), c.get()})
		a->AddDeathDependence(p, DependenceType::Selection);
	EXPECT_EQ(a->GetListening(DependenceType::Selection), (std::vector<CObject*>{b.get(), c.get(), d.get()}));
	a->DeleteDeathDependence(c.get(), DependenceType::Selection);
	EXPECT_EQ(a->GetListening(DependenceType::Selection), (std::vector<CObject*>{b.get(), d.get()}));
	a->DeleteDeathDependence(d.get(), DependenceType::Selection);
	EXPECT_EQ(a->GetListening(DependenceType::Selection), std::vector<CObject*>{b.get()});
	EXPECT_TRUE(c->GetListeners(DependenceType::Selection).empty());
	EXPECT_TRUE(d->GetListeners(DependenceType::Selection).empty());
}

TEST_F(CObjectTest, DeletingEveryDependenceOfATypeUnlinksBothSidesAndKeepsTheOtherTypes)
{
	auto a = Make();
	auto other = Make();
	auto b = Make();
	auto c = Make();
	auto d = Make();
	for (Probe* p : {b.get(), d.get(), c.get()})
		a->AddDeathDependence(p, DependenceType::Selection);
	// c now has two listeners under one type, so deleting all of a's dependences has to pick out
	// a's entry and leave the other.
	other->AddDeathDependence(c.get(), DependenceType::Selection);
	a->AddDeathDependence(b.get(), DependenceType::Attacker);

	a->DeleteDeathDependences(DependenceType::Selection);
	EXPECT_TRUE(a->GetListening(DependenceType::Selection).empty());
	EXPECT_TRUE(b->GetListeners(DependenceType::Selection).empty());
	EXPECT_TRUE(d->GetListeners(DependenceType::Selection).empty());
	EXPECT_EQ(c->GetListeners(DependenceType::Selection), std::vector<CObject*>{other.get()})
	    << "another listener of the same type stays";
	EXPECT_EQ(a->GetListening(DependenceType::Attacker), std::vector<CObject*>{b.get()});
	// The two lists counted are Selection, now empty, and Attacker. Clearing an unused type must
	// not create a third.
	a->DeleteDeathDependences(DependenceType::Transporter);
	EXPECT_EQ(a->ListeningVectorCount(), 2u) << "a type never listened to adds no list";

	// b still has a as its Attacker listener and c has only other under Selection, so each death
	// causes exactly one notice.
	b.reset();
	c.reset();
	ASSERT_EQ(log.size(), 2u);
	EXPECT_EQ(log[0].listener, a.get()) << "told once, for the type still listened to";
	EXPECT_EQ(log[0].stillListening, std::vector<DependenceType>{DependenceType::Attacker});
	EXPECT_EQ(log[1].listener, other.get());
}

// An object finds its first lists by the types it keeps beside them and the later ones
// through its table: both kinds link, unlink, are used again once emptied and are told
// in type order.
TEST_F(CObjectTest, ListsOfManyTypesAreFoundWhereverTheyAreKept)
{
	auto a = Make();
	auto b = Make();
	auto c = Make();
	// first used in this order: Selection, Attacker and WaitCommand are the first three lists
	const DependenceType types[] = {DependenceType::Selection,   DependenceType::Attacker,
	                                DependenceType::WaitCommand, DependenceType::BuildTarget,
	                                DependenceType::Transporter, DependenceType::Reserved27};
	// For each type a listens to b and c, and b listens to c. That makes b both a listener and a
	// target, and gives c two listeners.
	for (const DependenceType t : types) {
		a->AddDeathDependence(b.get(), t);
		a->AddDeathDependence(c.get(), t);
		b->AddDeathDependence(c.get(), t);
	}
	for (const DependenceType t : types) {
		SCOPED_TRACE(static_cast<int>(t));
		EXPECT_EQ(a->GetListening(t), (std::vector<CObject*>{b.get(), c.get()}));
		EXPECT_EQ(b->GetListening(t), std::vector<CObject*>{c.get()});
		EXPECT_EQ(b->GetListeners(t), std::vector<CObject*>{a.get()});
		EXPECT_EQ(c->GetListeners(t), (std::vector<CObject*>{a.get(), b.get()}));
	}
	EXPECT_TRUE(a->GetListening(DependenceType::Builder).empty()) << "a type never used has no list";
	EXPECT_EQ(a->ListeningVectorCount(), 6u);

	// one of the first lists and one of the later ones emptied, then filled again by a batch
	for (const DependenceType t : {DependenceType::Attacker, DependenceType::Transporter}) {
		SCOPED_TRACE(static_cast<int>(t));
		// The single deletion takes c out and the bulk deletion takes the remaining b. The link
		// from b to c belongs to b and stays, so c still lists b.
		a->DeleteDeathDependence(c.get(), t);
		a->DeleteDeathDependences(t);
		EXPECT_TRUE(a->GetListening(t).empty());
		EXPECT_EQ(c->GetListeners(t), std::vector<CObject*>{b.get()});
		EXPECT_TRUE(b->GetListeners(t).empty());
		// Given in descending sync id, so the batch has to sort them itself.
		CObject* const both[] = {c.get(), b.get()};
		a->AddDeathDependences(both, t);
		EXPECT_EQ(a->GetListening(t), (std::vector<CObject*>{b.get(), c.get()}));
	}
	EXPECT_EQ(a->ListeningVectorCount(), 6u) << "an emptied list is used again";

	// told by type ascending, each listener before its own link of that type goes
	std::vector<DependenceType> ascending(std::begin(types), std::end(types));
	std::sort(ascending.begin(), ascending.end());
	// c has two listeners under each of six types, which makes 12 notices: a then b for the lowest
	// type, then the same pair for the next.
	c.reset();
	ASSERT_EQ(log.size(), 2 * ascending.size());
	for (std::size_t k = 0; k < ascending.size(); ++k) {
		SCOPED_TRACE(k);
		// Links of the types already handled are gone. At k = 2 the first two types have been
		// removed and four are left, for a and b alike.
		const std::vector<DependenceType> left(ascending.begin() + static_cast<std::ptrdiff_t>(k), ascending.end());
		EXPECT_EQ(log[2 * k].listener, a.get());
		EXPECT_EQ(log[2 * k].stillListening, left);
		EXPECT_EQ(log[2 * k + 1].listener, b.get());
		EXPECT_EQ(log[2 * k + 1].stillListening, left);
	}
	// Only the links to c went away; a still listens to b under every one of the types.
	for (const DependenceType t : types)
		EXPECT_EQ(a->GetListening(t), std::vector<CObject*>{b.get()});
}

TEST_F(CObjectTest, ABatchOfDependencesLinksAsOneByOneAndUnlinksInOnePass)
{
	// more objects than the batch reads ahead, out of order, one twice and a null among them
	auto batch = Make();
	auto single = Make();
	std::vector<std::unique_ptr<Probe>> objects;
	for (int i = 0; i < 40; ++i)
		objects.push_back(Make());
	std::vector<CObject*> given;
	// 17 and 40 share no factor, so the indices 0, 17, 34, 11, 28 and so on visit each object
	// exactly once, out of order.
	for (int i = 0; i < 40; ++i)
		given.push_back(objects[static_cast<std::size_t>((i * 17) % 40)].get());
	// objects[3] already stands at index 19, since 19 * 17 = 323 and 323 % 40 = 3, so its second
	// copy lands right behind it.
	given.insert(given.begin() + 20, objects[3].get());
	given.insert(given.begin() + 5, nullptr);
	batch->AddDeathDependences(given, DependenceType::Selection);
	// The same input goes in one by one, including the null and the duplicate, which a single add
	// has to ignore as well.
	for (CObject* obj : given)
		single->AddDeathDependence(obj, DependenceType::Selection);

	// The objects were made in this order, so it is also the order of their sync ids.
	std::vector<CObject*> sorted;
	for (const auto& o : objects)
		sorted.push_back(o.get());
	EXPECT_EQ(batch->GetListening(DependenceType::Selection), sorted);
	EXPECT_EQ(single->GetListening(DependenceType::Selection), sorted);
	// batch was created before single and therefore comes first among the listeners of each
	// object.
	for (const auto& o : objects)
		ASSERT_EQ(o->GetListeners(DependenceType::Selection), (std::vector<CObject*>{batch.get(), single.get()}));

	batch->DeleteDeathDependences(DependenceType::Selection);
	EXPECT_TRUE(batch->GetListening(DependenceType::Selection).empty());
	for (const auto& o : objects)
		ASSERT_EQ(o->GetListeners(DependenceType::Selection), std::vector<CObject*>{single.get()});
	objects[7].reset();
	ASSERT_EQ(log.size(), 1u) << "only the listener left is told";
	EXPECT_EQ(log[0].listener, single.get());
}

TEST_F(CObjectTest, DependenceChangesOnADyingObjectAreIgnored)
{
	auto listener = Make();
	auto other = Make();
	auto dying = Make();
	listener->AddDeathDependence(dying.get(), DependenceType::WeaponTarget);
	// Runs inside the destructor of the dying object, which already reports itself as detached.
	// Deleting the link, adding another to it and adding one from it must all have no effect,
	// because the destructor is still working through its lists.
	listener->onDied = [&](CObject* obj) {
		EXPECT_TRUE(obj->IsDetached());
		listener->DeleteDeathDependence(obj, DependenceType::WeaponTarget);
		EXPECT_EQ(listener->GetListening(DependenceType::WeaponTarget).size(), 1u) << "the handler changes nothing";
		listener->AddDeathDependence(obj, DependenceType::Attacker);
		obj->AddDeathDependence(other.get(), DependenceType::Attacker);
	};
	dying.reset();
	EXPECT_TRUE(listener->GetListening(DependenceType::WeaponTarget).empty()) << "the destructor removed the link";
	EXPECT_TRUE(listener->GetListening(DependenceType::Attacker).empty());
	EXPECT_TRUE(other->GetListeners(DependenceType::Attacker).empty());
}

TEST_F(CObjectTest, DestroyingAListenerUnlinksItSilently)
{
	auto listener = Make();
	auto target = Make();
	listener->AddDeathDependence(target.get(), DependenceType::Transporter);
	listener->AddDeathDependence(target.get(), DependenceType::Transportee);
	// Only the death of a target causes notices. A dying listener just takes itself out of the
	// target's lists, for each type it used.
	listener.reset();
	EXPECT_TRUE(log.empty());
	EXPECT_TRUE(target->GetListeners(DependenceType::Transporter).empty());
	EXPECT_TRUE(target->GetListeners(DependenceType::Transportee).empty());
}

TEST_F(CObjectTest, AHandlerMayDestroyAnotherListenerOfTheDyingObject)
{
	auto dying = Make();
	auto first = Make();
	auto second = Make();
	first->AddDeathDependence(dying.get(), DependenceType::Attacker);
	second->AddDeathDependence(dying.get(), DependenceType::Attacker);
	// first has the lower sync id and is told first. Its handler destroys second, which removes
	// itself from the lists of the dying object while that object is still sending notices. The
	// destructor must therefore not go on to a listener it noted earlier; one log entry shows that
	// it did not.
	first->onDied = [&](CObject*) { second.reset(); };
	dying.reset();
	ASSERT_EQ(log.size(), 1u);
	EXPECT_EQ(log[0].listener, first.get());
}
