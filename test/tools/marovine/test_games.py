"""Games: the catalogue with archives, checksums and info items; the maps a
game's "ValidMaps.lua" allows; sides, unit names and options of the mounted game."""
import ctypes
import os

import marovine_fixture as mf

SIDES = """return {
  {name = 'Verdant', startUnit = 'Commander'},
  {name = 'x', startUnit = 'first'},
  {name = 'X', startUnit = 'second'},
  {startUnit = 'nameless'},
  {name = 'Crimson', startUnit = 'Boss'},
}"""
DEFS = """return {UnitDefs = {tank = {name = 'Heavy Tank'}, Alpha = {}, scout = 5}}"""
ENGINE_OPTIONS = """return {
  {key = 'MaxUnits', name = 'Unit limit', type = 'number', def = 500, min = 10, max = 5000, step = 10},
  {key = 'mode', name = 'Mode', type = 'list', def = 'b', items = {{key = 'a', name = 'A', desc = 'first'},
                                                                  {key = 'b', name = 'B', desc = 'second'}}},
}"""
MOD_OPTIONS = """return {
  {key = 'maxunits', name = 'Clash', type = 'bool'},
  {key = 'fog', name = 'Fog', type = 'bool', def = true, section = 'Looks', scope = 'Team'},
  {key = 'title', name = 'Title', type = 'string', def = 'hello', maxlen = 12},
  {key = 'Looks', name = 'Looks', type = 'section'},
}"""


class GameCatalogue(mf.LibraryCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.beta = mf.write_game(cls.data, "Beta Game", "2", archive="beta.qdz", files={"units.txt": "b"})
        cls.alpha = mf.write_game(cls.data, "Alpha Game", "1", archive="alpha.qdz")
        cls.alpha2 = mf.write_game(cls.data, "Alpha Game", "1", archive="alpha_copy.qdz", files={"x.txt": "x"})
        cls.child = mf.write_game(cls.data, "Child Game", "1", archive="child.qdz", depend=["Beta Game 2"])

    def setUp(self):
        self.init()

    def test_a_the_index_needs_a_count_first(self):
        self.assertEqual(self.lib.GetPrimaryModIndex("Beta Game 2"), -1)
        self.assertIsNone(self.lib.error())
        self.assertEqual(self.lib.GetPrimaryModCount(), 4)
        self.assertEqual(self.lib.GetPrimaryModIndex("Beta Game 2"), 2)
        self.assertEqual(self.lib.GetPrimaryModIndex("beta game 2"), -1)
        # two games of one name: the lower index
        self.assertEqual(self.lib.GetPrimaryModIndex("Alpha Game 1"), 0)
        self.assertEqual(self.lib.GetPrimaryModIndex(None), -1)
        self.assertTrue(self.lib.error().startswith("GetPrimaryModIndex: "))

    def test_archives_and_dependencies(self):
        self.lib.GetPrimaryModCount()
        child = self.lib.GetPrimaryModIndex("Child Game 1")
        self.assertEqual(self.lib.GetPrimaryModArchive(child), "child.qdz")
        self.assertEqual(self.lib.GetPrimaryModArchiveCount(child), 3)
        archives = [self.lib.GetPrimaryModArchiveList(i) for i in range(3)]
        # file names, the game's own first
        self.assertEqual(archives[0], "child.qdz")
        self.assertEqual(sorted(archives[1:]), ["beta.qdz", "tarnelcontent.qdz"])
        words = [self.lib.GetArchiveChecksum(a) for a in archives]
        self.assertNotIn(0, words)
        self.assertEqual(words[0] ^ words[1] ^ words[2], self.lib.GetPrimaryModChecksum(child))
        self.assertIsNone(self.lib.GetPrimaryModArchiveList(3))
        self.assertEqual(self.lib.error(),
                         "GetPrimaryModArchiveList: Argument archiveNr out of bounds. Index: 3 Array size: 3")

    def test_checksums_by_index_and_name_equal_the_engines(self):
        self.lib.GetPrimaryModCount()
        child = self.lib.GetPrimaryModIndex("Child Game 1")
        expected = mf.complete_checksum_word([os.path.join(self.data, p) for p in
                                              ["games/child.qdz", "games/beta.qdz", "base/tarnelcontent.qdz"]])
        self.assertEqual(self.lib.GetPrimaryModChecksum(child), expected)
        # the archive name went through the shared buffer
        exported = ctypes.c_char.in_dll(self.lib.dll, "strBuf")
        self.assertEqual(ctypes.string_at(ctypes.addressof(exported)), b"child.qdz")
        self.assertEqual(self.lib.GetPrimaryModChecksumFromName("Child Game 1"), expected)

    def test_info_items_and_a_bad_index(self):
        count = self.lib.GetPrimaryModCount()
        beta = self.lib.GetPrimaryModIndex("Beta Game 2")
        items = {key: (kind, value) for key, kind, value in self.lib.infos(self.lib.GetPrimaryModInfoCount(beta))}
        self.assertEqual(items["name"], ("string", "Beta Game 2"))
        self.assertEqual(items["version"], ("string", "2"))
        self.assertEqual(items["modtype"], ("integer", 1))
        self.assertEqual(self.lib.GetPrimaryModInfoCount(count), -1)
        self.assertEqual(self.lib.error(), f"GetPrimaryModInfoCount: Argument modIndex out of bounds. Index: {count} "
                                           f"Array size: {count}")
        self.assertIsNone(self.lib.GetInfoKey(0))


class ValidMaps(mf.LibraryCase):
    CASES = [
        ("Holes", "return {'Map A', '', 'Map B'}", ["Map A", "Map B"]),
        ("Gap", "return {'Map A', nil, 'Map B'}", ["Map A"]),
        ("Number", "return {5}", ["5"]),
        ("Empty", "return {}", []),
        ("Listed", "local l = Tarnel.GetMapList() return {l[1], tostring(#l)}", ["Map A", "2"]),
        ("Summary", "local i = Tarnel.GetMapInfo('Map B') return {i.author, tostring(i.mapX), i.startPos[1].z}",
         ["Bee", "1024", "20"]),
    ]

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        mf.write_map(cls.data, "Map A")
        mf.write_map(cls.data, "Map B", start_positions=[(0, (10, 20))], extra_info="author = 'Bee'")
        for name, script, _ in cls.CASES + [("Broken", "return {", None), ("Nil", "return nil", None), ("Unknown", "return {Tarnel.GetMapInfo('x')}", None)]:
            mf.write_game(cls.data, name, files={"ValidMaps.lua": script})
        mf.write_game(cls.data, "Without")

    def setUp(self):
        self.init()

    def valid_maps(self, game):
        self.lib.RemoveAllArchives()
        self.lib.AddAllArchives(game + " 1")
        self.assertIsNone(self.lib.error())
        count = self.lib.GetModValidMapCount()
        return count, [self.lib.GetModValidMap(i) for i in range(count)]

    def test_the_scripts_results(self):
        for game, _, expected in self.CASES:
            with self.subTest(game=game):
                self.assertEqual(self.valid_maps(game), (len(expected), expected))

    def test_a_script_without_a_table_allows_no_map(self):
        self.assertEqual(self.valid_maps("Nil"), (0, []))
        self.assertIsNone(self.lib.error())

    def test_failing_scripts_leave_an_empty_list(self):
        for game in ["Broken", "Unknown", "Without"]:
            with self.subTest(game=game):
                self.assertEqual(self.valid_maps(game), (-1, []))
                self.assertTrue(self.lib.error().startswith("GetModValidMapCount: luaParser.Execute() failed: "))
                self.assertIsNone(self.lib.GetModValidMap(0))
                self.assertEqual(self.lib.error(),
                                 "GetModValidMap: Argument index out of bounds. Index: 0 Array size: 0")


class SidesAndUnits(mf.LibraryCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        mf.write_game(cls.data, "Sided", files={"gamedata/sidedata.lua": SIDES, "gamedata/defs.lua": DEFS})

    def test_a_before_anything_is_loaded(self):
        self.init()
        self.assertIsNone(self.lib.GetSideName(0))
        self.assertEqual(self.lib.error(), "GetSideName: Argument side out of bounds. Index: 0 Array size: 0")
        self.assertEqual(self.lib.GetUnitCount(), 0)
        self.assertIsNone(self.lib.error())
        # nothing mounted: the parser finds no file
        self.assertEqual(self.lib.ProcessUnits(), 0)
        self.assertTrue(self.lib.error().startswith("ProcessUnits: luaParser.Execute() failed: "))
        self.assertEqual(self.lib.GetUnitCount(), 0)

    def test_b_sides_of_the_mounted_game(self):
        self.init()
        self.lib.AddAllArchives("Sided 1")
        self.assertEqual(self.lib.GetSideCount(), 3)
        self.assertEqual([(self.lib.GetSideName(i), self.lib.GetSideStartUnit(i)) for i in range(3)],
                         [("Verdant", "commander"), ("x", "first"), ("Crimson", "boss")])
        self.lib.GetMapName(-1)  # an Error line flushes the log
        self.lib.error()
        with open(os.path.join(self.data, "marovine.log"), errors="replace") as f:
            log = f.read()
        self.assertIn("Duplicate side name: x", log)
        self.assertIsNone(self.lib.GetSideStartUnit(3))
        self.assertEqual(self.lib.error(), "GetSideStartUnit: Argument side out of bounds. Index: 3 Array size: 3")

    def test_c_unit_names_of_the_mounted_game(self):
        self.init()
        self.lib.AddAllArchives("Sided 1")
        self.assertEqual(self.lib.ProcessUnits(), 0)
        self.assertIsNone(self.lib.error())
        count = self.lib.GetUnitCount()
        units = [(self.lib.GetUnitName(i), self.lib.GetFullUnitName(i)) for i in range(count)]
        self.assertEqual(units, [("alpha", "alpha"), ("scout", "scout"), ("tank", "Heavy Tank")])
        self.assertIsNone(self.lib.GetUnitName(-1))
        self.assertEqual(self.lib.error(), f"GetUnitName: Argument unit out of bounds. Index: -1 Array size: {count}")


class Options(mf.LibraryCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        mf.write_game(cls.data, "Optioned", files={"EngineOptions.lua": ENGINE_OPTIONS, "ModOptions.lua": MOD_OPTIONS,
                                                   "custom.lua": "return {{key = 'c', type = 'bool'}}"})
        mf.write_game(cls.data, "Only Mod", files={"ModOptions.lua": MOD_OPTIONS})
        mf.write_map(cls.data, "Optioned Map", files={
            "MapOptions.lua": "return {{key = 'wind', name = Map.name .. ' ' .. Map.fileName, type = 'bool'}}"})

    def setUp(self):
        self.init()

    def mount(self, game):
        self.lib.RemoveAllArchives()
        self.lib.AddAllArchives(game)
        self.assertIsNone(self.lib.error())

    def test_game_options_follow_the_engines(self):
        self.mount("Optioned 1")
        self.assertEqual(self.lib.GetModOptionCount(), 5)
        keys = [self.lib.GetOptionKey(i) for i in range(5)]
        self.assertEqual(keys, ["maxunits", "mode", "fog", "title", "looks"])
        self.assertEqual([self.lib.GetOptionType(i) for i in range(5)], [3, 2, 1, 4, 5])
        self.assertEqual((self.lib.GetOptionNumberDef(0), self.lib.GetOptionNumberMin(0),
                          self.lib.GetOptionNumberMax(0), self.lib.GetOptionNumberStep(0)), (500, 10, 5000, 10))
        self.assertEqual(self.lib.GetOptionListCount(1), 2)
        self.assertEqual(self.lib.GetOptionListDef(1), "b")
        self.assertEqual([(self.lib.GetOptionListItemKey(1, i), self.lib.GetOptionListItemName(1, i),
                           self.lib.GetOptionListItemDesc(1, i)) for i in range(2)],
                         [("a", "A", "first"), ("b", "B", "second")])
        self.assertEqual((self.lib.GetOptionBoolDef(2), self.lib.GetOptionSection(2), self.lib.GetOptionScope(2)),
                         (1, "Looks", "team"))
        self.assertEqual((self.lib.GetOptionStringDef(3), self.lib.GetOptionStringMaxLen(3)), ("hello", 12))
        self.assertIsNone(self.lib.error())

    def test_reading_an_option_as_another_type(self):
        self.mount("Optioned 1")
        self.lib.GetModOptionCount()
        cases = [(self.lib.GetOptionNumberMin, 2, -1.0e30), (self.lib.GetOptionNumberMax, 2, 1.0e30),
                 (self.lib.GetOptionBoolDef, 0, 0), (self.lib.GetOptionStringMaxLen, 1, -1),
                 (self.lib.GetOptionListCount, 3, -1)]
        for read, index, neutral in cases:
            with self.subTest(index=index):
                self.assertAlmostEqual(read(index), neutral, delta=abs(neutral) * 1e-6)
                self.assertTrue(self.lib.error().endswith(": wrong option type"))
        self.assertAlmostEqual(self.lib.GetOptionNumberMin(9), -1.0e30, delta=1e24)
        self.assertEqual(self.lib.error(), "GetOptionNumberMin: Argument optIndex out of bounds. Index: 9 Array size: 5")
        self.assertIsNone(self.lib.GetOptionListItemKey(1, 2))
        self.assertEqual(self.lib.error(),
                         "GetOptionListItemKey: Argument itemIndex out of bounds. Index: 2 Array size: 2")

    def test_without_engine_options_the_whole_filling_fails(self):
        self.mount("Only Mod 1")
        self.assertEqual(self.lib.GetModOptionCount(), -1)
        self.assertTrue(self.lib.error().startswith("GetModOptionCount: luaParser.Execute() failed: "))
        self.assertIsNone(self.lib.GetOptionKey(0))

    def test_map_and_custom_options(self):
        self.mount("Optioned 1")
        self.assertEqual(self.lib.GetMapOptionCount("Optioned Map"), 1)
        self.assertEqual(self.lib.GetOptionName(0), "Optioned Map Optioned_Map.qmf")
        self.assertEqual(self.lib.GetMapOptionCount("Nowhere"), -1)
        self.assertEqual(self.lib.error(), 'GetMapOptionCount: Could not find a map named "Nowhere"')
        self.assertEqual(self.lib.GetMapOptionCount(""), -1)
        self.assertEqual(self.lib.error(), "GetMapOptionCount: Argument name may not be null or empty.")
        # keys are unique within one filling only
        self.assertEqual(self.lib.GetCustomOptionCount("custom.lua"), 1)
        self.assertEqual(self.lib.GetCustomOptionCount("custom.lua"), 1)


if __name__ == "__main__":
    mf.main()
