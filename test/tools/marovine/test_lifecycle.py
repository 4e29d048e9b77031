"""The library's frame: errors before and after Init, the one error slot, the
base-archive check, repeated Init and UnInit, and the string buffer."""
import ctypes
import os

import marovine_fixture as mf


class ErrorsBeforeInit(mf.LibraryCase):
    def test_a_content_function_before_init_fails_with_its_name(self):
        self.assertIsNone(self.lib.GetWritableDataDirectory())
        self.assertEqual(self.lib.error(), "GetWritableDataDirectory: MaroVine not initialized. Call Init first.")
        self.assertIsNone(self.lib.error())

    def test_the_error_slot_keeps_only_the_last_failure(self):
        self.assertEqual(self.lib.GetMapCount(), -1)
        self.assertEqual(self.lib.GetPrimaryModCount(), -1)
        self.assertEqual(self.lib.error(), "GetPrimaryModCount: MaroVine not initialized. Call Init first.")
        self.assertIsNone(self.lib.error())

    def test_settings_without_a_store_fail_with_their_own_text(self):
        self.assertEqual(self.lib.GetTarnelConfigInt("Anything", 7), 7)
        self.assertEqual(self.lib.error(),
                         "GetTarnelConfigInt: Marovine config handler not initialized, check config source.")

    def test_uninit_without_init_leaves_no_error(self):
        self.lib.UnInit()
        self.lib.UnInit()
        self.assertIsNone(self.lib.error())

    def test_versions_and_hashes_need_no_init(self):
        self.assertTrue(self.lib.GetTarnelVersion())
        self.assertFalse(self.lib.IsTarnelReleaseVersion())
        info_hash = self.lib.GetSysInfoHash()
        self.assertRegex(info_hash, "^[0-9a-f]{128}$")
        self.assertRegex(self.lib.GetMacAddrHash(), "^[0-9]+$")
        # their buffers are their own: a string result does not overwrite them
        self.lib.GetTarnelVersionPatchset()
        self.assertEqual(self.lib.GetSysInfoHash(), info_hash)


class RequiredBaseArchives(mf.LibraryCase):
    with_base = False

    def test_the_first_missing_base_archive_in_order_fails_init(self):
        order = ["base/tarnelcontent.qdz", "base/maphelper.qdz", "base/tarnel/bitmaps.qdz", "base/cursors.qdz"]
        for present in range(len(order)):
            mf.write_base(self.data, skip=order[present:])
            with self.subTest(missing=order[present]):
                self.assertEqual(self.lib.Init(False, 0), 0)
                self.assertEqual(self.lib.error(),
                                 f"Init: Required base file '{order[present]}' does not exist.")
                # the file system itself is up: content functions answer
                self.assertEqual(self.lib.GetMapCount(), 0)
        mf.write_base(self.data)
        self.init()


class RepeatedInit(mf.LibraryCase):
    def log_text(self):
        # an Error line flushes the log file
        self.lib.GetMapName(-1)
        self.lib.error()
        with open(os.path.join(self.data, "marovine.log"), encoding="utf-8", errors="replace") as f:
            return f.read()

    def test_init_rescans_logs_its_call_and_keeps_what_clients_hold(self):
        mf.write_map(self.data, "First Map")
        self.init()
        self.assertEqual(os.getcwd() + "/", self.lib.GetWritableDataDirectory())
        self.assertEqual(self.lib.GetWritableDataDirectory(), os.path.realpath(self.data) + "/")
        self.assertEqual(self.lib.GetMapCount(), 1)
        self.assertEqual(self.lib.OpenFileVFS("base/maphelper.qdz"), 1)

        mf.write_map(self.data, "Second Map")
        os.chdir(self.root)
        self.init()
        self.assertEqual(os.path.realpath(os.getcwd()), os.path.realpath(self.data))
        # the map list is the old one until it is counted again
        self.assertEqual(self.lib.GetMapName(0), "First Map")
        self.assertEqual(self.lib.GetMapCount(), 2)

        self.lib.UnInit()
        self.assertIsNone(self.lib.error())
        self.assertEqual(self.lib.GetMapName(0), None)
        self.lib.error()
        self.init()
        # handles and lists survive UnInit; the counter goes on
        self.assertGreater(self.lib.FileSizeVFS(1), 0)
        self.assertEqual(self.lib.GetMapName(1), "Second Map")
        self.assertEqual(self.lib.OpenFileVFS("base/cursors.qdz"), 2)

        log = self.log_text()
        for call in range(3):
            self.assertIn(f"initialized {self.lib.GetTarnelVersion()} (call {call})", log)
        self.assertIn("deinitialized", log)
        # one log file for the whole process
        self.assertEqual(log.count("LogOutput initialized"), 1)
        self.assertFalse(os.path.exists(os.path.join(self.data, "infolog.txt")))


class StringBuffer(mf.LibraryCase):
    def returned(self, length):
        self.assertEqual(self.lib.lpOpenSource(f"return {{s = string.rep('x', {length})}}", "r"), 1)
        self.assertEqual(self.lib.lpExecute(), 1, self.lib.lpErrorLog())
        return self.lib.lpGetStrKeyStrVal("s", "")

    def test_texts_up_to_the_buffer_come_back_whole(self):
        self.assertEqual(self.returned(99999), "x" * 99999)
        self.assertIsNone(self.lib.error())

    def test_a_longer_text_gives_the_notice_and_stores_it(self):
        notice = "Increase STRBUF_SIZE (needs 100001 bytes)"
        self.assertEqual(self.returned(100000), notice)
        self.assertEqual(self.lib.error(), notice)

    def test_the_buffer_is_the_exported_strbuf(self):
        self.lib.GetTarnelVersionPatchset()
        exported = ctypes.c_char.in_dll(self.lib.dll, "strBuf")
        self.assertEqual(ctypes.string_at(ctypes.addressof(exported)).decode(), self.lib.GetTarnelVersionPatchset())


if __name__ == "__main__":
    mf.main()
