// Piece animation of CUnitScript: timed and immediate moves, turns, spins and
// scales of script pieces, their per-frame step and the transform update.

#include "Sim/Models/3DModel.h"
#include "Sim/Models/LocalModel.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/Scripts/UnitScriptEngine.h"
#include "streflop/streflop_math.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {
// Single-precision constants, so that WrapTwoPi and TurnToward work in the same float arithmetic
// as the angles themselves.
constexpr float TwoPi = 6.2831855f;
constexpr float Pi = 3.1415927f;
constexpr float ThreePi = 9.424778f;

using TickFunc = bool (*)(int, LocalModelPiece&, CUnitScript::AnimInfo&);
// Indexed directly by animType in TickAnims, so the order here must match the values of the enum:
// turn, spin, move, scale.
constexpr TickFunc TickFuncs[] = {CUnitScript::TickTurnAnim, CUnitScript::TickSpinAnim, CUnitScript::TickMoveAnim,
                                  CUnitScript::TickScaleAnim};

std::uint32_t HashAnim(const CUnitScript::AnimInfo& ai, std::uint32_t seed)
{
	// Twelve bytes of ints, twelve of floats and two flags leave two bytes over. Zeroing the
	// buffer gives those a fixed value, so that equal animations hash equally.
	unsigned char bytes[28] = {};
	const std::int32_t ints[3] = {static_cast<std::int32_t>(ai.animType), ai.axis, ai.piece};
	const float floats[3] = {ai.speed, ai.dest, ai.accel};
	std::memcpy(bytes, ints, sizeof(ints));
	std::memcpy(bytes + 12, floats, sizeof(floats));
	bytes[24] = ai.done ? 1 : 0;
	bytes[25] = ai.hasWaiting ? 1 : 0;
	return static_cast<std::uint32_t>(XXH3_64bits_withSeed(bytes, sizeof(bytes), seed));
}

// AddAnim reuses the entry for a given piece, type and axis, so these three keys settle the order
// and the unstable std::sort has no ties to break at random.
bool AnimOrder(const CUnitScript::AnimInfo& a, const CUnitScript::AnimInfo& b)
{
	if (a.piece != b.piece)
		return a.piece < b.piece;
	if (a.animType != b.animType)
		return a.animType < b.animType;
	return a.axis < b.axis;
}
} // namespace

// Takes whole turns off through floor, which also brings negative angles up: -1.5 gives
// floor(-0.24) = -1, so the result is -1.5 + 6.283 = 4.783.
float CUnitScript::WrapTwoPi(float angle)
{
	const float a = angle + 0.0f;
	return a - math::floor(a / TwoPi) * TwoPi;
}

bool CUnitScript::CheckAxis(int axis, const char* operation)
{
	if (axis >= 0 && axis <= 2)
		return true;
	ShowUnitScriptError(std::string("[US::") + operation + "] invalid axis " + std::to_string(axis));
	return false;
}

// The sign of the speed is dropped because MoveToward takes the direction from the destination.
// The destination is relative to the piece's original offset, which AddAnim adds.
void CUnitScript::Move(int piece, int axis, float speed, float destination)
{
	AddAnim(AnimMove, piece, axis, math::fabs(speed), destination, 0.0f);
}

void CUnitScript::Turn(int piece, int axis, float speed, float destination)
{
	AddAnim(AnimTurn, piece, axis, math::fabs(speed), WrapTwoPi(destination), 0.0f);
}

// A scale has no axis; -1 stands in for it, and AddAnim refuses a scale with any other value.
void CUnitScript::Scale(int piece, float speed, float destination)
{
	AddAnim(AnimScale, piece, -1, math::fabs(speed), destination, 0.0f);
}

// Unlike the other animations, a spin keeps the sign of its speed, since that gives the direction
// of rotation.
void CUnitScript::Spin(int piece, int axis, float speed, float accel)
{
	const auto it = FindAnim(AnimSpin, piece, axis);
	if (it == anims.end()) {
		// With an acceleration the spin starts from rest and DoSpin works up to the target;
		// without one it starts at full speed.
		if (accel > 0.0f)
			AddAnim(AnimSpin, piece, axis, 0.0f, speed, accel);
		else
			AddAnim(AnimSpin, piece, axis, speed, speed, 0.0f);
		return;
	}
	it->dest = speed;
	// A running spin given an acceleration keeps its present speed and eases from there to the new
	// target.
	if (accel > 0.0f) {
		it->accel = accel;
	} else {
		it->speed = speed;
		it->accel = 0.0f;
	}
}

void CUnitScript::StopSpin(int piece, int axis, float decel)
{
	const auto it = FindAnim(AnimSpin, piece, axis);
	// Without a deceleration the spin ends at once. The iterator may be end() here, which
	// RemoveAnim accepts.
	if (decel <= 0.0f) {
		RemoveAnim(AnimSpin, it);
		return;
	}
	if (it == anims.end())
		return;
	// The spin stays listed while it slows down; DoSpin reports it done once the speed has reached
	// this zero target.
	it->dest = 0.0f;
	it->accel = decel;
}

// Leaves the animation list alone, so a move still running on this axis carries on from the new
// position at its next tick.
void CUnitScript::MoveNow(int piece, int axis, float destination)
{
	if (!PieceExists(piece)) {
		ShowUnitScriptError("[US::MoveNow] invalid script piece index");
		return;
	}
	if (!CheckAxis(axis, "MoveNow"))
		return;
	LocalModelPiece* p = pieces[piece];
	float3 pos = p->pos;
	pos[axis] = p->original->offset[axis] + destination;
	if (pos[axis] == p->pos[axis])
		return;
	p->SetFloat3(pos, p->pos);
	// Marks the change as a jump; the next TickMoveAnim on this piece clears the mark again.
	p->noInterpolation[LocalModelPiece::NoInterpTra] = true;
}

void CUnitScript::TurnNow(int piece, int axis, float destination)
{
	if (!PieceExists(piece)) {
		ShowUnitScriptError("[US::TurnNow] invalid script piece index");
		return;
	}
	if (!CheckAxis(axis, "TurnNow"))
		return;
	LocalModelPiece* p = pieces[piece];
	float3 rot = p->rot;
	// Wrapped before the comparison below, so that a destination a full turn away from the current
	// angle can count as no change.
	rot[axis] = WrapTwoPi(destination);
	if (rot[axis] == p->rot[axis])
		return;
	p->SetFloat3(rot, p->rot);
	p->noInterpolation[LocalModelPiece::NoInterpRot] = true;
}

void CUnitScript::ScaleNow(int piece, float destination)
{
	if (!PieceExists(piece)) {
		ShowUnitScriptError("[US::ScaleNow] invalid script piece index");
		return;
	}
	LocalModelPiece* p = pieces[piece];
	if (destination == p->scale)
		return;
	p->SetFloat(destination, p->scale);
	p->noInterpolation[LocalModelPiece::NoInterpScale] = true;
}

void CUnitScript::AddAnim(AnimType type, int piece, int axis, float speed, float dest, float accel)
{
	if (!PieceExists(piece)) {
		ShowUnitScriptError("[US::AddAnim] invalid script piece index");
		return;
	}
	// A wrong axis for a scale is refused silently, while CheckAxis reports the other types.
	if (type == AnimScale ? (axis != -1) : !CheckAxis(axis, "AddAnim"))
		return;

	// From here on dest is absolute: with an original offset of 5, a move to 3 is stored as 8,
	// which TickMoveAnim compares with the piece's position.
	if (type == AnimMove)
		dest += pieces[piece]->original->offset[axis];
	else if (type == AnimTurn)
		dest = WrapTwoPi(dest);

	// A turn and a spin of the same axis would fight over the rotation.
	if (type == AnimSpin)
		RemoveAnim(AnimTurn, FindAnim(AnimTurn, piece, axis));
	else if (type == AnimTurn)
		RemoveAnim(AnimSpin, FindAnim(AnimSpin, piece, axis));

	// Looked up only after the removals above, which can reorder the list or run a call-in and so
	// invalidate earlier iterators. An entry found here keeps its hasWaiting flag, so a waiter now
	// waits for the new destination.
	auto it = FindAnim(type, piece, axis);
	if (it == anims.end()) {
		// The engine ticks only listed scripts. This also lists the script again when removing the
		// opposing turn or spin has just emptied the list.
		if (anims.empty() && unitScriptEngine != nullptr)
			unitScriptEngine->AddInstance(this);
		AnimInfo ai;
		ai.animType = type;
		ai.axis = axis;
		ai.piece = piece;
		anims.push_back(ai);
		it = anims.end() - 1;
	}
	it->done = false;
	it->accel = accel;
	it->speed = speed;
	it->dest = dest;
}

std::vector<CUnitScript::AnimInfo>::iterator CUnitScript::FindAnim(AnimType type, int piece, int axis)
{
	return std::find_if(anims.begin(), anims.end(), [&](const AnimInfo& ai) {
		return ai.animType == type && ai.piece == piece && ai.axis == axis;
	});
}

void CUnitScript::RemoveAnim(AnimType type, std::vector<AnimInfo>::iterator it)
{
	// Lets callers pass the result of FindAnim without checking it.
	if (it == anims.end())
		return;
	if (it->hasWaiting) {
		const AnimInfo ai = *it;
		AnimFinished(type, ai.piece, ai.axis);
		// The call-in may have changed the list; the iterator is no longer trustworthy.
		it = FindAnim(ai.animType, ai.piece, ai.axis);
		if (it == anims.end())
			return;
	}
	*it = anims.back();
	// Filling the gap with the last entry loses the order, which TickAllAnims restores by sorting
	// before each pass.
	anims.pop_back();
	if (anims.empty() && unitScriptEngine != nullptr)
		unitScriptEngine->RemoveInstance(this);
}

bool CUnitScript::NeedsWait(AnimType type, int piece, int axis)
{
	const auto it = FindAnim(type, piece, axis);
	if (it == anims.end() || it->done)
		return false;
	// Without this flag the animation would end without AnimFinished being called for it.
	it->hasWaiting = true;
	return true;
}

// May run on a pool worker, so it calls no script code: finished animations are collected in
// doneAnims and delivered later by TickAnimFinished.
void CUnitScript::TickAllAnims(int deltaTimeMs)
{
	if (anims.empty()) {
		doneAnims.clear();
	} else {
		std::sort(anims.begin(), anims.end(), AnimOrder);
		doneAnims.clear();
		// Integer division turns the step into ticks per second, so 33 ms gives 30. The step must
		// be from 1 to 1000 ms, or this divides by zero or yields a zero rate.
		TickAnims(1000 / deltaTimeMs);
	}
	UpdatePieceTransforms();
}

void CUnitScript::TickAnims(int tickRate)
{
	for (AnimInfo& ai : anims) {
		ai.done |= TickFuncs[ai.animType](tickRate, *pieces[ai.piece], ai);
		if (ai.done && ai.hasWaiting)
			doneAnims.push_back(ai);
		// Each hash seeds the next, so the result depends on the order of the animations as well
		// as on their state after the tick.
		checksum = HashAnim(ai, checksum);
	}
	// The index stays put after a removal because the entry moved into the gap has yet to be
	// checked. An emptied list is not reported to the engine here; the return value of
	// TickAnimFinished does that.
	for (std::size_t i = 0; i < anims.size();) {
		if (!anims[i].done) {
			++i;
			continue;
		}
		anims[i] = anims.back();
		anims.pop_back();
	}
}

void CUnitScript::UpdatePieceTransforms() const
{
	if (rootPiece == nullptr)
		return;
	// Breadth first, so parents are always refreshed before their children.
	thread_local std::vector<std::pair<LocalModelPiece*, Transform>> queue;
	queue.clear();
	queue.emplace_back(rootPiece, Transform());
	// Runs by index because appending children can reallocate the queue and would invalidate
	// iterators.
	for (std::size_t i = 0; i < queue.size(); ++i) {
		LocalModelPiece* p = queue[i].first;
		// A clean piece is skipped even if its parent has moved, so whatever changes a piece must
		// have its descendants marked dirty too.
		if (p->dirty) {
			p->dirty = false;
			p->wasUpdated[0] = true;
			p->UpdatePieceSpaceTransform();
			p->UpdateModelSpaceTransform(queue[i].second);
		}
		for (LocalModelPiece* child : p->GetChildren())
			queue.emplace_back(child, p->modelSpaceTra);
	}
}

bool CUnitScript::TickAnimFinished()
{
	// Emptied once told: a call-in may drop this script from the engine's list and add it
	// again behind the delivering index, and it must not report the same ends twice.
	for (std::size_t i = 0; i < doneAnims.size(); ++i) {
		const AnimInfo ai = doneAnims[i];
		AnimFinished(ai.animType, ai.piece, ai.axis);
	}
	doneAnims.clear();
	// Tells the engine whether to keep this script listed; read after the call-ins, since they may
	// have started new animations.
	return !anims.empty();
}

bool CUnitScript::TickMoveAnim(int tickRate, LocalModelPiece& piece, AnimInfo& ai)
{
	float3 pos = piece.pos;
	// Speeds are per second: 60 at a tick rate of 30 moves the piece by 2 each tick.
	const bool done = MoveToward(pos[ai.axis], ai.dest, ai.speed / tickRate);
	piece.SetFloat3(pos, piece.pos);
	piece.noInterpolation[LocalModelPiece::NoInterpTra] = false;
	return done;
}

bool CUnitScript::TickTurnAnim(int tickRate, LocalModelPiece& piece, AnimInfo& ai)
{
	float3 rot = piece.rot;
	// TurnToward relies on a wrapped start angle to keep the argument of its fmod positive.
	rot[ai.axis] = WrapTwoPi(rot[ai.axis]);
	const bool done = TurnToward(rot[ai.axis], ai.dest, ai.speed / tickRate);
	piece.SetFloat3(rot, piece.rot);
	piece.noInterpolation[LocalModelPiece::NoInterpRot] = false;
	return done;
}

bool CUnitScript::TickSpinAnim(int tickRate, LocalModelPiece& piece, AnimInfo& ai)
{
	float3 rot = piece.rot;
	rot[ai.axis] = WrapTwoPi(rot[ai.axis]);
	const bool done = DoSpin(rot[ai.axis], ai.dest, ai.speed, ai.accel, tickRate);
	piece.SetFloat3(rot, piece.rot);
	piece.noInterpolation[LocalModelPiece::NoInterpRot] = false;
	return done;
}

bool CUnitScript::TickScaleAnim(int tickRate, LocalModelPiece& piece, AnimInfo& ai)
{
	float scale = piece.scale;
	const bool done = ScaleToward(scale, ai.dest, ai.speed / tickRate);
	piece.SetFloat(scale, piece.scale);
	piece.noInterpolation[LocalModelPiece::NoInterpScale] = false;
	return done;
}

bool CUnitScript::MoveToward(float& cur, float dest, float speed)
{
	const float delta = dest - cur;
	// Landing exactly on the destination avoids overshooting: from 1 to 10 at 4 a tick gives 5, 9,
	// 10. A zero speed finishes only if the value is already there.
	if (speed >= math::fabs(delta)) {
		cur = dest;
		return true;
	}
	cur += (delta > 0.0f) ? speed : -speed;
	return false;
}

bool CUnitScript::ScaleToward(float& cur, float dest, float speed)
{
	return MoveToward(cur, dest, speed);
}

bool CUnitScript::TurnToward(float& cur, float dest, float speed)
{
	// Gives the signed shorter way round. From 0.1 to 6.2 the sum is 15.525, fmod leaves 2.958,
	// and subtracting Pi gives -0.183: a small turn back instead of 6.1 forward.
	const float delta = math::fmod(dest - cur + ThreePi, TwoPi) - Pi;
	if (speed >= math::fabs(delta)) {
		cur = dest;
		return true;
	}
	cur = WrapTwoPi(cur + ((delta > 0.0f) ? speed : -speed));
	return false;
}

bool CUnitScript::DoSpin(float& cur, float dest, float& speed, float accel, int tickRate)
{
	const float delta = dest - speed;
	if (accel >= math::fabs(delta)) {
		speed = dest;
		// Only a spin with a target speed of zero ever finishes; the others hold their speed until
		// stopped or replaced.
		if (dest == 0.0f)
			return true;
	} else {
		// The acceleration is counted per tick at 30 ticks a second, so at a rate of 60 each tick
		// applies half of it.
		const float step = (30.0f / tickRate) * accel;
		speed += (delta > 0.0f) ? step : -step;
	}
	cur = WrapTwoPi(cur + speed / tickRate);
	return false;
}
