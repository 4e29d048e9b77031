#include "Rendering/Map/ViewGround.h"

#include "Map/Ground.h"

float ViewGround::GetHeightReal(float x, float z)
{
	return CGround::GetHeightReal(x, z, false);
}

float ViewGround::GetHeightAboveWater(float x, float z)
{
	return CGround::GetHeightAboveWater(x, z, false);
}

float ViewGround::GetApproximateHeight(float x, float z)
{
	return CGround::GetApproximateHeight(x, z, false);
}

float ViewGround::GetApproximateHeightUnsafe(int xs, int zs)
{
	return CGround::GetApproximateHeightUnsafe(xs, zs, false);
}

const float3& ViewGround::GetNormal(float x, float z)
{
	return CGround::GetNormal(x, z, false);
}

float3 ViewGround::GetSmoothNormal(float x, float z)
{
	return CGround::GetSmoothNormal(x, z, false);
}

float ViewGround::GetSlope(float x, float z)
{
	return CGround::GetSlope(x, z, false);
}

float ViewGround::LineGroundCol(const float3& from, const float3& to)
{
	return CGround::LineGroundCol(from, to, false);
}

float ViewGround::LineGroundCol(const float3& from, const float3& dir, float length)
{
	return CGround::LineGroundCol(from, dir, length, false);
}

float ViewGround::LineGroundWaterCol(const float3& from, const float3& dir, float length, bool testWater)
{
	return CGround::LineGroundWaterCol(from, dir, length, testWater, false);
}
