// Loading documents: the header's scripts and sheets in order, paths joined
// to the document, text through translation, markup decoding and its bounds,
// and `on<event>` attributes through the listener instancer.
#include "UidocTestSupport.h"

#include "lib/uidoc/ElementInstancer.h"
#include "lib/uidoc/ElementText.h"
#include "lib/uidoc/Factory.h"
#include "lib/uidoc/StringUtilities.h"

using namespace uidoctest;

namespace {
struct ScriptCall {
	std::string kind, content, path;
	int line;
};
// The instancer makes the documents, not the test, so they find the fixture's vector through this
// pointer. SetUp has to set it before a document loads, since the two script methods use it
// without a check.
std::vector<ScriptCall>* scriptJournal = nullptr;

// Writes scripts down instead of running them. The inherited constructors let the generic
// instancer build it like a plain document.
class ScriptDocument : public Rml::ElementDocument {
public:
	using Rml::ElementDocument::ElementDocument;
	void LoadInlineScript(const std::string& content, const std::string& path, int line) override
	{
		scriptJournal->push_back({"inline", content, path, line});
	}
	void LoadExternalScript(const std::string& path) override { scriptJournal->push_back({"external", "", path, 0}); }
};

class DocumentLoading : public UidocFixture {
protected:
	std::vector<ScriptCall> scripts;
	Rml::ElementInstancerGeneric<ScriptDocument> instancer;
	void SetUp() override
	{
		UidocFixture::SetUp();
		scriptJournal = &scripts;
		// From here on a body element becomes a ScriptDocument. The factory is given an address,
		// which is why the instancer is a member and not a local of SetUp.
		Rml::Factory::RegisterElementInstancer("body", &instancer);
	}
};

TEST_F(DocumentLoading, RunsHeaderScriptsInOrderWithTheirLinesAndJoinedPaths)
{
	Load("<rml>\n<head>\n<script>first()</script>\n<script src=\"lib/helper.lua\"/>\n<script>\nthird()\n</script>\n"
		 "</head>\n<body></body>\n</rml>\n");
	ASSERT_EQ(scripts.size(), 3u);
	EXPECT_EQ(scripts[0].kind, "inline");
	EXPECT_EQ(scripts[0].content, "first()");
	EXPECT_EQ(scripts[0].path, "ui/doc.rml");
	EXPECT_EQ(scripts[0].line, 3);
	EXPECT_EQ(scripts[1].kind, "external");
	EXPECT_EQ(scripts[1].path, "ui/lib/helper.lua");
	EXPECT_EQ(scripts[2].kind, "inline");
	EXPECT_EQ(scripts[2].content, "\nthird()\n");
	EXPECT_EQ(scripts[2].line, 5);
	// The system interface joined the path (and so could record it for the document).
	EXPECT_NE(std::find(system.joins.begin(), system.joins.end(), "ui/lib/helper.lua"), system.joins.end());
}

TEST_F(DocumentLoading, AMissingFileGivesNoDocumentAndOneLogLine)
{
	// Drops what SetUp may have logged, so that the count below covers this load alone.
	system.logs.clear();
	EXPECT_EQ(context->LoadDocument("ui/missing.rml"), nullptr);
	const std::vector<std::string> lines = system.LinesAtLeast(Rml::Log::LT_WARNING);
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_NE(lines[0].find("ui/missing.rml"), std::string::npos);
	EXPECT_EQ(context->GetNumDocuments(), 0);
}

TEST_F(DocumentLoading, StyleSheetsComeFromLinksAndStyleBlocksRelativeToTheDocument)
{
	// The file has to exist before Load, which opens the sheet. Its rule matches both divs, but an
	// id selector outranks a tag selector in either order, so 40 and 70 show that both sheets
	// apply, not which came first.
	files.Add("ui/skin/base.rcss", "div { width: 40px; }");
	Rml::ElementDocument* doc = Load("<rml><head><title>Hello</title>"
									 "<link type=\"text/rcss\" href=\"skin/base.rcss\"/>"
									 "<style>#later { width: 70px; }</style></head>"
									 "<body><div id=\"first\"/><div id=\"later\"/></body></rml>");
	ASSERT_NE(doc, nullptr);
	EXPECT_EQ(doc->GetTitle(), "Hello");
	EXPECT_FLOAT_EQ(doc->GetElementById("first")->GetOffsetWidth(), 40.0f);
	EXPECT_FLOAT_EQ(doc->GetElementById("later")->GetOffsetWidth(), 70.0f);
	EXPECT_NE(std::find(files.opened.begin(), files.opened.end(), "ui/skin/base.rcss"), files.opened.end());
}

TEST_F(DocumentLoading, TextIsDecodedRepairedAndTranslated)
{
	// Set before loading, because the text is translated as the document is built.
	system.translations["Hello"] = "Bonjour";
	Rml::ElementDocument* doc = Load("<rml><body><p id=\"a\">x &lt;b&gt; &amp; &#65;&#x42; &bogus; \xff!</p>"
									 "<p id=\"t\">Hello</p></body></rml>");
	ASSERT_NE(doc, nullptr);
	const auto text = [&](const char* id) {
		return static_cast<Rml::ElementText*>(doc->GetElementById(id)->GetChild(0))->GetText();
	};
	// Named, decimal and hexadecimal references are decoded, an unknown name stays as written, and
	// the lone 0xFF byte, never valid in UTF-8, becomes U+FFFD.
	EXPECT_EQ(text("a"), "x <b> & AB &bogus; \xEF\xBF\xBD!");
	EXPECT_EQ(text("t"), "Bonjour");
}

TEST_F(DocumentLoading, NestingPastTheBoundIsDroppedWithAWarning)
{
	std::string rml = "<rml><body>";
	// None of these is ever closed, so the parser also has to finish a document whose elements are
	// still open.
	for (int i = 0; i < 5000; ++i)
		rml += "<div>";
	rml += "deep</body></rml>";
	system.logs.clear();
	Rml::ElementDocument* doc = Load(rml);
	ASSERT_NE(doc, nullptr);
	int depth = 0;
	// Follows first children and counts each node that has any, the document included: 100 nested
	// divs with text in the last would give 101.
	for (Rml::Element* e = doc; e->GetNumChildren() > 0; e = e->GetChild(0))
		++depth;
	EXPECT_LE(depth, 101);
	EXPECT_FALSE(system.LinesAtLeast(Rml::Log::LT_WARNING).empty());
	Frame();
}

// inDocument is worked out while the listener is being made, so it tells whether the element was
// already attached at that moment.
struct ListenerMade {
	std::string code, tag;
	bool inDocument;
};

// Keeps the attribute's text without running it. The flags are read after the detach, so the
// object must not delete itself in OnDetach.
class CodeListener : public Rml::EventListener {
public:
	explicit CodeListener(std::string c) : code(std::move(c)) {}
	void ProcessEvent(Rml::Event&) override { ++calls; }
	void OnDetach(Rml::Element*) override { detached = true; }
	std::string code;
	int calls = 0;
	bool detached = false;
};

class CodeListenerInstancer : public Rml::EventListenerInstancer {
public:
	Rml::EventListener* InstanceEventListener(const std::string& value, Rml::Element* element) override
	{
		made.push_back({value, element->GetTagName(), element->GetOwnerDocument() && element->GetContext()});
		// The instancer keeps ownership and hands out a bare pointer. When the vector grows, only
		// the unique_ptrs move, so pointers given out earlier stay valid.
		listeners.push_back(std::make_unique<CodeListener>(value));
		return listeners.back().get();
	}
	std::vector<ListenerMade> made;
	std::vector<std::unique_ptr<CodeListener>> listeners;
};

TEST_F(DocumentLoading, EventAttributesBecomeListenersMadeInsideTheirDocument)
{
	CodeListenerInstancer listeners;
	// Must come before Load, since the onclick attribute is turned into a listener during loading.
	Rml::Factory::RegisterEventListenerInstancer(&listeners);
	Rml::ElementDocument* doc = Load("<rml><body><button id=\"ok\" onclick=\"pressed()\">OK</button></body></rml>");
	ASSERT_EQ(listeners.made.size(), 1u);
	EXPECT_EQ(listeners.made[0].code, "pressed()");
	EXPECT_EQ(listeners.made[0].tag, "button");
	EXPECT_TRUE(listeners.made[0].inDocument);
	doc->GetElementById("ok")->Click();
	EXPECT_EQ(listeners.listeners[0]->calls, 1);
	// A changed attribute lets the old listener go and makes a new one.
	doc->GetElementById("ok")->SetAttribute("onclick", std::string("other()"));
	EXPECT_TRUE(listeners.listeners[0]->detached);
	doc->GetElementById("ok")->Click();
	// Still 1 after the second click: the replaced listener hears nothing more, and the new one
	// takes the call.
	EXPECT_EQ(listeners.listeners[0]->calls, 1);
	EXPECT_EQ(listeners.listeners[1]->calls, 1);
	// Listeners are the host's: the document goes before they do.
	Rml::Factory::RegisterEventListenerInstancer(nullptr);
	// The instancer is local to this test. A document still loaded when it goes out of scope would
	// hold pointers to destroyed listeners.
	context->UnloadAllDocuments();
	context->Update();
	EXPECT_TRUE(listeners.listeners[1]->detached);
}

TEST(JoinPath, FoldsDotsAndNeverClimbsAboveTheRoot)
{
	struct Case {
		const char* document;
		const char* path;
		const char* joined;
		const char* why;
	};
	// For "../../../secret" the first step up removes ui and the other two find nothing left to
	// remove, giving "secret". In the row with /root/doc.rml the second step up is dropped in the
	// same way, but the leading slash stays.
	const Case cases[] = {
		{"ui/doc.rml", "a.png", "ui/a.png", "relative to the document's directory"},
		{"ui/sub/doc.rml", "../a.png", "ui/a.png", "one level up"},
		{"ui/doc.rml", "./x/./y.png", "ui/x/y.png", "dots are dropped"},
		{"ui/doc.rml", "../../../secret", "secret", "never above the root"},
		{"/root/doc.rml", "../../x", "/x", "an absolute document stays absolute"},
		{"ui/doc.rml", "/skin/a.rcss", "/skin/a.rcss", "a path from the root"},
		{"doc.rml", "a//b.png", "a/b.png", "empty parts are dropped"},
	};
	// The plain interface is used, so the joining tested is the library's own.
	Rml::SystemInterface system;
	for (const Case& c : cases) {
		// The expectation sits in a loop, so the trace is what names the failing row.
		SCOPED_TRACE(c.why);
		std::string joined;
		system.JoinPath(joined, c.document, c.path);
		EXPECT_EQ(joined, c.joined);
	}
}

TEST(StringUtilities, RepairsBadUtf8AndSplitsLists)
{
	EXPECT_EQ(Rml::StringUtilities::SanitizeUtf8("ok\xc3\xa9"), "ok\xc3\xa9");
	// A lead byte with nothing after it becomes one replacement character.
	EXPECT_EQ(Rml::StringUtilities::SanitizeUtf8("a\xc3"), "a\xEF\xBF\xBD");
	// The three bytes encode a surrogate, which UTF-8 forbids; each byte is replaced on its own.
	// The overlong slash below likewise gives two replacements for its two bytes.
	EXPECT_EQ(Rml::StringUtilities::SanitizeUtf8("\xed\xa0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
	EXPECT_EQ(Rml::StringUtilities::SanitizeUtf8("\xc0\xaf"), "\xEF\xBF\xBD\xEF\xBF\xBD");
	Rml::StringList parts;
	Rml::StringUtilities::ExpandString(parts, "16 0 32 32", ' ');
	EXPECT_EQ(parts, (Rml::StringList{"16", "0", "32", "32"}));
	// The four earlier parts are gone from the result, so the list is replaced on each call.
	// Blanks around a part are trimmed, and the empty part is kept unless the last argument is
	// true, as in the call after this one.
	Rml::StringUtilities::ExpandString(parts, "a,, b ,c", ',');
	EXPECT_EQ(parts, (Rml::StringList{"a", "", "b", "c"}));
	Rml::StringUtilities::ExpandString(parts, "a,, b ,c", ',', true);
	EXPECT_EQ(parts, (Rml::StringList{"a", "b", "c"}));
}
} // namespace
