#include "System/SyncedFloat3.h"

void SyncedFloat3::ClampInBounds()
{
	float3 v = *this;
	v.ClampInBounds();
	x = v.x;
	z = v.z;
}

void SyncedFloat3::ClampInMap()
{
	float3 v = *this;
	v.ClampInMap();
	x = v.x;
	z = v.z;
}
