// One running COB function of one unit's COB script: its data and call stacks,
// program counter and wait state over the shared file's code. Tick interprets
// until the thread sleeps, waits for an animation, ends or fails; every read
// of code, locals and function tables is checked, and a deterministic budget
// ends a runaway thread. Owned by the COB engine between ticks, by a call-in
// during its first tick. Synced; main thread only.
#pragma once

#include "Sim/Units/Scripts/UnitScript.h"
#include "System/creg/Creg.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CCobFile;
class CCobInstance;

class CCobThread {
	CR_DECLARE_STRUCT(CCobThread)
public:
	enum ThreadState : int {
		Created = 0, Sleeping = 1, Running = 2, Dead = 3, WaitingForTurn = 4, WaitingForMove = 5, WaitingForScale = 6,
	};

	struct CallInfo {
		CR_DECLARE_STRUCT(CallInfo)
		int functionId = -1;
		/// -1 marks the thread's root frame.
		int returnAddr = -1;
		int stackTop = 0;
	};

	static constexpr int MaxArgs = 16;
	static constexpr int LuaArgs = 10;
	/// Instructions one thread may run in one tick before it is ended as a runaway; the
	/// same on every peer. Fuzzing lowers it to keep inputs quick.
	static inline int instructionBudget = 10000000;

	CCobThread() = default;
	explicit CCobThread(CCobInstance* inst);
	CCobThread(CCobThread&& t) noexcept { *this = std::move(t); }
	CCobThread& operator=(CCobThread&& t) noexcept;
	CCobThread(const CCobThread&) = delete;
	CCobThread& operator=(const CCobThread&) = delete;
	~CCobThread();

	/// args[0] is the count (clamped to 0..16), args[1..] the first locals.
	void Start(int functionId, int sigMask, const std::array<int, MaxArgs + 1>& args, bool schedule);
	/// False once the thread is dead.
	bool Tick();
	/// Makes the end-of-thread callback and leaves the instance; at most once.
	void Stop();
	void AnimFinished(CUnitScript::AnimType type, int piece, int axis);
	/// size when the stack holds that many values, else the stack size (reported with warn).
	unsigned CheckStack(unsigned size, bool warn);
	/// Moves n values off the caller's stack onto this one, reversing their order.
	void InitStack(unsigned n, CCobThread* caller);
	void ShowError(const char* msg);
	const std::string& GetName() const;
	/// Parts of the stopped instance are cleared: the thread reports nothing more.
	void Orphan()
	{
		cobInst = nullptr;
		cobFile = nullptr;
	}
	void SetOwner(CCobInstance* inst, CCobFile* file)
	{
		cobInst = inst;
		cobFile = file;
	}
	CCobInstance* GetOwner() const { return cobInst; }
	const std::vector<int>& GetDataStack() const { return dataStack; }
	int GetRetCode() const { return retCode; }

	int id = -1;
	int wakeTime = 0;
	int cbType = 0;
	int cbParam = 0;
	int signalMask = 0;
	ThreadState state = Created;

	/// Storage of destroyed threads' stacks, reused by new threads.
	static std::vector<std::vector<int>> freeDataStacks;
	static std::vector<std::vector<CallInfo>> freeCallStacks;

private:
	bool Fail(const char* msg);
	int Pop();
	bool ReadWord(int& out);
	bool LocalIndex(int index, std::size_t& out);
	bool ValidFunction(int fn) const;
	bool IsFireWeaponFunction(int fn) const;
	bool Call(int fn, int count);
	bool StartScript(int fn, int count);
	void LuaCall(int fn, int count);
	void DeferredCall(int fn, int count);
	void PopValues(int count);
	// The instruction set (CobThreadOps.cpp).
	void Execute(int word);
	int Binary(int op, int l, int r);
	void Return();
	void ExecuteOther(int word);
	void PieceAxisOp(int word, int piece, int axis);
	void PieceOp(int word, int piece);
	void CallOp(int word, int fn, int count);
	void ValueOp(int word);
	int UnitValue(int val, int p1, int p2, int p3, int p4);

	CCobInstance* cobInst = nullptr;
	CCobFile* cobFile = nullptr;
	int pc = 0;
	int paramCount = 0;
	int retCode = -1;
	int waitAxis = -1;
	int waitPiece = -1;
	int errorCounter = 100;
	std::array<int, LuaArgs> luaArgs = {};
	std::vector<CallInfo> callStack;
	std::vector<int> dataStack;
};
