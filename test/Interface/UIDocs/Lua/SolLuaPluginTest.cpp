// The documents' Lua plugin: the table it builds, the documents and contexts
// it tracks and lets go with the state, the factory after it is gone, and the
// conversion of variants into Lua values.
#include "Interface/UIDocs/Lua/SolLuaPlugin.h"
#include "Interface/UIDocs/Lua/LuaUIDocs.h"
#include "Interface/UIDocs/Lua/SolLuaDocument.h"
#include "lib/uidoc/Context.h"
#include "lib/uidoc/Factory.h"

#include "UIDocLuaTestEnv.h"

#include <algorithm>
#include <map>
#include <set>

namespace {
/// Counts how often each document is unloaded.
class CUnloadCounter : public Rml::Plugin {
public:
	// The library passes a plugin just the event classes it asks for here; without the document
	// class the unload calls would not arrive.
	int GetEventClasses() override { return EVT_DOCUMENT; }
	// Counting by source URL shows a document that is unloaded twice as a 2, which a plain set of
	// names would hide.
	void OnDocumentUnload(Rml::ElementDocument* document) override { ++unloads[document->GetSourceURL()]; }
	std::map<std::string, int> unloads;
};

// Collects the keys of a global table and leaves the stack as it was. A global that is no table
// gives an empty set, the same as an empty table. Keys must be strings: lua_tostring would change
// a number key in place and confuse lua_next.
std::set<std::string> TableKeys(lua_State* L, const char* global)
{
	std::set<std::string> keys;
	lua_getglobal(L, global);
	if (!lua_istable(L, -1)) {
		lua_pop(L, 1);
		return keys;
	}
	lua_pushnil(L);
	while (lua_next(L, -2) != 0) {
		// Drops the value but leaves the key on the stack, because the next lua_next call
		// continues from it. The last call pops the key itself, so one more pop removes the table.
		lua_pop(L, 1);
		keys.insert(lua_tostring(L, -1));
	}
	lua_pop(L, 1);
	return keys;
}

bool HasContext(const std::string& name)
{
	const auto& list = RmlGui::GetContexts();
	return std::any_of(list.begin(), list.end(), [&](Rml::Context* c) { return c->GetName() == name; });
}
} // namespace

TEST_F(CUIDocLuaTest, OnlyTheBoundStateGetsTheTableWithTheBindersNames)
{
	// The sets must match exactly, so a name added to the bound table fails the test just like a
	// missing one. Extend this list together with the bindings.
	const std::set<std::string> expected = {"Colourb",
	                                        "Colourf",
	                                        "Context",
	                                        "SolLuaDataModel",
	                                        "EventListener",
	                                        "StyleProxy",
	                                        "Element",
	                                        "ElementText",
	                                        "ElementTabSet",
	                                        "ElementProgress",
	                                        "ElementForm",
	                                        "ElementFormControl",
	                                        "ElementFormControlInput",
	                                        "ElementFormControlSelect",
	                                        "ElementFormControlTextArea",
	                                        "SelectOptionsProxy",
	                                        "SelectOptionsProxyNode",
	                                        "RmlModalFlag",
	                                        "RmlFocusFlag",
	                                        "Document",
	                                        "RmlEventPhase",
	                                        "Event",
	                                        "CreateContext",
	                                        "RemoveContext",
	                                        "LoadFontFace",
	                                        "GetContext",
	                                        "RegisterEventType",
	                                        "AddTranslationString",
	                                        "ClearTranslations",
	                                        "SetMouseCursorAlias",
	                                        "SetDebugContext",
	                                        "contexts",
	                                        "version",
	                                        "ClearDocumentPathRequests",
	                                        "GetDocumentPathRequests",
	                                        "key_identifier",
	                                        "key_modifier",
	                                        "font_weight",
	                                        "default_action_phase",
	                                        "Vector2i",
	                                        "Vector2f",
	                                        "StyleSheet"};
	EXPECT_EQ(TableKeys(L, "RmlUi"), expected);
	EXPECT_EQ(Eval("type(RmlUi.Element.As)"), "table") << "the conversions live in the Element type";

	// While L is bound a second state is refused and gets no table at all. The fixture closes L
	// alone, so this state has to be closed here.
	lua_State* other = NewLuaState();
	EXPECT_FALSE(RmlGui::InitializeLua(other)) << "one state only";
	EXPECT_TRUE(TableKeys(other, "RmlUi").empty());
	lua_close(other);
}

TEST_F(CUIDocLuaTest, RemovingLuaClosesEachTrackedDocumentOnceAndRemovesItsContexts)
{
	for (const char* name : {"a", "b", "c"})
		Write(std::string("ui/") + name + ".rml", "<rml><body></body></rml>");
	// The counter lives on the stack and the library keeps a pointer to it, so it must be
	// unregistered before the test returns.
	CUnloadCounter counter;
	Rml::RegisterPlugin(&counter);
	// Asking twice for the context "lua" returns the same object. Three documents are loaded and
	// the second, b, is closed by the script itself.
	ASSERT_EQ(Run(R"(
		local ctx = RmlUi.CreateContext("lua")
		assert(RmlUi.CreateContext("lua") == ctx, "the same context again")
		local docs = {}
		for _, n in ipairs({"a", "b", "c"}) do docs[#docs + 1] = assert(ctx:LoadDocument("ui/" .. n .. ".rml")) end
		docs[2]:Close()
	)"),
	          "");
	Rml::SolLua::SolLuaPlugin* plugin = Rml::SolLua::PluginOf(L);
	ASSERT_NE(plugin, nullptr);
	// One context is listed twice because it was asked for twice, so the removal below meets a
	// duplicate and has to cope with it. Of the three documents, 3 - 1 = 2 are left.
	EXPECT_EQ(plugin->GetContexts().size(), 2u) << "tracked once per creation";
	EXPECT_EQ(plugin->GetDocuments().size(), 2u) << "the closed one left the list at once";

	ASSERT_TRUE(RmlGui::RemoveLua());
	// The script closed b, while a and c go with the removal. Each must be counted exactly once,
	// whichever way it went.
	EXPECT_EQ(counter.unloads, (std::map<std::string, int>{{"ui/a.rml", 1}, {"ui/b.rml", 1}, {"ui/c.rml", 1}}));
	EXPECT_FALSE(HasContext("lua"));
	Rml::UnregisterPlugin(&counter);
}

TEST_F(CUIDocLuaTest, AfterRemovalTheFactoryMakesPlainDocumentsAndNoListeners)
{
	ASSERT_TRUE(RmlGui::RemoveLua());
	// With no instancer for listeners, the onclick attribute in the document below has nothing
	// that could turn it into Lua code.
	EXPECT_EQ(Rml::Factory::GetEventListenerInstancer(), nullptr);
	Rml::Context* ctx = RmlGui::GetOrCreateContext("plain");
	ASSERT_NE(ctx, nullptr);
	Rml::ElementDocument* doc =
	    ctx->LoadDocumentFromMemory("<rml><body><div onclick=\"x = 1\"></div></body></rml>", "plain.rml");
	ASSERT_NE(doc, nullptr);
	// The document loads all the same, but as the library's plain type, so the cast to a Lua
	// document gives null.
	EXPECT_EQ(Rml::SolLua::AsLuaDocument(doc), nullptr);
	ctx->Update();
}

TEST_F(CUIDocLuaTest, VariantsBecomeLuaValues)
{
	// The text is compared for numbers and strings; for the other types the Lua type alone is
	// checked.
	struct Case {
		const char* name;
		Rml::Variant value;
		int type;
		std::string text;
	};
	// The second number is 2^40 + 1 = 1099511627777. A float keeps 24 significant bits, so the
	// last 1 is lost and 1099511627776 is left. The string with a zero byte is built with its
	// length of 3, or it would end after the a. A vector of three has no Lua form here and becomes
	// nil.
	const Case cases[] = {
	    {"byte", Rml::Variant(Rml::byte(200)), LUA_TNUMBER, "200"},
	    {"int64 rounds to single precision", Rml::Variant(int64_t((1LL << 40) + 1)), LUA_TNUMBER, "1099511627776"},
	    {"bool", Rml::Variant(true), LUA_TBOOLEAN, "true"},
	    {"string with a zero byte", Rml::Variant(std::string("a\0b", 3)), LUA_TSTRING, std::string("a\0b", 3)},
	    {"empty string", Rml::Variant(std::string()), LUA_TSTRING, ""},
	    {"vector3", Rml::Variant(Rml::Vector3f{}), LUA_TNIL, ""},
	    {"none", Rml::Variant(), LUA_TNIL, ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		// One value is pushed for each variant, even where it is nil, so reading index -1 and
		// popping one value keeps the stack even.
		Rml::SolLua::makeObjectFromVariant(&c.value, L);
		ASSERT_EQ(lua_type(L, -1), c.type);
		if (c.type == LUA_TNUMBER) {
			EXPECT_EQ(lua_tonumber(L, -1), std::stof(c.text));
		}
		if (c.type == LUA_TSTRING) {
			size_t len = 0;
			// The length is fetched along with the pointer, because reading up to the first zero
			// byte would cut the three-byte string to one.
			const char* s = lua_tolstring(L, -1, &len);
			EXPECT_EQ(std::string(s, len), c.text);
		}
		lua_pop(L, 1);
	}
	// A null pointer is accepted too and pushes nil, just like an empty variant.
	Rml::SolLua::makeObjectFromVariant(nullptr, L);
	EXPECT_TRUE(lua_isnil(L, -1));
	lua_pop(L, 1);

	const Rml::Variant colour(Rml::Colourb(1, 2, 3, 4));
	Rml::SolLua::makeObjectFromVariant(&colour, L);
	// Setting the global pops the value, so no lua_pop is needed in this case.
	lua_setglobal(L, "c");
	EXPECT_EQ(Eval("c.red, c.alpha"), "1,4") << "a copy of the colour type";
}

TEST_F(CUIDocLuaTest, TheHandlesHookBindsOneStateAndReleasesOnlyThatOne)
{
	const SLuaUIDocs& hooks = RmlGui::LuaUIDocs();
	lua_State* other = NewLuaState();
	EXPECT_FALSE(hooks.bindState(other)) << "the bound state keeps the documents";
	// Releasing a state that was never bound must change nothing: L is still the bound state and
	// still has its plugin afterwards.
	hooks.releaseState(other);
	lua_close(other);
	EXPECT_EQ(RmlGui::GetLuaState(), L);
	EXPECT_NE(Rml::SolLua::PluginOf(L), nullptr);

	// Releasing the bound state clears both the backend's state and the plugin, which is what lets
	// bindState accept L again below. The fixture's TearDown then undoes that second binding
	// before it closes L.
	hooks.releaseState(L);
	EXPECT_EQ(RmlGui::GetLuaState(), nullptr);
	EXPECT_EQ(Rml::SolLua::PluginOf(L), nullptr);
	EXPECT_TRUE(hooks.bindState(L)) << "a state bound again after its release";
	// The function is stored as a callable object, so its Lua type is userdata and not function.
	EXPECT_EQ(Eval("type(RmlUi.CreateContext)"), "userdata");
}
