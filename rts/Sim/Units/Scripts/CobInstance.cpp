/*
 * Connects a unit to its COB file and runs the file's functions as threads. The Call and RawCall
 * overloads end in RealCall, which ticks a new thread once at once: a thread that ends there gives
 * its results back through the argument array, and one still alive moves to the engine. From then
 * on the script knows it by its id in threadIDs, through which signals and finished animations
 * reach it. A thread's end comes back through ThreadCallback. Init or PostLoad must bind the file
 * and the pieces before calls are of use.
 */
#include "Sim/Units/Scripts/CobInstance.h"

#include "LuaHosting/EventHandler.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Models/LocalModel.h"
#include "Sim/Units/Scripts/CobConversions.h"
#include "Sim/Units/Scripts/CobEngine.h"
#include "Sim/Units/Scripts/CobFile.h"
#include "Sim/Units/Scripts/CobFileHandler.h"
#include "Sim/Units/Scripts/CobThread.h"
#include "Sim/Units/UnitSounds.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Weapons/PlasmaRepulser.h"
#include "Sim/Weapons/Weapon.h"
#include "System/Log/ILog.h"
#include "System/TarnelAssert.h"
#include "System/Threading/ThreadPool.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

CR_BIND_DERIVED(CCobInstance, CUnitScript)
// A loaded script goes back into its unit's own storage, where the unit destroys it.
CR_REG_METADATA(CCobInstance, (CR_IGNORED(cobFile), CR_MEMBER(staticVars), CR_MEMBER(threadIDs), CR_POSTLOAD(PostLoad),
                               CR_CONTAINER(unit)))

using Names = CCobUnitScriptNames;

namespace {
std::string Lower(std::string s)
{
	for (char& c : s)
		c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
	return s;
}
} // namespace

CCobInstance::~CCobInstance()
{
	if (cobEngine == nullptr)
		return;
	// The threads are dropped without callbacks: this script is going away.
	while (!threadIDs.empty()) {
		const int id = threadIDs.back();
		// The id comes off the list before the lookup, so the loop ends even when the engine no
		// longer knows the thread.
		threadIDs.pop_back();
		if (CCobThread* t = cobEngine->GetThread(id)) {
			t->Orphan();
			cobEngine->RemoveThread(id);
		}
	}
	// Threads still queued were built with a pointer to this script, so they must not outlive it.
	cobEngine->DropQueuedThreadsOf(this);
	cobEngine->SanityCheckThreads(this);
}

// Needs cobFile to be set: both steps read it without a check.
void CCobInstance::Init()
{
	InitCommon();
	staticVars.assign(static_cast<std::size_t>(cobFile->staticVarCount), 0);
}

// The part that a new and a loaded script share. It leaves the static variables alone, so PostLoad
// can call it without wiping the saved values.
void CCobInstance::InitCommon()
{
	MapScriptToModelPieces(&unit->localModel);
	hasSetSFXOccupy = HasFunction(Names::COBFN_SetSFXOccupy);
	hasRockUnit = HasFunction(Names::COBFN_RockUnit);
	hasStartBuilding = HasFunction(Names::COBFN_StartBuilding);
}

void CCobInstance::PostLoad()
{
	// The file pointer is not saved, so the file is found again by the definition's script name.
	// Without it the script stays unbound, and calls return NoFunction.
	cobFile = (cobFileHandler != nullptr) ? cobFileHandler->GetCobFile(unit->unitDef->scriptName) : nullptr;
	if (cobFile == nullptr)
		return;
	for (int id : threadIDs) {
		// The threads do not save their file pointer either; they get it here together with their
		// owner.
		if (CCobThread* t = cobEngine->GetThread(id))
			t->SetOwner(this, cobFile);
	}
	InitCommon();
}

void CCobInstance::MapScriptToModelPieces(LocalModel* lm)
{
	pieces.clear();
	pieces.reserve(cobFile->pieceNames.size());
	for (LocalModelPiece& p : lm->pieces) {
		// Pieces that the script does not name keep -1.
		p.scriptPieceIndex = -1;
		if (p.parent == nullptr)
			rootPiece = &p;
	}
	for (std::size_t i = 0; i < cobFile->pieceNames.size(); ++i) {
		const std::string& name = cobFile->pieceNames[i];
		LocalModelPiece* match = nullptr;
		for (LocalModelPiece& p : lm->pieces) {
			if (p.original != nullptr && p.original->name == name) {
				match = &p;
				break;
			}
		}
		// Second choice, tried when no name matches exactly: the model's name in lower case
		// against the script's name as written. With pieces "Turret" and "turret", the script name
		// "turret" takes the exact one, whatever their order; with "Turret" alone it takes that.
		for (std::size_t j = 0; match == nullptr && j < lm->pieces.size(); ++j) {
			if (lm->pieces[j].original != nullptr && Lower(lm->pieces[j].original->name) == name)
				match = &lm->pieces[j];
		}
		if (match != nullptr)
			match->scriptPieceIndex = static_cast<int>(i);
		else
			LOG_L(L_WARNING, "[%s] could not find piece named \"%s\" (referenced by COB script \"%s\" used by unit \"%s\")",
			      "MapScriptToModelPieces", name.c_str(), cobFile->fileName.c_str(), unit->unitDef->name.c_str());
		// A missing piece still takes a null entry. Without it, later entries would shift and no
		// longer line up with the piece numbers of the COB file.
		pieces.push_back(match);
	}
}

int CCobInstance::GetFunctionId(const std::string& name) const
{
	return (cobFile != nullptr) ? cobFile->GetFunctionId(name) : -1;
}

int CCobInstance::RealCall(int functionId, CallArgs& args, int cbType, int cbParam, int* outRetCode)
{
	// Call-ins belong to the simulation thread, never to the parallel animation pass.
	TARNEL_ASSERT(!ThreadPool::IsInMultiThreadedSection());
	// The cast turns -1, the id of a missing function, into a huge number, so one comparison
	// rejects both ends. The callback still runs with code -1: an aim call then leaves angleGood
	// false, while a shield ends up enabled because -1 is not 0.
	if (cobFile == nullptr || static_cast<unsigned>(functionId) >= cobFile->functionNames.size()) {
		if (outRetCode != nullptr)
			*outRetCode = -1;
		if (cbType != CallbackNone)
			ThreadCallback(cbType, -1, cbParam);
		return NoFunction;
	}
	// Declared before the thread and so destroyed after it; the thread's destructor calls Stop,
	// which may still run the callback.
	SRunning running(this);
	CCobThread thread(this);
	// StartScript draws from the same counter, so threads made on either path do not share an id.
	thread.id = cobEngine->threadCounter++;
	thread.cbType = cbType;
	thread.cbParam = cbParam;
	thread.Start(functionId, 0, args, false);
	// True means that the thread is still alive, for instance asleep or waiting for an animation.
	// In that case args and outRetCode stay as the caller set them.
	if (thread.Tick()) {
		cobEngine->AddThread(std::move(thread));
		cobEngine->ProcessQueuedThreads();
		return Running;
	}
	// The count has to be read before the copy, which overwrites args[0]. With args {2, 7, 9} and
	// a function that changes its second parameter to 12, the stack ends as 7, 12, and args[0] and
	// args[1] become 7 and 12.
	const int count = std::clamp(args[0], 0, MaxArgs);
	const bool warn = (functionId != cobFile->callinFunctionIds[Names::COBFN_StartMoving]);
	const unsigned v = std::min(thread.CheckStack(static_cast<unsigned>(count), warn), static_cast<unsigned>(MaxArgs));
	const std::vector<int>& stack = thread.GetDataStack();
	for (unsigned i = 0; i < v; ++i)
		args[i] = stack[i];
	// Results that the function did not leave on the stack read as 0, not as the old arguments.
	for (int i = static_cast<int>(v); i < count; ++i)
		args[static_cast<std::size_t>(i)] = 0;
	if (outRetCode != nullptr)
		*outRetCode = thread.GetRetCode();
	cobEngine->ProcessQueuedThreads();
	return Finished;
}

bool CCobInstance::HasFunction(int callinNumber) const
{
	// The first test rejects numbers outside the table, negative ones included through the cast;
	// an entry below 0 marks a call-in that the file does not define.
	return cobFile != nullptr && static_cast<unsigned>(callinNumber) < static_cast<unsigned>(Names::Count) &&
	       cobFile->callinFunctionIds[static_cast<std::size_t>(callinNumber)] >= 0;
}

int CCobInstance::Call(int callinNumber)
{
	CallArgs args = {};
	return Call(callinNumber, args);
}

int CCobInstance::Call(int callinNumber, int p)
{
	CallArgs args = {1, p};
	return Call(callinNumber, args);
}

int CCobInstance::Call(int callinNumber, CallArgs& args)
{
	return Call(callinNumber, args, CallbackNone, 0, nullptr);
}

int CCobInstance::Call(int callinNumber, CallArgs& args, int cbType, int cbParam, int* outRetCode)
{
	const bool known = cobFile != nullptr && static_cast<unsigned>(callinNumber) < static_cast<unsigned>(Names::Count);
	// An unknown number becomes -1 and still goes to RealCall, so that the callback and the return
	// code are delivered as for a missing function.
	const int fn = known ? cobFile->callinFunctionIds[static_cast<std::size_t>(callinNumber)] : -1;
	return RealCall(fn, args, cbType, cbParam, outRetCode);
}

int CCobInstance::Call(const std::string& name, CallArgs& args)
{
	return RawCall(GetFunctionId(name), args);
}

void CCobInstance::RawCall(int functionId)
{
	CallArgs args = {};
	RealCall(functionId, args, CallbackNone, 0, nullptr);
}

int CCobInstance::RawCall(int functionId, CallArgs& args)
{
	return RealCall(functionId, args, CallbackNone, 0, nullptr);
}

// Runs from Stop when a thread ends, possibly many ticks after the call, or directly from RealCall
// when there is no function.
void CCobInstance::ThreadCallback(int cbType, int retCode, int cbParam)
{
	switch (cbType) {
		case CallbackKilled: unit->DeathScriptFinished(retCode); return;
		case CallbackAimWeapon:
			// A negative cbParam becomes huge as std::size_t and fails the range test. Just the
			// code 1 counts as aimed.
			if (static_cast<std::size_t>(cbParam) < unit->weapons.size() && unit->weapons[cbParam] != nullptr)
				unit->weapons[static_cast<std::size_t>(cbParam)]->angleGood = (retCode == 1);
			return;
		case CallbackAimShield:
			if (static_cast<std::size_t>(cbParam) < unit->weapons.size()) {
				// The slot may hold null or another kind of weapon; the cast gives null for both.
				auto* shield = dynamic_cast<CPlasmaRepulser*>(unit->weapons[static_cast<std::size_t>(cbParam)]);
				if (shield != nullptr)
					shield->isEnabled = (retCode != 0);
			}
			return;
		default: return;
	}
}

void CCobInstance::Signal(int signal)
{
	for (int id : threadIDs) {
		CCobThread* t = cobEngine->GetThread(id);
		// One shared bit is enough: signal 6 ends a thread with mask 4 but not one with mask 1. A
		// thread with mask 0, as RealCall starts them, is never hit.
		if (t == nullptr || (t->signalMask & signal) == 0)
			continue;
		t->state = CCobThread::Dead;
		// The removal is queued because ending a thread here would run Stop, which erases its id
		// from the list this loop walks.
		cobEngine->QueueRemoveThread(id);
	}
}

void CCobInstance::PlayUnitSound(int soundNum, int volume)
{
	if (cobFile == nullptr || static_cast<unsigned>(soundNum) >= cobFile->soundNames.size())
		return;
	SUnitSoundEvent s;
	s.kind = EUnitSound::ScriptReply;
	s.unit = unit;
	// Points into the file's own name list, which stays put while the file is loaded and not
	// replaced.
	s.soundName = &cobFile->soundNames[static_cast<std::size_t>(soundNum)];
	s.pos = unit->pos;
	s.velocity = unit->speed;
	s.volume = static_cast<float>(volume);
	eventHandler.UnitSoundRaised(s);
}

void CCobInstance::ShowScriptError(const std::string& message)
{
	if (cobEngine != nullptr) {
		cobEngine->ShowScriptError(message);
		return;
	}
	LOG_L(L_ERROR, "%s", message.c_str());
}

void CCobInstance::AnimFinished(AnimType type, int piece, int axis)
{
	// Each thread is told and decides by its own wait, so several threads waiting for the same
	// turn all wake.
	for (int id : threadIDs) {
		if (CCobThread* t = cobEngine->GetThread(id))
			t->AnimFinished(type, piece, axis);
	}
}
