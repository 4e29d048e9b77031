// Data models: text views that read only dirty variables, data-for over a
// list, event bindings with arguments, the attribute views and two-way value
// bindings, addresses into nested values, and models removed from inside
// their own callbacks.
#include "UidocTestSupport.h"

#include "lib/uidoc/ElementText.h"
#include "lib/uidoc/Elements/ElementFormControlInput.h"

using namespace uidoctest;

namespace {
/// A host value: a scalar, a list or a record of further values.
struct Value {
	Rml::Variant scalar;
	std::vector<Value> list;
	std::map<std::string, Value> members;
};

// One definition serves the whole tree and holds no values itself: the pointer it is handed says
// which Value is meant, and Child pairs this same object with the address of the child. It is
// declared Scalar yet answers Size and Child too, so one Value can be printed, looped over or
// walked by name.
class TreeDefinition : public Rml::VariableDefinition {
public:
	TreeDefinition() : Rml::VariableDefinition(Rml::DataVariableType::Scalar) {}
	bool Get(void* ptr, Rml::Variant& out) override
	{
		// Counting the reads lets a test show that nothing was read, which the text on screen
		// alone could not prove.
		++gets;
		out = static_cast<Value*>(ptr)->scalar;
		return true;
	}
	bool Set(void* ptr, const Rml::Variant& in) override
	{
		static_cast<Value*>(ptr)->scalar = in;
		return true;
	}
	int Size(void* ptr) override
	{
		++sizes;
		return static_cast<int>(static_cast<Value*>(ptr)->list.size());
	}
	Rml::DataVariable Child(void* ptr, const Rml::DataAddressEntry& address) override
	{
		++children;
		Value* v = static_cast<Value*>(ptr);
		// An index of zero or more picks a list entry, and a negative one means the step goes by
		// name. The address items[2].name passes through here twice: index 2 on items, then "name"
		// on that item. The pointer handed out aims into the vector's own storage, so it goes
		// stale when the list reallocates or drops the item.
		if (address.index >= 0)
			return address.index < static_cast<int>(v->list.size()) ? Rml::DataVariable(this, &v->list[address.index])
																	 : Rml::DataVariable();
		// Uses find because operator[] would add an empty member for every unknown name.
		const auto it = v->members.find(address.name);
		return it == v->members.end() ? Rml::DataVariable() : Rml::DataVariable(this, &it->second);
	}
	// The counts are shared by all Values bound through this definition and are never reset, so a
	// test compares with an earlier reading or with the exact total since SetUp.
	int gets = 0, sizes = 0, children = 0;
};

// The Values are bound by address. A test plays the host by assigning to a scalar directly, and
// the model hears of that only through DirtyVariable.
class DataModels : public UidocFixture {
protected:
	TreeDefinition definition;
	Value n, items, flag, name;
	Rml::DataModelConstructor model;
	// One entry per run of the "add" callback, holding that run's arguments in order.
	std::vector<Rml::VariantList> calls;

	void SetUp() override
	{
		// The base goes first because the model is created in its context.
		UidocFixture::SetUp();
		n.scalar = Rml::Variant(3);
		flag.scalar = Rml::Variant(true);
		name.scalar = Rml::Variant(std::string("Ann"));
		// Each item carries both a scalar and a member, so {{it}} on the last one reads "c" while
		// items[2].name reads "name-c".
		for (const char* s : {"a", "b", "c"}) {
			Value item;
			item.scalar = Rml::Variant(std::string(s));
			item.members["name"].scalar = Rml::Variant(std::string("name-") + s);
			items.list.push_back(item);
		}
		model = context->CreateDataModel("m");
		ASSERT_TRUE(model);
		model.BindVariable("n", Rml::DataVariable(&definition, &n));
		model.BindVariable("items", Rml::DataVariable(&definition, &items));
		model.BindVariable("flag", Rml::DataVariable(&definition, &flag));
		model.BindVariable("name", Rml::DataVariable(&definition, &name));
		model.BindEventCallback("add", [this](Rml::DataModelHandle, Rml::Event& e, const Rml::VariantList& args) {
			calls.push_back(args);
			EXPECT_EQ(e.GetType(), "click");
		});
	}
	// Expects the first child to be a text node: neither the child nor the cast is checked. The
	// text is the one after the {{...}} parts are filled in.
	std::string TextOf(Rml::Element* e) { return static_cast<Rml::ElementText*>(e->GetChild(0))->GetText(); }
};

TEST_F(DataModels, TextShowsAVariableAndRefreshesOnlyWhenItIsDirty)
{
	Rml::ElementDocument* doc = Load(R"(<rml><body data-model="m"><p id="p">n = {{n}}!</p></body></rml>)");
	ASSERT_NE(doc, nullptr);
	EXPECT_EQ(TextOf(doc->GetElementById("p")), "n = 3!");
	// Changes the host's value without telling the model, so the update that follows has no reason
	// to read it.
	n.scalar = Rml::Variant(4);
	context->Update();
	EXPECT_EQ(TextOf(doc->GetElementById("p")), "n = 3!") << "not dirty, not read";
	model.GetModelHandle().DirtyVariable("n");
	context->Update();
	EXPECT_EQ(TextOf(doc->GetElementById("p")), "n = 4!");
	// Taken after the refresh of n, so any later rise could only come from dirtying items, which
	// no view in this document uses.
	const int gets = definition.gets;
	model.GetModelHandle().DirtyVariable("items");
	context->Update();
	EXPECT_EQ(definition.gets, gets) << "another variable's change reads nothing here";
}

TEST_F(DataModels, ForMakesARowPerItemReadingTheSizeOnceAndEachItemOnce)
{
	Rml::ElementDocument* doc = Load(R"(<rml><body data-model="m">
		<ul id="list"><li data-for="it : items">{{it}}</li></ul>
		<p id="second">{{items[2].name}}</p></body></rml>)");
	ASSERT_NE(doc, nullptr);
	// Only the loop asks for a size. The address items[2].name goes through Child, which does its
	// own range test.
	EXPECT_EQ(definition.sizes, 1);
	// One child per row, and two for the address items[2].name.
	EXPECT_EQ(definition.children, 3 + 2);
	Rml::ElementList rows;
	doc->GetElementById("list")->GetElementsByTagName(rows, "li");
	ASSERT_EQ(rows.size(), 4u) << "the template and three rows";
	// The template sits at index 0, so item i is at rows[i + 1]: rows[3] is item 2, "c".
	EXPECT_EQ(TextOf(rows[1]), "a");
	EXPECT_EQ(TextOf(rows[3]), "c");
	EXPECT_EQ(TextOf(doc->GetElementById("second")), "name-c");
	EXPECT_FALSE(rows[0]->IsVisible()) << "the template itself is not shown";
	// Leaves two items, so index 2 fails the test 2 < 2 in Child, and an empty variable comes back
	// for items[2].
	items.list.pop_back();
	model.GetModelHandle().DirtyVariable("items");
	context->Update();
	context->Update();
	// The list still holds the four earlier entries. Three afterwards, the template and two rows,
	// also shows that the call replaces its contents instead of adding to them.
	doc->GetElementById("list")->GetElementsByTagName(rows, "li");
	EXPECT_EQ(rows.size(), 3u);
	EXPECT_EQ(TextOf(doc->GetElementById("second")), "") << "a missing item reads as nothing";
}

TEST_F(DataModels, EventBindingsPassTheirArguments)
{
	Rml::ElementDocument* doc = Load(R"x(<rml><body data-model="m">
		<div id="b" data-event-click="add(1, 'two', n); n = n + 1"/></body></rml>)x");
	ASSERT_NE(doc, nullptr);
	doc->GetElementById("b")->Click();
	ASSERT_EQ(calls.size(), 1u);
	ASSERT_EQ(calls[0].size(), 3u);
	EXPECT_DOUBLE_EQ(calls[0][0].Get<double>(), 1.0);
	EXPECT_EQ(calls[0][1].Get<std::string>(), "two");
	// The arguments are read before the next statement runs, so the third is still the old 3
	// although n has become 4 by now.
	EXPECT_EQ(calls[0][2].Get<int>(), 3);
	EXPECT_EQ(n.scalar.Get<int>(), 4) << "the assignment after the call";
	// An assignment in the markup marks the variable itself; the test never calls DirtyVariable
	// here.
	EXPECT_TRUE(model.GetModelHandle().IsVariableDirty("n"));
}

TEST_F(DataModels, AttributeViewsAndTwoWayValues)
{
	// flag drives both the div's visibility and the checkbox, and name both the title and the text
	// field, so marking one variable has to reach several views.
	Rml::ElementDocument* doc = Load(R"(<rml><body data-model="m">
		<div id="d" data-if="flag" data-attr-title="'hello ' + name" data-class-on="n > 2"/>
		<input id="i" type="text" data-value="name"/>
		<input id="c" type="checkbox" data-checked="flag"/>
	</body></rml>)");
	ASSERT_NE(doc, nullptr);
	Rml::Element* d = doc->GetElementById("d");
	EXPECT_TRUE(d->IsVisible());
	EXPECT_EQ(d->GetAttribute<std::string>("title", ""), "hello Ann");
	EXPECT_TRUE(d->IsClassSet("on"));
	auto* input = static_cast<Rml::ElementFormControlInput*>(doc->GetElementById("i"));
	EXPECT_EQ(input->GetValue(), "Ann");
	EXPECT_TRUE(doc->GetElementById("c")->HasAttribute("checked"));
	flag.scalar = Rml::Variant(false);
	model.GetModelHandle().DirtyVariable("flag");
	context->Update();
	EXPECT_FALSE(d->IsVisible());
	EXPECT_FALSE(doc->GetElementById("c")->HasAttribute("checked"));
	input->Focus();
	// Starting from "Ann", one more n gives "Annn" wherever the caret stands after the A.
	context->ProcessTextInput("n");
	EXPECT_EQ(name.scalar.Get<std::string>(), "Annn") << "the field writes back";
	// flag was set to false above, so true can only come from the click writing through Set.
	doc->GetElementById("c")->Click();
	EXPECT_TRUE(flag.scalar.Get<bool>());
}

TEST_F(DataModels, AModelRemovedByItsOwnCallbackStopsSafely)
{
	// The x delimiter is needed: drop()" contains the two characters that would end a plain raw
	// string.
	Rml::ElementDocument* doc =
		Load(R"x(<rml><body data-model="m"><div id="b" data-event-click="drop()"/><p id="p">{{n}}</p></body></rml>)x");
	ASSERT_NE(doc, nullptr);
	// Copied before the removal, so the test still has a handle to try once the model is gone.
	Rml::DataModelHandle handle = model.GetModelHandle();
	// Removes the model while its own event is still being handled, then uses the handle it was
	// given. Both the dispatch and the handle have to cope with a model that no longer exists.
	ASSERT_TRUE(model.BindEventCallback("drop", [this](Rml::DataModelHandle h, Rml::Event&, const Rml::VariantList&) {
		EXPECT_TRUE(context->RemoveDataModel("m"));
		h.DirtyVariable("n");
	}));
	doc->GetElementById("b")->Click();
	EXPECT_FALSE(model) << "the constructor goes invalid at once";
	EXPECT_FALSE(context->GetDataModel("m"));
	n.scalar = Rml::Variant(9);
	handle.DirtyVariable("n");
	context->Update();
	context->Update();
	EXPECT_EQ(TextOf(doc->GetElementById("p")), "3") << "views of a removed model stay as they were";
	// The binding is expected to have died with the model. If the callback ran again, it would ask
	// to remove a name that is no longer there.
	doc->GetElementById("b")->Click();
	EXPECT_TRUE(context->CreateDataModel("m")) << "the name is free again";
}

TEST_F(DataModels, ViewsOfRemovedElementsGoAway)
{
	Rml::ElementDocument* doc = Load(R"(<rml><body data-model="m"><div id="box"><p>{{n}}</p></div></body></rml>)");
	ASSERT_NE(doc, nullptr);
	Rml::ElementPtr removed = doc->RemoveChild(doc->GetElementById("box"));
	// Destroys the elements while the model lives on. A view left behind would be refreshed by the
	// next update and write to a freed element.
	removed.reset();
	model.GetModelHandle().DirtyVariable("n");
	context->Update();
	Rml::ElementPtr added = doc->CreateElement("p");
	// Outside the tree the braces are plain text; n was never changed, so 3 is what they become
	// after the append.
	added->AppendChild(doc->CreateTextNode("again {{n}}"));
	// The returned pointer is kept because added is empty after the move.
	Rml::Element* p = doc->AppendChild(std::move(added));
	context->Update();
	EXPECT_EQ(TextOf(p), "again 3") << "an element added later is bound when it enters the model's tree";
}
} // namespace

namespace {
/// A list of a hundred items, each the same list again: loops nested in it multiply.
class RepeatDefinition : public Rml::VariableDefinition {
public:
	RepeatDefinition() : Rml::VariableDefinition(Rml::DataVariableType::Scalar) {}
	bool Get(void*, Rml::Variant& out) override
	{
		out = Rml::Variant(1);
		return true;
	}
	bool Set(void*, const Rml::Variant&) override { return false; }
	int Size(void*) override { return 100; }
	// Ignores the address and returns the same variable, so a, b and c each have 100 items, and
	// the innermost body would be copied 100 * 100 * 100 times.
	Rml::DataVariable Child(void* ptr, const Rml::DataAddressEntry&) override { return Rml::DataVariable(this, ptr); }
};

// Counts matching lines, not matches: a line that holds the part twice adds one. It looks at the
// whole log collected so far.
std::size_t ErrorsNaming(const TestSystemInterface& system, const std::string& part)
{
	std::size_t count = 0;
	for (const std::string& line : system.LinesAtLeast(Rml::Log::LT_ERROR))
		count += line.find(part) != std::string::npos ? 1 : 0;
	return count;
}
} // namespace

// Three loops over a hundred items would make a million elements and take the machine's
// memory: the document's budget stops the copies, says so once naming the document, and
// the context goes on.
TEST_F(DataModels, NestedLoopsStopAtTheDocumentsBudget)
{
	RepeatDefinition repeat;
	// Only its address matters, as RepeatDefinition never reads through the pointer.
	int cell = 0;
	model.BindVariable("r", Rml::DataVariable(&repeat, &cell));
	Rml::ElementDocument* doc = Load(R"(<rml><body data-model="m"><div data-for="a : r"><div data-for="b : a">
		<div data-for="c : b"><span>{{c}}</span></div></div></div></body></rml>)",
	                                 "ui/nested.rml");
	ASSERT_NE(doc, nullptr);
	context->Update();
	const Rml::WorkUse& use = doc->GetWorkUse();
	using Rml::WorkBudget::MaxDocumentBytes, Rml::WorkBudget::MaxDocumentElements;
	EXPECT_LE(use.elements, MaxDocumentElements);
	EXPECT_LE(use.bytes, MaxDocumentBytes);
	// Either limit may be the one that stops the loops, so reaching nine tenths of one is enough.
	// The byte limit is divided before it is multiplied, which keeps the product below the limit
	// itself.
	EXPECT_TRUE(use.elements > MaxDocumentElements * 9 / 10 || use.bytes > MaxDocumentBytes / 10 * 9)
	    << "it filled one of its budgets, no more: " << use.elements << " elements, " << use.bytes << " bytes";
	// Many copies are refused, yet a single line may name the document.
	EXPECT_EQ(ErrorsNaming(system, "Document 'ui/nested.rml': "), 1u);
	EXPECT_EQ(ErrorsNaming(system, "would pass the budget of "), 1u);
	EXPECT_LE(context->GetWorkUse().elements, use.elements + 16) << "the context counts what its documents hold";

	// Markup past its budget is refused before anything is built.
	const std::string huge = "<rml><body><p>" + std::string((16u << 20) + 1, 'x') + "</p></body></rml>";
	EXPECT_EQ(Load(huge, "ui/huge.rml"), nullptr);
	// The number is the whole markup: (16 << 20) + 1 = 16777217 letters, plus 14 characters of
	// opening tags and 17 of closing ones, makes 16777248. Changing the tags above changes it.
	EXPECT_EQ(ErrorsNaming(system, "Document 'ui/huge.rml': 16777248 bytes of markup are past the budget of 16 MiB"),
	          1u);

	// Unloading gives the budget back.
	doc->Close();
	context->Update();
	EXPECT_LT(context->GetWorkUse().elements, 16);
}
