"""The skirmish AI catalogue: native AIs found by their info files, the
mounted game's Lua AIs after them, their info items and options."""
import marovine_fixture as mf

AI_OPTIONS = "return {{key = 'aggression', name = 'Aggression', type = 'number', def = 3}}"


class SkirmishAIs(mf.LibraryCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        mf.write_native_ai(cls.data, "Zeta", "1.0", [("shortName", "Zeta", "short"), ("version", "1.0", "ver")],
                           options=AI_OPTIONS)
        mf.write_native_ai(cls.data, "Alpha", "0.3", [("shortName", "Alpha", "s"), ("Name", "Alpha AI", "n"),
                                                      ("name", "dup", "d"), ("bad key", "x", "b")])
        # a directory without an info file is no AI
        mf.write_native_ai(cls.data, "Ghost", "1", [])
        import os
        os.remove(os.path.join(cls.data, "AI/Skirmish/Ghost/1/AIInfo.lua"))
        mf.write_game(cls.data, "AI Game", files={
            "LuaAI.lua": "return {'N', {name = 'Table AI', desc = 'plays', version = '7'}, {desc = 'nameless'}, "
                         "{name = 'Bare'}}"})
        mf.write_game(cls.data, "Plain Game")

    def setUp(self):
        self.init()
        self.lib.RemoveAllArchives()

    def test_a_before_the_count_no_index_is_valid(self):
        self.assertEqual(self.lib.GetSkirmishAIInfoCount(0), -1)
        self.assertEqual(self.lib.error(),
                         "GetSkirmishAIInfoCount: Argument aiIndex out of bounds. Index: 0 Array size: 0")

    def test_native_then_lua_ais(self):
        self.lib.AddAllArchives("AI Game 1")
        self.assertEqual(self.lib.GetSkirmishAICount(), 5)
        self.assertIsNone(self.lib.error())
        # native AIs sorted by path, Alpha before Zeta; keys as written, a repeated one (any case) and
        # one with a blank left out
        self.assertEqual(self.lib.GetSkirmishAIInfoCount(0), 2)
        self.assertEqual(self.lib.infos(2), [("shortName", "string", "Alpha"), ("Name", "string", "Alpha AI")])
        self.assertEqual(self.lib.GetSkirmishAIInfoCount(1), 2)
        self.assertEqual(self.lib.infos(2)[0], ("shortName", "string", "Zeta"))

        self.assertEqual(self.lib.GetSkirmishAIInfoCount(2), 4)
        self.assertEqual(self.lib.infos(4), [("shortName", "string", "N"), ("version", "string", ""),
                                             ("name", "string", "N (game-specific AI)"),
                                             ("description", "string",
                                              "(please see game description, forum or homepage)")])
        self.assertEqual(self.lib.GetInfoDescription(0), "short name of this Lua Skirmish AI")
        self.assertEqual(self.lib.GetSkirmishAIInfoCount(3), 4)
        self.assertEqual([v for _, _, v in self.lib.infos(4)], ["Table AI", "7", "Table AI (game-specific AI)",
                                                                "plays"])
        self.assertEqual(self.lib.GetSkirmishAIInfoCount(4), 4)
        self.assertEqual([v for _, _, v in self.lib.infos(4)], ["Bare", "<not-versioned>",
                                                                "Bare (game-specific AI)", "Bare"])
        self.assertEqual(self.lib.GetSkirmishAIInfoCount(5), -1)
        self.assertIsNone(self.lib.GetInfoKey(0))

    def test_ai_options(self):
        self.lib.AddAllArchives("AI Game 1")
        self.lib.GetSkirmishAICount()
        self.assertEqual(self.lib.GetSkirmishAIOptionCount(1), 1)
        self.assertEqual(self.lib.GetOptionKey(0), "aggression")
        self.assertEqual(self.lib.GetSkirmishAIOptionCount(0), -1)
        self.assertTrue(self.lib.error().startswith("GetSkirmishAIOptionCount: luaParser.Execute() failed: "))
        self.assertEqual(self.lib.GetSkirmishAIOptionCount(2), 0)
        self.assertIsNone(self.lib.GetOptionKey(0))

    def test_a_game_without_lua_ais(self):
        self.lib.AddAllArchives("Plain Game 1")
        self.assertEqual(self.lib.GetSkirmishAICount(), 2)
        self.assertIsNone(self.lib.error())


if __name__ == "__main__":
    mf.main()
