/*
 * Builds the world that content tests run in: Lua memory pools for the life of the fixture, and a
 * global VFS that each Mount call replaces. Mount writes the game files as a directory archive,
 * registers it with the scanner and adds it to the new VFS, followed by the base content when
 * asked.
 */
#include "SimTestUtil.h"

#include "LuaHosting/LuaMemPool.h"
#include "System/Exceptions.h"

#include <filesystem>

CGameContentTest::CGameContentTest()
{
	LuaMemPool::KillStatic();
	LuaMemPool::InitStatic(true);
}

CGameContentTest::~CGameContentTest()
{
	CVFSHandler::FreeGlobalInstance();
	LuaMemPool::KillStatic();
}

std::string CGameContentTest::Mount(const std::map<std::string, std::string>& gameFiles, bool withBaseContent,
                                    std::string gameName, const std::map<std::string, std::string>& gameInfo)
{
	CVFSHandler::FreeGlobalInstance();
	auto* vfs = new CVFSHandler();
	CVFSHandler::SetGlobalInstance(vfs);

	// The count goes up before it is used, so the first mount is game1.qdd with the default name
	// "Test Game 1".
	const std::string gameFile = "game" + std::to_string(++archiveCount) + ".qdd";
	// archives are mounted by name: each mount needs a name of its own
	if (gameName.empty())
		gameName = "Test Game " + std::to_string(archiveCount);
	AddDirArchive({gameFile, gameName, 1, {}}, gameFiles);
	// an empty game still needs its folder
	std::filesystem::create_directories(ArchiveDir() + gameFile);
	CArchiveScanner::ArchiveInfo& info = scanner.GetAddArchiveInfo(gameFile);
	for (const auto& [key, value] : gameInfo)
		info.archiveData.SetInfoItemValueString(key, value);
	vfs->AddArchive(gameName, false);

	if (withBaseContent) {
		// An empty name means the base content has not been copied yet. The copy is made once per
		// fixture, and later mounts only add the registered archive to their new VFS.
		if (baseArchiveName.empty()) {
			// the repository's own base content folder, mounted as a directory archive
			std::filesystem::copy(std::string(TARNEL_TEST_DATA_DIR) + "/../../cont/base/tarnelcontent",
			                      ArchiveDir() + "tarnelcontent.qdd", std::filesystem::copy_options::recursive);
			baseArchiveName = "Tarnel content v1";
			Register({"tarnelcontent.qdd", baseArchiveName, 4, {}});
		}
		vfs->AddArchive(baseArchiveName, false);
	}
	return gameFile;
}

std::string ContentErrorText(const std::function<void()>& body)
{
	try {
		body();
	} catch (const content_error& e) {
		return e.what();
	}
	return "";
}
