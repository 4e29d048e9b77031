// The explosion code language of custom generators: member texts compiled once,
// when a definition loads, into byte programs that write the member values of
// each new effect object, and those programs decoded once more into steps that
// explosions run without reading bytes. Compiling runs on the loading or main
// thread; a program runs wherever its generator explodes and keeps its state
// on the stack.
#include "Sim/Projectiles/ExplosionGenerator.h"

#include "Sim/Projectiles/ExpGenSpawnable.h"
#include "System/Exceptions.h"
#include "System/GlobalRNG.h"
#include "System/Log/ILog.h"
#include "System/TarnelAssert.h"
#include "System/TarnelMath.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <cctype>
#include <cfloat>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {
using CEG = CCustomExplosionGenerator;
constexpr int NumSavedValues = 16;

// Writes the raw bytes in the machine's own order, pointers included, so a program is only good
// within the running process.
template <typename T> void Emit(std::string& code, const T& value)
{
	char bytes[sizeof(T)];
	std::memcpy(bytes, &value, sizeof(T));
	code.append(bytes, sizeof(T));
}

void EmitOffset(std::string& code, std::size_t offset)
{
	// Settable members lie within the first 64 KiB of an object (spawnables are far smaller).
	TARNEL_ASSERT(offset <= 0xFFFF);
	Emit(code, static_cast<std::uint16_t>(offset));
}

template <typename T> T Read(const char*& c)
{
	T value;
	// Operands follow one-byte ops and may lie at any address; copying them avoids an unaligned
	// read.
	std::memcpy(&value, c, sizeof(T));
	c += sizeof(T);
	return value;
}

/// The float nearest to d, infinities past the float range (the cast is undefined there).
float ToFloat(double d)
{
	if (d > static_cast<double>(FLT_MAX))
		return std::numeric_limits<float>::infinity();
	if (d < -static_cast<double>(FLT_MAX))
		return -std::numeric_limits<float>::infinity();
	return static_cast<float>(d);
}

/// The op of a letter with a float operand, of one with a saved-value index, or OpEnd.
std::uint8_t FloatOp(char c)
{
	switch (c) {
	case 'r': return CEG::OpRandom;
	case 'd': return CEG::OpDamage;
	case 'i': return CEG::OpIndex;
	case 'm': return CEG::OpModulo;
	case 'k': return CEG::OpFloorStep;
	case 's': return CEG::OpSine;
	case 'p': return CEG::OpPower;
	default: return CEG::OpEnd;
	}
}

std::uint8_t IndexOp(char c)
{
	switch (c) {
	case 'y': return CEG::OpSave;
	case 'x': return CEG::OpMulSaved;
	case 'a': return CEG::OpAddSaved;
	case 'q': return CEG::OpPowSaved;
	default: return CEG::OpEnd;
	}
}

void WarnUnknownOp(const std::string& text, std::size_t pos)
{
	LOG_L(L_WARNING, "[CCEG::%s] unknown op-code \"%c\" in \"%s\" at index %llu", "ParseExplosionCode", text[pos],
	      text.c_str(), static_cast<unsigned long long>(pos + 1));
}

/// The running value's ops of one expression, left to right.
void CompileExpression(const std::string& text, std::string& code)
{
	// The text "10 r5 i-2" becomes OpAdd 10, OpRandom 5, OpIndex -2, that is 10 plus 5 times a
	// random number minus twice the spawn index. There is no precedence: an op acts on all that
	// came before it, so "2 p2 3" gives 7 and "2 3 p2" gives 25.
	const char* s = text.c_str();
	const std::size_t n = text.size();
	for (std::size_t p = 0; p < n;) {
		const char c = s[p];
		if (c == ' ') {
			++p;
			continue;
		}
		if (std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-') {
			char* end = nullptr;
			const double number = std::strtod(s + p, &end);
			if (end == s + p) {
				// A sign or point that starts no number would otherwise stop the reading here.
				WarnUnknownOp(text, p++);
				continue;
			}
			code += static_cast<char>(CEG::OpAdd);
			Emit(code, ToFloat(number));
			p = static_cast<std::size_t>(end - s);
			continue;
		}
		const std::uint8_t floatOp = FloatOp(c);
		const std::uint8_t indexOp = IndexOp(c);
		if (floatOp == CEG::OpEnd && indexOp == CEG::OpEnd) {
			WarnUnknownOp(text, p++);
			continue;
		}
		// A letter at the very end has no operand and is left out without a warning.
		if (p + 1 >= n)
			break;
		char* end = nullptr;
		if (floatOp != CEG::OpEnd) {
			const double operand = std::strtod(s + p + 1, &end);
			code += static_cast<char>(floatOp);
			Emit(code, ToFloat(operand));
		} else {
			const long index = std::strtol(s + p + 1, &end, 10);
			code += static_cast<char>(indexOp);
			// Clamped so that "y20" addresses slot 15 and "y-3" slot 0.
			Emit(code, static_cast<std::int32_t>(std::clamp<long>(static_cast<std::int32_t>(index), 0, NumSavedValues - 1)));
		}
		// An operand strtod or strtol cannot read counts as 0; reading goes on after the letter.
		p = std::max(static_cast<std::size_t>(end - s), p + 1);
	}
}

std::string SizeError(const char* kind, std::size_t size, const std::string& text)
{
	char sizeText[32];
	std::snprintf(sizeText, sizeof(sizeText), "%i", static_cast<int>(size));
	return std::string("[CCEG::ParseExplosionCode] incompatible ") + kind + " size \"" + sizeText + "\" (" + text + ")";
}
} // namespace

void CCustomExplosionGenerator::ParseExplosionCode(ProjectileSpawnInfo* spawnInfo, const std::string& text,
                                                   SExpGenSpawnableMemberInfo& memberInfo, std::string& code)
{
	const std::string head = text.substr(0, text.find(';'));
	// Tested before the split at commas, because one OpDirection fills three floats at once. As
	// one element of a list, as in "dir,1", it meets a length of 1 and throws.
	if (head == "dir") {
		if (memberInfo.type != SExpGenSpawnableMemberInfo::TYPE_FLOAT || memberInfo.length < 3)
			throw content_error("[CCEG::ParseExplosionCode] incorrect use of \"dir\" (" + text + ")");
		code += static_cast<char>(OpDirection);
		EmitOffset(code, memberInfo.offset);
		return;
	}
	if (memberInfo.length > 1) {
		SExpGenSpawnableMemberInfo element = memberInfo;
		element.length = 1;
		std::size_t start = 0;
		for (std::size_t i = 0; i < memberInfo.length; ++i) {
			const std::size_t comma = text.find(',', start + 1);
			// Elements lie size bytes apart: "1,2" for a float3 at offset 16 writes offsets 16 and
			// 20 and leaves the third float untouched. Parts beyond the member's length are
			// ignored.
			element.offset = memberInfo.offset + i * memberInfo.size;
			// Without another comma the count is a huge number, which substr cuts to the rest of
			// the text. A numeric element ends in a store that resets the running value, but saved
			// values carry over to later elements.
			ParseExplosionCode(spawnInfo, text.substr(start, comma - start), element, code);
			if (comma == std::string::npos)
				break;
			start = comma + 1;
		}
		return;
	}
	switch (memberInfo.type) {
	case SExpGenSpawnableMemberInfo::TYPE_PTR: {
		// Resolved once, at compile time, and baked into the bytes, so the object behind the
		// pointer has to live as long as the program.
		void* ptr = (memberInfo.parseFunc == nullptr) ? nullptr : memberInfo.parseFunc(head);
		code += static_cast<char>(OpLoadPointer);
		Emit(code, ptr);
		code += static_cast<char>(OpStorePointer);
		EmitOffset(code, memberInfo.offset);
		return;
	}
	case SExpGenSpawnableMemberInfo::TYPE_FLOAT:
		if (memberInfo.size != 4)
			throw content_error(SizeError("float", memberInfo.size, text));
		CompileExpression(text, code);
		code += static_cast<char>(OpStoreFloat);
		break;
	case SExpGenSpawnableMemberInfo::TYPE_INT:
		if (memberInfo.size != 1 && memberInfo.size != 2 && memberInfo.size != 4)
			throw content_error(SizeError("integer", memberInfo.size, text));
		CompileExpression(text, code);
		code += static_cast<char>(OpStoreInt);
		break;
	default: return;
	}
	// Completes the store begun in the switch: op, size byte and two offset bytes, the layout
	// OperandBytes counts as 3 after the op. No OpEnd is added, so whoever runs the bytes with
	// ExecuteExplosionCode has to append it.
	code += static_cast<char>(memberInfo.size);
	EmitOffset(code, memberInfo.offset);
}

namespace {
void StoreInt(char* at, std::uint8_t size, float v)
{
	const std::int32_t i = TarnelMath::SaturatingInt(v);
	switch (size) {
	// The one-byte members are flags: a byte other than 0 or 1 is no valid bool.
	case 1: *at = static_cast<char>(i != 0); break;
	case 2: {
		// Keeps the low 16 bits: 70000 is stored as 4464.
		const auto low = static_cast<std::int16_t>(i);
		std::memcpy(at, &low, 2);
		break;
	}
	case 4: std::memcpy(at, &i, 4); break;
	case 8: {
		const auto wide = static_cast<std::int64_t>(i);
		std::memcpy(at, &wide, 8);
		break;
	}
	default: break;
	}
}

/// The compiler clamps indices; clamped again so that no program reaches past the values.
std::size_t SavedIndex(const char*& c)
{
	return static_cast<std::size_t>(std::clamp(Read<std::int32_t>(c), 0, NumSavedValues - 1));
}

void StoreFloat(char* at, std::uint8_t size, float v)
{
	if (size == 4) {
		std::memcpy(at, &v, 4);
	} else if (size == 8) {
		const double d = v;
		std::memcpy(at, &d, 8);
	}
}
} // namespace

// Interprets the bytes one op at a time with a running value, the saved values and a pending
// pointer. The loop knows no length and ends only at OpEnd, and instance must be an object of the
// class whose offsets were compiled in.
void CCustomExplosionGenerator::ExecuteExplosionCode(const char* code, float damage, char* instance, int spawnIndex,
                                                     const float3& dir)
{
	float v = 0.0f;
	float saved[NumSavedValues] = {};
	void* ptr = nullptr;
	for (const char* c = code;;) {
		const auto op = static_cast<std::uint8_t>(*c++);
		switch (op) {
		case OpEnd: return;
		case OpStoreInt:
		case OpStoreFloat: {
			const auto size = static_cast<std::uint8_t>(*c++);
			const std::uint16_t offset = Read<std::uint16_t>(c);
			(op == OpStoreInt) ? StoreInt(instance + offset, size, v) : StoreFloat(instance + offset, size, v);
			// The next member starts from 0 again; without this it would inherit the value of the
			// one before.
			v = 0.0f;
			break;
		}
		case OpAdd: v += Read<float>(c); break;
		case OpRandom: v += Read<float>(c) * guRNG.NextFloat(); break;
		case OpDamage: v += Read<float>(c) * damage; break;
		case OpIndex: v += Read<float>(c) * static_cast<float>(spawnIndex); break;
		case OpLoadPointer: ptr = Read<void*>(c); break;
		case OpStorePointer:
			std::memcpy(instance + Read<std::uint16_t>(c), &ptr, sizeof(ptr));
			ptr = nullptr;
			break;
		case OpDirection: std::memcpy(instance + Read<std::uint16_t>(c), &dir.x, 3 * sizeof(float)); break;
		case OpModulo: {
			const float x = Read<float>(c);
			// The floor makes the result follow the sign of x: -1 modulo 3 gives 2, where fmod
			// would give -1.
			v -= x * math::floor(v / x);
			break;
		}
		case OpFloorStep: {
			const float x = Read<float>(c);
			// Rounds down to a multiple of x: 7 with step 3 gives 6.
			v = (x != 0.0f) ? x * math::floor(v / x) : 0.0f;
			break;
		}
		case OpSine: v = Read<float>(c) * math::sin(v); break;
		case OpSave:
			// Saving moves the value out, so "3 y0 2 x0" puts 3 into slot 0, starts again at 0 and
			// ends at 2 times 3, which is 6.
			saved[SavedIndex(c)] = v;
			v = 0.0f;
			break;
		case OpMulSaved: v *= saved[SavedIndex(c)]; break;
		case OpAddSaved: v += saved[SavedIndex(c)]; break;
		case OpPower: v = math::pow(v, Read<float>(c)); break;
		case OpPowSaved: v = math::pow(v, saved[SavedIndex(c)]); break;
		default: break;
		}
	}
}

namespace {
/// Internal steps of decoded programs, beyond the byte ops.
enum : std::uint8_t {
	// These share Step::op and one switch with the byte ops, so their numbers must differ from
	// those.
	StepSetValue = 100,
	StepStoreBytes = 101,
	StepConstRun = 102,
};

// Pure means that the result depends on the running value and the operand alone, so it can be
// computed while decoding. Ops that read the random generator, the damage, the spawn index or a
// saved slot must stay out.
bool IsPureOp(std::uint8_t op)
{
	switch (op) {
	case CEG::OpAdd:
	case CEG::OpModulo:
	case CEG::OpFloorStep:
	case CEG::OpSine:
	case CEG::OpPower: return true;
	default: return false;
	}
}

/// The running value after a pure op, as the interpreter computes it.
float ApplyPureOp(std::uint8_t op, float v, float x)
{
	// These formulas have to match ExecuteExplosionCode, or a folded constant would differ from
	// the interpreted one.
	switch (op) {
	case CEG::OpAdd: return v + x;
	case CEG::OpModulo: return v - x * math::floor(v / x);
	case CEG::OpFloorStep: return (x != 0.0f) ? x * math::floor(v / x) : 0.0f;
	case CEG::OpSine: return x * math::sin(v);
	case CEG::OpPower: return math::pow(v, x);
	default: return v;
	}
}

bool HasFloatOperand(std::uint8_t op)
{
	return IsPureOp(op) || op == CEG::OpRandom || op == CEG::OpDamage || op == CEG::OpIndex;
}

bool HasIndexOperand(std::uint8_t op)
{
	return op == CEG::OpSave || op == CEG::OpMulSaved || op == CEG::OpAddSaved || op == CEG::OpPowSaved;
}

/// The bytes that follow an op in a program.
std::ptrdiff_t OperandBytes(std::uint8_t op)
{
	if (op == CEG::OpStoreInt || op == CEG::OpStoreFloat)
		return 3;
	if (HasFloatOperand(op) || HasIndexOperand(op))
		return 4;
	if (op == CEG::OpLoadPointer)
		return static_cast<std::ptrdiff_t>(sizeof(void*));
	if (op == CEG::OpStorePointer || op == CEG::OpDirection)
		return 2;
	return 0;
}

bool IsPlusZero(float v)
{
	// Compares bits because -0.0 equals 0.0 yet is a different value to store.
	std::uint32_t bits = 0;
	std::memcpy(&bits, &v, 4);
	return bits == 0;
}
} // namespace

void CCustomExplosionGenerator::CompiledProgram::AddConstStore(std::uint8_t size, std::uint16_t offset, float v,
                                                               bool asInt)
{
	// The value goes through the interpreter's own store functions into a scratch array, so the
	// conversion happens once, at decoding, and gives the same bytes.
	char bytes[8] = {};
	asInt ? StoreInt(bytes, size, v) : StoreFloat(bytes, size, v);
	if (size == 4) {
		ConstStore store = {offset, 0};
		std::memcpy(&store.bytes, bytes, 4);
		// Decided before push_back, as it compares the old size with the end of the last run. A
		// float3 set to "1,2,3" gives three stores in one run with arg 0 and count 3; a constant
		// store after some other step then opens a new run at arg 3. Runs thus keep the program's
		// order, and a later store to the same offset still wins.
		const bool extendsRun = !steps.empty() && steps.back().op == StepConstRun &&
		                        steps.back().arg + steps.back().count == constStores.size();
		constStores.push_back(store);
		if (extendsRun) {
			++steps.back().count;
		} else {
			Step run;
			run.op = StepConstRun;
			run.arg = static_cast<std::uint32_t>(constStores.size() - 1);
			run.count = 1;
			steps.push_back(run);
		}
		return;
	}
	// What the interpreter stores nothing for is left out.
	if (size != 1 && size != 2 && size != 8)
		return;
	// StoreFloat writes nothing for sizes 1 and 2, so a step here would put zeros into the object.
	if (!asInt && size != 8)
		return;
	Step step;
	step.op = StepStoreBytes;
	step.size = size;
	step.offset = offset;
	std::memcpy(&step.bits, bytes, 8);
	steps.push_back(step);
}

// Decodes the bytes in one pass. While `known` holds, knownValue stands for the running value, no
// step has been emitted for it, and the value at run time is still 0. For example, "2 3 p2" for a
// float becomes the single constant 25, while "3 r2" becomes StepSetValue 3, OpRandom 2 and
// OpStoreFloat.
CCustomExplosionGenerator::CompiledProgram::CompiledProgram(const std::vector<char>& code)
{
	// The running value is known while only constants and pure ops made it: such a
	// member becomes one constant store.
	bool known = true;
	float knownValue = 0.0f;
	const auto materialize = [&] {
		// Called before a step that cannot be folded. A known +0 needs no step, because
		// ExecuteSteps starts at 0 and returns to 0 after a computed store or a save.
		if (known && !IsPlusZero(knownValue)) {
			Step set;
			set.op = StepSetValue;
			set.value = knownValue;
			steps.push_back(set);
		}
		known = false;
	};
	const char* const end = code.data() + code.size();
	// A program cut short ends where its bytes do.
	for (const char* c = code.data(); c < end;) {
		Step step;
		step.op = static_cast<std::uint8_t>(*c++);
		if (step.op == OpEnd || end - c < OperandBytes(step.op))
			break;
		if (step.op == OpStoreInt || step.op == OpStoreFloat) {
			step.size = static_cast<std::uint8_t>(*c++);
			step.offset = Read<std::uint16_t>(c);
			if (known)
				AddConstStore(step.size, step.offset, knownValue, step.op == OpStoreInt);
			else
				steps.push_back(step);
			known = true;
			knownValue = 0.0f;
		} else if (HasFloatOperand(step.op)) {
			step.value = Read<float>(c);
			if (known && IsPureOp(step.op)) {
				knownValue = ApplyPureOp(step.op, knownValue, step.value);
				continue;
			}
			materialize();
			steps.push_back(step);
		} else if (HasIndexOperand(step.op)) {
			step.arg = static_cast<std::uint32_t>(SavedIndex(c));
			materialize();
			steps.push_back(step);
			// OpSave leaves 0 behind, a known value; the other three depend on a slot's content
			// and leave it unknown.
			if (step.op == OpSave) {
				known = true;
				knownValue = 0.0f;
			}
		} else if (step.op == OpLoadPointer) {
			void* ptr = Read<void*>(c);
			// Loading a pointer does not touch the running value, so `known` stays as it is.
			std::memcpy(&step.bits, &ptr, sizeof(ptr));
			steps.push_back(step);
		} else if (step.op == OpStorePointer || step.op == OpDirection) {
			step.offset = Read<std::uint16_t>(c);
			steps.push_back(step);
		}
		// Any other byte is passed over, as the interpreter does.
	}
	Finish();
}

void CCustomExplosionGenerator::CompiledProgram::Finish()
{
	// An empty program also counts as constants only, since all_of is true for no steps.
	constantsOnly = std::all_of(steps.begin(), steps.end(), [](const Step& s) { return s.op == StepConstRun; });
	usesSaved = std::any_of(steps.begin(), steps.end(), [](const Step& s) { return HasIndexOperand(s.op); });
}

void CCustomExplosionGenerator::CompiledProgram::ExecuteSteps(float damage, char* instance, int spawnIndex,
                                                              const float3& dir) const
{
	float v = 0.0f;
	// Only programs that save values read them; the others skip clearing them.
	float saved[NumSavedValues];
	if (usesSaved)
		std::fill(std::begin(saved), std::end(saved), 0.0f);
	void* ptr = nullptr;
	for (const Step& s : steps) {
		switch (s.op) {
		case StepConstRun: {
			const ConstStore* store = constStores.data() + s.arg;
			for (std::uint32_t k = 0; k < s.count; ++k)
				std::memcpy(instance + store[k].offset, &store[k].bytes, 4);
			break;
		}
		case StepStoreBytes: std::memcpy(instance + s.offset, &s.bits, s.size); break;
		case StepSetValue: v = s.value; break;
		case OpStoreInt:
		case OpStoreFloat:
			(s.op == OpStoreInt) ? StoreInt(instance + s.offset, s.size, v) : StoreFloat(instance + s.offset, s.size, v);
			v = 0.0f;
			break;
		// Random ops are never folded, so a run draws as many numbers, in the same order, as the
		// interpreter would.
		case OpRandom: v += s.value * guRNG.NextFloat(); break;
		case OpDamage: v += s.value * damage; break;
		case OpIndex: v += s.value * static_cast<float>(spawnIndex); break;
		case OpLoadPointer: std::memcpy(&ptr, &s.bits, sizeof(ptr)); break;
		case OpStorePointer:
			std::memcpy(instance + s.offset, &ptr, sizeof(ptr));
			ptr = nullptr;
			break;
		case OpDirection: std::memcpy(instance + s.offset, &dir.x, 3 * sizeof(float)); break;
		case OpSave:
			saved[s.arg] = v;
			v = 0.0f;
			break;
		case OpMulSaved: v *= saved[s.arg]; break;
		case OpAddSaved: v += saved[s.arg]; break;
		case OpPowSaved: v = math::pow(v, saved[s.arg]); break;
		// Only pure ops the decoder could not fold get here, those met while the running value was
		// no longer known.
		default: v = ApplyPureOp(s.op, v, s.value); break;
		}
	}
}
