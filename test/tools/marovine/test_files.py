"""Data directories, archives in the VFS and their checksums, VFS files and
single archives read by handle."""
import ctypes
import os

import marovine_fixture as mf

GAME_FILES = {"modinfo.lua": mf.modinfo("File Game", 1, "1"), "Docs/ReadMe.TXT": "read me, " * 50,
              "docs/second.txt": "2", "empty.txt": "", ".hidden": "not in the checksum"}


class DataDirectoriesAndArchives(mf.LibraryCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        mf.write_zip(os.path.join(cls.data, "games/file_game.qdz"), GAME_FILES)

    def setUp(self):
        self.init()

    def test_data_directories(self):
        writable = self.lib.GetWritableDataDirectory()
        self.assertTrue(writable.endswith("/"))
        count = self.lib.GetDataDirectoryCount()
        self.assertEqual([self.lib.GetDataDirectory(i) for i in range(count)], [writable])
        for index in [count, -1]:
            self.assertIsNone(self.lib.GetDataDirectory(index))
        self.assertIsNone(self.lib.error())

    def test_nothing_is_mapped_after_init_or_remove_all(self):
        # the base content included: a client mounts what it reads
        for step in ["Init", "RemoveAllArchives"]:
            with self.subTest(after=step):
                if step == "RemoveAllArchives":
                    self.lib.AddAllArchives("File Game 1")
                    self.lib.AddArchive("tarnelcontent.qdz")
                    handle = self.lib.OpenFileVFS("gamedata/sidedata.lua")
                    self.assertGreater(handle, 0, self.lib.error())
                    self.lib.CloseFileVFS(handle)
                    self.lib.RemoveAllArchives()
                self.assertEqual(self.lib.OpenFileVFS("gamedata/sidedata.lua"), 0)
                self.assertEqual(self.lib.error(), "OpenFileVFS: File 'gamedata/sidedata.lua' does not exist")

    def test_archive_names_and_file_names_mount_the_same_archive(self):
        for name in ["file_game.qdz", "File Game 1"]:
            with self.subTest(name=name):
                self.lib.RemoveAllArchives()
                self.assertEqual(self.lib.OpenFileVFS("docs/second.txt"), 0)
                self.lib.error()
                self.lib.AddArchive(name)
                handle = self.lib.OpenFileVFS("docs/second.txt")
                self.assertGreater(handle, 0, self.lib.error())
                self.lib.CloseFileVFS(handle)
        self.lib.AddAllArchives("Nothing Here")
        self.assertEqual(self.lib.error(),
                         "AddAllArchives: [AddArchiveWithDeps] could not find any archives for 'Nothing Here'.")
        self.lib.AddArchive("")
        self.assertEqual(self.lib.error(), "AddArchive: Argument archiveName may not be null or empty.")

    def test_single_checksums_and_paths(self):
        expected = mf.archive_checksum(GAME_FILES)
        word = int.from_bytes(expected[:4], "little")
        # a path, or the file name of a scanned archive
        self.assertEqual(self.lib.GetArchiveChecksum(os.path.join(self.data, "games/file_game.qdz")), word)
        self.assertEqual(self.lib.GetArchiveChecksum("games/file_game.qdz"), word)
        self.assertEqual(self.lib.GetArchiveChecksum("file_game.qdz"), word)
        # a directory archive named by a path relative to the working (writable) directory
        qdd = os.path.join(self.data, "games", "tree.qdd")
        for name, content in GAME_FILES.items():
            os.makedirs(os.path.dirname(os.path.join(qdd, name)), exist_ok=True)
            with open(os.path.join(qdd, name), "w") as f:
                f.write(content.replace("File Game", "Tree Game"))
        self.init()
        tree = {k: v.replace("File Game", "Tree Game") for k, v in GAME_FILES.items()}
        self.assertEqual(self.lib.GetArchiveChecksum("games/tree.qdd"),
                         int.from_bytes(mf.archive_checksum(tree)[:4], "little"))
        self.assertEqual(self.lib.GetArchiveChecksum("unknown.qdz"), 0)
        self.assertIsNone(self.lib.error())
        self.assertEqual(self.lib.GetArchivePath("file_game.qdz"), os.path.realpath(self.data) + "/games/")
        self.assertEqual(self.lib.GetArchivePath("unknown.qdz"), "")


class FileHandles(mf.LibraryCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        mf.write_zip(os.path.join(cls.data, "games/file_game.qdz"), GAME_FILES)
        with open(os.path.join(cls.data, "raw.txt"), "w") as f:
            f.write("raw file")

    def setUp(self):
        self.init()
        self.lib.AddArchive("file_game.qdz")

    def read_all(self, handle, chunk):
        data = b""
        buffer = ctypes.create_string_buffer(chunk)
        while True:
            got = self.lib.ReadFileVFS(handle, buffer, chunk)
            if got <= 0:
                return data, got
            data += buffer.raw[:got]

    def test_a_handles_count_up_and_are_never_reused(self):
        first = self.lib.OpenFileVFS("raw.txt")
        self.assertEqual(first, 1)
        self.assertEqual(self.lib.OpenFileVFS("missing.txt"), 0)
        self.assertEqual(self.lib.error(), "OpenFileVFS: File 'missing.txt' does not exist")
        self.lib.CloseFileVFS(first)
        self.assertIsNone(self.lib.error())
        self.lib.CloseFileVFS(first)
        self.assertEqual(self.lib.error(),
                         "CloseFileVFS: Unregistered file handle. Pass a file handle returned by OpenFileVFS.")
        self.assertEqual(self.lib.OpenFileVFS("raw.txt"), 2)

    def test_files_read_in_sequence(self):
        handle = self.lib.OpenFileVFS("docs/readme.txt")
        self.assertEqual(self.lib.FileSizeVFS(handle), 450)
        self.assertEqual(self.read_all(handle, 7), (GAME_FILES["Docs/ReadMe.TXT"].encode(), 0))
        self.assertEqual(self.lib.ReadFileVFS(handle, ctypes.create_string_buffer(4), 0), -1)
        self.assertEqual(self.lib.error(), "ReadFileVFS: Argument numBytes must be positive.")
        # a file read into memory keeps its content when the archives go
        other = self.lib.OpenFileVFS("docs/second.txt")
        self.lib.RemoveAllArchives()
        self.assertEqual(self.read_all(other, 16), (b"2", 0))
        self.assertEqual(self.lib.OpenFileVFS("docs/second.txt"), 0)

    def test_searches_and_listings(self):
        self.assertEqual(self.lib.InitFindVFS("docs/*.txt"), 0)
        names, handle = [], 0
        buffer = ctypes.create_string_buffer(64)
        while True:
            handle = self.lib.FindFilesVFS(handle, buffer, 64)
            if handle == 0:
                break
            names.append(buffer.value.decode())
        self.assertEqual(names, ["docs/readme.txt", "docs/second.txt"])
        tiny = ctypes.create_string_buffer(b"x", 1)
        self.assertEqual(self.lib.FindFilesVFS(0, tiny, 1), 1)
        self.assertEqual(tiny.raw, b"\0")
        self.assertEqual(self.lib.FindFilesVFS(0, tiny, 0), 0)
        self.assertEqual(self.lib.error(), "FindFilesVFS: Argument size must be positive.")
        self.assertEqual(self.lib.FindFilesVFS(-1, buffer, 64), 0)
        self.assertEqual(self.lib.InitDirListVFS(None, None, None), 0)
        top = []
        for i in range(100):
            if self.lib.FindFilesVFS(i, buffer, 64) == 0:
                break
            top.append(buffer.value.decode())
        for name in ["raw.txt", "modinfo.lua", "empty.txt"]:
            self.assertIn(name, top)
        self.assertEqual(self.lib.InitSubDirsVFS("", "*", "M"), 0)
        self.assertEqual(self.lib.FindFilesVFS(0, buffer, 64), 1)
        self.assertEqual(buffer.value, b"docs/")

    def test_pathological_patterns_end(self):
        # a backtracking matcher would still be at the first name when ctest gives up
        buffer = ctypes.create_string_buffer(64)
        for pattern in ["docs/" + "*" * 80 + "[[[[[[[[[[[[", "*" * 80 + "[[[[[[[[[[[[", "docs/" + "*e" * 40 + "q"]:
            with self.subTest(pattern=pattern[-20:]):
                self.assertEqual(self.lib.InitFindVFS(pattern), 0, self.lib.error())
                self.assertEqual(self.lib.FindFilesVFS(0, buffer, 64), 0)
                self.assertEqual(self.lib.InitDirListVFS("docs", pattern.rpartition("/")[2], None), 0)
                self.assertEqual(self.lib.FindFilesVFS(0, buffer, 64), 0)
        self.assertEqual(self.lib.InitFindVFS("docs/" + "*" * 80 + ".txt"), 0)
        self.assertEqual(self.lib.FindFilesVFS(0, buffer, 64), 1)
        self.assertEqual(buffer.value, b"docs/readme.txt")

    def test_single_archives(self):
        archive = self.lib.OpenArchive(os.path.join(self.data, "games/file_game.qdz"))
        self.assertGreater(archive, 0)
        listed, number = [], 0
        name = ctypes.create_string_buffer(64)
        while True:
            size = ctypes.c_int(64)
            following = self.lib.FindFilesArchive(archive, number, name, ctypes.byref(size))
            if following == 0:
                break
            listed.append((name.value.decode(), size.value))
            number = following
        self.assertEqual(listed, [(k, len(v)) for k, v in GAME_FILES.items()])

        length = len("Docs/ReadMe.TXT")
        for capacity, fits in [(length, False), (length + 1, True)]:
            with self.subTest(capacity=capacity):
                size = ctypes.c_int(capacity)
                self.assertEqual(self.lib.FindFilesArchive(archive, 1, name, ctypes.byref(size)), 2 if fits else 0)
                self.assertEqual(size.value, 450)
                self.assertEqual(self.lib.error(), None if fits else "FindFilesArchive: name-buffer is too small")

        file = self.lib.OpenArchiveFile(archive, "docs/README.txt")
        self.assertEqual(file, 1)
        self.assertEqual(self.lib.OpenArchiveFile(archive, "docs/none.txt"), -2)
        head = ctypes.create_string_buffer(10)
        for _ in range(2):
            self.assertEqual(self.lib.ReadArchiveFile(archive, file, head, 10), 10)
            self.assertEqual(head.raw, b"read me, r")
        count = len(GAME_FILES)
        self.assertEqual(self.lib.SizeArchiveFile(archive, count), -1)
        self.assertEqual(self.lib.ReadArchiveFile(archive, count, head, 10), -1)
        self.assertEqual(self.lib.SizeArchiveFile(archive, 1), 450)
        self.lib.CloseArchive(archive)
        self.lib.CloseArchive(archive)
        self.assertEqual(self.lib.error(), "CloseArchive: Unregistered archive handle. Pass an archive handle "
                                           "returned by OpenArchive.")
        self.assertEqual(self.lib.OpenArchive("games/nothing.qdz"), 0)
        self.assertEqual(self.lib.error(), "OpenArchive: Archive 'games/nothing.qdz' could not be opened")


if __name__ == "__main__":
    mf.main()
