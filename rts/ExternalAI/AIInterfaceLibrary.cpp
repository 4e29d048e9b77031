/*
 * Brings up the shared library of an AI interface and keeps the tables of the AIs loaded through
 * it. Construction finds the file, loads it, binds the exports and runs the static initialisation,
 * in that order; a failure at one stage leaves the object uninitialised, so owners check
 * IsInitialized before they use it. After that, loads are counted for each AI key: the library is
 * asked to load at the first and to unload at the last. The bound function pointers lead into the
 * shared library, so it must stay loaded for as long as they are called.
 */
#include "ExternalAI/AIInterfaceLibrary.h"

#include "ExternalAI/AIInterfaceCallback.h"
#include "ExternalAI/AIInterfaceLibraryInfo.h"
#include "ExternalAI/SkirmishAILibraryInfo.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"
#include "System/Platform/SharedLib.h"

namespace {
// Gives the table of an AI that failed to load a callable event function, so a caller needs no
// null check for it.
int handleEvent_empty(int skirmishAIId, int topic, const void* data)
{
	(void)skirmishAIId, (void)topic, (void)data;
	return 0;
}

// The cast cannot check the signature, so Function must match the exported one. Callers take a
// null result as a missing export.
template <typename Function> Function Bind(SharedLib& lib, const char* name)
{
	return reinterpret_cast<Function>(lib.FindAddress(name));
}
} // namespace

CAIInterfaceLibrary::CAIInterfaceLibrary(const CAIInterfaceLibraryInfo& info) : info(info)
{
	libFilePath = FindLibFile();
	// only a file in the interface's own data directory: a bare or relative name would let the
	// platform loader search its own paths (or the current directory) for some other library
	if (!FileSystem::IsAbsolutePath(libFilePath)) {
		LOG_L(L_ERROR, "Loading AI Interface library from file \"%s\".", libFilePath.c_str());
		return;
	}
	sharedLib.reset(SharedLib::Instantiate(libFilePath));
	if (sharedLib == nullptr) {
		LOG_L(L_ERROR, "Loading AI Interface library from file \"%s\".", libFilePath.c_str());
		return;
	}
	if (InitializeFromLib(libFilePath) != 0)
		return;
	InitStatic();
}

CAIInterfaceLibrary::~CAIInterfaceLibrary()
{
	// Must come before the reset: releaseStatic is code inside the library that the reset lets go.
	ReleaseStatic();
	sharedLib.reset();
}

std::string CAIInterfaceLibrary::FindLibFile() const
{
	// With the data directory /d/X/0.1 and the extension so, this gives
	// /d/X/0.1/libAIInterface.so.
	return info.GetDataDir() + "/" + "lib" + "AIInterface" + "." + SharedLib::GetLibExtension();
}

AIInterfaceKey CAIInterfaceLibrary::GetKey() const
{
	return info.GetKey();
}

void CAIInterfaceLibrary::reportInterfaceFunctionError(const std::string& libFileName, const std::string& functionName)
{
	LOG_L(L_ERROR, "Loading AI Interface library from file \"%s\". No \"%s\" function exported.", libFileName.c_str(),
	      functionName.c_str());
}

int CAIInterfaceLibrary::InitializeFromLib(const std::string& libFileName)
{
	// These two are bound without a check. A library that lacks initStatic still gets 0 from here,
	// but InitStatic then leaves the object uninitialised.
	initStatic = Bind<initStatic_t>(*sharedLib, "initStatic");
	releaseStatic = Bind<releaseStatic_t>(*sharedLib, "releaseStatic");
	loadSkirmishAILibrary = Bind<loadSkirmishAILibrary_t>(*sharedLib, "loadSkirmishAILibrary");
	if (loadSkirmishAILibrary == nullptr) {
		reportInterfaceFunctionError(libFileName, "loadSkirmishAILibrary");
		return -4;
	}
	unloadSkirmishAILibrary = Bind<unloadSkirmishAILibrary_t>(*sharedLib, "unloadSkirmishAILibrary");
	if (unloadSkirmishAILibrary == nullptr) {
		reportInterfaceFunctionError(libFileName, "unloadSkirmishAILibrary");
		return -5;
	}
	unloadAllSkirmishAILibraries = Bind<unloadAllSkirmishAILibraries_t>(*sharedLib, "unloadAllSkirmishAILibraries");
	if (unloadAllSkirmishAILibraries == nullptr) {
		reportInterfaceFunctionError(libFileName, "unloadAllSkirmishAILibraries");
		return -6;
	}
	return 0;
}

void CAIInterfaceLibrary::InitStatic()
{
	if (initStatic == nullptr)
		return;
	// The id and the filled table must exist before initStatic runs, since it receives both.
	if (interfaceId == -1)
		interfaceId = aiInterfaceCallback_getInstanceFor(&info, &callback);
	if (initStatic(interfaceId, &callback) == 0) {
		initialized = true;
		return;
	}
	LOG_L(L_ERROR,
	      "Initializing AI Interface library from file \"%s\". The call to initStatic() returned unsuccessfuly.",
	      libFilePath.c_str());
	// With the id given back here and set to -1, ReleaseStatic does not give it back a second
	// time.
	aiInterfaceCallback_release(interfaceId);
	initialized = false;
	interfaceId = -1;
}

void CAIInterfaceLibrary::ReleaseStatic()
{
	if (releaseStatic != nullptr) {
		if (releaseStatic() == 0) {
			initialized = false;
		} else {
			LOG_L(L_ERROR,
			      "Releasing AI Interface Library from file \"%s\". The call to releaseStatic() returned "
			      "unsuccessfuly.",
			      libFilePath.c_str());
		}
	}
	// The id goes back even when releaseStatic failed, and only after that call, so it is still
	// registered while the library shuts down.
	if (interfaceId != -1) {
		aiInterfaceCallback_release(interfaceId);
		interfaceId = -1;
	}
}

SSkirmishAILibrary CAIInterfaceLibrary::EmptyInterfaceLib()
{
	SSkirmishAILibrary library{};
	library.handleEvent = handleEvent_empty;
	return library;
}

const CSkirmishAILibrary* CAIInterfaceLibrary::FetchSkirmishAILibrary(const CSkirmishAILibraryInfo& aiInfo)
{
	const SkirmishAIKey key = aiInfo.GetKey();
	// A new key starts at 0. Two fetches and two releases take the count through 1, 2, 1, 0: the
	// library loads at the first step and unloads at the last.
	int& count = loadCounts[key];
	if (count == 0) {
		const SSkirmishAILibrary* table =
		    loadSkirmishAILibrary(aiInfo.GetShortName().c_str(), aiInfo.GetVersion().c_str());
		if (table == nullptr) {
			const AIInterfaceKey interfaceKey = GetKey();
			LOG_L(L_ERROR,
			      "Skirmish AI %s-%s not found!\nThe game will go on without it.\nThis usually indicates a problem "
			      "in the used AI Interface library (%s-%s),\nor the Skirmish AI library is not in the same place as "
			      "its AIInfo.lua.",
			      key.GetShortName().c_str(), key.GetVersion().c_str(), interfaceKey.GetShortName().c_str(),
			      interfaceKey.GetVersion().c_str());
		}
		// A failed load is stored and counted too, with the empty table, so its release runs like
		// that of a loaded AI. Map nodes do not move, so the returned pointer holds until this
		// entry is erased.
		skirmishAILibraries.insert_or_assign(
		    key, CSkirmishAILibrary((table != nullptr) ? *table : EmptyInterfaceLib(), key, table != nullptr));
	}
	++count;
	return &skirmishAILibraries.at(key);
}

int CAIInterfaceLibrary::ReleaseSkirmishAILibrary(const SkirmishAIKey& key)
{
	const auto it = loadCounts.find(key);
	// The entry stays in loadCounts with 0 after the last release, so finding the key does not yet
	// prove a load.
	if (it == loadCounts.end() || it->second == 0)
		return 0;
	const int remaining = --it->second;
	if (remaining == 0) {
		// the key's own names: asking the catalogue would gather it afresh when it was cleared
		unloadSkirmishAILibrary(key.GetShortName().c_str(), key.GetVersion().c_str());
		skirmishAILibraries.erase(key);
	}
	return remaining;
}

int CAIInterfaceLibrary::ReleaseAllSkirmishAILibraries()
{
	const int result = unloadAllSkirmishAILibraries();
	// Tables and counts go whatever the library answered. Pointers handed out by
	// FetchSkirmishAILibrary end here.
	skirmishAILibraries.clear();
	loadCounts.clear();
	return result;
}

int CAIInterfaceLibrary::GetLoadCount() const
{
	// Adds up loads, not AIs: one AI loaded twice and another loaded once give 3.
	int total = 0;
	for (const auto& [key, count] : loadCounts)
		total += count;
	return total;
}

int CAIInterfaceLibrary::GetSkirmishAILibraryLoadCount(const SkirmishAIKey& key) const
{
	const auto it = loadCounts.find(key);
	return (it != loadCounts.end()) ? it->second : 0;
}
