// Flashes of light laid on the terrain: `CGroundFlash` is the base the
// projectile handler keeps in `groundFlashes` and updates each frame (false
// from `Update` ends a flash); `CStandardGroundFlash` is an explosion's flare
// and growing ring, `CSimpleGroundFlash` a generator-defined textured flash with
// a colour map, rotation and sprite sheet, `CSeismicGroundFlash` the mark of a
// seismic ping. All live in the projectile pool; main thread only; unsynced.
// The drawer draws them by their kind.
#pragma once

#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/ExpGenSpawnable.h"
#include "System/Color.h"

class CGroundFlash : public CExpGenSpawnable {
	CR_DECLARE_DERIVED(CGroundFlash)

public:
	CGroundFlash() { alwaysVisible = false; }
	explicit CGroundFlash(const float3& p) : CGroundFlash() { pos = p; }

	void Init(const CUnit* owner, const float3& offset) override { (void)owner, (void)offset; }
	/// The first slot only; a flash keeps no texture validity, so it always draws.
	bool UpdateAnimParams() const override
	{
		UpdateAnimParamsImpl(animParams1, animProgress1);
		return true;
	}
	/// One frame; false when the flash is over.
	virtual bool Update() { return false; }

	/// The ground normal under a quad of that half size (downwards on flat ground).
	float3 CalcNormal(float3 midPos, float3 camDir, float quadSize) const;
	/// The quad's two half axes in the ground plane from the normal.
	static void CalcSides(const float3& normal, float3& side1, float3& side2);

	static bool GetMemberInfo(SExpGenSpawnableMemberInfo& info);

	float size = 0.0f;
	bool depthTest = true;
	bool depthMask = false;
};

class CStandardGroundFlash : public CGroundFlash {
	CR_DECLARE_DERIVED(CStandardGroundFlash)

public:
	CStandardGroundFlash() { color.a = 255; }
	CStandardGroundFlash(const float3& pos, float circleAlpha, float flashAlpha, float flashSize, float circleGrowth,
	                     float ttl, const float3& color);

	/// A flash spawned by class name sets itself up from its written members and joins
	/// the handler's list (the written colour bytes stay).
	void Init(const CUnit* owner, const float3& offset) override;
	bool Update() override;

	/// Colour bytes from color, then the place on the ground.
	void InitCommon(const float3& pos, const float3& color);

	static bool GetMemberInfo(SExpGenSpawnableMemberInfo& info);

	float3 side1;
	float3 side2;
	int ttl = 0;
	float flashSize = 0.0f;
	float circleSize = 0.0f;
	float circleGrowth = 0.0f;
	float circleAlpha = 0.0f;
	float flashAlpha = 0.0f;
	float flashAge = 0.0f;
	float flashAgeSpeed = 0.0f;
	float circleAlphaDec = 0.0f;
	SColor color;

private:
	void SetSpeedsFromTTL();
	void PlaceOnGround(const float3& pos);
};

class CSimpleGroundFlash : public CGroundFlash {
	CR_DECLARE_DERIVED(CSimpleGroundFlash)

public:
	CSimpleGroundFlash() = default;

	void Init(const CUnit* owner, const float3& offset) override;
	bool Update() override;

	static bool GetMemberInfo(SExpGenSpawnableMemberInfo& info);

	float3 side1;
	float3 side2;
	float3 normal;
	float sizeGrowth = 0.0f;
	int ttl = 0;
	float age = 0.0f;
	float agerate = 0.0f;
	CColorMap* colorMap = nullptr;
	AtlasedTexture* texture = nullptr;

private:
	void Serialize(creg::ISerializer* s);
};

class CSeismicGroundFlash : public CGroundFlash {
	CR_DECLARE_DERIVED(CSeismicGroundFlash)

public:
	/// For loading only: listed nowhere; the loaded members follow.
	CSeismicGroundFlash();
	CSeismicGroundFlash(const float3& pos, int ttl, int fade, float size, float sizeGrowth, float alpha,
	                    const float3& color);

	bool Update() override;

	float3 side1;
	float3 side2;
	AtlasedTexture* texture = nullptr;
	float sizeGrowth = 0.0f;
	float alpha = 0.0f;
	int fade = 0;
	int ttl = 0;
	SColor color;

private:
	void Serialize(creg::ISerializer* s);
};
