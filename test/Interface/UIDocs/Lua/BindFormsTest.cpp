// Form controls in Lua: the input's settings kept in its attributes, the
// select box's insertion position and ownership, its option records, and the
// other typed views' members.
#include "UIDocLuaTestEnv.h"

namespace {
// The functions under `Element.As` turn a plain element handle into a typed view, here `input` and
// `sel`, which offer the members of their control.
class CFormsTest : public CUIDocLuaTest {
protected:
	void SetUp() override
	{
		CUIDocLuaTest::SetUp();
		// The second option has no `value` attribute, so its value reads as empty text in the
		// tests below.
		Write("ui/f.rml", "<rml><body><form id='f'><input id='i' type='text'/><select id='s'>"
		                  "<option value='a'>A</option><option>B</option></select>"
		                  "<textarea id='t'/></form></body></rml>");
		ASSERT_EQ(Run("ctx = RmlUi.CreateContext('f') doc = ctx:LoadDocument('ui/f.rml') As = RmlUi.Element.As "
		              "input = As.ElementFormControlInput(doc:GetElementById('i')) "
		              "sel = As.ElementFormControlSelect(doc:GetElementById('s'))"),
		          "");
	}
};
} // namespace

TEST_F(CFormsTest, InputSettingsLiveInAttributesWithDefaults)
{
	// None of these attributes is in the markup, so each read falls back to its default.
	EXPECT_EQ(Eval("input.size, input.maxlength, input.max, input.min, input.step, input.checked"),
	          "20,-1,100,0,1,false");
	// 5.4 is rounded and stored as the attribute '5'. `checked` is kept as the presence of its
	// attribute, so writing false removes it.
	ASSERT_EQ(Run("input.size = 5.4 input.checked = true"), "");
	EXPECT_EQ(Eval("input.size, input:GetAttribute('size'), input:HasAttribute('checked')"), "5,5,true");
	ASSERT_EQ(Run("input.checked = false input.value = 'abc' input.name = 'n'"), "");
	EXPECT_EQ(Eval("input:HasAttribute('checked'), input.value, input:GetValue(), input.name"), "false,abc,abc,n");
	// `select('#', ...)` counts the returned values, including any nil.
	EXPECT_EQ(Eval("select('#', input:GetSelection())"), "3");
	EXPECT_NE(Run("input.submitted = true").find("sol: cannot write to a readonly property"), std::string::npos);
}

TEST_F(CFormsTest, SelectAddRoundsItsPositionAndKeepsRefusedOptions)
{
	ASSERT_EQ(Run("o = doc:CreateElement('option') o:SetAttribute('value', 'c')"), "");
	// The position is checked before the option leaves its handle; otherwise the refused call
	// would lose the element.
	EXPECT_NE(Run("sel:Add(o, 'x')").find("expected number, received string"), std::string::npos);
	EXPECT_EQ(Eval("o.tag_name"), "option") << "the handle keeps its option";
	EXPECT_EQ(Eval("sel:Add(o, 1.6)"), "1");
	// 1.6 was rounded to 2, behind the two options already there. Cut down to 1, it would have put
	// 'c' in front of B.
	EXPECT_EQ(Eval("sel:options()[2].value, sel:options()[0].value, sel:options()[1].value"), "c,a,");
	// Options count from 0, and an index past the end gives an empty record instead of an error.
	EXPECT_EQ(Eval("sel:options()[9].element, sel:options()[9].value"), "nil,");
	EXPECT_EQ(Eval("(function() local n = 0 for _, node in pairs(sel:options()) do n = n + 1 end return n end)()"),
	          "3");
	EXPECT_NE(Run("sel:Add(sel:options()[0].element)").find("value is not a valid userdata"), std::string::npos);
	ASSERT_EQ(Run("sel:Remove(0)"), "");
	// B has moved up to index 0.
	EXPECT_EQ(Eval("sel:options()[0].value"), "");
	EXPECT_NE(Run("RmlUi.ElementFormControlSelect.new()").find("tagged as non-constructible"), std::string::npos);
}
