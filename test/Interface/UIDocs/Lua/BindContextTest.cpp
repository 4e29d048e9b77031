// The global functions of the documents' table and the Lua type `Context`:
// enumerations as fresh tables, context lookup and removal, translations,
// document loading with its widget, the documents list, read-only members
// and stale handles.
#include "Interface/UIDocs/Lua/SolLuaPlugin.h"
#include "lib/uidoc/Context.h"

#include "UIDocLuaTestEnv.h"

// Run gives back an empty string when the chunk succeeds and the error text when it fails. Eval
// joins the values of its expressions with commas, or likewise gives the error text.
TEST_F(CUIDocLuaTest, EnumerationFunctionsBuildFreshTables)
{
	// The keys are names, which `#` would not count, so the entries are walked with pairs. 175
	// fits values that run from 0 for UNKNOWN to 174 for OEM_CLEAR.
	EXPECT_EQ(Eval("(function() local n = 0 for _ in pairs(RmlUi.key_identifier()) do n = n + 1 end return n end)()"),
	          "175");
	const std::pair<const char*, const char*> keys[] = {
	    {"A", "12"},      {"F24", "130"},          {"OEM_CLEAR", "174"},
	    {"UNKNOWN", "0"}, {"OEM_NEC_EQUAL", "68"}, {"BROWSER_BACK", "144"}};
	for (const auto& [key, value] : keys)
		EXPECT_EQ(Eval(std::string("RmlUi.key_identifier().") + key), value) << key;
	// Plain tables compare by identity, so a shared table would be equal to itself here. With a
	// fresh one for each call, a script that alters its copy cannot change another's.
	EXPECT_EQ(Eval("RmlUi.key_identifier() ~= RmlUi.key_identifier()"), "true");
	EXPECT_EQ(Eval("RmlUi.key_modifier().SCROLLLOCK, RmlUi.font_weight().Bold, "
	               "RmlUi.default_action_phase().TargetAndBubble"),
	          "64,700,6");
	// An explicit nil still counts as an argument, so `contexts(nil)` is refused although
	// `contexts()` works.
	for (const char* call : {"RmlUi.key_identifier(1)", "RmlUi.contexts(nil)", "RmlUi.version(1)"})
		EXPECT_NE(Eval(call).find("sol: no matching function call takes this number of arguments and the "
		                          "specified types"),
		          std::string::npos)
		    << call;
	EXPECT_NE(Run("RmlUi.RmlModalFlag.Modal = 3").find("sol: cannot modify the elements of an enumeration table"),
	          std::string::npos);
	EXPECT_EQ(Eval("RmlUi.RmlModalFlag.Keep, RmlUi.RmlFocusFlag.Auto, RmlUi.RmlEventPhase.Bubble"), "2,3,4");
}

TEST_F(CUIDocLuaTest, ContextsAreFoundListedAndRemovedByTheBackend)
{
	ASSERT_EQ(Run("a = RmlUi.CreateContext('a') b = RmlUi.CreateContext('b')"), "");
	EXPECT_EQ(Eval("type(RmlUi.CreateContext)"), "userdata") << "a callable object";
	// The list counts from 1 and holds the contexts in the order of their creation.
	EXPECT_EQ(Eval("#RmlUi.contexts(), RmlUi.contexts()[1].name, RmlUi.contexts()[2].name"), "2,a,b");
	EXPECT_EQ(Eval("RmlUi.GetContext('a') == a, RmlUi.GetContext('none')"), "true,nil");

	// Nil and an unknown name are accepted without an error; a number is refused further down.
	ASSERT_EQ(Run("RmlUi.RemoveContext(nil) RmlUi.RemoveContext('none') RmlUi.RemoveContext('b')"), "");
	// Lookup by name skips a marked context at once, while the list still counts it until the next
	// update.
	EXPECT_EQ(Eval("RmlUi.GetContext('b'), #RmlUi.contexts()"), "nil,2") << "marked, not yet removed";
	RmlGui::Update();
	EXPECT_EQ(Eval("#RmlUi.contexts()"), "1");
	EXPECT_NE(Eval("b.name").find("the context no longer exists"), std::string::npos) << "a stale handle";
	EXPECT_NE(Eval("RmlUi.RemoveContext(5)").find("sol: no matching function"), std::string::npos);
}

TEST_F(CUIDocLuaTest, TranslationsReportWhetherTheyReplaced)
{
	// The result tells whether the key already had a translation: false for the first 'hi', true
	// for the second, whose text then stands in the plugin's table.
	EXPECT_EQ(Eval("RmlUi.AddTranslationString('hi', 'hallo')"), "false");
	EXPECT_EQ(Eval("RmlUi.AddTranslationString('hi', 'salut')"), "true");
	Rml::SolLua::SolLuaPlugin* plugin = Rml::SolLua::PluginOf(L);
	ASSERT_NE(plugin, nullptr);
	EXPECT_EQ(plugin->translationTable.at("hi"), "salut");
	ASSERT_EQ(Run("RmlUi.ClearTranslations()"), "");
	EXPECT_TRUE(plugin->translationTable.empty());
}

TEST_F(CUIDocLuaTest, LoadDocumentTracksOnlyWhatLoadedAndHandsTheWidgetToLaterCode)
{
	// The inline code writes through `_G`, so that Eval finds the values among the globals. The
	// head script runs during the load, before the widget is set, and records the text 'nil'.
	Write("ui/w.rml", "<rml><head><script>_G.seenAtLoad = tostring(widget)</script></head>"
	                  "<body id='w'><div id='d' onclick='_G.clickedWidget = widget'></div></body></rml>");
	// A failed load raises no error: Run stays empty and the call returns nil.
	ASSERT_EQ(Run("ctx = RmlUi.CreateContext('w') bad = ctx:LoadDocument('ui/none.rml')"), "");
	EXPECT_EQ(Eval("bad"), "nil");
	EXPECT_TRUE(Rml::SolLua::PluginOf(L)->GetDocuments().empty()) << "nothing tracked for a failed load";

	ASSERT_EQ(Run("doc = ctx:LoadDocument('ui/w.rml', 'the widget') doc:GetElementById('d'):Click()"), "");
	EXPECT_EQ(Eval("seenAtLoad, clickedWidget, doc.widget"), "nil,the widget,the widget");
	EXPECT_NE(Run("doc.widget = 1").find("sol: cannot write to a readonly property"), std::string::npos);

	// Loading the same path again makes another document, so these two and the first add up to
	// three.
	ASSERT_EQ(Run("ctx:LoadDocument('ui/w.rml') ctx:LoadDocument('ui/w.rml')"), "");
	// Each read of `documents` builds a new table, yet its entries still compare equal to handles
	// of the same document.
	EXPECT_EQ(Eval("#ctx.documents, ctx.documents ~= ctx.documents, ctx.documents[1] == doc"), "3,true,true");
	EXPECT_EQ(Eval("ctx.documents[3].tag_name"), "body");
	for (const char* write : {"ctx.name = 'x'", "ctx.documents = {}", "ctx.root_element = nil"})
		EXPECT_NE(Run(write).find("sol: cannot write to a readonly property"), std::string::npos) << write;
	ASSERT_EQ(Run("ctx.dp_ratio = 2 ctx.dimensions = RmlUi.Vector2i.new(40, 30)"), "");
	EXPECT_EQ(Eval("ctx.dp_ratio, ctx.dimensions.x, ctx.dimensions.y"), "2,40,30");
	EXPECT_NE(Run("RmlUi.Context.new()").find("sol: cannot call this constructor (tagged as non-constructible)"),
	          std::string::npos);
	// Called with a dot, the method gets no context as its first argument, and the error names the
	// missing type.
	EXPECT_NE(Run("ctx.Update()").find("expected Context"), std::string::npos);
}
