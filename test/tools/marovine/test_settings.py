"""Settings: chosen with SetTarnelConfigFile alone, read and written as text,
integers and floats, the same under a client's decimal-comma locale."""
import locale
import os
import shutil
import subprocess
import time

import marovine_fixture as mf


class SettingsWithoutInit(mf.LibraryCase):
    def setUp(self):
        self.config = os.path.join(self.root, "lobby.cfg")
        self.lib.SetTarnelConfigFile(self.config)
        self.assertIsNone(self.lib.error())

    def file_text(self):
        with open(self.config) as f:
            return f.read()

    def test_the_chosen_file_is_the_writable_one(self):
        self.assertEqual(self.lib.GetTarnelConfigFile(), self.config)
        self.lib.SetTarnelConfigString("LobbyName", "blue")
        self.assertIn("LobbyName = blue", self.file_text())
        self.assertEqual(self.lib.GetTarnelConfigString("LobbyName", "none"), "blue")

    def test_unset_keys_give_the_default_and_registered_ones_their_own(self):
        self.assertEqual(self.lib.GetTarnelConfigString("NoSuchKey", "fallback"), "fallback")
        self.assertEqual(self.lib.GetTarnelConfigInt("NoSuchKey", 42), 42)
        self.assertEqual(self.lib.GetTarnelConfigFloat("NoSuchKey", 2.5), 2.5)
        self.assertEqual(self.lib.GetTarnelConfigString("MarovineAutoUnLoadMaps", "x"), "1")
        self.assertEqual(self.lib.GetTarnelConfigString("MarovineAutoUnLoadMapsIsSupported", "x"), "1")

    def test_integers_read_as_a_stream_reads_them(self):
        cases = [("abc", 0), ("", 0), ("12abc", 12), ("0x10", 0), ("  -5", -5), ("99999999999", 2147483647),
                 ("-99999999999", -2147483648)]
        for text, expected in cases:
            with self.subTest(text=text):
                self.lib.SetTarnelConfigString("Number", text)
                self.assertEqual(self.lib.GetTarnelConfigInt("Number", 7), expected)
        self.lib.SetTarnelConfigInt("Number", -123)
        self.assertEqual(self.lib.GetTarnelConfigString("Number", ""), "-123")

    def test_floats_are_written_with_six_significant_digits(self):
        cases = [(0.1, "0.1"), (1e-7, "1e-07"), (0.5, "0.5"), (1234567.0, "1.23457e+06"), (-2.0, "-2")]
        for value, text in cases:
            with self.subTest(value=value):
                self.lib.SetTarnelConfigFloat("Ratio", value)
                self.assertEqual(self.lib.GetTarnelConfigString("Ratio", ""), text)
        self.lib.SetTarnelConfigString("Ratio", "2.25xyz")
        self.assertEqual(self.lib.GetTarnelConfigFloat("Ratio", 9.0), 2.25)
        self.lib.SetTarnelConfigString("Ratio", "none")
        self.assertEqual(self.lib.GetTarnelConfigFloat("Ratio", 9.0), 0.0)

    def test_an_equal_value_leaves_the_file_alone(self):
        self.lib.SetTarnelConfigString("Same", "value")
        before = (self.file_text(), os.stat(self.config).st_mtime_ns)
        time.sleep(0.05)
        self.lib.SetTarnelConfigString("Same", "value")
        self.assertEqual((self.file_text(), os.stat(self.config).st_mtime_ns), before)

    def test_deleting_falls_back_to_the_registered_default(self):
        self.lib.SetTarnelConfigString("MarovineAutoUnLoadMaps", "0")
        self.assertEqual(self.lib.GetTarnelConfigString("MarovineAutoUnLoadMaps", "x"), "0")
        self.lib.DeleteTarnelConfigKey("MarovineAutoUnLoadMaps")
        self.assertNotIn("MarovineAutoUnLoadMaps", self.file_text())
        self.assertEqual(self.lib.GetTarnelConfigString("MarovineAutoUnLoadMaps", "x"), "1")

    def test_null_arguments_fail_through_the_guard(self):
        self.lib.SetTarnelConfigString(None, "v")
        self.assertTrue(self.lib.error().startswith("SetTarnelConfigString: "))
        self.assertIsNone(self.lib.GetTarnelConfigString("NoSuchKey", None))
        self.assertTrue(self.lib.error().startswith("GetTarnelConfigString: "))
        self.lib.SetTarnelConfigFile(None)
        self.assertEqual(self.lib.error(), "SetTarnelConfigFile: Argument path may not be null.")

    def test_z_init_keeps_the_chosen_file_once_and_uninit_ends_the_store(self):
        self.lib.SetTarnelConfigString("Chosen", "yes")
        self.init()
        self.assertEqual(self.lib.GetTarnelConfigFile(), self.config)
        self.assertEqual(self.lib.GetTarnelConfigString("Chosen", "no"), "yes")
        # a repeated Init takes the default locations
        self.init()
        self.assertNotEqual(self.lib.GetTarnelConfigFile(), self.config)
        self.lib.UnInit()
        self.assertEqual(self.lib.GetTarnelConfigString("Chosen", "gone"), "gone")
        self.assertEqual(self.lib.error(),
                         "GetTarnelConfigString: Marovine config handler not initialized, check config source.")


class SettingsUnderDecimalComma(mf.LibraryCase):
    """A client that switched to a locale with a decimal comma reads and writes the same texts."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # the machine need not have the locale: it is made here (libc's localedef)
        localedef = shutil.which("localedef") or "localedef"
        locales = os.path.join(cls.root, "locales")
        os.makedirs(locales)
        subprocess.run([localedef, "-i", "de_DE", "-f", "UTF-8", os.path.join(locales, "de_DE.UTF-8")], check=True,
                       env={k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}, capture_output=True)
        os.environ["LOCPATH"] = locales
        locale.setlocale(locale.LC_ALL, "de_DE.UTF-8")

    @classmethod
    def tearDownClass(cls):
        locale.setlocale(locale.LC_ALL, "C")
        super().tearDownClass()

    def test_numbers_keep_the_classic_format(self):
        self.assertEqual(locale.localeconv()["decimal_point"], ",")
        config = os.path.join(self.root, "comma.cfg")
        self.lib.SetTarnelConfigFile(config)
        self.lib.SetTarnelConfigFloat("Ratio", 0.1)
        self.assertEqual(self.lib.GetTarnelConfigString("Ratio", ""), "0.1")
        self.assertEqual(self.lib.GetTarnelConfigFloat("Ratio", 9.0), 0.10000000149011612)
        self.lib.SetTarnelConfigFloat("Tiny", 1e-7)
        self.assertEqual(self.lib.GetTarnelConfigString("Tiny", ""), "1e-07")
        self.lib.SetTarnelConfigString("Written", "2.5")
        self.assertEqual(self.lib.GetTarnelConfigFloat("Written", 0.0), 2.5)
        self.lib.SetTarnelConfigInt("Count", 1234567)
        self.assertEqual(self.lib.GetTarnelConfigString("Count", ""), "1234567")
        with open(config) as f:
            self.assertIn("Ratio = 0.1\n", f.read())


if __name__ == "__main__":
    mf.main()
