/*
 * Checks how a save request becomes a handler and a file: the refusal to overwrite, the choice by
 * extension, the lookup below Saves and the ways a save or load fails. The fixture moves the
 * process into a temporary directory, so relative paths such as "Saves/game.qsf" land there.
 * CreateSave returns false both for a refused save and for one that was tried and failed, so the
 * tests tell these apart by the captured log text.
 */
#include "Interface/Save/LoadSaveHandler.h"

#include "System/Exceptions.h"
#include "Interface/Save/CregLoadSaveHandler.h"
#include "Interface/Save/LuaLoadSaveHandler.h"

#include "System/Log/LogCapture.h"

#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {
/// Saves go below the working directory, which is the writable data directory.
class CreateSaveTest : public testing::Test {
protected:
	// Members initialise in declaration order: dir exists and previous holds the old directory
	// before the body leaves it.
	CreateSaveTest() : previous(std::filesystem::current_path()) { std::filesystem::current_path(dir.Dir()); }
	// The body runs before the members are destroyed, so the process has left the directory by the
	// time dir goes.
	~CreateSaveTest() override { std::filesystem::current_path(previous); }

	static void Put(const std::string& path, const std::string& text)
	{
		// A bare name such as "here.qsf" has an empty parent path, which cannot be created.
		if (const std::filesystem::path parent = std::filesystem::path(path).parent_path(); !parent.empty())
			std::filesystem::create_directories(parent);
		std::ofstream(path) << text;
	}
	static std::string Read(const std::string& path)
	{
		std::ifstream in(path);
		return std::string(std::istreambuf_iterator<char>(in), {});
	}
	// Searches everything captured since the last Clear, so a loop over cases has to clear the log
	// first.
	bool Logged(const std::string& text) const { return log.AllText().find(text) != std::string::npos; }

	CTempDir dir;
	const std::filesystem::path previous;
	CLogCapture log;
};
} // namespace

TEST_F(CreateSaveTest, AnExistingFileIsOverwrittenOnlyWithExactlyTheOverrideWord)
{
	const struct {
		bool exists;
		const char* args;
		bool attempted;
	} cases[] = {
	    {false, "", true}, {true, "", false}, {true, "-y", true}, {true, "-Y", false}, {true, "y", false},
	    {true, "-y ", false},
	};
	const std::string path = "Saves/game.qsf";
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::Message() << "exists=" << c.exists << " args=\"" << c.args << "\"");
		// Each case starts without the directory. In the first case nothing puts it back but
		// CreateSave itself, which the is_directory check below relies on.
		std::filesystem::remove_all("Saves");
		if (c.exists)
			Put(path, "old");
		log.Clear();

		// No game runs here: an attempted save starts and then fails for want of one.
		EXPECT_FALSE(ILoadSaveHandler::CreateSave(path, c.args));
		EXPECT_TRUE(std::filesystem::is_directory("Saves"));
		EXPECT_EQ(Logged("[LSH::SaveGame] saving game to \"Saves/game.qsf\""), c.attempted);
		EXPECT_EQ(Logged("[ILoadSaveHandler::CreateSave] file \"Saves/game.qsf\" already exists (use /save "
		                 "<filename> -y to override)"),
		          !c.attempted);
		EXPECT_FALSE(Logged("saved game to file")) << "a save that failed is not reported as saved";
		if (c.exists) {
			EXPECT_EQ(Read(path), "old") << "neither a refused nor a failed save harms the old file";
		}
	}
}

TEST_F(CreateSaveTest, AnUnknownExtensionWritesNothingAndIsReportedAsFailed)
{
	EXPECT_FALSE(ILoadSaveHandler::CreateSave("Saves/game.sav", ""));
	EXPECT_TRUE(Logged("[ILoadSaveHandler::CreateHandler] unknown save-file extension \"sav\""));
	EXPECT_FALSE(Logged("saved game to file"));
	EXPECT_FALSE(std::filesystem::exists("Saves/game.sav"));

	// The extension is compared lower-cased: capitals name a known format.
	log.Clear();
	EXPECT_FALSE(ILoadSaveHandler::CreateSave("Saves/game.QSF", ""));
	EXPECT_FALSE(Logged("unknown save-file extension"));
	EXPECT_TRUE(Logged("[LSH::SaveGame] saving game to"));
}

TEST_F(CreateSaveTest, ABareNameIsLookedForBelowSavesUnlessItExistsAsGiven)
{
	Put("here.qsf", "x");
	EXPECT_EQ(ILoadSaveHandler::FindSaveFile("here.qsf"), "here.qsf");
	EXPECT_EQ(ILoadSaveHandler::FindSaveFile("there.qsf"), "Saves/there.qsf");
	std::filesystem::create_directories("dir.qsf");
	// The name exists as given, yet the answer is the path below Saves. As with "there.qsf", which
	// exists nowhere, a returned path does not prove that a file is there.
	EXPECT_EQ(ILoadSaveHandler::FindSaveFile("dir.qsf"), "Saves/dir.qsf") << "a directory is no save file";
}

TEST_F(CreateSaveTest, HandlersAreChosenByTheLowerCasedExtension)
{
	EXPECT_NE(dynamic_cast<CCregLoadSaveHandler*>(ILoadSaveHandler::CreateHandler("a.QsF").get()), nullptr);
	EXPECT_NE(dynamic_cast<CLuaLoadSaveHandler*>(ILoadSaveHandler::CreateHandler("Saves/b.qlsf").get()), nullptr);
	// An unknown extension, none at all, and a known one that is not the last.
	for (const char* name : {"c.sav", "d", "e.qsf.bak"}) {
		SCOPED_TRACE(name);
		const std::unique_ptr<ILoadSaveHandler> dummy = ILoadSaveHandler::CreateHandler(name);
		EXPECT_NE(dynamic_cast<DummyLoadSaveHandler*>(dummy.get()), nullptr);
		EXPECT_FALSE(dummy->LoadGameStartInfo(name));
	}
}

TEST_F(CreateSaveTest, AnArchiveSaveThatIsNoZipCannotBeOpened)
{
	Put("Saves/broken.qlsf", "this is no zip archive");
	CLuaLoadSaveHandler handler;
	try {
		// The file lies below Saves but is asked for by its bare name, and the error repeats the
		// name as passed.
		handler.LoadGameStartInfo("broken.qlsf");
		// Without this line a load that threw nothing would pass the test.
		ADD_FAILURE() << "a file that is no archive was opened";
	} catch (const content_error& e) {
		EXPECT_STREQ(e.what(), "Unable to open savegame \"broken.qlsf\"");
	}
}

TEST_F(CreateSaveTest, WithoutTheSavesDirectoryNothingIsAttempted)
{
	Put("Saves", "a file where the directory belongs");
	// The override word is given so that the refusal cannot come from the overwrite check.
	EXPECT_FALSE(ILoadSaveHandler::CreateSave("Saves/game.qsf", "-y"));
	EXPECT_FALSE(Logged("saved game to file"));
}
