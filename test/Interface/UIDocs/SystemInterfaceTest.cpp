// The system interface the document library calls back: translations, path
// joining and its record, the log levels, cursors and the clipboard.
#include "Interface/UIDocs/SystemInterface.h"

#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

namespace {
// Exercises RmlSystemInterface directly, with no document or context loaded. Every test builds its
// own system object, so translations, recorded paths, the cursor and the clipboard start fresh
// each time. The clipboard test swaps in a fake that reads and writes a string owned by the test,
// which lets both directions be checked without a desktop.
class CFakeClipboard : public RmlGui::IClipboard {
public:
	// Borrows the string, so it must outlive every SetText and GetText call.
	explicit CFakeClipboard(std::string* board) : board(board) {}
	void SetText(const std::string& text) override { *board = text; }
	std::string GetText() override { return *board; }

private:
	std::string* board;
};
} // namespace

TEST(RmlSystemInterface, TranslatesOnlyWhatTheTableHolds)
{
	RmlSystemInterface system;
	std::string out;
	EXPECT_EQ(system.TranslateString(out, "Attack"), 0) << "no table: passed through";
	EXPECT_EQ(out, "Attack");

	// The interface is handed the address of this local table, so the test unregisters it with
	// nullptr before ending.
	TranslationTable table = {{"Attack", "Angriff"}};
	system.SetTranslationTable(&table);
	EXPECT_EQ(system.TranslateString(out, "Attack"), 1);
	EXPECT_EQ(out, "Angriff");
	EXPECT_EQ(system.TranslateString(out, "Move"), 0);
	EXPECT_EQ(out, "Move");
	system.SetTranslationTable(nullptr);
	EXPECT_EQ(system.TranslateString(out, "Attack"), 0);
}

TEST(RmlSystemInterface, JoinedPathsAreRecordedPerDocumentInOrder)
{
	RmlSystemInterface system;
	EXPECT_TRUE(system.GetDocumentPathRequests("ui/never.rml").empty());

	std::string out;
	system.JoinPath(out, "ui/menu/main.rml", "icons/a.png");
	EXPECT_EQ(out, "ui/menu/icons/a.png");
	// Joined against the document's folder, this is ui/menu/../b.svg, which collapses to ui/b.svg.
	system.JoinPath(out, "ui/menu/main.rml", "../b.svg");
	system.JoinPath(out, "ui/menu/main.rml", "../b.svg");
	system.JoinPath(out, "ui/other.rml", "c.png");
	EXPECT_EQ(system.GetDocumentPathRequests("ui/menu/main.rml"),
	          (std::vector<std::string>{"ui/menu/icons/a.png", "ui/b.svg", "ui/b.svg"}))
	    << "duplicates kept";
	system.ClearDocumentPathRequests("ui/menu/main.rml");
	EXPECT_TRUE(system.GetDocumentPathRequests("ui/menu/main.rml").empty());
	EXPECT_EQ(system.GetDocumentPathRequests("ui/other.rml").size(), 1u);
	system.Reset();
	EXPECT_TRUE(system.GetDocumentPathRequests("ui/other.rml").empty());
}

TEST(RmlSystemInterface, LogTypesMapToEngineLevelsAndDebugLinesAreDropped)
{
	RmlSystemInterface system;
	const struct {
		Rml::Log::Type type;
		int level; // 0: not logged
	} cases[] = {
	    {Rml::Log::LT_ERROR, 50},  {Rml::Log::LT_WARNING, 40}, {Rml::Log::LT_INFO, 30},
	    {Rml::Log::LT_ALWAYS, 30}, {Rml::Log::LT_ASSERT, 0},   {Rml::Log::LT_DEBUG, 0},
	};
	for (const auto& c : cases) {
		// A new capture for each case keeps earlier messages out of the count below.
		CLogCapture log;
		// The result is true even for the types that are dropped, so it says nothing about whether
		// a line was logged.
		EXPECT_TRUE(system.LogMessage(c.type, "a message"));
		const auto records = log.Records();
		if (c.level == 0) {
			EXPECT_TRUE(records.empty()) << c.type;
			continue;
		}
		ASSERT_EQ(records.size(), 1u) << c.type;
		EXPECT_EQ(records[0].level, c.level);
		EXPECT_NE(records[0].text.find("[RmlUi] a message"), std::string::npos) << records[0].text;
	}
}

TEST(RmlSystemInterface, CursorsFollowTheirAliasesAndTheClipboardGoesThroughItsInterface)
{
	RmlSystemInterface system;
	system.SetMouseCursor("pointer");
	EXPECT_EQ(system.GetMouseCursor(), "pointer");
	system.SetMouseCursorAlias("pointer", "cursornormal");
	// The name is set again after the alias is registered, so the alias is looked up by this call.
	system.SetMouseCursor("pointer");
	EXPECT_EQ(system.GetMouseCursor(), "cursornormal");
	system.SetMouseCursor("move");
	EXPECT_EQ(system.GetMouseCursor(), "move");

	std::string board = "before";
	// The system owns the fake, but the fake only points at board, which stays with the test.
	system.SetClipboard(std::make_unique<CFakeClipboard>(&board));
	std::string text;
	system.GetClipboardText(text);
	EXPECT_EQ(text, "before");
	system.SetClipboardText("after");
	EXPECT_EQ(board, "after");
}

TEST(RmlSystemInterface, ElapsedTimeRunsInSeconds)
{
	RmlSystemInterface system;
	const double t0 = system.GetElapsedTime();
	EXPECT_GE(t0, 0.0);
	EXPECT_GE(system.GetElapsedTime(), t0);
	// The bound is loose so that a slow machine still passes.
	EXPECT_LT(system.GetElapsedTime() - t0, 60.0);
}
