// The program's version texts, fixed when the program is built. Each text is
// a function-local static built once on first use (thread-safe) and kept
// until exit, so callers may hold the references. Not synced itself, but
// GetSync is what replays, save games and the game server compare.
#pragma once

#include <string>

namespace TarnelVersion {
const std::string& GetMajor();
const std::string& GetMinor();
const std::string& GetPatchSet();
const std::string& GetCommits();
/// Short source hash, 7 hexadecimal digits.
const std::string& GetHash();
const std::string& GetBranch();
/// The compiler's name, a hyphen and its dotted version.
const std::string& GetCompiler();
/// Compiler family, standard library, "version" and the library's release date.
const std::string& GetBuildEnvironment();
/// Build-flag words; empty in the engine.
const std::string& GetAdditional();

/// Major.Minor.PatchSet-Commits; part of the versioned settings-file names.
const std::string& Get();
/// The version compared for compatibility: Get, "-g", the hash, a blank and the branch.
const std::string& GetSync();
/// The sync version, followed by the additional text in round brackets when there is one.
const std::string& GetFull();

bool IsRelease();
/// True in the lobby content library's build.
bool IsMarovine();
} // namespace TarnelVersion
