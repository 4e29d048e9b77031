"""Map pictures and layers: the DXT1 minimap decoded to RGB565, the info
layers and their sizes, the height range, and the scoped mounting of a map
that the client has not added."""
import ctypes
import struct

import marovine_fixture as mf

RED, BLUE = 0xF800, 0x001F


def level_blocks(level, block):
    """A whole minimap section whose level `level` is made of `block` and every other level of zeros."""
    data = bytearray(mf.MINIMAP_BYTES)
    start = mf.minimap_level_offset(level)
    edge = 1024 >> level
    for i in range(((edge + 3) // 4) ** 2):
        data[start + 8 * i:start + 8 * i + 8] = block(i)
    return bytes(data)


class Minimap(mf.LibraryCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        codes = [0, 1, 2, 3] * 4
        mf.write_map(cls.data, "Red Blue", qmf=mf.qmf_bytes(minimap=level_blocks(8, lambda i: mf.dxt1_block(RED, BLUE, codes))))
        mf.write_map(cls.data, "Blue Red", qmf=mf.qmf_bytes(minimap=level_blocks(8, lambda i: mf.dxt1_block(BLUE, RED, codes))))
        # level 6 (16 x 16, 4 x 4 blocks): block i is filled with colour i, code 0
        mf.write_map(cls.data, "Numbered", qmf=mf.qmf_bytes(minimap=level_blocks(6, lambda i: mf.dxt1_block(i + 1, 0, [0] * 16))))
        # the file ends after two of level 4's sixteen rows of blocks
        short = level_blocks(4, lambda i: mf.dxt1_block(0xFFFF, 0, [0] * 16))
        mf.write_map(cls.data, "Cut Short", qmf=mf.qmf_bytes(minimap=short[:mf.minimap_level_offset(4) + 8 * 32]))
        mf.write_map(cls.data, "No Minimap", qmf=mf.qmf_bytes(minimap=None))

    def setUp(self):
        self.init()

    def pixels(self, name, level):
        pointer = self.lib.GetMinimap(name, level)
        self.assertTrue(pointer, self.lib.error())
        edge = 1024 >> level
        return [pointer[i] for i in range(edge * edge)]

    def test_the_four_codes_of_a_block_in_both_orders(self):
        cases = [("Red Blue", [RED, BLUE, 0xA00A, 0x5014]), ("Blue Red", [BLUE, RED, 0x780F, 0x0000])]
        for name, colours in cases:
            with self.subTest(map=name):
                self.assertEqual(self.pixels(name, 8), colours * 4)

    def test_blocks_land_in_row_major_order(self):
        picture = self.pixels("Numbered", 6)
        for block in range(16):
            bx, by = block % 4, block // 4
            for y in range(4):
                for x in range(4):
                    self.assertEqual(picture[(4 * by + y) * 16 + 4 * bx + x], block + 1)

    def test_a_short_section_decodes_its_missing_blocks_black(self):
        picture = self.pixels("Cut Short", 4)
        self.assertEqual(set(picture[:8 * 64]), {0xFFFF})
        self.assertEqual(set(picture[8 * 64:]), {0})
        self.assertEqual(set(self.pixels("No Minimap", 8)), {0})

    def test_levels_outside_zero_to_eight_fail_before_the_map_is_looked_up(self):
        for level in [9, -1]:
            for name in ["Red Blue", "No Such Map"]:
                with self.subTest(level=level, map=name):
                    self.assertFalse(self.lib.GetMinimap(name, level))
                    self.assertEqual(self.lib.error(),
                                     "GetMinimap: Miplevel must be between 0 and 8 (inclusive) in GetMinimap.")
        self.assertFalse(self.lib.GetMinimap("No Such Map", 0))
        self.assertEqual(self.lib.error(), 'GetMinimap: Could not find a map named "No Such Map"')


class InfoLayers(mf.LibraryCase):
    MAPX = 512

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        layer = (cls.MAPX // 2) ** 2
        cls.heights = [(i * 37) % 65536 for i in range((cls.MAPX + 1) ** 2)]
        cls.metal = bytes((i * 5) % 251 for i in range(layer))
        cls.grass = bytes((i * 11) % 256 for i in range((cls.MAPX // 4) ** 2))
        mf.write_map(cls.data, "Large", qmf=mf.qmf_bytes(mapx=cls.MAPX, mapy=cls.MAPX, heights=cls.heights,
                                                         metal=cls.metal, grass=cls.grass, min_height=-40.0,
                                                         max_height=300.0))
        mf.write_map(cls.data, "Configured", extra_info="qmf = {minHeight = -5.5, maxHeight = 77}")
        mf.write_map(cls.data, "Negative Size", qmf=mf.qmf_bytes(mapx_field=-128))

    def setUp(self):
        self.init()

    def size(self, layer, name="Large"):
        width, height = ctypes.c_int(-7), ctypes.c_int(-7)
        count = self.lib.GetInfoMapSize(name, layer, ctypes.byref(width), ctypes.byref(height))
        return count, width.value, height.value

    def test_layer_sizes(self):
        cases = [("metal", (65536, 256, 256)), ("type", (65536, 256, 256)), ("height", (513 * 513, 513, 513)),
                 ("grass", (128 * 128, 128, 128)), ("unknown", (0, 0, 0))]
        for layer, expected in cases:
            with self.subTest(layer=layer):
                self.assertEqual(self.size(layer), expected)
        self.assertIsNone(self.lib.error())

    def test_layer_data_by_depth(self):
        heights = (ctypes.c_uint16 * len(self.heights))()
        self.assertEqual(self.lib.GetInfoMap("Large", "height", heights, 2), 1)
        self.assertEqual(list(heights), self.heights)
        high = ctypes.create_string_buffer(len(self.heights))
        self.assertEqual(self.lib.GetInfoMap("Large", "height", high, 1), 1)
        self.assertEqual(high.raw, bytes(h >> 8 for h in self.heights))
        # one byte more than the layer: the reader writes exactly the reported count
        metal = ctypes.create_string_buffer(b"\xAA" * (len(self.metal) + 1), len(self.metal) + 1)
        self.assertEqual(self.lib.GetInfoMap("Large", "metal", metal, 1), 1)
        self.assertEqual(metal.raw, self.metal + b"\xAA")
        grass = ctypes.create_string_buffer(len(self.grass))
        self.assertEqual(self.lib.GetInfoMap("Large", "grass", grass, 1), 1)
        self.assertEqual(grass.raw, self.grass)
        self.assertEqual(self.lib.GetInfoMap("Large", "unknown", metal, 1), 0)
        self.assertIsNone(self.lib.error())

    def test_unsupported_depths(self):
        buffer = ctypes.create_string_buffer(2 * len(self.metal))
        self.assertEqual(self.lib.GetInfoMap("Large", "metal", buffer, 2), -1)
        self.assertEqual(self.lib.error(),
                         "GetInfoMap: converting from 8 bits per pixel to 16 bits per pixel is unsupported")
        self.lib.GetMapName(-1)
        self.assertEqual(self.lib.GetInfoMap("Large", "metal", buffer, 3), -1)
        self.assertTrue(self.lib.error().startswith("GetMapName: "))

    def test_a_corrupt_header_fails_and_zeroes_the_sizes(self):
        self.assertEqual(self.size("metal", "Negative Size"), (-1, 0, 0))
        error = self.lib.error()
        self.assertTrue(error.startswith("GetInfoMapSize: [QMFMapFile::Open] bad map size in"), error)
        self.assertEqual(self.size("metal", "Missing Map"), (-1, 0, 0))
        self.assertEqual(self.lib.error(), 'GetInfoMapSize: Could not find a map named "Missing Map"')
        self.assertEqual(self.lib.GetInfoMapSize("Large", "metal", None, None), -1)
        self.assertEqual(self.lib.error(), "GetInfoMapSize: Argument width may not be null.")

    def test_height_range_from_the_header_unless_configured(self):
        self.assertEqual(self.lib.GetMapMinHeight("Large"), -40.0)
        self.assertEqual(self.lib.GetMapMaxHeight("Large"), 300.0)
        self.assertEqual(self.lib.GetMapMinHeight("Configured"), -5.5)
        self.assertEqual(self.lib.GetMapMaxHeight("Configured"), 77.0)
        self.assertEqual(self.lib.GetMapMinHeight(None), 0.0)
        self.assertTrue(self.lib.error().startswith("GetMapMinHeight: "))


class ScopedMapLoading(mf.LibraryCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        mf.write_map(cls.data, "Plain", qmf=mf.qmf_bytes(minimap=level_blocks(8, lambda i: mf.dxt1_block(RED, RED, [0] * 16))))
        mf.write_map(cls.data, "Needs More", depend=["Missing Thing v3"])
        mf.write_game(cls.data, "Lobby Game", files={"gamefile.txt": "game"})

    def setUp(self):
        self.init()
        self.lib.RemoveAllArchives()
        self.lib.AddAllArchives("Lobby Game 1")
        self.assertIsNone(self.lib.error())

    def readable(self, name):
        handle = self.lib.OpenFileVFS(name)
        if handle:
            self.lib.CloseFileVFS(handle)
        self.lib.error()
        return handle != 0

    def test_the_clients_vfs_comes_back_after_a_mapped_call(self):
        self.assertFalse(self.readable("maps/Plain.qmf"))
        self.assertEqual(self.pixel("Plain"), RED)
        self.assertTrue(self.readable("gamefile.txt"))
        self.assertFalse(self.readable("maps/Plain.qmf"))
        # a map the client mounted itself is read where it is
        self.lib.AddArchive("Plain.qdz")
        self.assertTrue(self.readable("maps/Plain.qmf"))
        self.assertEqual(self.pixel("Plain"), RED)
        self.assertTrue(self.readable("maps/Plain.qmf"))

    def test_a_missing_dependency_fails_and_keeps_the_clients_vfs(self):
        self.assertFalse(self.lib.GetMinimap("Needs More", 8))
        error = self.lib.error()
        self.assertTrue(error.startswith("GetMinimap: "), error)
        self.assertIn("Missing Thing v3", error)
        self.assertTrue(self.readable("gamefile.txt"))

    def pixel(self, name):
        pointer = self.lib.GetMinimap(name, 8)
        self.assertTrue(pointer, self.lib.error())
        return pointer[0]


if __name__ == "__main__":
    mf.main()
