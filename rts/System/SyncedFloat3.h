// SyncedFloat3: a three-component vector of synced floats. Every write of a
// component stores the value and then folds its 4 bytes into the sync
// checksum; reads and copies are plain. Embedded in synced objects, which own
// it; written from the simulation thread only, because writes touch CSyncChecker.
#pragma once

#include "System/Sync/SyncChecker.h"
#include "System/creg/Creg.h"
#include "System/float3.h"

/// One synced float: assignment stores, then folds the stored bytes into the checksum.
class SyncedFloat {
public:
	SyncedFloat() { *this = 0.0f; }
	SyncedFloat(float v) { *this = v; }
	/// A copy writes no synced state, so it feeds nothing: a copy taken on a pool
	/// thread (a move type reading its owner's vectors) would otherwise feed the
	/// checksum in an order that depends on scheduling.
	SyncedFloat(const SyncedFloat& o) : value(o.value) {}

	SyncedFloat& operator=(float v)
	{
		value = v;
		CSyncChecker::Sync(&value, sizeof(value));
		return *this;
	}
	SyncedFloat& operator=(const SyncedFloat& o) { return *this = o.value; }
	SyncedFloat& operator+=(float v) { return *this = value + v; }
	SyncedFloat& operator-=(float v) { return *this = value - v; }
	SyncedFloat& operator*=(float v) { return *this = value * v; }
	SyncedFloat& operator/=(float v) { return *this = value / v; }

	operator float() const { return value; }
	float Get() const { return value; }

private:
	float value;
};

/// x, y and z, each written through the checksum (x first, then y, then z).
struct SyncedFloat3 {
	CR_DECLARE_STRUCT(SyncedFloat3)

	SyncedFloat x;
	SyncedFloat y;
	SyncedFloat z;

	SyncedFloat3() = default;
	SyncedFloat3(float x, float y, float z) : x(x), y(y), z(z) {}
	SyncedFloat3(const float3& v) : x(v.x), y(v.y), z(v.z) {}
	SyncedFloat3(const SyncedFloat3& o) = default;

	SyncedFloat3& operator=(const float3& v)
	{
		x = v.x;
		y = v.y;
		z = v.z;
		return *this;
	}
	SyncedFloat3& operator=(const SyncedFloat3& o) { return *this = static_cast<float3>(o); }
	SyncedFloat3& operator+=(const float3& v) { return *this = static_cast<float3>(*this) + v; }
	SyncedFloat3& operator-=(const float3& v) { return *this = static_cast<float3>(*this) - v; }
	SyncedFloat3& operator*=(float f) { return *this = static_cast<float3>(*this) * f; }

	operator float3() const { return {x, y, z}; }
	// Read-only arithmetic gives plain vectors: only assignment writes through the checksum.
	float3 operator+(const float3& v) const { return static_cast<float3>(*this) + v; }
	float3 operator-(const float3& v) const { return static_cast<float3>(*this) - v; }
	float3 operator*(float f) const { return static_cast<float3>(*this) * f; }
	float3 operator-() const { return -static_cast<float3>(*this); }

	bool IsInBounds() const { return static_cast<float3>(*this).IsInBounds(); }
	/// Stores x and then z through the checksum, changed or not.
	void ClampInBounds();
	void ClampInMap();
};
