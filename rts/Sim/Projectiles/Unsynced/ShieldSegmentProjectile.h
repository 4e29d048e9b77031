// The bubble of one shield, drawn as 60 ordinary effect projectiles so that the
// projectile drawer culls and draws it piece by piece: six latitude bands of ten
// segments, each a 3 x 5 grid of the unit sphere. The collection knows the shield,
// the texture, the radius and the colour of the current frame, which runs from
// the definition's bad colour to its good one with the shield's power and flares
// up for a while after a hit. Collections live in the shields' shared pool and are
// moved and killed by it; their segments are owned by the projectile handler.
// The projectile drawer draws the bubbles: it decides once per draw frame whether
// one shows, around the shield's drawn position, and renders its noise while a
// bubble uses it. Main thread, except the segments' update in the parallel
// unsynced pass, which only reads. Unsynced.
#pragma once

#include "Sim/Projectiles/Projectile.h"
#include "System/Color.h"
#include "System/creg/Creg.h"
#include "System/float3.h"

#include <cstdint>
#include <utility>
#include <vector>

class CPlasmaRepulser;
class CUnit;
struct AtlasedTexture;
struct WeaponDef;
class ShieldSegmentProjectile;

class ShieldSegmentCollection {
	CR_DECLARE_STRUCT(ShieldSegmentCollection)
public:
	static constexpr int NumBands = 6;
	static constexpr int NumSegmentsPerBand = 10;
	static constexpr int NumSegments = NumBands * NumSegmentsPerBand;

	ShieldSegmentCollection() = default;
	ShieldSegmentCollection(const ShieldSegmentCollection&) = delete;
	ShieldSegmentCollection& operator=(const ShieldSegmentCollection&) = delete;
	/// The pool's storage moves: the segments follow their collection.
	ShieldSegmentCollection(ShieldSegmentCollection&& other) noexcept { *this = std::move(other); }
	ShieldSegmentCollection& operator=(ShieldSegmentCollection&& other) noexcept;
	~ShieldSegmentCollection() { Kill(); }

	/// Starts showing the shield: its radius, white at alpha 0, and the 60 segments when the
	/// definition shows the shield at all.
	void Init(CPlasmaRepulser* shield);
	/// The shield's colour of this frame: bad + (good - bad) by the power ratio, times the alpha
	/// of a visible shield, raised while a hit flare lasts.
	void UpdateColor();
	/// Stops showing the shield and hands its segments to the projectile handler for removal;
	/// a second call changes nothing.
	void Kill();
	/// After loading, or once the drawer has new atlas entries: re-attaches the segments,
	/// their table views and the definition's texture.
	void PostLoad();

	/// The shield's muzzle at the owner's simulated position.
	float3 GetShieldPos() const;

	/// A segment the projectile handler destroys while the collection still holds it.
	void Forget(const ShieldSegmentProjectile* segment);

	const CPlasmaRepulser* shield = nullptr;
	/// The definition's texture while the bubble is shown at all, else null.
	const AtlasedTexture* shieldTexture = nullptr;
	float size = 0.0f;
	SColor color = White();
	/// By ypart * 10 + xpart; an entry the pool could not fill, or whose segment is gone, is null.
	std::vector<ShieldSegmentProjectile*> shieldSegments;

private:
	static SColor White()
	{
		SColor c;
		c.i = 0xFFFFFFFFu;
		return c;
	}
	/// Whether the definition shows the bubble at all (always, or after hits).
	static bool ShowsBubble(const WeaponDef* def);
};

class ShieldSegmentProjectile : public CProjectile {
	CR_DECLARE_DERIVED(ShieldSegmentProjectile)
public:
	static constexpr int NumVertices = 15;
	static constexpr int NumTableVertices = ShieldSegmentCollection::NumSegments * NumVertices;

	/// For saved games: the collection's post-load step attaches it.
	ShieldSegmentProjectile() = default;
	ShieldSegmentProjectile(ShieldSegmentCollection* collection, const WeaponDef* shieldWeaponDef,
	                        const float3& shieldPos, int xpart, int ypart);
	~ShieldSegmentProjectile() override;

	/// The 15 unit-sphere vertices of segment (xpart 0..9, ypart 0..5): row r, column c at r * 5 + c.
	static const float3* GetSegmentVertices(int xpart, int ypart);
	/// The 15 texture coordinates of that segment for texture (null: all zero); each texture's
	/// table is computed once.
	static const std::pair<float, float>* GetSegmentTexCoords(const AtlasedTexture* texture, int xpart, int ypart);

	void Reload(ShieldSegmentCollection* collection, int xpart, int ypart);
	/// Follows the shield: the middle of the grid on the bubble.
	void Update() override;
	int GetProjectilesCount() const override { return 8; }

	ShieldSegmentCollection* collection = nullptr;
	const float3* vertices = nullptr;
	const std::pair<float, float>* texCoors = nullptr;
};
