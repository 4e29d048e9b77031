// Lua documents and listeners: showing and reloading, one environment per
// document, how failing scripts and handlers are reported, header comments,
// external scripts from the game's files, listeners that let themselves go,
// event phases and kept events, and the typed views of elements.
#include "Interface/UIDocs/Lua/SolLuaEventListener.h"
#include "lib/uidoc/Context.h"
#include "lib/uidoc/ElementDocument.h"

#include "UIDocLuaTestEnv.h"

namespace {
// The fixture leaves two Lua globals for the tests: ctx, a 64 by 64 context made in SetUp, and
// doc, the document Load read last. Contexts come from Lua, so C++ code has to look them up by
// name.
class CDocumentTest : public CUIDocLuaTest {
protected:
	void SetUp() override
	{
		CUIDocLuaTest::SetUp();
		ASSERT_EQ(Run("ctx = RmlUi.CreateContext('ctx') ctx.dimensions = RmlUi.Vector2i.new(64, 64)"), "");
	}
	/// Loads the body markup as a document of that path into `doc`.
	void Load(const std::string& path, const std::string& head, const std::string& body)
	{
		// The body id main is what a script reads as rmlDocumentId and what GetDocument("main")
		// finds. The path lands inside a single-quoted Lua string below, so it must hold no quote
		// or backslash.
		Write(path, "<rml><head>" + head + "</head><body id='main'>" + body + "</body></rml>");
		ASSERT_EQ(Run("doc = ctx:LoadDocument('" + path + "')"), "");
		ASSERT_EQ(Eval("doc ~= nil"), "true");
	}
};
} // namespace

TEST_F(CDocumentTest, ShowAndReloadTakeTheirOverloads)
{
	Load("ui/d.rml", "", "");
	// The listener is added after the document has loaded, so its first load event is not counted
	// and loads stays 0 until a reload sends another.
	ASSERT_EQ(Run("loads = 0 doc:AddEventListener('load', function() _G.loads = loads + 1 end)"), "");
	EXPECT_EQ(Run("doc:Show()"), "");
	EXPECT_EQ(Eval("doc.modal"), "false");
	EXPECT_EQ(Run("doc:Show(RmlUi.RmlModalFlag.Modal)"), "");
	EXPECT_EQ(Eval("doc.modal"), "true");
	// No argument and false act alike and send no load event. With true below, the event is sent
	// again and the listener is still there to count it.
	EXPECT_EQ(Run("doc:ReloadStyleSheet() doc:ReloadStyleSheet(false)"), "");
	EXPECT_EQ(Eval("loads"), "0");
	EXPECT_EQ(Run("doc:ReloadStyleSheet(true)"), "");
	EXPECT_EQ(Eval("loads"), "1");
	// Wrong types match no overload and raise an error; a number is not taken as a boolean.
	for (const char* call : {"doc:Show('x')", "doc:ReloadStyleSheet(1)", "doc:LoadInlineScript(1)"})
		EXPECT_NE(Run(call).find("sol: no matching function call"), std::string::npos) << call;
	EXPECT_EQ(Eval("doc.url, doc.context == ctx, doc.title"), "ui/d.rml,true,");
	EXPECT_EQ(Run("doc.title = 'T'"), "");
	EXPECT_EQ(Eval("doc.title"), "T");
}

TEST_F(CDocumentTest, EachDocumentKeepsItsUndeclaredNames)
{
	// An undeclared x goes into this document's own environment, while print is still found among
	// the globals.
	Load("ui/one.rml", "<script>x = 5 sawPrint = print ~= nil id = rmlDocumentId</script>", "");
	ASSERT_EQ(Run("one = doc"), "");
	Write("ui/two.rml", "<rml><head><script>_G.twoSees = tostring(x)</script></head><body></body></rml>");
	ASSERT_EQ(Run("two = ctx:LoadDocument('ui/two.rml')"), "");
	EXPECT_EQ(Eval("x, twoSees"), "nil,nil");
	// A later inline script runs in the environment of the head script: 5, true and the body id
	// main join to 5truemain.
	ASSERT_EQ(Run("one:LoadInlineScript('_G.fromOne = tostring(x) .. tostring(sawPrint) .. id')"), "");
	EXPECT_EQ(Eval("fromOne"), "5truemain");
}

TEST_F(CDocumentTest, FailingScriptsAreReportedWithTheirHeaderAndTheDocumentLoads)
{
	Load("ui/bad.rml", "<script>\nlocal a = 1\nlocal b = = 2\n</script><script src='missing.lua'/>", "<p>ok</p>");
	EXPECT_TRUE(Logged("[Lua] [string \"--[ctx][ui/bad.rml]:")) << log.AllText();
	EXPECT_TRUE(Logged("]:4:")) << "the header counts as line 1: " << log.AllText();
	EXPECT_TRUE(Logged("[Lua] cannot open ui/missing.lua")) << log.AllText();
	EXPECT_EQ(Eval("doc.first_child.tag_name"), "p");

	// A table has no text to log, so a fixed phrase naming its type is logged. The error does not
	// reach the calling chunk, hence the empty result of Run.
	ASSERT_EQ(Run("doc:LoadInlineScript('error({})')"), "");
	EXPECT_TRUE(Logged("[Lua] (error object is a table value)"));
}

TEST_F(CDocumentTest, ExternalScriptsComeFromTheGameFilesWithoutMarkOrShebang)
{
	Write("ui/s.lua", "\xEF\xBB\xBF#!shebang line\n_G.loaded = 1\nerror('at three')");
	Load("ui/s.rml", "<script src='s.lua'></script>", "");
	EXPECT_EQ(Eval("loaded"), "1");
	EXPECT_TRUE(Logged("[Lua] ui/s.lua:3: at three")) << log.AllText();
}

TEST_F(CDocumentTest, ListenerHeadersNameTheElementSafely)
{
	Load("ui/h.rml", "", "<button id='ok' class='big red'/>");
	Rml::Context* ctx = RmlGui::GetContext("ctx");
	ASSERT_NE(ctx, nullptr);
	Rml::ElementDocument* doc = ctx->GetDocument("main");
	ASSERT_NE(doc, nullptr);
	EXPECT_EQ(Rml::SolLua::ListenerHeader(doc->GetElementById("ok")), "--[ctx][ui/h.rml] button#ok.big.red\n");
	// An element that was created but not inserted belongs to no context or document body, so its
	// header drops the two bracketed parts.
	Rml::ElementPtr loose = doc->CreateElement("button");
	loose->SetId("ok");
	loose->SetClassNames("big red");
	EXPECT_EQ(Rml::SolLua::ListenerHeader(loose.get()), "--button#ok.big.red\n");
	// The header is a Lua comment line, so a newline in an id would end it and turn the rest into
	// code. Brackets and newlines become underscores: two brackets, x and a newline give __x_.
	loose->SetId("[[x\nos.exit()");
	EXPECT_EQ(Rml::SolLua::ListenerHeader(loose.get()), "--button#__x_os.exit().big.red\n");
}

TEST_F(CDocumentTest, AttributeListenersReportCompileFailuresOnce)
{
	// The first handler fails to compile. The second closes the function its text is wrapped in,
	// so the chunk runs but yields 5 instead of a function. That makes two messages at load; the
	// third handler compiles.
	Load("ui/l.rml", "",
	     "<p id='syntax' onclick='if then'/><p id='value' onclick='end and 5 --'/>"
	     "<p id='raise' onclick='error(\"boom\")'/>");
	EXPECT_EQ(Count("[Lua]"), 2) << log.AllText();
	EXPECT_TRUE(Logged("[Lua] A function wasn't returned for the event listener."));
	// The first two elements have no working handler and stay silent. The two clicks on raise add
	// one message each: 2 + 2 = 4.
	ASSERT_EQ(Run("for _, id in ipairs({'syntax', 'value', 'raise', 'raise'}) do doc:GetElementById(id):Click() end"),
	          "");
	EXPECT_EQ(Count("[Lua]"), 4) << "only the raising handler reports, at each click";
	EXPECT_TRUE(Logged("boom"));
}

TEST_F(CDocumentTest, HandlersSeeTheirElementPhasesAndLoseKeptEvents)
{
	Load("ui/p.rml", "", "<div id='outer'><p id='inner' onclick='_G.own = element.id .. document.id'/></div>");
	// The click starts at inner and reaches the listener on outer while bubbling, which is phase
	// 4. Hence the target is inner but the current element is outer.
	ASSERT_EQ(Run(R"(
		doc:GetElementById('outer'):AddEventListener('click', function(event, element)
			_G.phase = event.event_phase
			_G.kept = event
			_G.target = event.target_element.id
			_G.current = event.current_element.id
		end)
		doc:GetElementById('inner'):Click()
	)"),
	          "");
	EXPECT_EQ(Eval("phase, target, current, own"), "4,inner,outer,innermain");
	// The event ends with its dispatch, though Lua still holds the object in kept. Reads and calls
	// on it raise an error from then on.
	EXPECT_NE(Eval("kept.type").find("the event is over"), std::string::npos);
	EXPECT_NE(Run("kept:StopPropagation()").find("the event is over"), std::string::npos);
}

TEST_F(CDocumentTest, AHandlerThatLetsItsListenerGoRunsToItsEnd)
{
	// The handler removes the attribute it came from while it is running. Setting ended shows that
	// it went on, and n staying at 1 shows that the second click found no listener.
	Load("ui/r.rml", "",
	     "<p id='p' onclick='_G.n = (_G.n or 0) + 1 element:RemoveAttribute(\"onclick\") _G.ended = true'/>");
	ASSERT_EQ(Run("p = doc:GetElementById('p') p:Click() p:Click()"), "");
	EXPECT_EQ(Eval("n, ended"), "1,true");
	RmlGui::Update();
}

TEST_F(CDocumentTest, TypedViewsComeOnlyFromMatchingClasses)
{
	Load("ui/a.rml", "", "<div id='d'/><input id='i' type='text'/>");
	// A div is neither an input nor a document, so both views give nil, as does a nil argument.
	// The input has no size attribute and reports the default of 20. A value that is no element
	// raises an error instead, as checked below.
	EXPECT_EQ(Eval("RmlUi.Element.As.ElementFormControlInput(doc:GetElementById('d')), "
	               "RmlUi.Element.As.ElementFormControlInput(doc:GetElementById('i')).size, "
	               "RmlUi.Element.As.Document(doc:GetElementById('d')), RmlUi.Element.As.Document(doc).url, "
	               "RmlUi.Element.As.ElementText(nil)"),
	          "nil,20,nil,ui/a.rml,nil");
	EXPECT_NE(Run("RmlUi.Element.As.Document(5)").find("expected Element, received number"), std::string::npos);
}
