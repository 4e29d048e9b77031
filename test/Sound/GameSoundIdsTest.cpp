// The sound side's reading of the game data's sound names: definition names and entries,
// and unit script names, against a sound system that records what it is asked for.
#include "Sound/GameSoundIds.h"

#include "Sim/Rules/CommonDefHandler.h"
#include "Sim/Rules/SimTestUtil.h"
#include "System/Log/LogCapture.h"
#include "System/Sound/ISound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
/// A sound system that knows some item names and records which names it was asked for.
class CRecordingSound : public ISound {
public:
	// The lookup compares whole names exactly, case included, so an item is found only when a test
	// has put that very spelling into `items`.
	bool HasSoundItem(const std::string& name) const override
	{
		for (const std::string& item : items)
			if (item == name)
				return true;
		return false;
	}
	int GetSoundId(const std::string& name) override
	{
		requested.push_back(name);
		// The id is the number of requests so far plus 100: the first request gives 101, the
		// second 102. A repeated request for the same name therefore shows up as a different id,
		// and no id equals the 0 that stands for a missing sound.
		return static_cast<int>(requested.size()) + 100;
	}

	std::vector<std::string> items;
	std::vector<std::string> requested;
};

class GameSoundIdsTest : public CGameContentTest {
protected:
	GameSoundIdsTest()
	{
		// `sound` is a member, so it is already built when this body runs and its address can be
		// installed.
		ISound::SetInstance(&sound);
		CommonDefHandler::InitStatic();
		GameSoundIds::Forget();
	}
	~GameSoundIdsTest() override
	{
		// The destructor body runs before the members go, so the instance pointer is cleared while
		// `sound` still exists.
		GameSoundIds::Forget();
		ISound::SetInstance(nullptr);
	}

	CRecordingSound sound;
};
} // namespace

TEST_F(GameSoundIdsTest, NamesResolveToFilesItemsOrSoundsFolder)
{
	Mount({{"sounds/boom.wav", "w"},
	       {"sounds/voice.ogg", "o"},
	       {"fx/direct.OGG", "d"},
	       {"sounds/blip.wav", "b"},
	       {"sounds/music.ogg.wav", "x"}},
	      false);
	sound.items = {"blip", "item.ogg"};

	const struct {
		const char* name;
		const char* requested;
		const char* why;
	} cases[] = {
	    {"boom", "sounds/boom.wav", "no extension: .wav under sounds/"},
	    {"voice.ogg", "sounds/voice.ogg", "an .ogg that is no file path: under sounds/"},
	    {"fx/direct.OGG", "fx/direct.OGG", "a file path, any case of extension"},
	    {"blip", "blip", "a sound item comes before the folder"},
	    {"item.ogg", "item.ogg", "a sound item with an extension"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		// Without this, names from earlier cases would stay in the list and the comparison below
		// would fail from the second case on.
		sound.requested.clear();
		EXPECT_GT(GameSoundIds::OfDefinitionName(c.name), 100);
		EXPECT_EQ(sound.requested, std::vector<std::string>{c.requested});
	}
}

TEST_F(GameSoundIdsTest, MissingSoundsGiveZeroOnceAndEmptyNamesSilently)
{
	Mount({{"sounds/boom.wav", "w"}}, false);
	GuiSoundSet set;
	// The three additions become entries 1, 2 and 3: an empty name, a name with no file, and one
	// that resolves.
	CommonDefHandler::AddSoundSetData(set, "", 1.0f);
	CommonDefHandler::AddSoundSetData(set, "gone", 1.0f);
	CommonDefHandler::AddSoundSetData(set, "boom", 1.0f);

	CLogCapture capture;
	EXPECT_EQ(GameSoundIds::OfDefinitionEntry(1), 0);
	EXPECT_EQ(capture.AllText(), "");
	// The second ask must give 0 as well but add no second warning, since the log is compared with
	// a list of exactly one.
	EXPECT_EQ(GameSoundIds::OfDefinitionEntry(2), 0);
	EXPECT_EQ(GameSoundIds::OfDefinitionEntry(2), 0);
	EXPECT_EQ(capture.Texts(),
	          std::vector<std::string>{"Warning: [LoadSoundFile] could not load sound \"gone\" from {Unit,Weapon}Def"});

	// resolved once, then kept
	const int id = GameSoundIds::OfDefinitionEntry(3);
	EXPECT_GT(id, 100);
	// Were the entry resolved again, the recorder would return 102 instead of 101 and hold two
	// requests.
	EXPECT_EQ(GameSoundIds::OfDefinitionEntry(3), id);
	EXPECT_EQ(sound.requested, std::vector<std::string>{"sounds/boom.wav"});
}

TEST_F(GameSoundIdsTest, ANewGamesEntriesAreResolvedAfreshAndScriptNamesOnce)
{
	Mount({{"sounds/boom.wav", "w"}, {"sounds/bang.wav", "b"}}, false);
	GuiSoundSet set;
	CommonDefHandler::AddSoundSetData(set, "boom", 1.0f);
	const int boom = GameSoundIds::OfDefinitionEntry(1);
	EXPECT_GT(boom, 100);
	EXPECT_EQ(GameSoundIds::OfDefinitionEntry(7), 0) << "beyond the list";

	// the next game's list holds another name at the same index
	CommonDefHandler::InitStatic();
	// `set` still holds the first game's data; entry 1 counts in the common list, which InitStatic
	// emptied.
	CommonDefHandler::AddSoundSetData(set, "bang", 1.0f);
	EXPECT_NE(GameSoundIds::OfDefinitionEntry(1), boom);
	EXPECT_EQ(sound.requested, (std::vector<std::string>{"sounds/boom.wav", "sounds/bang.wav"}));

	sound.requested.clear();
	sound.items = {"known"};
	const int known = GameSoundIds::OfScriptName("known");
	// No file of this name is mounted, yet the folder's path is still requested: a script name is
	// passed on without the check that gives a definition entry 0.
	GameSoundIds::OfScriptName("missing");
	EXPECT_EQ(GameSoundIds::OfScriptName("known"), known);
	EXPECT_EQ(sound.requested, (std::vector<std::string>{"known", "sounds/missing.wav"}))
	    << "an item by its name, else the folder's wav; each asked once";
}
