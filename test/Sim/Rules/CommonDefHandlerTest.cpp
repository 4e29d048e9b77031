#include "Sim/Rules/CommonDefHandler.h"

#include "SimTestUtil.h"
#include "System/Log/LogCapture.h"
#include "System/Sound/ISound.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {
/// A sound system that knows some item names and records which names it was asked for.
class CRecordingSound : public ISound {
public:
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
		return static_cast<int>(requested.size()) + 100;
	}

	std::vector<std::string> items;
	std::vector<std::string> requested;
};

class CommonDefHandlerTest : public CGameContentTest {
protected:
	CommonDefHandlerTest()
	{
		ISound::SetInstance(&sound);
		CommonDefHandler::InitStatic();
	}
	~CommonDefHandlerTest() override { ISound::SetInstance(nullptr); }

	CRecordingSound sound;
};
} // namespace

TEST_F(CommonDefHandlerTest, SetsCoverTheEntriesAddedInARow)
{
	EXPECT_EQ(CommonDefHandler::SoundSetDataCount(), 1u);
	EXPECT_EQ(CommonDefHandler::GetSoundSetData(0).name, "");

	GuiSoundSet fire;
	EXPECT_TRUE(fire.IsEmpty());
	CommonDefHandler::AddSoundSetData(fire, "shot", 0.5f);
	EXPECT_EQ(fire.firstIndex, 1u);
	EXPECT_EQ(fire.lastIndex, 1u);

	GuiSoundSet hit;
	for (const char* name : {"a", "b", "c"})
		CommonDefHandler::AddSoundSetData(hit, name, 2.0f);
	EXPECT_EQ(hit.firstIndex, 2u);
	EXPECT_EQ(hit.lastIndex, 4u);
	EXPECT_EQ(hit.NumSounds(), 3u);

	const GuiSoundSetData& entry = CommonDefHandler::GetSoundSetData(3);
	EXPECT_EQ(entry.name, "b");
	EXPECT_EQ(entry.id, -1);
	EXPECT_EQ(entry.volume, 2.0f);
	EXPECT_THROW(CommonDefHandler::GetSoundSetData(5), std::out_of_range);

	CLogCapture capture;
	CommonDefHandler::KillStatic();
	EXPECT_NE(capture.AllText().find("[CommonDefHandler::KillStatic] 5 sound-set data items added"), std::string::npos)
	    << capture.AllText();
	// a reload starts over
	CommonDefHandler::InitStatic();
	EXPECT_EQ(CommonDefHandler::SoundSetDataCount(), 1u);
}

TEST_F(CommonDefHandlerTest, NamesResolveToFilesItemsOrSoundsFolder)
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
		sound.requested.clear();
		EXPECT_GT(CommonDefHandler::LoadSoundFile(c.name), 100);
		EXPECT_EQ(sound.requested, std::vector<std::string>{c.requested});
	}
}

TEST_F(CommonDefHandlerTest, MissingSoundsGiveZeroOnceAndEmptyNamesSilently)
{
	Mount({{"sounds/boom.wav", "w"}}, false);
	GuiSoundSet set;
	CommonDefHandler::AddSoundSetData(set, "", 1.0f);
	CommonDefHandler::AddSoundSetData(set, "gone", 1.0f);
	CommonDefHandler::AddSoundSetData(set, "boom", 1.0f);

	CLogCapture capture;
	EXPECT_EQ(CommonDefHandler::GetSoundId(1), 0);
	EXPECT_EQ(capture.AllText(), "");
	EXPECT_EQ(CommonDefHandler::GetSoundId(2), 0);
	EXPECT_EQ(CommonDefHandler::GetSoundId(2), 0);
	EXPECT_EQ(capture.Texts(),
	          std::vector<std::string>{"Warning: [LoadSoundFile] could not load sound \"gone\" from {Unit,Weapon}Def"});

	// resolved once, then kept
	const int id = CommonDefHandler::GetSoundId(3);
	EXPECT_GT(id, 100);
	EXPECT_EQ(CommonDefHandler::GetSoundId(3), id);
	EXPECT_EQ(sound.requested, std::vector<std::string>{"sounds/boom.wav"});
}
