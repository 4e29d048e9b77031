#include "Sim/Units/Scripts/UnitScriptEngine.h"

#include "Sim/Units/Scripts/CobEngine.h"
#include "Sim/Units/Scripts/CobFileHandler.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "System/Sync/SyncChecker.h"

#include <xxhash.h>

#include <algorithm>
#include <cstdint>

CR_BIND(CUnitScriptEngine)
CR_REG_METADATA(CUnitScriptEngine, (CR_MEMBER_UN(currentScript), CR_MEMBER(animating)))

CUnitScriptEngine* unitScriptEngine = nullptr;

namespace {
CUnitScriptEngine gUnitScriptEngine;
CCobFileHandler gCobFileHandler;
CCobEngine gCobEngine;

std::uint32_t FoldChecksum(std::uint32_t h, std::uint32_t c)
{
	const unsigned char bytes[4] = {static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8),
	                                static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 24)};
	const auto t = static_cast<std::uint32_t>(XXH3_64bits_withSeed(bytes, sizeof(bytes), 0));
	return h ^ (t + 2654435769u + (h << 6) + (h >> 2));
}
} // namespace

void CUnitScriptEngine::InitStatic()
{
	unitScriptEngine = &gUnitScriptEngine;
	cobFileHandler = &gCobFileHandler;
	cobEngine = &gCobEngine;
	gCobEngine.Init();
	gUnitScriptEngine.currentScript = nullptr;
	gUnitScriptEngine.animating.clear();
	gUnitScriptEngine.animating.reserve(256);
}

void CUnitScriptEngine::KillStatic()
{
	gCobEngine.Kill();
	gUnitScriptEngine.currentScript = nullptr;
	gUnitScriptEngine.animating.clear();
	gCobFileHandler.Clear();
	unitScriptEngine = nullptr;
	cobFileHandler = nullptr;
	cobEngine = nullptr;
}

void CUnitScriptEngine::AddInstance(CUnitScript* script)
{
	// The current script is still listed while its finished animations are delivered.
	if (script == currentScript)
		return;
	animating.push_back(script);
}

void CUnitScriptEngine::RemoveInstance(CUnitScript* script)
{
	if (script == currentScript)
		return;
	const auto it = std::find(animating.begin(), animating.end(), script);
	if (it == animating.end())
		return;
	*it = animating.back();
	animating.pop_back();
}

void CUnitScriptEngine::Tick(int deltaTimeMs)
{
	if (cobEngine != nullptr)
		cobEngine->Tick(deltaTimeMs);
	for (CUnitScript* script : animating)
		script->TickAllAnims(deltaTimeMs);

	// Call-ins may start or stop animations, so the list is re-read at each index.
	std::uint32_t h = 0;
	for (std::size_t j = 0; j < animating.size();) {
		currentScript = animating[j];
		const std::uint32_t c = currentScript->checksum;
		bool keep = false;
		{
			CUnitScript::SRunning running(currentScript);
			keep = currentScript->TickAnimFinished();
		}
		h = FoldChecksum(h, c);
		if (keep) {
			++j;
			continue;
		}
		animating[j] = animating.back();
		animating.pop_back();
	}
	currentScript = nullptr;
	CSyncChecker::Sync(h);
	if (cobEngine != nullptr)
		cobEngine->RunDeferredCallins();
}
