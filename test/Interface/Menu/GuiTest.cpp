// The toolkit's root and element base: the queued additions and removals, the
// raise of a handled element, events reaching later handlers, and the
// conversion between pixels and view units.
#include "Interface/Menu/agui/Gui.h"

#include "Interface/Input/InputHandler.h"
#include "Interface/Menu/agui/GuiElement.h"
#include "MenuTestEnv.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace menutest;

namespace {
/// Takes every button press over it; runs its destructor hook when deleted.
class CProbe : public agui::GuiElement {
public:
	explicit CProbe(std::vector<const CProbe*>* handled = nullptr) : handled(handled) {}
	~CProbe() override
	{
		if (onDelete)
			onDelete();
	}
	std::function<void()> onDelete;
	int events = 0;

protected:
	bool HandleEventSelf(const SDL_Event& event) override
	{
		++events;
		if (event.type != SDL_MOUSEBUTTONDOWN || !MouseOver(event.button.x, event.button.y))
			return false;
		if (handled != nullptr)
			handled->push_back(this);
		return true;
	}

private:
	std::vector<const CProbe*>* handled;
};

CProbe* Probe(float x, float y, float w, float h)
{
	auto* probe = new CProbe();
	probe->SetPos(x, y);
	probe->SetSize(w, h);
	return probe;
}

class GuiTest : public MenuTest {};
} // namespace

TEST_F(GuiTest, QueuedAdditionsAndRemovals)
{
	CProbe* early = Probe(0.0f, 0.0f, 1.0f, 1.0f);
	agui::gui->AddElement(early);
	agui::gui->RmElement(early);
	agui::gui->Clean();
	EXPECT_EQ(agui::gui->NumElements(), 1u) << "a removal before the element is listed is ignored";

	CProbe* twice = Probe(0.0f, 0.0f, 0.5f, 0.5f);
	agui::gui->AddElement(twice, true);
	agui::gui->AddElement(twice, false);
	agui::gui->Clean();
	EXPECT_EQ(agui::gui->NumElements(), 2u) << "a second addition of one element is skipped";
	// Placed as the first call asked: at the back, so the other element is the front one.
	EXPECT_TRUE(agui::gui->MouseOverElement(early, 10, 790));

	bool deleted = false;
	early->onDelete = [&deleted] { deleted = true; };
	agui::gui->RmElement(early);
	EXPECT_FALSE(deleted) << "removal waits for Clean";
	agui::gui->Clean();
	EXPECT_TRUE(deleted);
	EXPECT_EQ(agui::gui->NumElements(), 1u);

	// A window opened and closed between two Cleans (two events of one frame)
	// must not stay behind, listed and acting for an owner that forgot it.
	CProbe* brief = Probe(0.0f, 0.0f, 1.0f, 1.0f);
	bool briefDeleted = false;
	brief->onDelete = [&briefDeleted] { briefDeleted = true; };
	agui::gui->AddElement(brief);
	agui::gui->DiscardElement(brief);
	agui::gui->Clean();
	EXPECT_TRUE(briefDeleted);
	EXPECT_EQ(agui::gui->NumElements(), 1u);
}

TEST_F(GuiTest, RemovalsQueuedByDestructorsGoInTheSameClean)
{
	CProbe* first = Probe(0.0f, 0.0f, 0.1f, 0.1f);
	CProbe* second = Probe(0.2f, 0.2f, 0.1f, 0.1f);
	auto* child = new CProbe();
	second->AddChild(child);
	agui::gui->AddElement(first);
	agui::gui->AddElement(second);
	agui::gui->Clean();

	bool childDeleted = false;
	child->onDelete = [&childDeleted] { childDeleted = true; };
	first->onDelete = [second] { agui::gui->RmElement(second); };
	agui::gui->RmElement(first);
	agui::gui->Clean();
	EXPECT_EQ(agui::gui->NumElements(), 0u);
	EXPECT_TRUE(childDeleted) << "a deleted element takes its subtree along";
}

TEST_F(GuiTest, HandledPressRaisesOnlyNonBackgroundElements)
{
	std::vector<const CProbe*> handled;
	auto* back = new CProbe(&handled);
	back->SetSize(1.0f, 1.0f);
	auto* lower = new CProbe(&handled);
	lower->SetPos(0.1f, 0.1f);
	lower->SetSize(0.5f, 0.5f);
	auto* upper = new CProbe(&handled);
	upper->SetPos(0.4f, 0.4f);
	upper->SetSize(0.5f, 0.5f);
	agui::gui->AddElement(back, true);
	agui::gui->AddElement(lower);
	agui::gui->AddElement(upper);

	// Only the lower window lies under (0.2, 0.2): it takes the press and comes to the front.
	Send(MouseButton(true, PixelX(0.2f), PixelY(0.2f)));
	ASSERT_EQ(handled, std::vector<const CProbe*>{lower});
	EXPECT_TRUE(agui::gui->MouseOverElement(lower, PixelX(0.5f), PixelY(0.5f)));

	// The background takes a press only nobody else is under; it stays at the back.
	Send(MouseButton(true, PixelX(0.05f), PixelY(0.95f)));
	EXPECT_EQ(handled.back(), back);
	EXPECT_TRUE(agui::gui->MouseOverElement(lower, PixelX(0.5f), PixelY(0.5f)));
	EXPECT_TRUE(agui::gui->MouseOverElement(upper, PixelX(0.8f), PixelY(0.8f)));
}

TEST_F(GuiTest, EveryEventGoesOnToLaterHandlers)
{
	CProbe* probe = Probe(0.0f, 0.0f, 1.0f, 1.0f);
	agui::gui->AddElement(probe);
	agui::gui->Clean();
	int later = 0;
	InputHandlerToken token = input.AddHandler([&later](const SDL_Event&) {
		++later;
		return true;
	});
	input.PushEvent(MouseButton(true, 10, 10));
	input.PushEvent(Key(SDLK_a));
	EXPECT_EQ(probe->events, 2);
	EXPECT_EQ(later, 2) << "the toolkit never reports an event as taken";
}

TEST_F(GuiTest, ElementQueuedForRemovalGetsNoEvents)
{
	CProbe* probe = Probe(0.0f, 0.0f, 1.0f, 1.0f);
	agui::gui->AddElement(probe);
	agui::gui->Clean();
	agui::gui->RmElement(probe);
	agui::gui->HandleEvent(MouseButton(true, 10, 10));
	EXPECT_EQ(probe->events, 0) << "a menu that already started a game must not start another";
	EXPECT_FALSE(agui::gui->MouseOverElement(probe, 10, 10));
}

TEST_F(GuiTest, PixelsAndViewUnits)
{
	EXPECT_FLOAT_EQ(agui::GuiElement::PixelToGlX(250), 0.25f);
	EXPECT_FLOAT_EQ(agui::GuiElement::PixelToGlY(200), 0.75f);
	EXPECT_FLOAT_EQ(agui::GuiElement::GlToPixelX(0.5f), 500.0f);
	EXPECT_FLOAT_EQ(agui::GuiElement::GlToPixelY(0.5f), 400.0f);
	agui::Gui::UpdateScreenGeometry(1000, 800, 100, 50);
	EXPECT_FLOAT_EQ(agui::GuiElement::PixelToGlX(350), 0.25f);
	EXPECT_FLOAT_EQ(agui::GuiElement::PixelToGlY(250), 0.75f);
	agui::Gui::UpdateScreenGeometry(ViewWidth, ViewHeight, 0, 0);

	agui::GuiElement box;
	box.SetPos(0.25f, 0.25f);
	box.SetSize(0.5f, 0.5f);
	struct Case {
		float x, y;
		bool inside;
		const char* why;
	} cases[] = {
	    {0.25f, 0.25f, true, "lower-left corner"}, {0.75f, 0.75f, true, "upper-right corner"},
	    {0.75f, 0.5f, true, "right edge"},         {0.7501f, 0.5f, false, "just right of it"},
	    {0.5f, 0.2499f, false, "just below it"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(box.MouseOver(c.x, c.y), c.inside);
	}
	agui::GuiElement point;
	point.SetPos(0.5f, 0.5f);
	EXPECT_TRUE(point.MouseOver(0.5f, 0.5f)) << "a zero-size element is under its own corner";
	EXPECT_FALSE(point.MouseOver(0.5f, 0.5001f));
}
