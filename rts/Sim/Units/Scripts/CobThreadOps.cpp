// The COB instruction set: CCobThread::Execute runs one instruction whose
// opcode Tick has read; operands are read here, each checked against the code.

#include "Sim/Units/Scripts/CobEngine.h"
#include "Sim/Units/Scripts/CobFile.h"
#include "Sim/Units/Scripts/CobInstance.h"
#include "Sim/Units/Scripts/CobThread.h"
#include "System/GlobalRNG.h"
#include "System/Log/ILog.h"

#include <bit>
#include <climits>
#include <cstdint>

namespace {
// Each name stands for a whole 32-bit code word, so a word matches exactly or falls through to the
// unknown-opcode report in ValueOp.
enum Opcode : std::uint32_t {
	MOVE = 0x10001000, TURN = 0x10002000, SPIN = 0x10003000, STOP_SPIN = 0x10004000, SHOW = 0x10005000,
	HIDE = 0x10006000, CACHE = 0x10007000, DONT_CACHE = 0x10008000, MOVE_NOW = 0x1000B000, TURN_NOW = 0x1000C000,
	SHADE = 0x1000D000, DONT_SHADE = 0x1000E000, EMIT_SFX = 0x1000F000, WAIT_TURN = 0x10011000,
	WAIT_MOVE = 0x10012000, SLEEP = 0x10013000, PUSH_CONST = 0x10021001, PUSH_LOCAL = 0x10021002,
	PUSH_STATIC = 0x10021004, CREATE_LOCAL = 0x10022000, POP_LOCAL = 0x10023002, POP_STATIC = 0x10023004,
	POP_DISCARD = 0x10024000, ADD = 0x10031000, SUB = 0x10032000, MUL = 0x10033000, DIV = 0x10034000,
	MOD = 0x10034001, BIT_AND = 0x10035000, BIT_OR = 0x10036000, BIT_XOR = 0x10037000, BIT_NOT = 0x10038000,
	RAND = 0x10041000, GET_UNIT_VALUE = 0x10042000, GET_VALUE = 0x10043000, LESS = 0x10051000,
	LESS_EQUAL = 0x10052000, GREATER = 0x10053000, GREATER_EQUAL = 0x10054000, EQUAL = 0x10055000,
	NOT_EQUAL = 0x10056000, AND = 0x10057000, OR = 0x10058000, XOR = 0x10059000, NOT = 0x1005A000,
	START_SCRIPT = 0x10061000, CALL_SCRIPT = 0x10062000, CALL_COB = 0x10062001, CALL_LUA = 0x10062002,
	CALL_LUA_DEFERRED = 0x10062004, JUMP = 0x10064000, RETURN = 0x10065000, JUMP_IF_ZERO = 0x10066000,
	SIGNAL = 0x10067000, SET_SIGNAL_MASK = 0x10068000, EXPLODE = 0x10071000, PLAY_SOUND = 0x10072000,
	SET_VALUE = 0x10082000, ATTACH_UNIT = 0x10083000, DROP_UNIT = 0x10084000, LUA_STUB = 0x10090000,
	SCALE = 0x100A0000, SCALE_NOW = 0x100A1000, WAIT_SCALE = 0x100A2000,
};

// Value ids 110 to 119 never reach the unit: they select luaArgs[0] to luaArgs[9], so the span
// must stay equal to LuaArgs.
constexpr int FirstLuaArgValue = 110;
constexpr int LastLuaArgValue = 119;

// Script units to world units (2^-16) and radians (pi / 32768), each a single-precision product.
constexpr float LinearFactor = std::bit_cast<float>(0x37800000u);
constexpr float AngleFactor = std::bit_cast<float>(0x38C90FDBu);

// A script value of 65536 gives 1.0.
float Linear(int v)
{
	return static_cast<float>(v) * LinearFactor;
}
// A script value of 16384 gives about pi / 2, a quarter turn.
float Angle(int v)
{
	return static_cast<float>(v) * AngleFactor;
}

/// Arithmetic wraps in 32 bits.
int Wrap(std::uint32_t v)
{
	return static_cast<int>(v);
}

// The caller must rule out r == 0, as Binary does. Negating in unsigned makes INT_MIN / -1 wrap
// back to INT_MIN.
int Div(int l, int r)
{
	// INT_MIN / -1 traps on x86.
	return (r == -1) ? Wrap(0u - static_cast<std::uint32_t>(l)) : l / r;
}
} // namespace

// Resumes at the saved pc and works in two tiers: frequent instructions run inline on the local
// copies at and top, while the rest go through Execute on the members. The locals must be written
// back to pc before leaving or calling Execute, and reloaded after it.
bool CCobThread::Tick()
{
	if (state == Dead)
		return false;
	if (cobFile == nullptr)
		return Fail("no script to run");
	state = Running;
	// The hot instructions run here on locals: the code never moves during a tick (the
	// call-script rewrite changes words in place), and stack writes cannot alias it then.
	const int* const code = cobFile->code.data();
	const auto size = static_cast<unsigned>(cobFile->code.size());
	int budget = instructionBudget;
	int at = pc;
	// The current frame's first local; only the checked path changes frames.
	std::int64_t top = callStack.back().stackTop;
	for (;;) {
		// The budget is a fresh local copy each tick, so a long script that sleeps in between is
		// not ended by its total work.
		if (--budget < 0) {
			pc = at;
			return Fail("instruction budget of a tick exceeded (endless loop?)");
		}
		// Every word read, opcode or operand, is tested against the code's end.
		if (static_cast<unsigned>(at) + 1u >= size) {
			// The last word comes here because the inline cases read code[at + 1]. With 10 words,
			// at == 9 may still run a one-word instruction such as RETURN, while at == 10 fails.
			pc = at;
			if (static_cast<unsigned>(at) >= size)
				return Fail("code read outside the script");
			Execute(code[pc++]);
		} else {
			const int word = code[at];
			// Inline cases test against this depth before they change the stack, so a break hands
			// Execute an untouched stack and the instruction starts over there.
			const auto depth = static_cast<std::int64_t>(dataStack.size());
			switch (static_cast<std::uint32_t>(word)) {
				case PUSH_CONST:
					dataStack.push_back(code[at + 1]);
					at += 2;
					continue;
				case PUSH_LOCAL: {
					// The sum is 64-bit, so a huge operand cannot overflow into a valid index.
					const std::int64_t i = top + code[at + 1];
					if (i < 0 || i >= depth)
						break;
					dataStack.push_back(dataStack[static_cast<std::size_t>(i)]);
					at += 2;
					continue;
				}
				case POP_LOCAL: {
					const std::int64_t i = top + code[at + 1];
					// The value being popped cannot be its own target: with depth 3, index 2 goes
					// to the checked path, which pops first and then tests the index against the
					// two values left.
					if (i < 0 || i + 1 >= depth)
						break;
					dataStack[static_cast<std::size_t>(i)] = dataStack.back();
					dataStack.pop_back();
					at += 2;
					continue;
				}
				case ADD: {
					if (depth < 2)
						break;
					// The right operand was pushed last, so it comes off first; the result then
					// overwrites the left one in place.
					const auto r = static_cast<std::uint32_t>(dataStack.back());
					dataStack.pop_back();
					dataStack.back() = Wrap(static_cast<std::uint32_t>(dataStack.back()) + r);
					++at;
					continue;
				}
				case LESS: {
					if (depth < 2)
						break;
					const int r = dataStack.back();
					dataStack.pop_back();
					dataStack.back() = (dataStack.back() < r) ? 1 : 0;
					++at;
					continue;
				}
				case JUMP:
					// Jump operands are absolute word indices into the code, not offsets.
					at = code[at + 1];
					continue;
				case JUMP_IF_ZERO: {
					if (depth < 1)
						break;
					const int v = dataStack.back();
					dataStack.pop_back();
					// When not taken, the jump steps over both the opcode and its target word.
					at = (v == 0) ? code[at + 1] : at + 2;
					continue;
				}
				default: break;
			}
			// Everything else, and the hot instructions' edge cases, take the checked path.
			pc = at + 1;
			// pc already points past the opcode, where Execute expects the first operand.
			Execute(word);
		}
		// Inline instructions never change the state, so testing it only after Execute is enough.
		// A sleeping or waiting thread returns true with pc at its next instruction.
		if (state != Running)
			return state != Dead;
		// Execute may have jumped, called or returned, so both the position and the frame base are
		// stale.
		at = pc;
		top = callStack.back().stackTop;
	}
}

// Expects pc just past the opcode. Instructions without an operand that use only the stack are
// settled here; other groups are passed on to ExecuteOther. A failed operand read skips the
// instruction's effect.
void CCobThread::Execute(int word)
{
	int a = 0;
	int b = 0;
	switch (static_cast<std::uint32_t>(word)) {
		case PUSH_CONST:
			if (ReadWord(a))
				dataStack.push_back(a);
			return;
		case PUSH_LOCAL: {
			std::size_t i = 0;
			if (ReadWord(a) && LocalIndex(a, i))
				dataStack.push_back(dataStack[i]);
			return;
		}
		case POP_LOCAL: {
			std::size_t i = 0;
			if (!ReadWord(a))
				return;
			// The pop comes before the index test, so the test sees the stack without the value
			// being stored.
			const int v = Pop();
			if (LocalIndex(a, i))
				dataStack[i] = v;
			return;
		}
		case PUSH_STATIC:
			if (ReadWord(a) && static_cast<unsigned>(a) < cobInst->staticVars.size())
				dataStack.push_back(cobInst->staticVars[static_cast<std::size_t>(a)]);
			return;
		case POP_STATIC:
			if (!ReadWord(a))
				return;
			// The value is popped even when the index is out of range, so the stack depth stays
			// what the script expects.
			b = Pop();
			if (static_cast<unsigned>(a) < cobInst->staticVars.size())
				cobInst->staticVars[static_cast<std::size_t>(a)] = b;
			return;
		case CREATE_LOCAL:
			// Arguments already lie on the stack as the first locals, so the first declarations
			// merely claim them. With two arguments and three declarations, two count paramCount
			// down to 0 and the third pushes a 0.
			if (paramCount != 0)
				--paramCount;
			else
				dataStack.push_back(0);
			return;
		case POP_DISCARD: Pop(); return;
		case JUMP:
			if (ReadWord(a))
				pc = a;
			return;
		case JUMP_IF_ZERO:
			// The condition is popped whether or not the jump is taken.
			if (ReadWord(a) && Pop() == 0)
				pc = a;
			return;
		case ADD:
		case SUB:
		case MUL:
		case DIV:
		case MOD:
		case BIT_AND:
		case BIT_OR:
		case BIT_XOR:
		case LESS:
		case LESS_EQUAL:
		case GREATER:
		case GREATER_EQUAL:
		case EQUAL:
		case NOT_EQUAL:
		case AND:
		case OR:
		case XOR: {
			// Operands come off in reverse: after pushing 10 and 3, SUB gets r = 3 and l = 10 and
			// pushes 7.
			const int r = Pop();
			const int l = Pop();
			dataStack.push_back(Binary(word, l, r));
			return;
		}
		case BIT_NOT: dataStack.push_back(~Pop()); return;
		case NOT: dataStack.push_back(Pop() == 0 ? 1 : 0); return;
		case RETURN: Return(); return;
		default: ExecuteOther(word); return;
	}
}

// Add, subtract and multiply go through unsigned because signed overflow is undefined in C++.
// Comparisons and logical operations give 1 or 0.
int CCobThread::Binary(int op, int l, int r)
{
	const auto ul = static_cast<std::uint32_t>(l);
	const auto ur = static_cast<std::uint32_t>(r);
	switch (static_cast<std::uint32_t>(op)) {
		case ADD: return Wrap(ul + ur);
		case SUB: return Wrap(ul - ur);
		case MUL: return Wrap(ul * ur);
		case DIV:
			if (r == 0) {
				ShowError("division by zero");
				// A result is still returned, so the expression leaves its one value on the stack.
				return 1000;
			}
			return Div(l, r);
		case MOD:
			if (r == 0) {
				ShowError("modulo division by zero");
				return 0;
			}
			// INT_MIN % -1 traps like the division, and the remainder by -1 is 0 for every l.
			return (r == -1) ? 0 : l % r;
		case BIT_AND: return l & r;
		case BIT_OR: return l | r;
		case BIT_XOR: return l ^ r;
		case LESS: return l < r;
		case LESS_EQUAL: return l <= r;
		case GREATER: return l > r;
		case GREATER_EQUAL: return l >= r;
		case EQUAL: return l == r;
		case NOT_EQUAL: return l != r;
		// Logical operations treat any nonzero value as true: 2 and 4 give 1 here, but 0 with
		// BIT_AND.
		case AND: return (l != 0) && (r != 0);
		case OR: return (l != 0) || (r != 0);
		// XOR is the one operation Execute passes that has no case of its own.
		default: return (l != 0) != (r != 0);
	}
}

// Ends the current function. The result goes to retCode and is not pushed onto the caller's stack.
void CCobThread::Return()
{
	retCode = Pop();
	const CallInfo frame = callStack.back();
	// The root frame has no caller to go back to: the thread dies with its frame and stack left in
	// place.
	if (frame.returnAddr == -1) {
		state = Dead;
		return;
	}
	pc = frame.returnAddr;
	// Drops the callee's arguments, locals and leftovers: stackTop 5 with depth 8 cuts back to 5.
	// A stack already shorter is left alone, since resize would otherwise invent zeros.
	if (dataStack.size() > static_cast<std::size_t>(frame.stackTop))
		dataStack.resize(static_cast<std::size_t>(frame.stackTop));
	callStack.pop_back();
}

// Reads operands by instruction shape, so the handlers get them ready and pc is past the whole
// instruction when they run.
void CCobThread::ExecuteOther(int word)
{
	int a = 0;
	int b = 0;
	switch (static_cast<std::uint32_t>(word)) {
		case MOVE:
		case TURN:
		case SPIN:
		case STOP_SPIN:
		case MOVE_NOW:
		case TURN_NOW:
		case WAIT_TURN:
		case WAIT_MOVE:
			if (ReadWord(a) && ReadWord(b))
				PieceAxisOp(word, a, b);
			return;
		case SHOW:
		case HIDE:
		case CACHE:
		case DONT_CACHE:
		case SHADE:
		case DONT_SHADE:
		case EMIT_SFX:
		case EXPLODE:
		case SCALE:
		case SCALE_NOW:
		case WAIT_SCALE:
			if (ReadWord(a))
				PieceOp(word, a);
			return;
		case START_SCRIPT:
		case CALL_SCRIPT:
		case CALL_COB:
		case CALL_LUA:
		case CALL_LUA_DEFERRED:
			if (ReadWord(a) && ReadWord(b))
				CallOp(word, a, b);
			return;
		default: ValueOp(word); return;
	}
}

// The stack holds the speed below the destination, so the destination pops first. Script axes are
// mirrored against the model's: moves negate x and rotations negate z. A MOVE to 65536 on axis 0
// thus goes to -1.0, on axis 1 to 1.0. Negation is unsigned so INT_MIN wraps.
void CCobThread::PieceAxisOp(int word, int piece, int axis)
{
	switch (static_cast<std::uint32_t>(word)) {
		case MOVE: {
			const int dest = Pop();
			const int speed = Pop();
			cobInst->Move(piece, axis, Linear(speed), Linear((axis == 0) ? Wrap(0u - std::uint32_t(dest)) : dest));
			return;
		}
		case TURN: {
			const int dest = Pop();
			const int speed = Pop();
			cobInst->Turn(piece, axis, Angle(speed), Angle((axis == 2) ? Wrap(0u - std::uint32_t(dest)) : dest));
			return;
		}
		case SPIN: {
			// Only the target speed carries a direction, so only it is mirrored; the acceleration
			// is passed on unchanged.
			const int target = Pop();
			const int accel = Pop();
			cobInst->Spin(piece, axis, Angle((axis == 2) ? Wrap(0u - std::uint32_t(target)) : target), Angle(accel));
			return;
		}
		case STOP_SPIN: cobInst->StopSpin(piece, axis, Angle(Pop())); return;
		case MOVE_NOW: {
			const int dest = Pop();
			cobInst->MoveNow(piece, axis, Linear((axis == 0) ? Wrap(0u - std::uint32_t(dest)) : dest));
			return;
		}
		case TURN_NOW: {
			const int dest = Pop();
			cobInst->TurnNow(piece, axis, Angle((axis == 2) ? Wrap(0u - std::uint32_t(dest)) : dest));
			return;
		}
		default: {
			const bool turn = (static_cast<std::uint32_t>(word) == WAIT_TURN);
			// NeedsWait also marks the animation as waited for. When nothing is running the thread
			// goes on in the same tick; otherwise piece and axis are kept to identify the awaited
			// animation.
			if (!cobInst->NeedsWait(turn ? CUnitScript::AnimTurn : CUnitScript::AnimMove, piece, axis))
				return;
			waitPiece = piece;
			waitAxis = axis;
			state = turn ? WaitingForTurn : WaitingForMove;
			return;
		}
	}
}

void CCobThread::PieceOp(int word, int piece)
{
	switch (static_cast<std::uint32_t>(word)) {
		case SHOW:
			// The innermost frame decides: SHOW in a helper called by a fire function is judged by
			// the helper's own id.
			if (IsFireWeaponFunction(callStack.back().functionId))
				cobInst->ShowFlare(piece);
			else
				cobInst->SetVisibility(piece, true);
			return;
		case HIDE: cobInst->SetVisibility(piece, false); return;
		case EMIT_SFX: cobInst->EmitSfx(Pop(), piece); return;
		case EXPLODE: cobInst->Explode(piece, Pop()); return;
		case SCALE: {
			const int target = Pop();
			const int speed = Pop();
			cobInst->Scale(piece, Linear(speed), Linear(target));
			return;
		}
		case SCALE_NOW: cobInst->ScaleNow(piece, Linear(Pop())); return;
		case WAIT_SCALE:
			// Scales have no axis, so -1 is used both in the query and as the awaited axis.
			if (!cobInst->NeedsWait(CUnitScript::AnimScale, piece, -1))
				return;
			waitPiece = piece;
			waitAxis = -1;
			state = WaitingForScale;
			return;
		// CACHE, DONT_CACHE, SHADE and DONT_SHADE end here: their operand is consumed, but they
		// have no effect.
		default: return;
	}
}

// START_SCRIPT and the resolved call forms go straight to their handlers. CALL_SCRIPT is the
// unresolved form, and its target's name decides between Lua and COB.
void CCobThread::CallOp(int word, int fn, int count)
{
	switch (static_cast<std::uint32_t>(word)) {
		case START_SCRIPT: StartScript(fn, count); return;
		case CALL_COB: Call(fn, count); return;
		case CALL_LUA: LuaCall(fn, count); return;
		case CALL_LUA_DEFERRED: DeferredCall(fn, count); return;
		default: break;
	}
	// fn indexes functionNames below, so it must be checked first.
	if (!ValidFunction(fn)) {
		Fail("call of an unknown function");
		return;
	}
	// Every later run of this instruction, by any unit of the file, skips the name test.
	const bool lua = (cobFile->functionNames[static_cast<std::size_t>(fn)].compare(0, 4, "lua_") == 0);
	// Opcode and two operands have been read, so the opcode is three words back: at 40 when pc is
	// 43. This must precede the call, which can move pc.
	cobFile->code[static_cast<std::size_t>(pc - 3)] = static_cast<int>(lua ? CALL_LUA : CALL_COB);
	if (lua)
		LuaCall(fn, count);
	else
		Call(fn, count);
}

void CCobThread::ValueOp(int word)
{
	int a = 0;
	switch (static_cast<std::uint32_t>(word)) {
		case SLEEP:
			// The popped duration counts from the engine's current time. Wake time and state are
			// set before the thread is handed to the engine's schedule.
			wakeTime = cobEngine->GetCurrentTime() + Pop();
			state = Sleeping;
			cobEngine->ScheduleThread(this);
			return;
		case RAND: {
			const auto hi = static_cast<std::uint32_t>(Pop());
			const auto lo = static_cast<std::uint32_t>(Pop());
			// Both bounds belong to the range: 1 and 6 ask for a draw among 6 values, which is
			// then added to 1. Unsigned arithmetic keeps wide ranges from overflowing.
			const std::uint32_t draw = gsRNG.NextInt(hi - lo + 1u);
			dataStack.push_back(Wrap(lo + draw));
			return;
		}
		case GET_UNIT_VALUE: dataStack.push_back(UnitValue(Pop(), 0, 0, 0, 0)); return;
		case GET_VALUE: {
			// Parameters pop in reverse and the value id, pushed first, comes off last.
			const int p4 = Pop();
			const int p3 = Pop();
			const int p2 = Pop();
			const int p1 = Pop();
			dataStack.push_back(UnitValue(Pop(), p1, p2, p3, p4));
			return;
		}
		case SET_VALUE: {
			const int v = Pop();
			const int val = Pop();
			// Such a value stays in this thread: setting id 112 fills luaArgs[2], and UnitValue
			// reads it back from there.
			if (val >= FirstLuaArgValue && val <= LastLuaArgValue)
				luaArgs[static_cast<std::size_t>(val - FirstLuaArgValue)] = v;
			else
				cobInst->SetUnitVal(val, v);
			return;
		}
		case SIGNAL: cobInst->Signal(Pop()); return;
		case SET_SIGNAL_MASK: signalMask = Pop(); return;
		case Opcode::PLAY_SOUND:
			if (ReadWord(a))
				cobInst->PlayUnitSound(a, Pop());
			return;
		case ATTACH_UNIT: {
			// The top value is discarded, but it must be popped to reach the piece and then the
			// unit id.
			Pop();
			const int piece = Pop();
			cobInst->AttachUnit(piece, Pop());
			return;
		}
		case DROP_UNIT: cobInst->DropUnit(Pop()); return;
		case LUA_STUB:
			LOG_L(L_ERROR, "BAD ACCESS: Entered a lua method reference.");
			state = Dead;
			return;
		default: break;
	}
	// No operand was read for an unknown opcode, so pc - 1 is its position. The function id is
	// checked before it indexes the names.
	const int fn = callStack.back().functionId;
	LOG_L(L_ERROR, "[COBThread::%s] unknown opcode %x (in %s:%s at %x)", "Tick", static_cast<unsigned>(word),
	      cobFile->fileName.c_str(), ValidFunction(fn) ? cobFile->functionNames[static_cast<std::size_t>(fn)].c_str() : "?",
	      pc - 1);
	state = Dead;
}

// Shared by both get instructions; the short form passes zeros for the four parameters.
int CCobThread::UnitValue(int val, int p1, int p2, int p3, int p4)
{
	if (val >= FirstLuaArgValue && val <= LastLuaArgValue)
		return luaArgs[static_cast<std::size_t>(val - FirstLuaArgValue)];
	return cobInst->GetUnitVal(val, p1, p2, p3, p4);
}
