// An object placed in the simulation world. This form holds what the event
// bus, the Lua layer, terrain damage, the quad field and the collision tests
// read so far (id, position, velocity, radius, height, visit tags); the rest
// arrives with the solid objects. Synced; main thread only, except that a
// pool thread writes its own `mtTempNum` entry during parallel queries.
#pragma once

#include "System/Object.h"
#include "System/Transform.h"
#include "System/float3.h"
#include "System/float4.h"

#include <array>

struct S3DModel;

class CWorldObject : public CObject {
	CR_DECLARE(CWorldObject)
public:
	virtual float GetDrawRadius() const { return drawRadius; }
	virtual void SetDrawRadius(float r) { drawRadius = r; }
	virtual void SetPosition(const float3& p) { pos = p; }
	virtual void SetVelocity(const float3& v)
	{
		speed.x = v.x;
		speed.y = v.y;
		speed.z = v.z;
	}
	virtual void SetVelocityAndSpeed(const float3& v)
	{
		SetVelocity(v);
		speed.w = v.Length();
	}
	void SetRadiusAndHeight(const S3DModel* mdl);

	/// Unique among live objects of the same kind (units, features, projectiles).
	int id = -1;
	// Position, radius and the first visit tags share a cache line: area
	// queries read all three for every object they meet.
	/// World position of the object's base.
	float3 pos;
	float radius = 0.0f;
	/// Visit tag of main-thread queries (compared with `gs->tempNum`).
	int tempNum = 0;
	/// Visit tag per pool thread (compared with `gs->mtTempNum`).
	std::array<int, 32> mtTempNum = {};
	float height = 0.0f;
	float sqRadius = 0.0f;
	/// Velocity per frame in x, y, z; its length in w.
	float4 speed;
	bool useAirLos = false;
	bool alwaysVisible = false;
	float buildeeRadius = 0.0f;
	float drawRadius = 0.0f;
	Transform preFrameTra;
	S3DModel* model = nullptr;
};
