/*
 * Passes requests for Lua readers to one process-wide factory function, and gives null while none
 * is set.
 */
#include "System/FileSystem/LuaDataReader.h"

#include <atomic>

namespace {
// Initialised at compile time, so a factory set during static initialisation is not overwritten
// later.
std::atomic<LuaDataReader::Factory> factory{nullptr};
} // namespace

LuaDataReader::Factory LuaDataReader::SetFactory(Factory newFactory)
{
	return factory.exchange(newFactory);
}

std::unique_ptr<ILuaDataReader> LuaDataReader::FromText(const std::string& text, const std::string& accessModes)
{
	// Loaded once, so the null test and the call use the same pointer.
	const Factory make = factory.load();
	return (make != nullptr) ? make(text, false, "", accessModes) : nullptr;
}

std::unique_ptr<ILuaDataReader> LuaDataReader::FromFile(const std::string& fileName, const std::string& fileModes,
                                                        const std::string& accessModes)
{
	const Factory make = factory.load();
	return (make != nullptr) ? make(fileName, true, fileModes, accessModes) : nullptr;
}
