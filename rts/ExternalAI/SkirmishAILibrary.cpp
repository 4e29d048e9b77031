#include "ExternalAI/SkirmishAILibrary.h"

#include "ExternalAI/SkirmishAIHandler.h"
#include "System/Log/ILog.h"

#include <exception>

namespace {
constexpr int LevelOfSupportUnknown = 5;

int TeamOf(int skirmishAIId)
{
	const SkirmishAIData* data = skirmishAIHandler.GetSkirmishAI(static_cast<size_t>(skirmishAIId));
	return (data != nullptr) ? data->team : -1;
}

/// The entry point's code; an exception that leaves it (a library written in C++) is a failure,
/// and must not unwind through the engine's frames.
template <typename Call> int Guarded(const SkirmishAIKey& key, const char* entryPoint, Call&& call)
{
	constexpr int ExceptionCode = 5;
	try {
		return call();
	} catch (const std::exception& e) {
		LOG_L(L_ERROR, "AI-library %s-%s: %s threw: %s", key.GetShortName().c_str(), key.GetVersion().c_str(),
		      entryPoint, e.what());
	} catch (...) {
		LOG_L(L_ERROR, "AI-library %s-%s: %s threw", key.GetShortName().c_str(), key.GetVersion().c_str(), entryPoint);
	}
	return ExceptionCode;
}
} // namespace

CSkirmishAILibrary::CSkirmishAILibrary(const SSkirmishAILibrary& library, const SkirmishAIKey& key, bool provided)
    : library(library), key(key), provided(provided)
{
	if (library.handleEvent == nullptr) {
		LOG_L(L_ERROR, "AI-library %s-%s (using interface %s-%s) has no handleEvent function",
		      key.GetShortName().c_str(), key.GetVersion().c_str(), key.GetInterface().GetShortName().c_str(),
		      key.GetInterface().GetVersion().c_str());
	}
}

int CSkirmishAILibrary::GetLevelOfSupportFor(const std::string& engineVersionString, int engineVersionNumber,
                                             const AIInterfaceKey& interfaceKey) const
{
	if (library.getLevelOfSupportFor == nullptr)
		return LevelOfSupportUnknown;
	return library.getLevelOfSupportFor(key.GetShortName().c_str(), key.GetVersion().c_str(),
	                                    engineVersionString.c_str(), engineVersionNumber,
	                                    interfaceKey.GetShortName().c_str(), interfaceKey.GetVersion().c_str());
}

bool CSkirmishAILibrary::Init(int skirmishAIId, const SSkirmishAICallback* callback) const
{
	if (library.init == nullptr)
		return true;
	const int code = Guarded(key, "init", [&] { return library.init(skirmishAIId, callback); });
	if (code == 0)
		return true;
	LOG_L(L_ERROR, "Failed to initialize an AI for team %d (ID: %d), error: %d", TeamOf(skirmishAIId), skirmishAIId,
	      code);
	return false;
}

bool CSkirmishAILibrary::Release(int skirmishAIId) const
{
	if (library.release == nullptr)
		return true;
	const int code = Guarded(key, "release", [&] { return library.release(skirmishAIId); });
	if (code == 0)
		return true;
	LOG_L(L_ERROR, "Failed to release an AI on team %d (ID: %i), error: %d", TeamOf(skirmishAIId), skirmishAIId, code);
	return false;
}

int CSkirmishAILibrary::HandleEvent(int skirmishAIId, int topic, const void* data) const
{
	// reported when the library was wrapped; calling through a null pointer would crash the game
	if (library.handleEvent == nullptr)
		return -1;
	// an AI's event may raise another AI's (an order it gives reaching the other at once):
	// the outer call's id must hold again afterwards
	const unsigned char outerAIId = skirmishAIHandler.currentAIId;
	skirmishAIHandler.currentAIId = static_cast<unsigned char>(skirmishAIId);
	const int code = Guarded(key, "handleEvent", [&] { return library.handleEvent(skirmishAIId, topic, data); });
	skirmishAIHandler.currentAIId = outerAIId;
	if (code != 0) {
		LOG_L(L_WARNING, "AI for team %d (ID: %d) failed handling event with topic %d, error: %d", TeamOf(skirmishAIId),
		      skirmishAIId, topic, code);
	}
	return code;
}
