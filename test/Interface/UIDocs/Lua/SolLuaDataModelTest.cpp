// Data models over Lua tables: what the library reads through the variable
// definition, how opening binds entries, what writes through the proxies store
// and mark dirty, proxies that outlive their model, and a widget's document
// whose click changes the model that its next update shows.
#include "Interface/UIDocs/Lua/SolLuaDataModel.h"
#include "lib/uidoc/Context.h"

#include "UIDocLuaTestEnv.h"

namespace {
// The context is reachable both as the Lua global `ctx` and as a C++ pointer, so a test can change
// a model from one side and look at it from the other.
class CDataModelTest : public CUIDocLuaTest {
protected:
	void SetUp() override
	{
		CUIDocLuaTest::SetUp();
		ASSERT_EQ(Run("ctx = RmlUi.CreateContext('dm') ctx.dimensions = RmlUi.Vector2i.new(64, 64)"), "");
		context = RmlGui::GetContext("dm");
		ASSERT_NE(context, nullptr);
	}
	/// Opens the Lua table expression as the model "m" into the global `m`.
	std::shared_ptr<Rml::SolLua::SolLuaDataModel> Open(const std::string& table)
	{
		const std::string error = Run("m = ctx:OpenDataModel('m', " + table + ")");
		EXPECT_EQ(error, "");
		// The caller shares ownership of the model, so a test that keeps the pointer also keeps
		// the model after its removal from the context.
		return Rml::SolLua::datamodel::Find(context, "m");
	}
	static Rml::DataVariable Variable(Rml::SolLua::SolLuaDataModel& model, const std::string& name)
	{
		// The variable pairs the model's one definition with a pointer to the entry in
		// `references`, so that entry has to stay in place while the variable is used. `at` throws
		// for a name that was not bound.
		return Rml::DataVariable(model.objectDef.get(), &model.references.at(name));
	}
	static std::string Text(const Rml::DataVariable& v)
	{
		Rml::Variant out;
		v.Get(out);
		return out.GetType() == Rml::Variant::NONE ? "<none>" : out.Get<std::string>();
	}
	Rml::Context* context = nullptr;
};
} // namespace

TEST_F(CDataModelTest, TheLibraryReadsLuaValuesThroughReferences)
{
	// The doubled backslash leaves `\0` for Lua to read, so `s` is a string of three bytes with a
	// zero in the middle.
	auto model =
	    Open("{n = 3, t = {x = 1}, items = {'a', 'b', 'c'}, s = 'a\\0b', long = setmetatable({}, "
	         "{__len = function() return 5 end}), bad = setmetatable({}, {__len = function() error('no') end}), "
	         "flag = true, c = RmlUi.Colourb.new(1, 2, 3)}");
	ASSERT_NE(model, nullptr);
	Rml::Variant n;
	Variable(*model, "n").Get(n);
	EXPECT_EQ(n.GetType(), Rml::Variant::FLOAT);
	EXPECT_EQ(n.Get<float>(), 3.0f);
	EXPECT_EQ(Text(Variable(*model, "t")), "<none>") << "a table has no variant";
	Rml::Variant s;
	Variable(*model, "s").Get(s);
	// The length is given because a string built from the literal alone would end at the zero
	// byte.
	EXPECT_EQ(s.GetString(), std::string("a\0b", 3));
	Rml::Variant c;
	Variable(*model, "c").Get(c);
	EXPECT_EQ(c.Get<Rml::Colourb>(), Rml::Colourb(1, 2, 3, 255));

	const Rml::DataVariable items = Variable(*model, "items");
	EXPECT_EQ(items.Size(), 3);
	// The library counts from 0 and Lua from 1: address 0 reads `items[1]`, and address 2 reads
	// `items[3]`.
	EXPECT_EQ(Text(items.Child(Rml::DataAddressEntry(0))), "a");
	EXPECT_EQ(Text(items.Child(Rml::DataAddressEntry(2))), "c");
	// Reading a child adds an entry to `references` under a key built from its address, with the
	// Lua index 1 for address 0.
	ASSERT_TRUE(model->references.count("$$$items$#$1"));
	const Rml::SolLua::DataVariableReference* first = &model->references.at("$$$items$#$1");
	items.Child(Rml::DataAddressEntry(0));
	// Reading the same address again must reuse the entry, since variables hold pointers to it.
	EXPECT_EQ(&model->references.at("$$$items$#$1"), first) << "one address, one entry";
	EXPECT_FALSE(items.Child(Rml::DataAddressEntry(7))) << "past the entries";

	const Rml::DataVariable t = Variable(*model, "t");
	// A missing key does not fail: the result stands for the table `t`, which has no variant.
	EXPECT_EQ(Text(t.Child(Rml::DataAddressEntry(std::string("y")))), "<none>") << "resolves to t itself";
	EXPECT_EQ(Text(t.Child(Rml::DataAddressEntry(std::string("x")))), "1");
	// The table is empty, so the 5 can come only from its `__len`.
	EXPECT_EQ(Variable(*model, "long").Size(), 5);
	EXPECT_EQ(Variable(*model, "bad").Size(), 0) << "a failing __len is reported, not raised";
	EXPECT_TRUE(Logged("[Lua]"));
	EXPECT_EQ(Variable(*model, "n").Size(), 0);

	ASSERT_EQ(Run("setmetatable(m.__GetTable().t, {__newindex = function() error('not raw') end})"), "");
	EXPECT_TRUE(t.Child(Rml::DataAddressEntry(std::string("x"))).Set(Rml::Variant(7)));
	// What the library sets lands in the Lua table, where the proxy reads it.
	EXPECT_EQ(Eval("m.t.x"), "7") << "a raw store";
}

TEST_F(CDataModelTest, OpeningBindsEntriesAndRefusesWhatItCannot)
{
	// Something that is not a table gives nil without raising an error.
	EXPECT_EQ(Eval("ctx:OpenDataModel('m', 3)"), "nil");
	auto model = Open("{a = 1, [2.5] = 'x', f = function() end, list = {1, 2, {z = 'deep'}}}");
	ASSERT_NE(model, nullptr);
	// The key 2.5 is rounded to 3 and bound as the text '3'.
	EXPECT_TRUE(model->references.count("3")) << "a number key by its rounded text";
	EXPECT_EQ(model->bindingTypes.at("f"), Rml::SolLua::SolLuaDataModel::BindingType::Function);
	EXPECT_EQ(Eval("ctx:OpenDataModel('m', {b = 2}) ~= nil"), "true") << "reopening binds into the model";
	EXPECT_TRUE(Rml::SolLua::datamodel::Find(context, "m")->references.count("b"));
	// A boolean key has no such text form and raises an error.
	EXPECT_NE(Run("ctx:OpenDataModel('k', {[true] = 1})").find("string expected"), std::string::npos);

	// The update clears the marks left by opening, so that the checks below see just those of the
	// writes that follow.
	context->Update();
	ASSERT_EQ(Run("m.a = 1"), "");
	EXPECT_FALSE(model->handle.IsVariableDirty("a")) << "an equal value marks nothing";
	ASSERT_EQ(Run("m.a = 2"), "");
	EXPECT_TRUE(model->handle.IsVariableDirty("a"));
	// The names at the root are fixed by opening, so a plain assignment cannot add one.
	EXPECT_NE(Run("m.k = 1").find("Assigning a new key ('k') to the DataModel root is not allowed."),
	          std::string::npos);
	EXPECT_NE(Run("m.f = 1").find("Changing the value of a key ('f') bound to a Function in a DataModel is not "
	                              "allowed."),
	          std::string::npos);
	// The root takes string keys alone, unlike the nested list, which takes numbers.
	EXPECT_NE(Run("local x = m[1]").find("expected string, received number"), std::string::npos);

	// The index 1.6 is rounded to 2. `#` on a proxy gives 0, so the count has to come from
	// `__len()`. Each read of `m.list` makes a new proxy, so two of them differ, while `__raw()`
	// returns the one table beneath.
	EXPECT_EQ(Eval("m.list[1.6], m.list[3].z, #m.list, m.list.__len(), m.list ~= m.list, m.list.__raw() == "
	               "m.__GetTable().list"),
	          "2,deep,0,3,true,true");
	// `a` was marked above, so the marks are cleared again before the nested write.
	context->Update();
	ASSERT_EQ(Run("m.list[2] = 9"), "");
	EXPECT_TRUE(model->handle.IsVariableDirty("list")) << "the top-level name of a nested write";
	EXPECT_EQ(Eval("m.__GetTable().list[2]"), "9");
	ASSERT_EQ(Run("m.a = m.list"), "");
	EXPECT_EQ(Eval("m.__GetTable().a == m.__GetTable().list"), "true") << "a proxy stores its table";
	EXPECT_EQ(Eval("(function() local n = 0 for k, v in pairs(m.list) do n = n + 1 end return n end)()"), "3");
	EXPECT_EQ(Eval("(function() local n = 0 for i in m.list:__ipairs() do n = n + 1 end return n end)()"), "3");
	// Any table with a `__raw` function is unwrapped by calling it, and an error raised there
	// reaches the script.
	EXPECT_NE(Run("m.a = {__raw = function() error('unwrap') end}").find("unwrap"), std::string::npos);
	EXPECT_EQ(Eval("m.__GetTable().a == m.__GetTable().list"), "true") << "a failed unwrapping stores nothing";
	// the walk's state is the caller's: changed or replaced, it ends the walk or is refused
	EXPECT_EQ(Eval("(function() local f, s = m.list:__ipairs() s[2] = 1e30 return f(s) end)()"), "nil,nil");
	EXPECT_NE(Run("local f = m.list:__ipairs() f(5)").find("table expected"), std::string::npos);
}

TEST_F(CDataModelTest, ProxiesOutliveTheirModelHarmlessly)
{
	auto model = Open("{a = 1, list = {1}}");
	ASSERT_NE(model, nullptr);
	// `nested` is a proxy taken before the removal, so the root and a nested level are both tested
	// afterwards.
	ASSERT_EQ(Run("nested = m.list"), "");
	EXPECT_EQ(Eval("ctx:RemoveDataModel('m')"), "true");
	RmlGui::Update();
	EXPECT_EQ(Rml::SolLua::datamodel::Find(context, "m"), nullptr);
	// Writes still reach the Lua tables behind the proxies, and marking a variable dirty raises no
	// error although the context has dropped the model.
	EXPECT_EQ(Run("m.a = 5 nested[1] = 2 m:__SetDirty('a')"), "");
	EXPECT_EQ(Eval("m.a, nested[1]"), "5,2");
	// This releases the test's own share of the model, so the steps below no longer rest on it
	// while the context goes away as well.
	model.reset();
	ASSERT_EQ(Run("RmlUi.RemoveContext(ctx)"), "");
	RmlGui::Update();
	// The collection runs the finalizers of dropped proxies after their context is gone.
	EXPECT_EQ(Run("m.a = 6 collectgarbage()"), "");
	EXPECT_NE(Run("RmlUi.SolLuaDataModel.new()").find("tagged as non-constructible"), std::string::npos);
}

TEST_F(CDataModelTest, AClickThroughTheBackendChangesTheModelTheNextUpdateShows)
{
	Write("ui/dm.rml", "<rml><head><style>button { display: block; width: 40px; height: 20px; }</style></head>"
	                   "<body data-model='m'><p id='v'>{{count}}</p>"
	                   "<button id='b' onclick='widget.model.count = widget.model.count + 1'>+</button></body></rml>");
	// The model is opened before the document loads, because `data-model='m'` looks it up by name
	// during loading. The table `w` is passed as the widget, which is how the button's code
	// reaches `widget.model`.
	ASSERT_EQ(Run("w = {} w.model = ctx:OpenDataModel('m', {count = 1}) doc = ctx:LoadDocument('ui/dm.rml', w) "
	              "doc:Show()"),
	          "");
	// This update fills in the count and lays out the button, whose position is read next.
	RmlGui::Update();
	EXPECT_EQ(Eval("doc:GetElementById('v').inner_rml"), "1");
	// Five pixels in from the corner lies inside the 40 by 20 button. The floor leaves a whole
	// number for stoi.
	const int x = std::stoi(Eval("math.floor(doc:GetElementById('b').absolute_left + 5)"));
	const int y = std::stoi(Eval("math.floor(doc:GetElementById('b').absolute_top + 5)"));
	// The move makes the button the hovered element. Press and release on the same element then
	// make up the click.
	RmlGui::ProcessMouseMove(x, y, 0, 0, 0);
	RmlGui::ProcessMousePress(x, y, 1);
	RmlGui::ProcessMouseRelease(x, y, 1);
	// The handler has already run during the release, so the model holds 2 before the update,
	// while the paragraph follows only with it.
	EXPECT_EQ(Eval("w.model.count"), "2");
	RmlGui::Update();
	EXPECT_EQ(Eval("doc:GetElementById('v').inner_rml"), "2");
}
