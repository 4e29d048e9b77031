// Turns the loose names that users and scripts give for games and maps (exact
// name, short name, "zarvo://" address, words of a map name, "random", "last")
// into archive names of the global archive catalogue. Stateless; any thread
// while the catalogue exists (each query takes the catalogue's lock). Unsynced:
// "random" draws from the unsynced generator.
#pragma once

#include <string>

namespace ArchiveNameResolver {
/// The resolved game archive name, or the loose name unchanged.
std::string GetGame(const std::string& lazyName);
/// The resolved map archive name, or the loose name unchanged.
std::string GetMap(const std::string& lazyName);
/// The highest version of the primary game with that short name (any case);
/// false, outName untouched, when there is none.
bool GetGameByShortName(const std::string& lazyName, std::string& outName);
} // namespace ArchiveNameResolver
