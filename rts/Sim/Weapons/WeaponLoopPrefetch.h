// Cache hints for the unit loops that walk every weapon of every unit once a frame
// (the weapon vector pass and the weapon update). Units lie kilobytes apart, their
// weapon lists and weapons elsewhere again, so each step of the walk would wait for
// memory several times in a row. The hints go out in three stages a few units ahead,
// each stage reading only addresses from lines the stage before asked for: the unit's
// lines, then its weapon list, then its weapons (and, for the vector pass, the ground
// under the unit). Hints only: nothing synced is written, and what is read (a unit's
// weapon list, its position, the height map's address) changes no result. The later
// stages read the weapon lists of units fed earlier, so a loop in which a unit may have
// been deleted clears it first. One per loop and thread.
#pragma once

#include "Map/Ground.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/Unit.h"
#include "Sim/Weapons/Weapon.h"

#include <algorithm>
#include <array>
#include <cstddef>

enum class EWeaponLoop { Vectors, Update };

template <EWeaponLoop Loop> class WeaponLoopPrefetch {
public:
	/// How many units ahead of the one being visited the loop feeds.
	static constexpr std::size_t Ahead = 8;

	/// Forgets every unit fed so far (one may have been deleted since).
	void Clear()
	{
		ring = {};
		next = 0;
	}

	/// u: the unit Ahead places after the one the loop visits now, alive now.
	void Feed(const CUnit* u)
	{
		PrefetchUnit(u);
		if (const CUnit* v = ring[(next + ListStage) % Ahead]; v != nullptr) {
			__builtin_prefetch(v->weapons.data());
			if constexpr (Loop == EWeaponLoop::Vectors) {
				__builtin_prefetch(&v->script->pieces);
				PrefetchPieces(v);
			}
		}
		if (const CUnit* v = ring[(next + WeaponStage) % Ahead]; v != nullptr)
			PrefetchWeapons(v);
		ring[next] = u;
		next = (next + 1) % Ahead;
	}

private:
	// Ring slots in the order they were fed: slot next is the oldest (Ahead feeds ago).
	// The list stage runs on the unit fed three feeds ago, the weapon stage six.
	static constexpr std::size_t ListStage = Ahead - 3;
	static constexpr std::size_t WeaponStage = Ahead - 6;

	static void PrefetchUnit(const CUnit* u)
	{
		__builtin_prefetch(&u->isDead);
		__builtin_prefetch(&u->forceUseWeapons);
		__builtin_prefetch(&u->stunned);
		__builtin_prefetch(&u->weapons);
		if constexpr (Loop == EWeaponLoop::Vectors) {
			__builtin_prefetch(&u->pos);
			__builtin_prefetch(&u->frontdir);
			__builtin_prefetch(&u->updir);
			__builtin_prefetch(&u->script);
			__builtin_prefetch(&u->localModel.pieces);
			// Whether the unit keeps its vectors: its rest flag and its model's kept flag.
			u->PrefetchRestFlag();
			__builtin_prefetch(&u->localModel.piecesKept);
		} else {
			__builtin_prefetch(&u->curTarget);
		}
	}

	static void PrefetchWeapons(const CUnit* u)
	{
		for (const CWeapon* w : u->weapons) {
			if constexpr (Loop == EWeaponLoop::Vectors) {
				__builtin_prefetch(&w->aimGround, 1);
				__builtin_prefetch(&w->relWeaponMuzzlePos, 1);
				__builtin_prefetch(&w->owner);
			} else {
				__builtin_prefetch(w);
				__builtin_prefetch(&w->salvoLeft);
				__builtin_prefetch(&w->currentTargetPos);
			}
		}
		if constexpr (Loop == EWeaponLoop::Vectors) {
			// The script's list of its pieces, through which each weapon finds its two.
			__builtin_prefetch(u->script->pieces.data());
			PrefetchGround(u->pos);
		}
	}

	/// The lines of the unit's first pieces that the pass reads of the pieces its weapons aim
	/// from and shoot from: a clean piece's model-space transform, its flags and its model piece.
	static void PrefetchPieces(const CUnit* u)
	{
		const auto& pieces = u->localModel.pieces;
		const std::size_t n = std::min(pieces.size(), MaxPieces);
		for (std::size_t k = 0; k < n; ++k) {
			__builtin_prefetch(&pieces[k].modelSpaceTra);
			__builtin_prefetch(&pieces[k].original);
		}
	}
	static constexpr std::size_t MaxPieces = 8;

	/// The two corner rows the ground test under an aim point at pos reads.
	static void PrefetchGround(const float3& pos)
	{
		const float* corners = (readMap != nullptr) ? readMap->GetCornerHeightMap(true) : nullptr;
		if (corners == nullptr)
			return;
		const int ix = MapIndex::FromFloat(CGround::ClampCoord(pos.x, float3::maxxpos) * 0.125f, 0, mapDims.mapxm1);
		const int iz = MapIndex::FromFloat(CGround::ClampCoord(pos.z, float3::maxzpos) * 0.125f, 0, mapDims.mapym1);
		const float* row = corners + iz * mapDims.mapxp1 + ix;
		__builtin_prefetch(row);
		__builtin_prefetch(row + mapDims.mapxp1);
	}

	std::array<const CUnit*, Ahead> ring = {};
	std::size_t next = 0;
};
