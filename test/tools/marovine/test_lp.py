"""The lp functions: one parser held by the library, its parameter tables,
its run and the walk of the returned table."""
import os

import marovine_fixture as mf


class LuaParser(mf.LibraryCase):
    def source(self, text, access="r"):
        self.assertEqual(self.lib.lpOpenSource(text, access), 1)

    def test_a_nothing_open(self):
        self.assertEqual(self.lib.lpErrorLog(), "no LuaParser is loaded")
        self.assertEqual(self.lib.lpExecute(), 0)
        self.assertEqual(self.lib.lpRootTable(), 0)
        self.assertEqual(self.lib.lpGetStrKeyIntVal("a", 9), 9)
        self.assertEqual(self.lib.lpGetStrKeyStrVal("a", None), "")
        self.assertIsNone(self.lib.error())

    def test_walking_the_returned_table(self):
        self.source("return {a = 1, b = {3, 4}, t = true, s = 'text', f = print}")
        self.assertEqual(self.lib.lpExecute(), 1)
        self.assertEqual(self.lib.lpRootTable(), 1)
        self.assertEqual(self.lib.lpGetStrKeyIntVal("a", 0), 1)
        self.assertEqual([self.lib.lpGetStrKeyType(k) for k in ["a", "s", "t", "b", "f", "none"]],
                         [1, 2, 3, 4, -1, -1])
        self.assertEqual(self.lib.lpGetStrKeyListCount(), 5)
        self.assertEqual([self.lib.lpGetStrKeyListEntry(i) for i in range(6)], ["a", "b", "f", "s", "t", ""])
        self.assertEqual(self.lib.lpSubTableStr("b"), 1)
        self.assertEqual(self.lib.lpGetIntKeyListCount(), 2)
        self.assertEqual([self.lib.lpGetIntKeyListEntry(i) for i in [0, 1, -1, 2]], [1, 2, 0, 0])
        self.assertEqual(self.lib.lpGetIntKeyIntVal(2, 0), 4)
        self.lib.lpPopTable()
        self.assertEqual(self.lib.lpGetStrKeyStrVal("s", "d"), "text")
        self.assertEqual(self.lib.lpGetStrKeyBoolVal("t", 0), 1)
        self.assertEqual(self.lib.lpGetStrKeyFloatVal("a", 0.5), 1.0)
        # the key list stays until the next count
        self.assertEqual(self.lib.lpGetIntKeyListEntry(1), 2)

    def test_missing_tables_and_the_stack(self):
        self.source("return {inner = {deep = {v = 7}}}")
        self.lib.lpExecute()
        self.assertEqual(self.lib.lpSubTableStr("missing"), 0)
        self.assertEqual(self.lib.lpGetStrKeyIntVal("inner", 5), 5)
        self.assertEqual(self.lib.lpGetKeyExistsStr("inner"), 0)
        self.lib.lpPopTable()
        self.assertEqual(self.lib.lpGetKeyExistsStr("inner"), 1)
        self.lib.lpPopTable()
        self.assertEqual(self.lib.lpGetKeyExistsStr("inner"), 1)
        self.assertEqual(self.lib.lpSubTableExpr("inner.deep"), 1)
        self.assertEqual(self.lib.lpGetStrKeyIntVal("v", 0), 7)
        self.assertEqual(self.lib.lpRootTableExpr("inner.deep"), 1)
        self.assertEqual(self.lib.lpGetStrKeyIntVal("v", 0), 7)
        self.lib.lpPopTable()
        self.assertEqual(self.lib.lpGetKeyExistsStr("inner"), 1)

    def test_parameters_before_the_run_only(self):
        self.source("return {x = x, nested = params and params.list[2], flag = params and params.on}")
        self.lib.lpAddStrKeyIntVal("x", 5)
        self.lib.lpAddTableStr("params", 0)
        self.lib.lpAddStrKeyBoolVal("on", 1)
        self.lib.lpAddTableStr("list", 1)
        self.lib.lpAddIntKeyStrVal(1, "one")
        self.lib.lpAddIntKeyStrVal(2, "two")
        self.lib.lpEndTable()
        self.lib.lpEndTable()
        self.assertEqual(self.lib.lpExecute(), 1, self.lib.lpErrorLog())
        self.lib.lpAddStrKeyIntVal("late", 1)
        self.assertEqual((self.lib.lpGetStrKeyIntVal("x", 0), self.lib.lpGetStrKeyStrVal("nested", ""),
                          self.lib.lpGetStrKeyBoolVal("flag", 0)), (5, "two", 1))
        self.assertEqual(self.lib.lpGetKeyExistsStr("late"), 0)

    def test_failures_show_in_the_log(self):
        self.assertEqual(self.lib.lpOpenFile("no/such/file.lua", "r", "r"), 1)
        self.assertEqual(self.lib.lpErrorLog(), "")
        self.assertEqual(self.lib.lpExecute(), 0)
        self.assertEqual(self.lib.lpErrorLog(), "could not open file: no/such/file.lua")
        self.source("return {n = math.random() + 1}")
        self.assertEqual(self.lib.lpExecute(), 0)
        self.assertIn("[pcall] error", self.lib.lpErrorLog())
        self.assertEqual(self.lib.lpRootTable(), 0)
        self.assertEqual(self.lib.lpOpenSource(None, "r"), 0)
        self.assertEqual(self.lib.lpErrorLog(), "no LuaParser is loaded")
        self.assertIsNone(self.lib.error())

    def test_files_through_the_modes_given(self):
        with open(os.path.join(self.data, "table.lua"), "w") as f:
            f.write("return {from = 'file'}")
        self.init()
        self.assertEqual(self.lib.lpOpenFile("table.lua", "M", "M"), 1)
        self.assertEqual(self.lib.lpExecute(), 0)
        self.assertEqual(self.lib.lpOpenFile("table.lua", "r", "r"), 1)
        self.assertEqual(self.lib.lpExecute(), 1)
        self.assertEqual(self.lib.lpGetStrKeyStrVal("FROM", ""), "file")
        # Init closes the parser
        self.init()
        self.assertEqual(self.lib.lpErrorLog(), "no LuaParser is loaded")


if __name__ == "__main__":
    mf.main()
