// Loads each COB file once by name and keeps it at a fixed address for the
// rest of the game; a reload replaces the file in place. One handler exists
// while a game runs (`cobFileHandler`). Synced; main thread (or the game-load
// thread) only.
#pragma once

#include "Sim/Units/Scripts/CobFile.h"

#include <deque>
#include <map>
#include <string>

class CCobFileHandler {
public:
	/// Loads the file on first request; null when it does not exist or its path may
	/// not be opened (absolute, or climbing out with "..").
	CCobFile* GetCobFile(const std::string& name);
	/// Re-reads a loaded file in place (same address); otherwise as GetCobFile.
	CCobFile* ReloadCobFile(const std::string& name);
	/// A loaded file, or null; never loads.
	const CCobFile* GetScriptFile(const std::string& name) const;
	/// Drops every file (the game ends).
	void Clear();

private:
	std::deque<CCobFile> cobFiles;
	std::map<std::string, std::size_t> cobFileIndcs;
};

extern CCobFileHandler* cobFileHandler;
