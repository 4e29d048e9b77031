// The ground move type's collisions: each unit looks for the units and features it
// touches, decides for itself how it is pushed, and records what it would do to
// the others (crushes, collision events, pushed features) in its own event lists
// for the serial phase. Runs in phase 3 on worker threads: it writes only this
// move type and its owner's own components.
#include "Map/ReadMap.h"
#include "Sim/Features/Feature.h"
#include "Sim/MoveTypes/Components/MoveTypesComponents.h"
#include "Sim/MoveTypes/GroundMoveDebug.h"
#include "Sim/MoveTypes/GroundMoveDepth.h"
#include "Sim/MoveTypes/GroundMoveType.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/MoveMath/MoveMath.h"
#include "Sim/MoveTypes/Systems/GroundMoveSystem.h"
#include "Sim/Ecs/Registry.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/World/QuadField.h"
#include "System/Threading/ThreadPool.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {
/// Half a square's diagonal: how far a blocked square reaches from its centre.
constexpr float HalfSquareDiagonal = 5.656854f;

float3 FlatOf(const float3& v)
{
	return {v.x, 0.0f, v.z};
}

/// v scaled to length `len` when its squared length exceeds maxSpeed² × the push multiplier.
float3 ClampPush(const float3& v, float maxSpeed)
{
	const float limit = maxSpeed * maxSpeed * modInfo.maxCollisionPushMultiplier;
	if (v.SqLength() > limit)
		return v.SafeNormalized() * maxSpeed;
	return v;
}

/// The move definition's half extents of a ground-plane rectangle, or the object's footprint's.
float2 HalfExtents(const CSolidObject* o, const MoveDef* md)
{
	if (md != nullptr)
		return {md->xsize * 4.0f, md->zsize * 4.0f};
	return {o->xsize * 4.0f, o->zsize * 4.0f};
}

/// Whether the axis separates the other rectangle (extents `oh`, directions of `o`) from
/// the axis owner's, whose half extent along it is `own`.
bool Separates(const float3& axis, const float3& sep, const CSolidObject* o, const float2& oh, float own)
{
	const float d = std::fabs(axis.dot(sep)) - std::fabs(axis.dot(o->frontdir)) * oh.y -
	                std::fabs(axis.dot(o->rightdir)) * oh.x;
	return d > own;
}

using CollisionTest = bool (*)(const float4&, const CSolidObject*, const CSolidObject*, const MoveDef*,
                               const MoveDef*);

/// The test for a collider of stretch `colliderStretch` and a collidee of stretch `collideeStretch`.
CollisionTest SelectTest(float colliderStretch, float collideeStretch)
{
	if (!modInfo.allowSepAxisCollisionTest)
		return &CGroundMoveType::CheckCollisionExclSAT;
	if (colliderStretch > 0.1f || collideeStretch > 0.1f)
		return &CGroundMoveType::CheckCollisionInclSAT;
	return &CGroundMoveType::CheckCollisionExclSAT;
}

/// The ground move type that moves u now, or null (a unit under Lua control, or without one).
const CGroundMoveType* ActiveGroundMoveType(const CUnit* u)
{
	if (u->moveDef == nullptr || u->moveType == nullptr || u->UsingScriptMoveType())
		return nullptr;
	return dynamic_cast<const CGroundMoveType*>(u->moveType);
}

bool IsPushable(const CUnit* u)
{
	return !u->beingBuilt && !u->UsingScriptMoveType() && u->moveType != nullptr && !u->moveType->IsPushResistant();
}

bool IsFactoryDef(const UnitDef* ud)
{
	return ud->builder && ud->buildSpeed > 0.0f && ud->buildDistance > 0.0f && ud->pathType == -1 && !ud->canFly &&
	       ud->speed <= 0.0f && !ud->buildOptions.empty();
}

/// A mass that every weight may divide by.
float SaneMass(float m)
{
	return (std::isfinite(m) && m >= CSolidObject::MinMass) ? m : CSolidObject::MinMass;
}

/// How many candidates ahead the collision rules ask for a candidate's lines: in a crowd
/// the rules read a handful of lines of every neighbour, each a miss of its own.
constexpr std::size_t CandidatePrefetchAhead = 4;

/// Asks for the candidate's lines the collision rules read (a hint only).
void PrefetchCandidate(const CUnit* c)
{
	__builtin_prefetch(&c->physicalState);
	__builtin_prefetch(&c->id);
	__builtin_prefetch(&c->pos);
	__builtin_prefetch(&c->transporter);
	__builtin_prefetch(&c->loadingTransportId);
	__builtin_prefetch(&c->moveDef);
	__builtin_prefetch(&c->unitDef);
	__builtin_prefetch(&c->moveType);
}

/// Sets a field of the collider's move type only when the value differs: neighbours' steps on
/// other cores read the same lines in this pass, and a store of the value it already holds
/// would take the line from them all the same.
void Keep(float3& field, const float3& v)
{
	if (!field.binarySame(v))
		field = v;
}

template <typename T> void Keep(T& field, T v)
{
	if (field != v)
		field = v;
}

/// The list an event of the unit goes to; the caller lists one in it.
template <typename T> T* EventList(const CUnit* owner)
{
	// Every thread's steps list events in a crowd: once the flag is up, they only read its line.
	if (!GroundMoveSystem::EventsListed())
		GroundMoveSystem::NoteEventListed();
	return Sim::registry.TryGet<T>(owner->entityReference);
}
} // namespace

bool CGroundMoveType::CheckCollisionExclSAT(const float4& sep, const CSolidObject*, const CSolidObject*,
                                            const MoveDef*, const MoveDef*)
{
	return (sep.SqLength() - sep.w) <= 0.01f;
}

bool CGroundMoveType::CheckCollisionInclSAT(const float4& sep, const CSolidObject* collider,
                                            const CSolidObject* collidee, const MoveDef* colliderMD,
                                            const MoveDef* collideeMD)
{
	if (!CheckCollisionExclSAT(sep, collider, collidee, colliderMD, collideeMD))
		return false;
	const float3 s = sep.xyz();
	const float2 ch = HalfExtents(collider, colliderMD);
	const float2 eh = HalfExtents(collidee, collideeMD);
	if (Separates(collider->frontdir, s, collidee, eh, ch.y) || Separates(collider->rightdir, s, collidee, eh, ch.x))
		return false;
	if (Separates(collidee->frontdir, s, collider, ch, eh.y) || Separates(collidee->rightdir, s, collider, ch, eh.x))
		return false;
	return true;
}

void CGroundMoveType::HandleObjectCollisions()
{
	Keep(resultantForces, ZeroVector);
	if (owner->beingBuilt)
		return;
	const int thread = ThreadPool::GetThreadNum();
	const UnitDef* ud = owner->unitDef;
	const MoveDef* md = owner->moveDef;
	if (md == nullptr || !ThreadPool::CheckThreadSlot(thread))
		return;

	Keep(forceFromMovingCollidees, ZeroVector);
	Keep(forceFromStaticCollidees, ZeroVector);
	const auto params = [this, md] {
		return float3(owner->speed.w, md->CalcFootPrintMaxInteriorRadius(), md->CalcFootPrintAxisStretchFactor());
	};
	HandleUnitCollisions(owner, params(), ud, md, thread);
	HandleFeatureCollisions(owner, params(), ud, md, thread);

	if (forceStaticObjectCheck) {
		// A unit a new obstacle was placed on learns here that it is trapped.
		MoveTypes::CheckCollisionQuery query(owner);
		const float3 dir = owner->speed;
		const bool terrainOpen = md->TestMoveSquareRange(query, owner->pos, owner->pos, dir, true, false, true,
		                                                 nullptr, nullptr, thread);
		const bool objectsOpen = md->TestMoveSquareRange(query, owner->pos, owner->pos, dir, false, true, false,
		                                                 nullptr, nullptr, thread);
		Keep(positionStuck, positionStuck || !terrainOpen || !objectsOpen);
		forceStaticObjectCheck = false;
	}
	// However it got there, a unit in water too deep for its class is held there.
	Keep(positionStuck, positionStuck || GroundMoveDepth::TooDeep(md, owner->pos));

	const float3 push = ClampPush(forceFromStaticCollidees + forceFromMovingCollidees, maxSpeed);
	if (!IsFiniteVec(push))
		return;
	// No push and not stuck: UpdatePos allows the step in place without a square's test, so
	// its query (and the terrain reads that make it) is spared.
	float3 allowed = ZeroVector;
	if (!push.binarySame(ZeroVector) || positionStuck)
		UpdatePos(owner, push, allowed, thread);
	float3 result = allowed;
	if (result.binarySame(ZeroVector) && positionStuck) {
		// Held where every step is blocked: pushed out of what holds it regardless, but
		// never deeper into water.
		const float3 out = ClampPush(forceFromStaticCollidees, maxSpeed);
		if (IsFiniteVec(out) && !GroundMoveDepth::Sinks(md, owner->pos, owner->pos + out))
			result = out;
	}
	if (GroundMoveDepth::TooDeep(md, owner->pos)) {
		// Held in such water, it heads for the nearest ground it may stand on, whatever pushes it.
		const float3 climb = GroundMoveDepth::TowardsShallower(md, owner->pos, std::max(maxSpeed, 0.5f));
		if (!climb.binarySame(ZeroVector) && !GroundMoveDepth::Sinks(md, owner->pos, owner->pos + climb))
			result = climb;
	}
	Keep(resultantForces, result);
}

float CGroundMoveType::UnitCollisionSearchRadius() const
{
	const MoveDef* md = owner->moveDef;
	const float separation = (pushResistant && pushResistanceBlockActive) ? 0.0f : owner->unitDef->separationDistance;
	return static_cast<float>(moveDefHandler.GetLargestFootPrintSizeH()) + md->CalcFootPrintMaxInteriorRadius() +
	       owner->speed.w + separation;
}

float CGroundMoveType::FeatureCollisionSearchRadius() const
{
	return owner->moveDef->CalcFootPrintMaxInteriorRadius() * 2.0f + owner->speed.w;
}

namespace {
/// Where a candidate's rules can have no effect, for HandleUnitCollisions' search.
struct ReachFilter {
	float3 pos;
	float base;
};

/// Keeps every candidate that may touch the collider or come within either's separation
/// distance, and some more: `base` and the candidate's reach are sums of the two footprint
/// radii and separations, and the margin covers the rounding of the squares the rules
/// compare. A candidate dropped here meets neither the collision test nor the separation
/// test, so its rules would pass over it without an effect. A non-finite value keeps it.
bool WithinReach(const CQuadField::PackedUnit& unit, const void* context)
{
	const ReachFilter& f = *static_cast<const ReachFilter*>(context);
	const float dx = f.pos.x - unit.pos.x;
	const float dz = f.pos.z - unit.pos.z;
	const float bound = (f.base + unit.extra) * 1.01f + 1.0f;
	return !(dx * dx + dz * dz > bound * bound);
}
} // namespace

float CGroundMoveType::CollisionReach(const CUnit* u)
{
	// A negative separation can make the separation test's reach the larger: no bound then.
	if (u->unitDef == nullptr || !(u->unitDef->separationDistance >= 0.0f))
		return std::numeric_limits<float>::infinity();
	const float radius =
	    (u->moveDef != nullptr) ? u->moveDef->CalcFootPrintMaxInteriorRadius() : u->CalcFootPrintMaxInteriorRadius();
	return radius + u->unitDef->separationDistance;
}

void CGroundMoveType::HandleUnitCollisions(CUnit* collider, const float3& colliderParams, const UnitDef* colliderUD,
                                           const MoveDef* colliderMD, int thread)
{
	QuadFieldQuery qfq(thread);
	// The candidate naming the unloading transport has an effect at any distance.
	const float separation = colliderUD->separationDistance;
	if (collider->unloadingTransportId < 0 && separation >= 0.0f) {
		const ReachFilter filter{collider->pos, colliderParams.y + separation};
		quadField.GetUnitsExact(qfq, collider->pos, UnitCollisionSearchRadius(), true, &WithinReach, &filter,
		                        filter.base);
	} else {
		quadField.GetUnitsExact(qfq, collider->pos, UnitCollisionSearchRadius());
	}
	if (qfq.units != nullptr)
		HandleUnitCandidates(collider, colliderParams, colliderUD, colliderMD, *qfq.units, thread);
}

void CGroundMoveType::HandleUnitCandidates(CUnit* collider, const float3& colliderParams, const UnitDef* colliderUD,
                                           const MoveDef* colliderMD, const std::vector<CUnit*>& candidates,
                                           int thread)
{
	const float colliderSpeed = colliderParams.x;
	const float colliderRadius = colliderParams.y;
	const float ownSeparation = (pushResistant && pushResistanceBlockActive) ? 0.0f : colliderUD->separationDistance;
	// Made for the first candidate that gets as far as the blocking test: a unit alone meets
	// only itself in the search, and the query reads the map's exit squares.
	std::optional<MoveTypes::CheckCollisionQuery> query;
	const auto blockingQuery = [&]() {
		if (!query) {
			query.emplace(collider);
			if (!colliderMD->overrideUnitWaterline)
				query->pos.y = std::numeric_limits<float>::infinity();
		}
		return &*query;
	};

	const float colliderMass = SaneMass(collider->mass);
	// Along the collider's own motion: a reversing unit's velocity already points backwards,
	// and negating it again would throw what it crushes forwards, against the motion.
	const float3 crushImpulse = float3(collider->speed) * colliderMass;
	// Summed here and stored once: the move type's lines are read by the neighbours' steps.
	float3 moving = forceFromMovingCollidees;
	// Nothing in the loop changes whether the collider gives way.
	const bool colliderPushable = IsPushable(collider);

	for (std::size_t i = 0; i < candidates.size(); ++i) {
		if (i + CandidatePrefetchAhead < candidates.size())
			PrefetchCandidate(candidates[i + CandidatePrefetchAhead]);
		CUnit* c = candidates[i];
		if (c == collider)
			continue;
		constexpr uint32_t passing = CSolidObject::PHYS_SKIDDING | CSolidObject::PHYS_FLYING;
		if ((c->physicalState & passing) != 0)
			continue;
		if (c->id == collider->unloadingTransportId)
			collider->SetRequestRemoveUnloadTransportId(true);
		if (CMoveMath::IsNonBlocking(c, blockingQuery()) || c == collider->transporter || c->transporter != nullptr)
			continue;
		if (c->id == collider->loadingTransportId || collider->id == c->loadingTransportId)
			continue;

		const MoveDef* cmd = c->moveDef;
		const float collideeRadius =
		    (cmd != nullptr) ? cmd->CalcFootPrintMaxInteriorRadius() : c->CalcFootPrintMaxInteriorRadius();
		const float radiusSum = colliderRadius + collideeRadius;
		const float4 sep(collider->pos - c->pos, radiusSum * radiusSum);
		const float collideeStretch = (cmd != nullptr) ? cmd->CalcFootPrintAxisStretchFactor() : 0.0f;
		const bool colliding = SelectTest(colliderParams.z, collideeStretch)(sep, collider, c, colliderMD, cmd);

		float separation = 0.0f;
		if (!colliding) {
			if (cmd == nullptr)
				continue;
			separation = std::max(ownSeparation, c->unitDef->separationDistance);
			const float reach = radiusSum + separation;
			if (reach * reach < sep.SqLength2D())
				continue;
		}
		if (c->id == collider->unloadingTransportId) {
			// Still touching the transport that set it down: ignored until it leaves.
			collider->SetRequestRemoveUnloadTransportId(false);
			continue;
		}
		if (collider->id == c->unloadingTransportId)
			continue;

		const bool allied = teamHandler.IsAlly(collider->allyteam, c->allyteam) &&
		                    teamHandler.IsAlly(c->allyteam, collider->allyteam);
		const float collideeSpeed = c->speed.w;
		if (colliding) {
			const bool mayCrush = !allied || modInfo.allowCrushingAlliedUnits;
			if (mayCrush && colliderSpeed * colliderMass > collideeSpeed * SaneMass(c->mass) &&
			    !CMoveMath::CrushResistant(*colliderMD, c)) {
				if (auto* list = EventList<MoveTypes::UnitCrushEvents>(collider))
					list->value.push_back({collider, c, crushImpulse});
			}
			if (collider->id < c->id) {
				if (auto* list = EventList<MoveTypes::UnitCollisionEvents>(collider))
					list->value.push_back({collider, c});
			}
		}

		if (cmd != nullptr)
			HandleSharedGoal(c, colliderUD);

		bool pushCollider = true;
		bool collideeMayGiveWay = true;
		if (!allied && !modInfo.allowPushingEnemyUnits) {
			pushCollider = !collider->blockEnemyPushing;
			collideeMayGiveWay = !c->blockEnemyPushing;
		}
		pushCollider = pushCollider && colliderPushable;
		// Asked only where the answer matters (a collider that does not give way, or a collidee
		// without a move class): the candidate's move type lies on lines of its own, which its
		// own step writes beside.
		const auto pushCollidee = [&] { return collideeMayGiveWay && cmd != nullptr && IsPushable(c); };

		const float2 collideeParams(collideeSpeed, collideeRadius);
		const auto separationPush = [&] {
			const float half = separation * 0.5f;
			const float3 cp(colliderSpeed, colliderRadius + half, colliderParams.z);
			moving += CalculatePushVector(cp, float2(collideeSpeed, collideeRadius + half),
			                              modInfo.allowUnitCollisionOverlap, sep, collider, c);
		};

		const bool airUnit = c->unitDef->pathType == -1 && c->unitDef->canFly;
		if ((cmd == nullptr && !airUnit) || (!pushCollider && !pushCollidee())) {
			if (!colliding) {
				separationPush();
				continue;
			}
			const bool checkYardMap = pushCollider || pushCollidee() || IsFactoryDef(c->unitDef);
			if (HandleStaticObjectCollision(collider, c, colliderMD, colliderRadius, collideeRadius, sep,
			                                !atEndOfPath && !atGoal, checkYardMap, false, thread))
				ReRequestPath(false);
			continue;
		}
		if (!pushCollider)
			continue; // only the collidee gives way, in its own detection
		if (colliding) {
			moving += CalculatePushVector(colliderParams, collideeParams, modInfo.allowUnitCollisionOverlap, sep,
			                              collider, c);
		} else {
			separationPush();
		}
	}
	Keep(forceFromMovingCollidees, moving);
}

void CGroundMoveType::HandleSharedGoal(const CUnit* c, const UnitDef* colliderUD)
{
	if ((owner->physicalState & CSolidObject::PHYS_MOVING) == 0 || progressState != Active)
		return;
	const CGroundMoveType* m = ActiveGroundMoveType(c);
	if (m == nullptr)
		return;
	const float s1 = std::max(colliderUD->separationDistance, c->unitDef->separationDistance);
	const auto arrive = [this] {
		Keep(atGoal, true);
		Keep(atEndOfPath, true);
		Keep(pathingArrived, true);
	};
	const float3 cwp = currWayPoint;

	if (m->progressState == Done) {
		const bool cIdle = (c->physicalState & CSolidObject::PHYS_MOVING) == 0 &&
		                   (c->commandAI == nullptr || c->commandAI->commandQue.empty());
		if (!cIdle)
			return;
		const float r = s1 + m->ownerRadius;
		if (IsAtGoalPos(c->pos, r))
			arrive();
		else if ((cwp - c->pos).SqLength2D() <= r * r)
			Keep(earlyCurrWayPoint.y, -2.0f);
		return;
	}
	if (m->progressState != Active)
		return;
	if (float3(m->currWayPoint) == float3(nextWayPoint)) {
		// Both steer for the same point: the one behind treats it as blocked.
		Keep(earlyCurrWayPoint.y, -2.0f);
		return;
	}
	const float rc = (s1 + m->ownerRadius) * 1.45f;
	if (IsAtGoalPos(owner->pos, (s1 + ownerRadius) * 1.45f) || IsAtGoalPos(c->pos, rc))
		arrive();
	else if ((cwp - c->pos).SqLength2D() <= rc * rc)
		Keep(earlyCurrWayPoint.y, -2.0f);
}

float3 CGroundMoveType::CalculatePushVector(const float3& colliderParams, const float2& collideeParams,
                                            bool allowOverlap, const float4& separationVector, const CUnit* collider,
                                            const CUnit* collidee) const
{
	const float3 sep = separationVector.xyz();
	const float d = sep.Length() + 0.1f;
	const float3 n = sep / d;
	const float rc = colliderParams.y;
	const float re = collideeParams.y;
	const float r = rc + re;

	const float p = std::max(1.0f, (allowOverlap ? (re * re + rc * rc) / r : r) - d);
	const float3 straight = float3(n.x, 0.0f, n.z) * std::min(p * 0.5f, 16.0f);

	const float fc = std::fabs((-n).dot(collider->frontdir));
	const float fe = std::fabs(n.dot(collidee->frontdir));
	const float a = SaneMass(collider->mass) * std::max(colliderParams.x, 1.0f) * ((1.0f - fc) * 5.0f + 1.0f);
	const float b = SaneMass(collidee->mass) * std::max(collideeParams.x, 1.0f) * ((1.0f - fe) * 5.0f + 1.0f);
	const float t = a + b + 1.0f;

	float w = std::clamp(1.0f - a / t, 0.01f, 0.99f);
	if (allowOverlap)
		w *= r / std::max(rc, 1e-4f);

	float3 side = collider->rightdir;
	if (!(side.dot(sep) > 0.0f))
		side = -side;
	const float3 push = side * ((b / t) / p) + straight * w;
	return IsFiniteVec(push) ? push : ZeroVector;
}

void CGroundMoveType::HandleFeatureCollisions(CUnit* collider, const float3& colliderParams,
                                              const UnitDef* colliderUD, const MoveDef* colliderMD, int thread)
{
	(void)colliderUD;
	const float colliderSpeed = colliderParams.x;
	const float colliderRadius = colliderParams.y;

	// Most units have no feature near: the quads' lists tell so without the search's cover,
	// borrowed vectors and visit marks.
	const float searchRadius = FeatureCollisionSearchRadius();
	if (quadField.AllQuadsAround(collider->pos, searchRadius,
	                             [](int qi) { return quadField.GetQuad(qi).features.empty(); }))
		return;
	QuadFieldQuery qfq(thread);
	quadField.GetFeaturesExact(qfq, collider->pos, searchRadius);
	if (qfq.features == nullptr || qfq.features->empty())
		return;

	MoveTypes::CheckCollisionQuery query(collider);
	if (!colliderMD->overrideUnitWaterline)
		query.pos.y = std::numeric_limits<float>::infinity();

	const float colliderMass = SaneMass(collider->mass);
	// Along the collider's own motion: a reversing unit's velocity already points backwards,
	// and negating it again would throw what it crushes forwards, against the motion.
	const float3 crushImpulse = float3(collider->speed) * colliderMass;

	for (CFeature* f : *qfq.features) {
		const float featureRadius = f->CalcFootPrintMaxInteriorRadius();
		const float radiusSum = colliderRadius + featureRadius;
		const float4 sep(collider->pos - f->pos, radiusSum * radiusSum);
		if (!SelectTest(colliderParams.z, f->CalcFootPrintAxisStretchFactor())(sep, collider, f, colliderMD,
		                                                                      nullptr))
			continue;
		if (CMoveMath::IsNonBlocking(f, &query))
			continue;

		if (!CMoveMath::CrushResistant(*colliderMD, f)) {
			if (auto* list = EventList<MoveTypes::FeatureCrushEvents>(collider))
				list->value.push_back({collider, f, crushImpulse});
		}
		if (auto* list = EventList<MoveTypes::FeatureCollisionEvents>(collider))
			list->value.push_back({collider, f});

		if ((f->physicalState & CSolidObject::PHYS_MOVING) == 0) {
			if (HandleStaticObjectCollision(collider, f, colliderMD, colliderRadius, featureRadius, sep,
			                                !atEndOfPath && !atGoal, true, false, thread))
				ReRequestPath(false);
			continue;
		}

		// A moving feature is pushed aside as well, by its share of the two weights.
		const float d = sep.Length() + 0.1f;
		const float3 n = sep.xyz() / d;
		const float a = (1.0f - std::fabs(n.dot(collider->frontdir))) * 5.0f;
		const float colliderScale = colliderMass * std::max(colliderSpeed, 1.0f) * a;
		const float featureScale = a * SaneMass(f->mass) * 10000.0f;
		const float t = colliderScale + featureScale + 1.0f;
		const float len = std::min(std::max(radiusSum - d, 1.0f) * 0.5f, 16.0f);
		const float3 push = float3(n.x, 0.0f, n.z) * len;
		const float3 own = push * std::clamp(1.0f - colliderScale / t, 0.01f, 0.99f);
		const float3 theirs = -push * std::clamp(1.0f - featureScale / t, 0.01f, 0.99f);
		if (!IsFiniteVec(own) || !IsFiniteVec(theirs))
			continue;
		forceFromMovingCollidees += own;
		if (auto* list = EventList<MoveTypes::FeatureMoveEvents>(collider))
			list->value.push_back({collider, f, theirs});
	}
}

bool CGroundMoveType::HandleStaticObjectCollision(CUnit* collider, CSolidObject* collidee,
                                                  const MoveDef* colliderMD, float colliderRadius,
                                                  float collideeRadius, const float4& separationVector,
                                                  bool canRequestPath, bool checkYardMap, bool checkTerrain,
                                                  int thread)
{
	(void)thread;
	if (GroundMoveDebug::PathDrawingVisible()) {
		const float3 base = collider->pos;
		GroundMoveDebug::AddLine(collider, base + UpVector * 25.0f, base + UpVector * 100.0f, 3.0f, false);
	}

	if (!checkYardMap && !checkTerrain) {
		// A plain circle push-out.
		const float3 sep = separationVector.xyz();
		const float d = sep.Length() + 0.1f;
		const float pen = std::min(0.0f, d - (colliderRadius + collideeRadius));
		float3 right = collider->rightdir;
		if (right.dot(collidee->pos) > right.dot(collider->pos))
			right = -right;
		const float3 push = sep / d * std::min(-pen, currentSpeed) + right * std::min(std::max(-pen * 0.5f, 0.0f), currentSpeed);
		if (IsFiniteVec(push))
			forceFromStaticCollidees += push;
		Keep(limitSpeedForTurning, static_cast<short>(2));
		return canRequestPath && pen < 0.0f;
	}
	return HandleStaticSquares(collider, colliderMD, colliderRadius, canRequestPath, checkYardMap, checkTerrain);
}

bool CGroundMoveType::HandleStaticSquares(CUnit* collider, const MoveDef* colliderMD, float colliderRadius,
                                          bool canRequestPath, bool checkYardMap, bool checkTerrain)
{
	if (checkTerrain) {
		const uint32_t ps = collider->physicalState;
		if ((ps & CSolidObject::PHYS_MOVING) == 0 || (ps & CSolidObject::PHYS_IN_AIR) != 0)
			return false;
	}
	const float3 side = FlatOf(collider->rightdir).SafeNormalize();
	int hx = colliderMD->xsizeh;
	int hz = colliderMD->zsizeh;
	if (checkTerrain && !checkYardMap) {
		const int allow = colliderMD->allowTerrainCollisions ? 1 : 0;
		hx *= allow;
		hz *= allow;
	}
	const float3 pos = collider->pos;
	const float3 vel = collider->speed;
	const int cx = static_cast<int>(std::floor((pos.x + vel.x) / SQUARE_SIZE));
	const int cz = static_cast<int>(std::floor((pos.z + vel.z) / SQUARE_SIZE));
	const int ox = static_cast<int>(std::floor(pos.x / SQUARE_SIZE));
	const int oz = static_cast<int>(std::floor(pos.z / SQUARE_SIZE));
	const int rx = (hx < 2) ? 1 : hx;
	const int rz = (hz < 2) ? 1 : hz;

	MoveTypes::CheckCollisionQuery query(collider);
	float3 footSum;
	int footCount = 0;
	float footPen = 0.0f;
	float penSum = 0.0f;
	float3 obstacleSum;
	float3 bounceSum;
	int obstacleCount = 0;

	for (int j = -rz; j <= rz; ++j) {
		for (int i = -rx; i <= rx; ++i) {
			const int x = cx + i;
			const int z = cz + j;
			if (x < 0 || z < 0 || x >= mapDims.mapx || z >= mapDims.mapy)
				continue;
			const bool counted = checkYardMap ? CMoveMath::SquareHasStructure(x, z, &query)
			                                  : CMoveMath::GetPosSpeedMod(*colliderMD, x, z) <= 0.0f;
			if (!counted)
				continue;
			const float3 q(x * SQUARE_SIZE + 4.0f, 0.0f, z * SQUARE_SIZE + 4.0f);
			const float3 v = FlatOf(pos - q);
			const float e = v.Length() + 0.1f;
			const float pen = std::min(0.0f, e - (colliderRadius + HalfSquareDiagonal));
			if (std::abs(x - ox) <= colliderMD->xsizeh && std::abs(z - oz) <= colliderMD->zsizeh) {
				if (colliderMD->xsize > 1) {
					footSum += q;
					++footCount;
					footPen = std::min(footPen, pen);
				}
				if (checkYardMap)
					positionStuck = true;
			}
			if (v.dot(vel) <= 0.0f) {
				penSum += pen;
				obstacleSum += q;
				bounceSum += side * ((v / e).dot(side));
				++obstacleCount;
			}
		}
	}

	if (footCount > 0) {
		const float3 away = FlatOf(pos - footSum / static_cast<float>(footCount)).SafeNormalize();
		forceFromStaticCollidees += away * std::min(maxSpeed, -footPen);
	}
	if (obstacleCount == 0)
		return false;

	const float3 centre = obstacleSum / static_cast<float>(obstacleCount);
	const float3 strafe = (side.dot(FlatOf(centre - pos)) > 0.0f) ? -side : side;
	const float3 bounce = (side.dot(bounceSum) > 0.0f) ? side : -side;
	const float k = -0.5f * penSum / static_cast<float>(obstacleCount);
	float scale = (maxSpeedDef > 0.0f) ? std::min(std::max(k, 0.1f), maxSpeedDef) : 0.0f;
	if (collider->fpsControlPlayer != nullptr)
		scale = maxSpeedDef * 0.5f;
	const float3 v = strafe * scale + bounce * scale;
	if (IsFiniteVec(v))
		forceFromStaticCollidees += v;
	Keep(limitSpeedForTurning, static_cast<short>(2));
	const bool moved = std::fabs(v.x) > 1e-4f || std::fabs(v.y) > 1e-4f || std::fabs(v.z) > 1e-4f;
	return canRequestPath && moved;
}
