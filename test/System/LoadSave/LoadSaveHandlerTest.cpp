/*
 * Runs ILoadSaveHandler::CreateSave inside a temporary directory and checks its return value, its
 * log lines and what is left on disk. The fixture makes that directory the working directory, so
 * the relative "Saves/..." paths of the tests resolve there. Put lays out the starting files,
 * while Logged searches the text gathered since the last Clear.
 */
#include "System/LoadSave/LoadSaveHandler.h"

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
	// The member previous takes the old directory in the initializer list, before the body changes
	// it; the other order would store the temporary one.
	CreateSaveTest() : previous(std::filesystem::current_path()) { std::filesystem::current_path(dir.Dir()); }
	// The body runs before the members are destroyed, so the process has left the temporary
	// directory by the time dir goes.
	~CreateSaveTest() override { std::filesystem::current_path(previous); }

	static void Put(const std::string& path, const std::string& text)
	{
		// A bare name such as "Saves" has an empty parent, for which there is no directory to
		// create.
		if (const std::filesystem::path parent = std::filesystem::path(path).parent_path(); !parent.empty())
			std::filesystem::create_directories(parent);
		std::ofstream(path) << text;
	}
	static std::string Read(const std::string& path)
	{
		std::ifstream in(path);
		return std::string(std::istreambuf_iterator<char>(in), {});
	}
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
		bool saved;
	} cases[] = {
	    {false, "", true}, {true, "", false}, {true, "-y", true}, {true, "-Y", false}, {true, "y", false},
	    {true, "-y ", false},
	};
	const std::string path = "Saves/game.qsf";
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::Message() << "exists=" << c.exists << " args=\"" << c.args << "\"");
		// Starts each case from nothing, so that neither a file nor the directory of the case
		// before decides the result.
		std::filesystem::remove_all("Saves");
		if (c.exists)
			Put(path, "old");
		log.Clear();

		EXPECT_EQ(ILoadSaveHandler::CreateSave(path, c.args), c.saved);
		// In the first case nothing has made the directory beforehand, so CreateSave has to create
		// it itself.
		EXPECT_TRUE(std::filesystem::is_directory("Saves"));
		EXPECT_EQ(Logged("[ILoadSaveHandler::CreateSave] saved game to file \"Saves/game.qsf\""), c.saved);
		// Exactly one of the two messages is expected per case: the saved line or the refusal.
		EXPECT_EQ(Logged("[ILoadSaveHandler::CreateSave] file \"Saves/game.qsf\" already exists (use /save "
		                 "<filename> -y to override)"),
		          !c.saved);
		if (c.exists && !c.saved) {
			EXPECT_EQ(Read(path), "old") << "a refused save leaves the old file as it was";
		}
	}
}

TEST_F(CreateSaveTest, AnUnknownExtensionWritesNothingButStillReportsTheSave)
{
	// A true result therefore does not prove that a file was written.
	EXPECT_TRUE(ILoadSaveHandler::CreateSave("Saves/game.txt", ""));
	EXPECT_TRUE(Logged("[ILoadSaveHandler::CreateHandler] unknown save-file extension \"txt\""));
	EXPECT_TRUE(Logged("saved game to file \"Saves/game.txt\""));
	EXPECT_FALSE(std::filesystem::exists("Saves/game.txt"));

	// The extension is compared lower-cased: capitals name a known format.
	log.Clear();
	EXPECT_TRUE(ILoadSaveHandler::CreateSave("Saves/game.QSF", ""));
	EXPECT_FALSE(Logged("unknown save-file extension"));
}

TEST_F(CreateSaveTest, WithoutTheSavesDirectoryNothingIsAttempted)
{
	// A regular file takes the name, so no directory can be made there; "-y" rules out the
	// overwrite check as the reason for the refusal.
	Put("Saves", "a file where the directory belongs");
	EXPECT_FALSE(ILoadSaveHandler::CreateSave("Saves/game.qsf", "-y"));
	EXPECT_FALSE(Logged("saved game to file"));
}
