// Fixture of the definition and rule tests: Lua memory pools on, and a global
// VFS of directory archives the test writes (a game, mod type 1) over a copy of
// the repository's base content (mod type 4). Main test thread only.
#pragma once

#include "System/FileSystem/VFSTestUtil.h"

#include <functional>
#include <map>
#include <string>

class CGameContentTest : public CVFSTestBase {
protected:
	CGameContentTest();
	~CGameContentTest() override;

	/// Replaces the global VFS with one holding a game archive of these files (info "name"
	/// `gameName`, by default one of its own per call, plus the extra info strings) and, when
	/// asked, the base content. Returns the game archive's file name.
	std::string Mount(const std::map<std::string, std::string>& gameFiles, bool withBaseContent = true,
	                  std::string gameName = "", const std::map<std::string, std::string>& gameInfo = {});

private:
	int archiveCount = 0;
	std::string baseArchiveName;
};

/// The content_error text that `body` throws, or "" when it throws none.
std::string ContentErrorText(const std::function<void()>& body);
