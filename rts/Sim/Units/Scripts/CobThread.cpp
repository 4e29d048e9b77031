/*
 * Holds the state of one running COB function and the steps that change it: its data stack, its
 * call frames and its place in the code. Start pushes the bottom frame and the arguments; Call
 * adds frames on the same stack, while StartScript makes a separate thread that goes to the
 * engine's queue. Errors go through Fail, which marks the thread Dead and returns false so that a
 * caller can pass the failure on. However a thread ends, Stop reports to the owning script once,
 * and the destructor then recycles the stacks.
 */
#include "Sim/Units/Scripts/CobThread.h"

#include "Sim/Units/Scripts/CobEngine.h"
#include "Sim/Units/Scripts/CobFile.h"
#include "Sim/Units/Scripts/CobInstance.h"
#include "System/GlobalRNG.h"
#include "System/Log/ILog.h"

#include <new>

#include <algorithm>
#include <climits>
#include <cstdio>

// Bound by hand: the lifetime macro cannot name the destructor of a nested type.
void CCobThread::CallInfo::_ConstructInstance(void* memory)
{
	::new (memory) CallInfo();
}
void CCobThread::CallInfo::_DestructInstance(void* instance)
{
	static_cast<CallInfo*>(instance)->~CallInfo();
}
CR_BIND_REGISTRY(CCobThread::CallInfo, nullptr, creg::CF_None, &CCobThread::CallInfo::_ConstructInstance,
                 &CCobThread::CallInfo::_DestructInstance)
CR_REG_METADATA(CCobThread::CallInfo, (CR_MEMBER(functionId), CR_MEMBER(returnAddr), CR_MEMBER(stackTop)))

CR_BIND(CCobThread)
CR_REG_METADATA(CCobThread, (CR_MEMBER(cobInst), CR_IGNORED(cobFile), CR_MEMBER(id), CR_MEMBER(pc), CR_MEMBER(wakeTime),
                             CR_MEMBER(paramCount), CR_MEMBER(retCode), CR_MEMBER(cbParam), CR_MEMBER(signalMask),
                             CR_MEMBER(waitAxis), CR_MEMBER(waitPiece), CR_IGNORED(errorCounter), CR_MEMBER(cbType),
                             CR_MEMBER(state), CR_MEMBER(luaArgs), CR_MEMBER(callStack), CR_MEMBER(dataStack)))

std::vector<std::vector<int>> CCobThread::freeDataStacks;
// Stacks of destroyed threads, kept with their capacity so that a new thread need not allocate.
// The constructor and the destructor take and add one of each kind together.
std::vector<std::vector<CCobThread::CallInfo>> CCobThread::freeCallStacks;


CCobThread::CCobThread(CCobInstance* inst) : cobInst(inst), cobFile(inst->cobFile)
{
	if (!freeDataStacks.empty() && !freeCallStacks.empty()) {
		dataStack = std::move(freeDataStacks.back());
		callStack = std::move(freeCallStacks.back());
		freeDataStacks.pop_back();
		freeCallStacks.pop_back();
	} else {
		dataStack.reserve(16);
		callStack.reserve(4);
	}
}

// Swaps the stacks, so the buffers this thread held go to the source, whose destructor can recycle
// them.
CCobThread& CCobThread::operator=(CCobThread&& t) noexcept
{
	if (this == &t)
		return *this;
	cobInst = t.cobInst;
	cobFile = t.cobFile;
	id = t.id;
	pc = t.pc;
	wakeTime = t.wakeTime;
	paramCount = t.paramCount;
	retCode = t.retCode;
	cbParam = t.cbParam;
	signalMask = t.signalMask;
	waitAxis = t.waitAxis;
	waitPiece = t.waitPiece;
	luaArgs = t.luaArgs;
	std::swap(callStack, t.callStack);
	std::swap(dataStack, t.dataStack);
	state = t.state;
	cbType = t.cbType;
	// Without an owner the source's Stop does nothing; otherwise its destructor would run the
	// callback and take the id from the script while the moved thread still lives.
	t.cobInst = nullptr;
	t.cobFile = nullptr;
	return *this;
}

CCobThread::~CCobThread()
{
	// Comes first because Stop may run the callback. It does nothing for a thread that was moved
	// from or already stopped.
	Stop();
	if (dataStack.capacity() == 0)
		return;
	// The contents go but the capacity stays, which is the point of keeping the buffers.
	dataStack.clear();
	callStack.clear();
	freeDataStacks.push_back(std::move(dataStack));
	freeCallStacks.push_back(std::move(callStack));
}

// Turns args {2, 7, 9} into the stack 7, 9 with paramCount 2. The thread runs no code here; it is
// at most handed to the engine's schedule.
void CCobThread::Start(int functionId, int sigMask, const std::array<int, MaxArgs + 1>& args, bool schedule)
{
	state = Running;
	signalMask = sigMask;
	// Lua may ask for more arguments than a call carries.
	const int count = std::clamp(args[0], 0, MaxArgs);
	paramCount = count;
	// The bottom frame has no caller, hence the return address -1, and its locals begin at stack
	// slot 0. It is pushed before the check so that ShowError has a frame to report.
	callStack.push_back({functionId, -1, 0});
	if (!ValidFunction(functionId)) {
		Fail("start of an unknown function");
		return;
	}
	pc = cobFile->functionOffsets[static_cast<std::size_t>(functionId)];
	// A started script keeps the values its starter moved onto its stack.
	if (count > 0)
		dataStack.assign(args.begin() + 1, args.begin() + 1 + count);
	if (schedule)
		cobEngine->ScheduleThread(this);
}

void CCobThread::Stop()
{
	// The owner is cleared below, so a second call ends here and the callback cannot run twice.
	if (cobInst == nullptr)
		return;
	// Needs the owner and the final return code, so it runs before either pointer is cleared.
	if (cbType != 0)
		cobInst->ThreadCallback(cbType, retCode, cbParam);
	std::vector<int>& ids = cobInst->threadIDs;
	const auto it = std::find(ids.begin(), ids.end(), id);
	if (it != ids.end())
		ids.erase(it);
	cobInst = nullptr;
	cobFile = nullptr;
	state = Dead;
}

// Wakes the thread when piece, axis and kind of animation all match its wait. A thread waiting for
// a turn of piece 3 sleeps on when a move of piece 3 on the same axis ends.
void CCobThread::AnimFinished(CUnitScript::AnimType type, int piece, int axis)
{
	if (piece != waitPiece || axis != waitAxis)
		return;
	const bool match = (state == WaitingForTurn && type == CUnitScript::AnimTurn) ||
	                   (state == WaitingForMove && type == CUnitScript::AnimMove) ||
	                   (state == WaitingForScale && type == CUnitScript::AnimScale);
	if (!match)
		return;
	state = Running;
	// Cleared so that a later animation of the same piece does not match an old wait.
	waitAxis = -1;
	waitPiece = -1;
	cobEngine->ScheduleThread(this);
}

// Returns how many of the wanted values can be read: with 3 wanted and 2 on the stack it gives 2.
// RealCall relies on this to stay inside the stack.
unsigned CCobThread::CheckStack(unsigned size, bool warn)
{
	if (size <= dataStack.size())
		return size;
	if (warn) {
		char msg[512];
		std::snprintf(msg, sizeof(msg),
		              "stack-size mismatch: need %u but have %d arguments (too many passed to function or too few "
		              "returned?)",
		              size, static_cast<int>(dataStack.size()));
		ShowError(msg);
	}
	return static_cast<unsigned>(dataStack.size());
}

void CCobThread::InitStack(unsigned n, CCobThread* caller)
{
	// Popping reverses the order: if the caller pushed 1 and then 2, the new stack holds 2, 1, and
	// the value pushed last becomes the first local.
	for (unsigned i = 0; i < n; ++i)
		dataStack.push_back(caller->Pop());
}

const std::string& CCobThread::GetName() const
{
	static const std::string none;
	// Takes the front frame, the function the thread was started with, whereas ShowError names the
	// function running now.
	if (cobFile == nullptr || callStack.empty() || !ValidFunction(callStack.front().functionId))
		return none;
	return cobFile->functionNames[static_cast<std::size_t>(callStack.front().functionId)];
}

void CCobThread::ShowError(const char* msg)
{
	if (errorCounter == 0)
		return;
	// The last count is used up in silence: a counter of 3 prints two messages, at 3 and at 2, and
	// then drops from 1 to 0 without a word.
	const bool print = (errorCounter >= 2);
	--errorCounter;
	if (!print)
		return;
	if (callStack.empty() || cobFile == nullptr) {
		LOG_L(L_ERROR, "[COBThread::%s] %s outside script execution (?)", "ShowError", msg);
		return;
	}
	const int fn = callStack.back().functionId;
	const char* name = ValidFunction(fn) ? cobFile->functionNames[static_cast<std::size_t>(fn)].c_str() : "?";
	// ReadWord has already moved pc past the word it read, so pc - 1 is the place of that word.
	LOG_L(L_ERROR, "[COBThread::%s] %s (in %s:%s at %x)", "ShowError", msg, cobFile->fileName.c_str(), name, pc - 1);
}

bool CCobThread::Fail(const char* msg)
{
	ShowError(msg);
	state = Dead;
	return false;
}

int CCobThread::Pop()
{
	// An empty stack yields 0 and the thread goes on; this is not treated as an error.
	if (dataStack.empty())
		return 0;
	const int v = dataStack.back();
	dataStack.pop_back();
	return v;
}

bool CCobThread::ReadWord(int& out)
{
	// As unsigned, a negative pc is huge and fails the same test as one past the end.
	if (cobFile == nullptr || static_cast<unsigned>(pc) >= cobFile->code.size())
		return Fail("code read outside the script");
	out = cobFile->code[static_cast<std::size_t>(pc++)];
	return true;
}

bool CCobThread::LocalIndex(int index, std::size_t& out)
{
	// Indices count from the start of the current frame: with stackTop 4, index 1 is slot 5 and
	// needs at least 6 values on the stack. The 64-bit sum cannot overflow, however large the
	// index.
	const std::int64_t i = std::int64_t(callStack.back().stackTop) + index;
	if (i < 0 || i >= std::int64_t(dataStack.size()))
		return Fail("local variable outside the stack");
	out = static_cast<std::size_t>(i);
	return true;
}

bool CCobThread::ValidFunction(int fn) const
{
	return cobFile != nullptr && static_cast<unsigned>(fn) < cobFile->functionOffsets.size();
}

bool CCobThread::IsFireWeaponFunction(int fn) const
{
	// Compares function ids, not names, and needs cobFile to be set.
	for (int w = 0; w < CCobUnitScriptNames::MaxWeapons; ++w) {
		if (cobFile->callinFunctionIds[CCobUnitScriptNames::WeaponCallin(CCobUnitScriptNames::COBFN_FirePrimary, w)] == fn)
			return true;
	}
	return false;
}

bool CCobThread::Call(int fn, int count)
{
	if (!ValidFunction(fn))
		return Fail("call of an unknown function");
	// There is no code to enter, so the call counts as done and no frame is pushed.
	if (cobFile->functionLengths[static_cast<std::size_t>(fn)] == 0)
		return true;
	// The arguments are already on the stack and are not copied; the new frame just begins below
	// them. With 5 values and a count of 2, stackTop is 3, and locals 0 and 1 are the two
	// arguments.
	const std::int64_t top = std::int64_t(dataStack.size()) - count;
	if (count < 0 || top < 0)
		return Fail("call with more arguments than the stack holds");
	// Keeps pc as the return address, so it must come before pc is moved to the new function.
	callStack.push_back({fn, pc, static_cast<int>(top)});
	paramCount = count;
	pc = cobFile->functionOffsets[static_cast<std::size_t>(fn)];
	return true;
}

bool CCobThread::StartScript(int fn, int count)
{
	if (!ValidFunction(fn))
		return Fail("start of an unknown function");
	if (cobFile->functionLengths[static_cast<std::size_t>(fn)] == 0)
		return true;
	if (count < 0)
		return Fail("start with a negative argument count");
	// As for a call: padding a count read from the file with zeros let one word ask for
	// billions of values.
	if (static_cast<std::size_t>(count) > dataStack.size())
		return Fail("start with more arguments than the stack holds");
	CCobThread t(cobInst);
	t.id = cobEngine->threadCounter++;
	// Takes the arguments off this thread's stack, in reversed order.
	t.InitStack(static_cast<unsigned>(count), this);
	// The new thread takes over the signal mask, so a signal that ends its starter ends it as
	// well, unless one of them changes its mask.
	t.Start(fn, signalMask, {}, true);
	cobEngine->QueueAddThread(std::move(t));
	return true;
}

void CCobThread::PopValues(int count)
{
	// A negative count removes nothing, and one above the size empties the stack: 5 asked of 3
	// leaves 0.
	const std::size_t n = std::min<std::size_t>(dataStack.size(), static_cast<std::size_t>(std::max(count, 0)));
	dataStack.resize(dataStack.size() - n);
}

void CCobThread::LuaCall(int fn, int count)
{
	const std::size_t avail = std::min<std::size_t>(dataStack.size(), static_cast<std::size_t>(std::max(count, 0)));
	const std::size_t copied = std::min<std::size_t>(avail, LuaArgs);
	// Copies from the lowest of the passed values upwards, which keeps the order of pushing: the
	// stack 1, 2, 3, 4 with count 2 gives Lua 3, 4. Beyond LuaArgs values, the topmost ones are
	// left out.
	for (std::size_t i = 0; i < copied; ++i)
		luaArgs[i] = dataStack[dataStack.size() - avail + i];
	const SCobLuaHooks& lua = SCobLuaHooks::hooks;
	if (lua.cob2Lua != nullptr && static_cast<unsigned>(fn) < cobFile->luaFunctions.size() &&
	    lua.cob2Lua(cobFile->luaFunctions[static_cast<std::size_t>(fn)], cobInst->unit, std::min(count, LuaArgs),
	                luaArgs.data())) {
		// Lua answers in the array that carried the arguments. When the call does not succeed,
		// slot 0 is set to 0 and the return code keeps its earlier value.
		retCode = luaArgs[0];
	} else {
		luaArgs[0] = 0;
	}
	// The arguments leave the stack whether or not Lua ran, so the script goes on with the same
	// stack depth.
	PopValues(count);
}

void CCobThread::DeferredCall(int fn, int count)
{
	const SCobLuaHooks& lua = SCobLuaHooks::hooks;
	if (lua.hasRules != nullptr && lua.hasRules() && static_cast<unsigned>(fn) < cobFile->luaFunctions.size()) {
		// The call is put aside for later, so it is built from the stack before PopValues takes
		// the arguments away. The script learns only whether it was queued: 1 for yes, 0 for no.
		cobEngine->AddDeferredCallin(
		    CCobDeferredCallin(cobInst->unit, cobFile->luaFunctions[static_cast<std::size_t>(fn)], dataStack, count));
		retCode = 1;
	} else {
		retCode = 0;
	}
	PopValues(count);
}
