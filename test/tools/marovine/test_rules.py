"""Rules of the library as a guest in the client's process: it starts no
thread, and finds its data directories beside its own file."""
import os
import shutil
import tempfile
import unittest

import marovine_fixture as mf


def thread_count():
    return len(os.listdir("/proc/self/task"))


class StartsNoThread(mf.LibraryCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        mf.write_map(cls.data, "Thread Map", start_positions=[(0, (1, 2))])
        files = {f"data/file{i}.bin": os.urandom(2000 + i) for i in range(50)}
        files["gamedata/sidedata.lua"] = "return {{name = 'S', startUnit = 'u'}}"
        mf.write_game(cls.data, "Thread Game", files=files)

    def test_nothing_the_library_does_adds_a_thread(self):
        before = thread_count()
        self.init()
        self.assertEqual(self.lib.GetMapCount(), 1)
        self.assertNotEqual(self.lib.GetMapChecksum(0), 0)
        self.assertEqual(self.lib.GetMapInfoCount(0), 13)
        self.assertTrue(self.lib.GetMinimap("Thread Map", 0))
        self.assertEqual(self.lib.GetPrimaryModCount(), 1)
        self.assertNotEqual(self.lib.GetPrimaryModChecksum(0), 0)
        self.lib.AddAllArchives("Thread Game 1")
        self.assertEqual(self.lib.GetSideCount(), 1)
        self.init()
        self.lib.UnInit()
        self.assertIsNone(self.lib.error())
        self.assertEqual(thread_count(), before)


class DataBesideTheLibrary(unittest.TestCase):
    """A library file in a directory with the isolation marker uses that directory alone."""

    def test_the_install_directory_of_the_library_is_its_data_directory(self):
        root = tempfile.mkdtemp(prefix="marovine-install-")
        try:
            install = os.path.join(root, "engine")
            os.makedirs(install)
            shutil.copy(os.path.realpath(mf.LIBRARY), os.path.join(install, "libmarovine.so"))
            open(os.path.join(install, "isolated.txt"), "w").close()
            mf.write_base(install)
            os.environ.pop("TARNEL_ISOLATED", None)
            os.environ["HOME"] = root
            lib = mf.Library(os.path.join(install, "libmarovine.so"))
            self.assertEqual(lib.Init(False, 0), 1, lib.error())
            self.assertEqual(lib.GetWritableDataDirectory(), os.path.realpath(install) + "/")
            self.assertEqual(lib.GetDataDirectoryCount(), 1)
            lib.UnInit()
        finally:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    mf.main()
