"""The map catalogue: order, names, files, archives, checksums and the cached
summaries behind GetMapInfoCount."""
import os

import marovine_fixture as mf

FOUR_STARTS = [(0, (100, 200)), (1, (300, 400)), (2, (500, 600)), (3, (700, 800.5))]


class MapCatalogue(mf.LibraryCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        for name in ["b", "B", "a10", "a9"]:
            mf.write_map(cls.data, name, archive=f"map_{name.lower()}{len(name)}{name.isupper()}.qdz")
        mf.write_map(cls.data, "Four Starts", start_positions=FOUR_STARTS,
                     extra_info="description = 'Hills', author = 'Ann', tidalstrength = 15, gravity = 120, "
                                "extractorradius = 80, maxmetal = 2.5, atmosphere = {minWind = 5, maxWind = 25}")
        mf.write_map(cls.data, "Gap In Teams", start_positions=[(0, (1, 2)), (2, (5, 6))])

    def setUp(self):
        self.init()
        self.count = self.lib.GetMapCount()
        self.names = [self.lib.GetMapName(i) for i in range(self.count)]

    def index(self, name):
        return self.names.index(name)

    def test_names_sort_byte_wise(self):
        self.assertEqual([n for n in self.names if len(n) <= 3], ["B", "a10", "a9", "b"])
        self.assertIsNone(self.lib.GetMapName(self.count))
        self.assertEqual(self.lib.error(),
                         f"GetMapName: Argument index out of bounds. Index: {self.count} Array size: {self.count}")
        self.assertIsNone(self.lib.GetMapName(-1))
        self.assertEqual(self.lib.error(),
                         f"GetMapName: Argument index out of bounds. Index: -1 Array size: {self.count}")

    def test_file_names_and_archives(self):
        i = self.index("Four Starts")
        self.assertEqual(self.lib.GetMapFileName(i), "maps/Four_Starts.qmf")
        self.assertEqual(self.lib.GetMapArchiveCount("Four Starts"), 2)
        # file names, which the archive calls take back
        archives = [self.lib.GetMapArchiveName(k) for k in range(2)]
        self.assertEqual(archives, ["Four_Starts.qdz", "maphelper.qdz"])
        self.assertEqual([self.lib.GetArchivePath(a) for a in archives],
                         [os.path.join(self.data, "maps") + "/", os.path.join(self.data, "base") + "/"])
        self.assertEqual(self.lib.GetMapArchiveCount(""), -1)
        self.assertEqual(self.lib.error(), "GetMapArchiveCount: Argument mapName may not be null or empty.")

    def test_checksums_by_index_and_name_equal_the_engines(self):
        helper = os.path.join(self.data, "base/maphelper.qdz")
        for name in ["Four Starts", "a9"]:
            i = self.index(name)
            archive = "Four_Starts.qdz" if name == "Four Starts" else "map_a92False.qdz"
            expected = mf.complete_checksum_word([os.path.join(self.data, "maps", archive), helper])
            with self.subTest(map=name):
                self.assertEqual(self.lib.GetMapChecksum(i), expected)
                self.assertEqual(self.lib.GetMapChecksumFromName(self.lib.GetMapName(i)), expected)
        self.assertEqual(self.lib.GetMapChecksumFromName(None), 0)
        self.assertTrue(self.lib.error().startswith("GetMapChecksumFromName: "))

    def test_info_items_without_and_with_start_positions(self):
        self.assertEqual(self.lib.GetMapInfoCount(self.index("b")), 11)
        items = self.lib.infos(11)
        self.assertEqual([k for k, _, _ in items],
                         ["description", "author", "tidalStrength", "gravity", "maxMetal", "extractorRadius",
                          "minWind", "maxWind", "width", "height", "resource"])
        self.assertEqual(items[8:], [("width", "integer", 1024), ("height", "integer", 1024),
                                     ("resource", "bool", True)])
        self.assertEqual(items[6:8], [("minWind", "integer", 0), ("maxWind", "integer", 0)])

        self.assertEqual(self.lib.GetMapInfoCount(self.index("Four Starts")), 19)
        items = self.lib.infos(19)
        self.assertEqual(items[:8], [("description", "string", "Hills"), ("author", "string", "Ann"),
                                     ("tidalStrength", "integer", 15), ("gravity", "integer", 120),
                                     ("maxMetal", "float", 2.5), ("extractorRadius", "integer", 80),
                                     ("minWind", "integer", 5), ("maxWind", "integer", 25)])
        starts = [v for _, _, v in items[11:]]
        self.assertEqual([k for k, _, _ in items[11:]], ["xPos", "zPos"] * 4)
        self.assertEqual(starts, [100, 200, 300, 400, 500, 600, 700, 800.5])
        self.assertEqual(self.lib.GetMapInfoCount(self.index("Gap In Teams")), 13)

    def test_an_index_out_of_range_leaves_the_list_empty(self):
        self.assertEqual(self.lib.GetMapInfoCount(self.index("b")), 11)
        self.assertEqual(self.lib.GetMapInfoCount(self.count), -1)
        self.assertEqual(self.lib.error(), f"GetMapInfoCount: Argument index out of bounds. Index: {self.count} "
                                           f"Array size: {self.count}")
        self.assertIsNone(self.lib.GetInfoKey(0))
        self.assertEqual(self.lib.error(), "GetInfoKey: Argument infoIndex out of bounds. Index: 0 Array size: 0")

    def test_summaries_are_cached_until_the_next_init(self):
        i = self.index("Gap In Teams")
        self.assertEqual(self.lib.GetMapInfoCount(i), 13)
        mf.write_map(self.data, "Gap In Teams", start_positions=[])
        self.assertEqual(self.lib.GetMapInfoCount(i), 13)
        self.init()
        self.lib.GetMapCount()
        self.assertEqual(self.lib.GetMapInfoCount(i), 11)


class BrokenMaps(mf.LibraryCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        mf.write_map(cls.data, "Bad Header", qmf=mf.qmf_bytes(mapx_field=-128))
        # the scan reads it without the table Map, the map parser with it
        mf.write_map(cls.data, "Bad Script", files={"mapinfo.lua": "if Map then error('broken on purpose') end\n"
                                                                   + mf.mapinfo("Bad Script", "maps/Bad_Script.qmf")})

    def test_failed_summaries_store_the_reason_and_cache_nothing(self):
        self.init()
        self.assertEqual(self.lib.GetMapCount(), 2)
        self.assertEqual(self.lib.GetMapName(0), "Bad Header")
        self.assertEqual(self.lib.GetMapInfoCount(0), -1)
        self.assertEqual(self.lib.error(), "internal_GetMapInfo: Bad map width")
        self.assertEqual(self.lib.GetMapInfoCount(1), -1)
        error = self.lib.error()
        self.assertTrue(error.startswith("internal_GetMapInfo: [pcall] error"), error)
        self.assertIn("broken on purpose", error)
        self.assertEqual(self.lib.GetMapInfoCount(0), -1)
        self.assertEqual(self.lib.error(), "internal_GetMapInfo: Bad map width")


class NoMaps(mf.LibraryCase):
    def test_an_empty_catalogue(self):
        self.init()
        self.assertEqual(self.lib.GetMapCount(), 0)
        self.assertIsNone(self.lib.GetMapName(0))
        self.assertEqual(self.lib.error(), "GetMapName: Argument index out of bounds. Index: 0 Array size: 0")
        self.assertEqual(self.lib.GetMapInfoCount(0), -1)
        self.assertEqual(self.lib.error(),
                         "GetMapInfoCount: Argument index out of bounds. Index: 0 Array size: 0")


class BacktrackingMap(mf.LibraryCase):
    """A map whose info file backtracks without end: the scan stops it within its bound, as
    the engine's does, and Init returns with the other maps."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        mf.write_map(cls.data, "Fine")
        mf.write_map(cls.data, "Backtrack", files={
            "mapinfo.lua": "string.find(string.rep('a', 60), string.rep('a-', 60) .. 'b')\n"
                           + mf.mapinfo("Backtrack", "maps/Backtrack.qmf")})

    def test_init_returns_without_the_map(self):
        self.init()
        self.assertEqual([self.lib.GetMapName(i) for i in range(self.lib.GetMapCount())], ["Fine"])


if __name__ == "__main__":
    mf.main()
