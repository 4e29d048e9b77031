// The bubble of one shield, drawn as 60 ordinary effect projectiles so that the
// projectile drawer culls and draws it piece by piece: six latitude bands of ten
// segments, each a 3 x 5 grid of the unit sphere. The collection knows the shield,
// the texture, the radius and the colour of the current frame, which runs from
// the definition's bad colour to its good one with the shield's power and flares
// up for a while after a hit. Collections live in the shields' shared pool and are
// moved and killed by it; their segments are owned by the projectile handler.
// What the bubble reads of drawing (the draw frame, the active camera, the unit's
// drawn position, the projectile drawer's noise texture) comes through hooks the
// drawing program installs; without them nothing is drawn. Main thread, except the
// segments' update in the parallel unsynced pass, which only reads. Unsynced.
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

/// What the bubbles read of the frame being drawn. The drawing program installs them
/// (InstallHooks); the defaults answer draw frame 0, an empty view and the simulated
/// position.
struct SShieldSegmentViewHooks {
	std::uint32_t (*drawFrame)() = nullptr;
	/// Whether the active camera sees the sphere.
	bool (*inView)(const float3& pos, float radius) = nullptr;
	/// The unit's interpolated position in the frame being drawn.
	float3 (*unitDrawPos)(const CUnit* unit) = nullptr;
};

/// The projectile drawer's animated noise, while a drawer exists: its atlas entry and the
/// count of bubbles that use it (the drawer renders the noise only while it is above 0).
struct SShieldNoiseHooks {
	const AtlasedTexture* (*texture)() = nullptr;
	void (*addUsers)(int delta) = nullptr;
};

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
	/// After loading: re-attaches the segments, their table views and the noise use.
	void PostLoad();

	/// Decided once per draw frame for all segments.
	bool AllowDrawing();
	bool UsingPerlinNoise() const;
	/// The shield's muzzle at the owner's drawn position.
	float3 GetShieldDrawPos() const;

	/// A segment the projectile handler destroys while the collection still holds it.
	void Forget(const ShieldSegmentProjectile* segment);

	const CPlasmaRepulser* shield = nullptr;
	const AtlasedTexture* shieldTexture = nullptr;
	int lastAllowDrawFrame = -1;
	bool allowDrawing = false;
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
	void ChangeNoiseUsers(int delta) const;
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
	/// Eight quads in the collection's colour; the segment's own draw position is not used.
	void Draw(const float3& drawPos) const override;
	int GetProjectilesCount() const override { return 8; }

	ShieldSegmentCollection* collection = nullptr;
	const float3* vertices = nullptr;
	const std::pair<float, float>* texCoors = nullptr;
};
