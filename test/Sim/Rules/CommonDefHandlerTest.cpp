/*
 * Checks the static list behind sound sets: a set is a range of indices into that list, from first
 * to last, which AddSoundSetData extends with each entry, so the entries of one set are added in a
 * row.
 */
#include "Sim/Rules/CommonDefHandler.h"

#include "SimTestUtil.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {
class CommonDefHandlerTest : public CGameContentTest {
protected:
	CommonDefHandlerTest() { CommonDefHandler::InitStatic(); }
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

	// Slot 0 holds the unnamed entry and slot 1 the shot, so these three fill 2 to 4; index 3 is
	// "b", and 5 is the first index out of range.
	GuiSoundSet hit;
	for (const char* name : {"a", "b", "c"})
		CommonDefHandler::AddSoundSetData(hit, name, 2.0f);
	EXPECT_EQ(hit.firstIndex, 2u);
	EXPECT_EQ(hit.lastIndex, 4u);
	EXPECT_EQ(hit.NumSounds(), 3u);

	const GuiSoundSetData& entry = CommonDefHandler::GetSoundSetData(3);
	EXPECT_EQ(entry.name, "b");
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
