"""The lobby library as a client installs it: `cmake --install` of its
component under a new prefix, pkg-config finding the library and the header
beside it, a C program built with pkg-config's flags alone, and the
ctypes example of docs/layout.md run over the demo content the build packs.

Usage: installed_library.py BUILD_DIR SHARE_DIR EXAMPLE"""
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD, SHARE, EXAMPLE = sys.argv[1:4]
PROGRAM = """#include <marovine.h>
#include <stdio.h>
int main(void) { puts(GetTarnelVersion() ? "version" : "none"); return 0; }
"""


class InstalledLibrary(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="marovine-install-")
        cls.prefix = os.path.join(cls.root, "prefix")
        subprocess.run(["cmake", "--install", BUILD, "--component", "marovine", "--prefix", cls.prefix],
                       check=True, capture_output=True)
        found = [os.path.join(top, "marovine.pc") for top, _, files in os.walk(cls.prefix) if "marovine.pc" in files]
        assert len(found) == 1, found
        cls.env = dict(os.environ, PKG_CONFIG_PATH=os.path.dirname(found[0]), HOME=cls.root,
                       TARNEL_DATADIR=SHARE)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def pkg_config(self, *args):
        return subprocess.run(["pkg-config", *args, "marovine"], env=self.env, check=True, capture_output=True,
                              text=True).stdout.split()

    def test_pkg_config_finds_the_library_and_its_header(self):
        flags = self.pkg_config("--cflags", "--libs")
        include = [f[2:] for f in flags if f.startswith("-I")]
        libdir = [f[2:] for f in flags if f.startswith("-L")]
        self.assertIn("-lmarovine", flags)
        self.assertEqual(len(include), 1)
        self.assertTrue(os.path.isfile(os.path.join(include[0], "marovine.h")))
        self.assertTrue(os.path.realpath(include[0]).startswith(os.path.realpath(self.prefix)))
        self.assertTrue(os.path.exists(os.path.join(libdir[0], "libmarovine.so")))

        source = os.path.join(self.root, "client.c")
        with open(source, "w") as out:
            out.write(PROGRAM)
        program = os.path.join(self.root, "client")
        rpath = ["-Wl,-rpath," + libdir[0]]
        preload = os.environ.get("MAROVINE_CLIENT_PRELOAD")
        if preload:
            # a sanitizer build's library resolves its runtime from the preloaded one
            rpath.append("-Wl,-rpath-link," + os.path.dirname(preload))
        subprocess.run(["gcc", "-std=c11", "-Wall", "-Werror", source, "-o", program, *flags, *rpath], check=True)
        env = dict(self.env, LD_PRELOAD=preload) if preload else self.env
        self.assertEqual(subprocess.run([program], env=env, check=True, capture_output=True, text=True).stdout,
                         "version\n")

    def test_the_ctypes_example_lists_maps_and_games(self):
        libdir = self.pkg_config("--variable=libdir")[0]
        preload = os.environ.get("MAROVINE_CLIENT_PRELOAD")
        env = dict(self.env, LD_PRELOAD=preload, ASAN_OPTIONS="detect_leaks=0") if preload else self.env
        result = subprocess.run([sys.executable, EXAMPLE, os.path.join(libdir, "libmarovine.so")], env=env,
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.splitlines()
        self.assertTrue(any(line.startswith("map  Demo Highlands v1  (maps/demohighlands.qmf, checksum ")
                            for line in lines), lines)
        self.assertTrue(any(line.startswith("game Tarnel Demo v1  (tarneldemo.qdz, checksum ") for line in lines),
                        lines)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
