#include "Sim/Units/Scripts/UnitScriptEngine.h"

#include "Sim/Units/Scripts/CobEngine.h"
#include "Sim/Units/Scripts/CobFileHandler.h"
#include "Sim/Units/Scripts/CobInstance.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/Scripts/UnitScriptFactory.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Log/ILog.h"
#include "System/Sync/SyncChecker.h"
#include "System/TarnelAssert.h"
#include "System/Threading/ThreadPool.h"

#include <xxhash.h>

#include <algorithm>
#include <cstdint>

// Animations run on the pool whenever it has workers; nothing reads this any more.
CONFIG(bool, AnimationMT).deprecated(true);

CR_BIND(CUnitScriptEngine)
CR_REG_METADATA(CUnitScriptEngine, (CR_MEMBER_UN(currentScript), CR_MEMBER(animating)))

CUnitScriptEngine* unitScriptEngine = nullptr;

namespace {
CUnitScriptEngine gUnitScriptEngine;
CCobFileHandler gCobFileHandler;
CCobEngine gCobEngine;

/// Scripts one step of the parallel animation pass ticks.
constexpr int AnimScriptsPerStep = 32;

std::uint32_t FoldChecksum(std::uint32_t h, std::uint32_t c)
{
	const unsigned char bytes[4] = {static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8),
	                                static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 24)};
	const auto t = static_cast<std::uint32_t>(XXH3_64bits_withSeed(bytes, sizeof(bytes), 0));
	return h ^ (t + 2654435769u + (h << 6) + (h >> 2));
}

/// Marks the pool's multi-threaded section and restores the previous mark however the
/// pass ends.
struct SMultiThreadedSection {
	SMultiThreadedSection() : was(ThreadPool::IsInMultiThreadedSection()) { ThreadPool::SetInMultiThreadedSection(true); }
	~SMultiThreadedSection() { ThreadPool::SetInMultiThreadedSection(was); }
	SMultiThreadedSection(const SMultiThreadedSection&) = delete;
	SMultiThreadedSection& operator=(const SMultiThreadedSection&) = delete;
	bool was;
};

/// Names the script being delivered for as long as its delivery runs, also when a
/// call-in's error unwinds through it.
struct SCurrentScript {
	SCurrentScript(CUnitScript*& slot, CUnitScript* script) : slot(slot) { slot = script; }
	~SCurrentScript() { slot = nullptr; }
	SCurrentScript(const SCurrentScript&) = delete;
	SCurrentScript& operator=(const SCurrentScript&) = delete;
	CUnitScript*& slot;
};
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
	TARNEL_ASSERT(!ThreadPool::IsInMultiThreadedSection());
	// The current script is still listed while its finished animations are delivered.
	if (script == currentScript)
		return;
	animating.push_back(script);
}

void CUnitScriptEngine::RemoveInstance(CUnitScript* script)
{
	TARNEL_ASSERT(!ThreadPool::IsInMultiThreadedSection());
	if (script == currentScript)
		return;
	const auto it = std::find(animating.begin(), animating.end(), script);
	if (it == animating.end())
		return;
	*it = animating.back();
	animating.pop_back();
}

void CUnitScriptEngine::TickAnims(int deltaTimeMs)
{
	const int n = static_cast<int>(animating.size());
	const SMultiThreadedSection section;
	if (n > 0 && ThreadPool::HasThreads()) {
		// Each script touches only its own anims, checksum and unit pieces. A pool
		// step takes a run of scripts: the two shared counters every step updates
		// cost as much as one script's tick, and small runs still even out workers
		// that the machine's load holds back.
		CUnitScript* const* scripts = animating.data();
		const int runs = (n + AnimScriptsPerStep - 1) / AnimScriptsPerStep;
		for_mt(0, runs, [scripts, n, deltaTimeMs](int k) {
			const int end = std::min(n, (k + 1) * AnimScriptsPerStep);
			for (int i = k * AnimScriptsPerStep; i < end; ++i)
				scripts[i]->TickAllAnims(deltaTimeMs);
		});
		return;
	}
	for (int i = 0; i < n; ++i)
		animating[i]->TickAllAnims(deltaTimeMs);
}

unsigned int CUnitScriptEngine::TickAnimFinished()
{
	// Call-ins may start or stop animations, so the list is re-read at each index.
	std::uint32_t h = 0;
	for (std::size_t j = 0; j < animating.size();) {
		CUnitScript* script = animating[j];
		const std::uint32_t c = script->checksum;
		bool keep = false;
		{
			const SCurrentScript current(currentScript, script);
			const CUnitScript::SRunning running(script);
			keep = script->TickAnimFinished();
		}
		h = FoldChecksum(h, c);
		if (keep) {
			++j;
			continue;
		}
		animating[j] = animating.back();
		animating.pop_back();
	}
	return h;
}

void CUnitScriptEngine::Tick(int deltaTimeMs)
{
	if (cobEngine != nullptr)
		cobEngine->Tick(deltaTimeMs);
	TickAnims(deltaTimeMs);
	CSyncChecker::Sync(TickAnimFinished());
	if (cobEngine != nullptr)
		cobEngine->RunDeferredCallins();
}

void CUnitScriptEngine::ReloadScripts(const UnitDef* def)
{
	static constexpr const char* caller = "ReloadScripts";
	const CCobFile* oldFile = cobFileHandler->GetScriptFile(def->scriptName);
	if (oldFile == nullptr) {
		LOG_L(L_WARNING, "[UnitScriptEngine::%s] unknown COB script for unit \"%s\": %s", caller, def->name.c_str(),
		      def->scriptName.c_str());
		return;
	}
	CCobFile* newFile = cobFileHandler->ReloadCobFile(def->scriptName);
	if (newFile == nullptr) {
		LOG_L(L_WARNING, "[UnitScriptEngine::%s] could not load COB script for unit \"%s\" from: %s", caller,
		      def->name.c_str(), def->scriptName.c_str());
		return;
	}
	int count = 0;
	for (int id = 0; id < unitHandler->MaxUnits(); ++id) {
		CUnit* unit = unitHandler->GetUnit(id);
		const auto* cob = (unit != nullptr) ? dynamic_cast<const CCobInstance*>(unit->script) : nullptr;
		if (cob == nullptr || cob->GetFile() != oldFile)
			continue;
		// Freeing a script that a call-in or COB thread below us still uses would leave
		// it running on freed storage.
		if (unit->script->runningDepth > 0) {
			LOG_L(L_WARNING, "[UnitScriptEngine::%s] unit %d is running its script, not reloaded", caller, id);
			continue;
		}
		unit->DeleteScript();
		unit->script = CUnitScriptFactory::CreateCOBScript(unit, newFile);
		++count;
		unit->script->Create();
	}
	LOG_L(L_NOTICE, "[UnitScriptEngine::%s] reloaded COB scripts for %i units", caller, count);
}
