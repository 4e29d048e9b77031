// The projectile drawer's render list: every projectile the render events
// announced, with the drawer's own record of each (interpolated draw position,
// draw flags of this and the last frame, depth along each pass camera, the
// ordering and shadow hints taken when it was announced, Lua drawing), the
// per-frame visibility update that fills the records (in parallel on the thread
// pool) and the orderings of the translucent pass. The simulation keeps no draw
// state and the list never writes a projectile: the records live here, found
// through the list's own slot table. The list also holds the drawing of the
// effects of the drawing side by class, and hands each record its class's
// drawing when the projectile is listed. Main thread, except the per-projectile
// step of the update. Unsynced.
#pragma once

#include "System/float3.h"
#include "System/float4.h"

#include <array>
#include <cstdint>
#include <functional>
#include <typeinfo>
#include <unordered_map>
#include <vector>

class CProjectile;

/// The drawing of an effect of the drawing side: adds p's quads for a frame that shows it
/// at drawPos, changing nothing but the drawing-time animation values.
using ProjectileEffectDraw = void (*)(const CProjectile& p, const float3& drawPos);

/// One class of effect with its drawing, which draws the projectiles of exactly that class.
struct SProjectileEffectDraw {
	const std::type_info* type = nullptr;
	ProjectileEffectDraw draw = nullptr;

	/// The drawing member of class T, which derives from CProjectile.
	template <typename T> static SProjectileEffectDraw Of()
	{
		return {&typeid(T), [](const CProjectile& p, const float3& drawPos) { static_cast<const T&>(p).Draw(drawPos); }};
	}
};

namespace ProjectileDrawFlags {
constexpr std::uint8_t Opaque = 1;
constexpr std::uint8_t Alpha = 2;
constexpr std::uint8_t Reflection = 4;
constexpr std::uint8_t Refraction = 8;
constexpr std::uint8_t ShadowOpaque = 16;
constexpr std::uint8_t ShadowAlpha = 32;
constexpr std::uint8_t Icon = 128;
} // namespace ProjectileDrawFlags

/// The drawer's record of one projectile: the position and flags are valid from one
/// update to the next, the hints are the projectile's own when it was announced.
struct SProjectileDrawRecord {
	float3 drawPos;
	/// Depth along the player, reflection and shadow camera; kept from an earlier frame
	/// for a camera that did not see the projectile.
	std::array<float, 3> sortDist = {};
	std::int32_t drawOrder = 0;
	std::uint8_t drawFlag = 0;
	std::uint8_t previousDrawFlag = 0;
	/// Lua draws the projectile's model in place of the engine.
	bool luaDraw = false;
	bool castShadow = false;
	/// Takes part in the translucent pass's distance sorting.
	bool drawSorted = true;
	/// The projectile has a model, as of the last update.
	bool hasModel = false;
	/// Its drawing calls into Lua (a shield asks whether game code draws it): the passes
	/// that write their quads on the pool leave it to the main thread.
	bool drawOnMainThread = false;
	/// The drawing of its class, found when it was listed; null for a projectile drawn by
	/// its kind or not at all.
	ProjectileEffectDraw effectDraw = nullptr;
	/// A shot drawn by the instanced model path: the first of its run of transform slots
	/// (laid out as a unit's), whose object transforms the update writes while it shows in a
	/// model pass; NoTransformSlot for every other projectile.
	std::uint32_t transformSlot = NoTransformSlot;
	static constexpr std::uint32_t NoTransformSlot = 0xFFFFFFFFu;
};

/// One pass camera as the visibility test needs it.
struct SProjectileDrawCamera {
	float3 pos;
	float3 forward = float3(0.0f, 0.0f, 1.0f);
	/// Inward normal and distance of each tested plane.
	std::array<float4, 6> planes = {};
	std::uint8_t planeMask = 0;

	bool InView(const float3& p, float radius) const
	{
		bool inside = true;
		for (int i = 0; i < 6; ++i) {
			const float4& pl = planes[static_cast<std::size_t>(i)];
			const bool tested = ((planeMask >> i) & 1) != 0;
			inside &= !tested | !(pl.x * p.x + pl.y * p.y + pl.z * p.z + pl.w < -radius);
		}
		return inside;
	}
};

/// Who looks and through which cameras, for one update.
struct SProjectileViewState {
	/// The viewer's ally team; the drawer never reads the local player's globals itself.
	int allyTeam = 0;
	bool fullView = false;
	/// The draw frame's fraction between the last two simulation frames.
	float timeOffset = 0.0f;
	/// Player, reflection, shadow. The reflection camera is used only with hasReflection
	/// (the water draws a reflection pass), the shadow camera only with hasShadow (the
	/// shadow map takes projectiles).
	std::array<SProjectileDrawCamera, 3> cameras;
	bool hasReflection = false;
	bool hasShadow = false;
	/// Whether an object at objPos with radius can show in the reflection seen from camPos;
	/// null counts every one.
	bool (*reflectionVisible)(const float3& objPos, const float3& camPos, float radius) = nullptr;
};

class CProjectileRenderList {
public:
	/// Draws the effects of the drawing side's table (ProjectileDraw::EffectDraws).
	CProjectileRenderList();

	/// Appends p and its record, with the hints p holds now, the drawing of its class and a
	/// Lua drawing asked for before the announcement; nothing for a listed p.
	void Add(const CProjectile* p);
	/// Moves the last entry into p's slot. False when p is not listed.
	bool Remove(const CProjectile* p);
	/// Lua drawing of p on or off. Asked of a projectile not yet announced (a rules
	/// call-in sees it first), the answer waits for its Add.
	void SetLuaDraw(const CProjectile* p, bool luaDraw);
	bool Contains(const CProjectile* p) const { return slots.find(p) != slots.end(); }
	/// Hands a listed p the transform slots the update writes; nothing for one not listed.
	void SetTransformSlot(const CProjectile* p, std::uint32_t slot);
	/// Projectiles of the entry's class listed from now on draw with its drawing, in place
	/// of the one the table held for the class.
	void SetEffectDraw(const SProjectileEffectDraw& entry);
	/// The drawing of p's class; null for a class without one.
	ProjectileEffectDraw EffectDrawOf(const CProjectile& p) const;
	void Clear();
	void Reserve(std::size_t n);

	/// Whether the viewer (ally team, full view) may see p, whose owner is allyTeam.
	static bool CanDrawProjectile(const CProjectile* p, int allyTeam, int viewerAllyTeam, bool fullView);
	/// Rewrites every record for this frame: on the thread pool when onPool and it has workers.
	void UpdateDrawFlags(const SProjectileViewState& view, bool onPool = true);
	static bool ShouldDrawProjectile(std::uint8_t drawFlag, std::uint8_t mask)
	{
		return drawFlag != 0 && (drawFlag & mask) == mask;
	}

	const std::vector<const CProjectile*>& Projectiles() const { return projectiles; }
	std::size_t Size() const { return projectiles.size(); }
	const SProjectileDrawRecord& Record(std::size_t index) const { return records[index]; }
	SProjectileDrawRecord& Record(std::size_t index) { return records[index]; }
	/// The record of a listed projectile.
	const SProjectileDrawRecord& RecordOf(const CProjectile* p) const;
	/// The place of a listed projectile's record, for Record(index) until the next Add or Remove.
	std::size_t IndexOf(const CProjectile* p) const;

private:
	void UpdateOne(std::size_t index, const SProjectileViewState& view);
	/// The object transforms of a shot on the instanced path at its draw position.
	static void WriteModelTransform(const CProjectile& p, const SProjectileDrawRecord& r);

	std::vector<const CProjectile*> projectiles;
	std::vector<SProjectileDrawRecord> records;
	std::unordered_map<const CProjectile*, std::size_t> slots;
	/// Lua drawing asked for projectiles not yet listed; few and short-lived.
	std::unordered_map<const CProjectile*, bool> pendingLuaDraw;
	/// By class; a handful, looked through once per listing.
	std::vector<SProjectileEffectDraw> effectDraws;
};

/// An entry of the translucent pass: what the orderings compare, packed into one
/// integer so that the sort of a frame's particles compares one word.
struct SProjectileSortEntry {
	const CProjectile* projectile = nullptr;
	/// The draw order (biased to unsigned) in the high half; the sort distance in the
	/// low half, mapped so that a farther one is lower and NaN is farthest.
	std::uint64_t key = 0;
	/// The projectile's place in the render list the entry was built from, so that the
	/// pass finds its record without a look-up.
	std::uint32_t index = 0;

	static SProjectileSortEntry Make(const CProjectile* p, float sortDist, std::int32_t drawOrder);
	std::uint32_t DistanceKey() const { return static_cast<std::uint32_t>(key); }
};

/// Farther first; equal distances by descending address; NaN distances as +infinity.
struct CProjectileSortingPredicate {
	bool operator()(const SProjectileSortEntry& a, const SProjectileSortEntry& b) const
	{
		if (a.DistanceKey() != b.DistanceKey())
			return a.DistanceKey() < b.DistanceKey();
		return std::less<const CProjectile*>()(b.projectile, a.projectile);
	}
};
/// Lower draw order first, then as CProjectileSortingPredicate.
struct CProjectileDrawOrderSortingPredicate {
	bool operator()(const SProjectileSortEntry& a, const SProjectileSortEntry& b) const
	{
		if (a.key != b.key)
			return a.key < b.key;
		return std::less<const CProjectile*>()(b.projectile, a.projectile);
	}
};

/// The entries in the order of CProjectileDrawOrderSortingPredicate (byDrawOrder) or of
/// CProjectileSortingPredicate, which order distinct projectiles totally: the same order a
/// comparison sort gives, found by a radix sort of the keys (a digit every key shares is
/// skipped), equal keys then by address. `scratch` lends its storage.
void SortProjectileEntries(std::vector<SProjectileSortEntry>& entries, std::vector<SProjectileSortEntry>& scratch,
                           bool byDrawOrder);

/// The translucent pass's two lists: [0] drawn in list order after [1], which is sorted.
struct SProjectileAlphaLists {
	std::vector<SProjectileSortEntry> unsorted;
	std::vector<SProjectileSortEntry> sorted;
	/// The sort's second buffer, kept for its storage.
	std::vector<SProjectileSortEntry> scratch;

	/// Takes every listed projectile that passes mask; sorts by the camera type's distance.
	void Build(const CProjectileRenderList& list, std::uint8_t mask, unsigned sortCamType, bool distanceSorting,
	           bool drawOrderSorting);
};
