/*
 * Checks the static list of input receivers: who is asked first, who is drawn last, what happens
 * to the slots of destroyed receivers, and which receiver is found under a pixel. Small recording
 * and covering receivers stand in for real panels, and constructing or destroying them is what
 * changes the list. The fixture replaces the hooks that supply the documents bridge, the Lua
 * bridge and the view geometry, so tests steer those through variables. The list and the active
 * receiver are shared by the whole program, so tests compact the list when they are done.
 */
#include "Interface/UI/InputReceiver.h"

#include "System/InstalledHooks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {
// Writes its calls into a log shared with the other receivers, so the order of entries shows the
// order of calls. KeyPressed returns false, leaving the key unhandled. The log is held by
// reference and must outlive the receiver.
class CNamedReceiver : public CInputReceiver {
public:
	CNamedReceiver(std::string name, Where where, std::vector<std::string>& log)
	    : CInputReceiver(where), name(std::move(name)), log(log)
	{
	}
	bool KeyPressed(int, int, bool) override
	{
		log.push_back("key " + name);
		return false;
	}
	void Draw() override { log.push_back("draw " + name); }

	std::string name;
	std::vector<std::string>& log;
};

/// Covers the pixels with x below `edge`.
class CCoveringReceiver : public CInputReceiver {
public:
	CCoveringReceiver(Where where, int edge) : CInputReceiver(where), edge(edge) {}
	bool IsAbove(int x, int) override { return x < edge; }
	int edge;
};

// The hooks installed by the fixture read these variables on each call, so a test can change a
// bridge or the view by assignment, without installing anything again.
CInputReceiver* documentsBridge = nullptr;
CInputReceiver* luaBridge = nullptr;
SReceiverViewGeometry view;

/// Installs the recorders and puts back what it found.
class InputReceiverHooks : public ::testing::Test {
protected:
	void SetUp() override
	{
		// Both sets are saved before either is replaced, so that TearDown can restore what was
		// there.
		savedDocuments = InstalledHooks<SReceiverDocumentsHooks>();
		saved = InstalledHooks<SInputReceiverHooks>();
		documentsBridge = nullptr;
		luaBridge = nullptr;
		view = {};
		InstallHooks(SReceiverDocumentsHooks{[] { return documentsBridge; }});
		SInputReceiverHooks hooks;
		hooks.luaBridge = [] { return luaBridge; };
		hooks.viewGeometry = [] { return view; };
		InstallHooks(hooks);
	}
	void TearDown() override
	{
		InstallHooks(savedDocuments);
		InstallHooks(saved);
		CInputReceiver::CollectGarbage();
	}
	SReceiverDocumentsHooks savedDocuments;
	SInputReceiverHooks saved;
};
} // namespace

TEST(InputReceiver, FrontIsAskedFirstAndDrawnLast)
{
	std::vector<std::string> log;
	{
		// FRONT inserts at the head and BACK at the end, so the list becomes B, A, C. Keys follow
		// that order; drawing runs the other way, so B, asked first, ends up on top. The unlisted
		// receiver takes no slot.
		CNamedReceiver a("A", CInputReceiver::FRONT, log);
		CNamedReceiver b("B", CInputReceiver::FRONT, log);
		CNamedReceiver c("C", CInputReceiver::BACK, log);
		CNamedReceiver hidden("U", CInputReceiver::UNLISTED, log);
		for (CInputReceiver* receiver : CInputReceiver::GetReceivers()) {
			if (receiver != nullptr)
				receiver->KeyPressed(0, 0, false);
		}
		CInputReceiver::DrawReceivers();
		EXPECT_EQ(log, (std::vector<std::string>{"key B", "key A", "key C", "draw C", "draw A", "draw B"}));
		EXPECT_EQ(CInputReceiver::GetReceivers().size(), 3u);

		// Left pointing at a receiver about to be destroyed: its destructor has to clear the
		// pointer.
		CInputReceiver::activeReceiver = &b;
	}
	// Gone receivers leave empty slots until the list is compacted.
	EXPECT_EQ(CInputReceiver::activeReceiver, nullptr);
	EXPECT_EQ(CInputReceiver::GetReceivers().size(), 3u);
	// All three slots are empty here, so drawing must skip null entries.
	CInputReceiver::DrawReceivers();
	CInputReceiver::CollectGarbage();
	EXPECT_TRUE(CInputReceiver::GetReceivers().empty());

	CInputReceiver base(CInputReceiver::UNLISTED);
	EXPECT_FALSE(base.KeyPressed(1, 1, false));
	EXPECT_FALSE(base.MousePress(1, 1, 1));
	EXPECT_FALSE(base.IsAbove(1, 1));
	EXPECT_EQ(base.GetTooltip(1, 1), "No tooltip defined");
}

TEST_F(InputReceiverHooks, ReceiverAtAsksDocumentsThenLuaThenTheListFromTheFront)
{
	std::vector<std::string> log;
	// The list order becomes plain, front, back. At x = 10 both covering receivers match and the
	// front one wins; at x = 200 only the back one (200 < 300) is left.
	CCoveringReceiver back(CInputReceiver::BACK, 300);
	CCoveringReceiver front(CInputReceiver::FRONT, 100);
	CNamedReceiver plain("P", CInputReceiver::FRONT, log); // never above anything
	CCoveringReceiver unlisted(CInputReceiver::UNLISTED, 1000);
	CCoveringReceiver lua(CInputReceiver::UNLISTED, 50);
	CNamedReceiver documents("D", CInputReceiver::UNLISTED, log);

	EXPECT_EQ(CInputReceiver::GetReceiverAt(10, 0), &front);
	EXPECT_EQ(CInputReceiver::GetReceiverAt(200, 0), &back);
	// only an unlisted receiver other than the LuaUI bridge covers it
	EXPECT_EQ(CInputReceiver::GetReceiverAt(500, 0), nullptr);

	luaBridge = &lua;
	// The Lua bridge comes before the list, but only where it covers the pixel: 10 < 50 gives the
	// bridge, while 60 falls through to the front receiver.
	EXPECT_EQ(CInputReceiver::GetReceiverAt(10, 0), &lua);
	EXPECT_EQ(CInputReceiver::GetReceiverAt(60, 0), &front);

	// the documents take every pixel while the pointer is on one of them
	documentsBridge = &documents;
	// This receiver does not override IsAbove, whose default is false, and is returned all the
	// same. A non-null documents bridge wins without being asked, even over the Lua bridge that
	// also covers x = 10.
	EXPECT_EQ(CInputReceiver::GetReceiverAt(10, 0), &documents);
	EXPECT_EQ(CInputReceiver::GetReceiverAt(500, 0), &documents);
	documentsBridge = nullptr;

	// an emptied slot is skipped
	{
		// Takes the head of the list and covers x = 200 until the block ends. Its slot then stays
		// in the list as null, and the search has to pass over it to reach the back receiver.
		CCoveringReceiver gone(CInputReceiver::FRONT, 400);
		EXPECT_EQ(CInputReceiver::GetReceiverAt(200, 0), &gone);
	}
	EXPECT_EQ(CInputReceiver::GetReceiverAt(200, 0), &back);
}

TEST_F(InputReceiverHooks, InBoxIsStrictOnEverySide)
{
	const CInputReceiver receiver(CInputReceiver::UNLISTED);
	const TRectangle<float> box(0.25f, 0.5f, 0.75f, 1.0f);
	struct Case {
		float x, y;
		bool inside;
	};
	// Points exactly on an edge count as outside. The pair 0.2500001 and 0.9999999 lies just
	// within two edges and is still distinct from them as floats.
	for (const Case c : {Case{0.5f, 0.75f, true}, Case{0.25f, 0.75f, false}, Case{0.75f, 0.75f, false},
	                     Case{0.5f, 0.5f, false}, Case{0.5f, 1.0f, false}, Case{0.2500001f, 0.9999999f, true},
	                     Case{0.1f, 0.75f, false}, Case{0.5f, 1.5f, false}}) {
		EXPECT_EQ(receiver.InBox(c.x, c.y, box), c.inside) << c.x << ", " << c.y;
	}
}

TEST_F(InputReceiverHooks, ViewFractionsCountFromTheViewsBottomLeft)
{
	// a view of 800x400 at (100, 50) in the window
	view = {.posX = 100, .posY = 50, .sizeX = 800, .sizeY = 400};
	struct Case {
		int pixel;
		float x, y;
	};
	// X is (pixel - posX) / sizeX, so 500 gives 400 / 800 = 0.5. Y is turned over, 1 - (pixel -
	// posY) / sizeY, so 100 gives 1 - 50 / 400 = 0.875. Pixels outside the view are not clamped:
	// 900 gives a Y of -1.125.
	for (const Case c : {Case{100, 0.0f, 0.875f}, Case{500, 0.5f, -0.125f}, Case{900, 1.0f, -1.125f},
	                     Case{450, 0.4375f, 0.0f}, Case{50, -0.0625f, 1.0f}}) {
		EXPECT_FLOAT_EQ(CInputReceiver::ViewFractionX(c.pixel), c.x) << c.pixel;
		EXPECT_FLOAT_EQ(CInputReceiver::ViewFractionY(c.pixel), c.y) << c.pixel;
	}
	// a view without size (no window yet) gives no fraction rather than infinities
	view = {};
	// With a size of 0 the division has no usable result, so both functions must return 0.
	EXPECT_EQ(CInputReceiver::ViewFractionX(10), 0.0f);
	EXPECT_EQ(CInputReceiver::ViewFractionY(10), 0.0f);
}
