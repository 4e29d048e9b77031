/*
 * Exercises commands that keep up to eight parameters inline and move them all to a page of a
 * shared pool at the ninth, along with float conversion, the saved layout and the tags a queue
 * gives out. A command holds its page until it is destroyed or overwritten, so object lifetimes
 * decide which page index is handed out next. The shared pool keeps its state from test to test,
 * so tests on it compare with indices read at run time, while the test with its own pool can
 * expect fixed numbers. The save tests work on raw package bytes and depend on the exact field
 * order.
 */
#include "Records/Command.h"
#include "Sim/Units/CommandAI/CommandQueue.h"
#include "Sim/Units/CommandAI/CommandTestUtil.h"
#include "System/Exceptions.h"
#include "System/Threading/Threading.h"
#include "System/creg/CregTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <latch>
#include <limits>
#include <memory>
#include <set>
#include <thread>

namespace {
// Parameter i reads back as first + i. With n above 8 the returned command holds a page.
Command WithParams(int id, unsigned n, float first = 1.0f)
{
	Command c(id);
	for (unsigned i = 0; i < n; ++i)
		c.PushParam(first + float(i));
	return c;
}

TEST(CommandParamTest, FloatToIntConversionsOfUntrustedParameters)
{
	struct Case {
		float value;
		int32_t asInt;
		uint32_t asUInt;
	};
	const float inf = std::numeric_limits<float>::infinity();
	// Fractions are cut toward zero, while NaN, infinities and values outside the int32 range give
	// INT32_MIN. The unsigned form has the same bits as the signed one: -2.7 becomes -2, then
	// 0xFFFFFFFE. 2147483520 is the largest float below 2^31, so it is the last one that converts
	// normally.
	const Case cases[] = {
	    {std::nanf(""), INT32_MIN, 0x80000000u},
	    {inf, INT32_MIN, 0x80000000u},
	    {-inf, INT32_MIN, 0x80000000u},
	    {1e30f, INT32_MIN, 0x80000000u},
	    {-1e30f, INT32_MIN, 0x80000000u},
	    {2147483648.0f, INT32_MIN, 0x80000000u},
	    {-2147483648.0f, INT32_MIN, 0x80000000u},
	    {2147483520.0f, 2147483520, 2147483520u},
	    {-1.0f, -1, 0xFFFFFFFFu},
	    {2.7f, 2, 2u},
	    {-2.7f, -2, 0xFFFFFFFEu},
	    {16777215.0f, 16777215, 16777215u},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.value);
		EXPECT_EQ(CommandParam::ToInt(c.value), c.asInt);
		EXPECT_EQ(CommandParam::ToUInt(c.value), c.asUInt);
	}
}

TEST(CommandTest, DefaultsAndParameterAccess)
{
	const Command def;
	EXPECT_EQ(def.id[0], 0);
	EXPECT_EQ(def.id[1], -1);
	EXPECT_EQ(def.GetTimeOut(), 2147483647);
	EXPECT_EQ(def.GetPageIndex(), Command::NoPage);

	Command c = WithParams(CMD_MOVE, 8);
	EXPECT_EQ(c.GetPageIndex(), Command::NoPage) << "eight parameters stay inline";
	// Index 8 is one past the end. Reading gives 0 or a null pointer, and writing is refused
	// without adding a parameter.
	EXPECT_EQ(c.GetParam(8), 0.0f);
	EXPECT_EQ(c.GetParams(8), nullptr);
	EXPECT_FALSE(c.SetParam(8, 5.0f));
	EXPECT_EQ(c.GetNumParams(), 8u);

	c.PushParam(9.0f);
	ASSERT_NE(c.GetPageIndex(), Command::NoPage) << "the ninth moves all of them into a page";
	EXPECT_EQ(cmdParamsPool.GetPage(c.GetPageIndex()).size(), 9u);
	for (const float inlineValue : c.params)
		EXPECT_EQ(inlineValue, 0.0f);
	for (unsigned i = 0; i < 9; ++i)
		EXPECT_EQ(c.GetParam(i), float(i + 1));
	EXPECT_TRUE(c.SetParam(8, 42.0f));
	EXPECT_EQ(c.GetParam(8), 42.0f);
}

TEST(CommandTest, CopiesNeverSharePagesAndReleasedPagesComeBackEmpty)
{
	// Held by pointer so that the source can be destroyed midway, while the copy lives on.
	auto big = std::make_unique<Command>(WithParams(CMD_MOVE, 40));
	Command copy(*big);
	ASSERT_NE(copy.GetPageIndex(), Command::NoPage);
	EXPECT_NE(copy.GetPageIndex(), big->GetPageIndex());
	const unsigned released = big->GetPageIndex();
	big.reset();
	for (unsigned i = 0; i < 40; ++i)
		ASSERT_EQ(copy.GetParam(i), float(i + 1)) << "destroying the source leaves the copy intact";

	// The released page held 40 values. Had it not been emptied, its size would now be 49 instead
	// of 9.
	const Command next = WithParams(CMD_MOVE, 9, 100.0f);
	EXPECT_EQ(next.GetPageIndex(), released) << "the released page is handed out next";
	EXPECT_EQ(cmdParamsPool.GetPage(released).size(), 9u) << "and starts empty";

	Command small = WithParams(CMD_STOP, 3);
	const unsigned held = copy.GetPageIndex();
	copy = small;
	EXPECT_EQ(copy.GetPageIndex(), Command::NoPage);
	EXPECT_EQ(copy.GetNumParams(), 3u);
	// The pool hands out the page released last, so getting this index again shows that the
	// assignment returned it.
	EXPECT_EQ(WithParams(CMD_MOVE, 9).GetPageIndex(), held) << "assignment gave the page back";
}

TEST(CommandTest, PagesAreHandedOutFromTheTopAndTheTableDoubles)
{
	// The pool is shared by the whole program: count from what earlier tests left behind. A deque
	// holds the commands in place (moving a command copies it, which would take more pages).
	std::deque<Command> held;
	const auto hold = [&held]() {
		held.emplace_back(CMD_MOVE);
		for (int i = 0; i < 9; ++i)
			held.back().PushParam(float(i));
	};
	// Uses up every free page, so the next command forces the table to grow.
	while (cmdParamsPool.NumFreePages() > 0)
		hold();
	const std::size_t fullSize = cmdParamsPool.NumPages();
	hold();
	// The 256 covers a table that is still empty, as when this test runs alone. Otherwise the size
	// doubles: 256 pages become 512, and index 511 comes first.
	EXPECT_EQ(cmdParamsPool.NumPages(), std::max<std::size_t>(256, fullSize * 2));
	EXPECT_EQ(held.back().GetPageIndex(), cmdParamsPool.NumPages() - 1) << "the highest new index comes first";
	std::vector<unsigned> indices;
	for (const Command& c : held)
		indices.push_back(c.GetPageIndex());
	std::sort(indices.begin(), indices.end());
	EXPECT_EQ(std::adjacent_find(indices.begin(), indices.end()), indices.end()) << "no page is held twice";
}

TEST(CommandTest, ThreadsBuildingPagedCommandsNeverShareAPage)
{
	constexpr int NumThreads = 4;
	constexpr int PerThread = 300; // enough for the table to grow while others read pages
	std::latch start(NumThreads);
	// Without this second latch a thread could finish early and release its pages. Another thread
	// could then rightly take them, and the set below would hold fewer than 1200 indices.
	std::latch recorded(NumThreads);
	// Each thread writes only to the elements at its own t, and they are read after the joins, so
	// no lock is needed.
	std::vector<std::vector<unsigned>> held(NumThreads);
	std::vector<int> wrongValues(NumThreads, 0);
	std::vector<std::thread> threads;
	for (int t = 0; t < NumThreads; ++t) {
		threads.push_back(Threading::CreateNewThread([&, t] {
			std::deque<Command> mine;
			start.arrive_and_wait();
			for (int i = 0; i < PerThread; ++i) {
				mine.emplace_back(CMD_MOVE);
				// Values carry the thread number, for example 2009 for parameter 9 of thread 2, so
				// a write from another thread would show.
				for (int p = 0; p < 10; ++p)
					mine.back().PushParam(float(t * 1000 + p));
			}
			for (const Command& c : mine) {
				held[t].push_back(c.GetPageIndex());
				wrongValues[t] += (c.GetParam(9) != float(t * 1000 + 9)) ? 1 : 0;
			}
			// Pages go back only once every thread has noted its own.
			recorded.arrive_and_wait();
		}));
	}
	for (std::thread& th : threads)
		th.join();
	std::set<unsigned> all;
	for (int t = 0; t < NumThreads; ++t) {
		EXPECT_EQ(wrongValues[t], 0);
		all.insert(held[t].begin(), held[t].end());
	}
	EXPECT_EQ(all.size(), std::size_t(NumThreads * PerThread)) << "no page went to two commands";
}

TEST(CommandTest, FreshPoolHandsOut255Then254)
{
	TCommandParamsPool<float, 256, 32> pool;
	EXPECT_EQ(pool.AcquirePage(), 255u);
	EXPECT_EQ(pool.AcquirePage(), 254u);
	pool.ReleasePage(255);
	EXPECT_EQ(pool.AcquirePage(), 255u);
	EXPECT_GE(pool.GetPage(255).capacity(), 32u);
	// With the two pages already held, these 254 take the last of the 256, and the table has not
	// grown yet.
	for (int i = 0; i < 254; ++i)
		pool.AcquirePage();
	EXPECT_EQ(pool.NumPages(), 256u);
	EXPECT_EQ(pool.AcquirePage(), 511u) << "the 257th page doubles the table";
	EXPECT_EQ(pool.NumPages(), 512u);
}

// Appends the float as it lies in memory, so the result is little-endian only on a host that is.
void AppendLE(creg_test::Bytes& b, float v)
{
	uint8_t raw[4];
	std::memcpy(raw, &v, 4);
	b.insert(b.end(), raw, raw + 4);
}

TEST(CommandTest, SaveLayoutOfTwelveParametersByteForByte)
{
	Command c = WithParams(CMD_MOVE, 12, 0.5f);
	c.SetAiCommandID(7);
	c.SetTimeOut(300);
	c.SetTag(5);
	c.SetOpts(SHIFT_KEY | ALT_KEY);
	const creg_test::Bytes data = creg_test::DataSection(creg_test::SavePackage(c));

	// Integers are stored in 7-bit groups, low group first. AC 02 is the time-out, 0x2C + 2 * 128
	// = 300, and A0 01 is the option bits, 0x20 + 128 = 160. Smaller values take one byte each.
	creg_test::Bytes expected = {10, 7, 0xAC, 0x02, 0, 0, 0, 0, 12, 5, 0xA0, 0x01};
	expected.insert(expected.end(), 32, 0);
	for (unsigned i = 0; i < 12; ++i)
		AppendLE(expected, 0.5f + float(i));
	EXPECT_EQ(data, expected) << "ids, time-out, 4 zero bytes, count, tag, options, 32 zero bytes, raw floats";

	Loaded<Command> loaded(creg_test::LoadPackage<Command>(creg_test::SavePackage(c)));
	ASSERT_NE(loaded, nullptr);
	EXPECT_EQ(loaded->GetNumParams(), 12u);
	EXPECT_NE(loaded->GetPageIndex(), Command::NoPage);
	EXPECT_NE(loaded->GetPageIndex(), c.GetPageIndex()) << "a loaded command takes a page of its own";
	for (unsigned i = 0; i < 12; ++i)
		EXPECT_EQ(loaded->GetParam(i), 0.5f + float(i));
	EXPECT_EQ(loaded->GetAiCommandID(), 7);
	EXPECT_EQ(loaded->GetTag(), 5u);
}

TEST(CommandTest, LoadedParameterCountIsBoundByTheBytesLeft)
{
	Command c = WithParams(CMD_MOVE, 2);
	creg_test::Bytes bytes = creg_test::SavePackage(c);
	// The count follows the ids (10, then -1 in five bytes), the time-out (five bytes) and the
	// four ignored bytes.
	const std::size_t countAt = creg_test::DataStart(bytes) + 1 + 5 + 5 + 4;
	ASSERT_EQ(bytes[countAt], 2);
	// 0x7F is the largest value that still fits one byte, so the bytes after the count keep their
	// places. The claimed floats would need 508 bytes.
	bytes[countAt] = 0x7F; // 127 floats, far more than the package holds
	EXPECT_THROW(Loaded<Command>(creg_test::LoadPackage<Command>(bytes)), content_error);
}

TEST(CommandQueueTest, TagsWrapToOneAndContinueAfterReload)
{
	CCommandQueue q;
	// Tags follow the order of insertion, not the position: the command pushed to the front second
	// gets tag 2.
	q.push_back(Command(CMD_MOVE));
	q.push_front(Command(CMD_STOP));
	EXPECT_EQ(q.back().GetTag(), 1u);
	EXPECT_EQ(q.front().GetTag(), 2u);

	Command tagged(CMD_WAIT);
	tagged.SetTag(99);
	// Leaves one tag before the limit, so the next insertion gets 16777215 and the one after it
	// wraps. The limit is 2^24 - 1, and a float holds every whole number up to 2^24 exactly.
	q.SetTagCounter(CCommandQueue::MaxTag - 1);
	q.insert(q.begin() + 1, tagged);
	EXPECT_EQ(q[1].GetTag(), 16777215u) << "the given tag is replaced";
	EXPECT_EQ(tagged.GetTag(), 99u);
	q.push_back(Command(CMD_MOVE));
	EXPECT_EQ(q.back().GetTag(), 1u) << "after 16777215 comes 1, never 0";
	EXPECT_EQ(float(CCommandQueue::MaxTag), 16777215.0f) << "every tag survives a float parameter";

	q.pop_front();
	EXPECT_EQ(q.GetTagCounter(), 1) << "removing never changes the counter";

	Loaded<CCommandQueue> loaded(creg_test::LoadPackage<CCommandQueue>(creg_test::SavePackage(q)));
	ASSERT_NE(loaded, nullptr);
	ASSERT_EQ(loaded->size(), q.size());
	for (std::size_t i = 0; i < q.size(); ++i) {
		EXPECT_EQ((*loaded)[i].GetTag(), q[i].GetTag());
		EXPECT_EQ((*loaded)[i].GetID(), q[i].GetID());
	}
	// The saved counter was 1. A counter that restarted at 0 on loading would give tag 1 again,
	// which a command in the queue already has.
	loaded->push_back(Command(CMD_MOVE));
	EXPECT_EQ(loaded->back().GetTag(), 2u) << "tags continue from the saved counter";
}
} // namespace
