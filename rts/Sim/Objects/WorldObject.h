// An object placed in the simulation world: its id, position, velocity, radius
// and height, the visit marks of spatial queries and the previous-frame
// transform that drawing interpolates against. Owned by the handler of its
// kind (units, features, projectiles). Synced; changed by one thread at a
// time, except that a pool thread writes its own `mtTempNum` slot during
// parallel queries. The per-thread marks depend on scheduling and are not saved.
#pragma once

#include "System/Object.h"
#include "System/Threading/ThreadSlots.h"
#include "System/Transform.h"
#include "System/float3.h"
#include "System/float4.h"

#include <array>
#include <cstddef>
#include <cstdint>

struct S3DModel;

/// Visit marks, one per thread number. Workers of one parallel pass mark the objects of
/// the same crowd at once, so consecutive thread numbers keep their marks on different
/// cache lines: packed, every mark a worker wrote would take the line from the others.
/// The marks of thread numbers up to Lines apart are a line's width apart, on lines of
/// their own wherever the object starts; t and t + Lines share one, which only pools
/// wider than that meet.
struct SThreadMarks {
	static constexpr int PerLine = ThreadPool::CacheLineBytes / static_cast<int>(sizeof(unsigned));
	static constexpr int Lines = ThreadPool::MaxThreadSlots / PerLine;
	static_assert(Lines * PerLine == ThreadPool::MaxThreadSlots, "the marks fill whole lines");

	static constexpr std::size_t Index(int threadNum)
	{
		return static_cast<std::size_t>((threadNum % Lines) * PerLine + threadNum / Lines);
	}
	unsigned& operator[](int threadNum) { return marks[Index(threadNum)]; }
	const unsigned& operator[](int threadNum) const { return marks[Index(threadNum)]; }
	auto begin() const { return marks.begin(); }
	auto end() const { return marks.end(); }

	std::array<unsigned, ThreadPool::MaxThreadSlots> marks = {};
};

class CWorldObject : public CObject {
	CR_DECLARE_DERIVED(CWorldObject)

public:
	CWorldObject() = default;
	~CWorldObject() override = default;

	virtual float GetDrawRadius() const { return drawRadius; }
	virtual void SetPosition(const float3& p)
	{
		pos = p;
		WakeRest();
	}
	/// Sets the x, y and z of `speed`; `w` is left as it is.
	virtual void SetVelocity(const float3& v)
	{
		speed.x = v.x;
		speed.y = v.y;
		speed.z = v.z;
		WakeRest();
	}
	/// SetVelocity(v), then `speed.w` = |v|.
	virtual void SetVelocityAndSpeed(const float3& v)
	{
		SetVelocity(v);
		SetSpeedLength(v.Length());
	}
	/// `speed.w` alone, for the writers that keep their own length.
	void SetSpeedLength(float w)
	{
		speed.w = w;
		WakeRest();
	}
	/// All four of `speed` as given.
	void SetSpeed(const float4& s)
	{
		speed = s;
		WakeRest();
	}
	/// `speed` (all four) times f.
	void ScaleSpeed(float f)
	{
		speed *= f;
		WakeRest();
	}
	/// `speed.y` alone.
	void SetVerticalSpeed(float y)
	{
		speed.y = y;
		WakeRest();
	}

	/// `radius` and `sqRadius` = r * r.
	void SetRadius(float r)
	{
		radius = r;
		sqRadius = r * r;
		WakeRest();
	}

	/// A resting ground unit skips its move passes without reading its fields while it
	/// sleeps: every setter of a field those passes read wakes it (WakeRest), and the ground
	/// move system lets it sleep (ClearRestWake) once it has compared the fields with its
	/// record. Objects start awake; not saved, and a load writes the flag's byte as zero,
	/// which reads as awake too.
	bool RestAwake() const { return (restSleeping & RestAsleep) == 0; }
	/// Any wake also drops the kept previous-frame transform, unit update and weapon vectors
	/// (PrevFrameKept, UnitUpdateKept, WeaponVectorsKept).
	void WakeRest()
	{
		if (restSleeping != 0)
			restSleeping = 0;
	}
	void ClearRestWake()
	{
		if ((restSleeping & RestAsleep) == 0)
			restSleeping = RestAsleep;
	}
	/// Whether the previous-frame transform was stored while the object slept and no wake
	/// came since: its place and directions are what the store read (see
	/// CSolidObject::UpdatePrevFrameTransform).
	bool PrevFrameKept() const
	{
		return (restSleeping & (RestAsleep | RestPrevKept)) == (RestAsleep | RestPrevKept);
	}
	/// After a store of the previous-frame transform; only while the object sleeps.
	void KeepPrevFrame()
	{
		if ((restSleeping & (RestAsleep | RestPrevKept)) == RestAsleep)
			restSleeping |= RestPrevKept;
	}
	/// Whether the unit update's last full turn came while the object slept and no wake
	/// came since: what that turn read of the object is unchanged (see CUnitHandler::UpdateUnits).
	bool UnitUpdateKept() const
	{
		return (restSleeping & (RestAsleep | RestUnitKept)) == (RestAsleep | RestUnitKept);
	}
	/// After a full unit update that changed nothing the next would read; only while the
	/// object sleeps.
	void KeepUnitUpdate()
	{
		if ((restSleeping & RestAsleep) != 0)
			restSleeping |= RestUnitKept;
	}
	/// Whether the weapon-vector pass's last full turn came while the object slept, changed
	/// nothing of the vectors and no wake came since: the object's place and directions are
	/// what that turn read (see CUnit::UpdateWeaponVectors, which asks about the pieces too).
	bool WeaponVectorsKept() const
	{
		return (restSleeping & (RestAsleep | RestVectorsKept)) == (RestAsleep | RestVectorsKept);
	}
	/// After a full weapon-vector turn that changed nothing; only while the object sleeps.
	void KeepWeaponVectors()
	{
		if ((restSleeping & RestAsleep) != 0)
			restSleeping |= RestVectorsKept;
	}
	/// A write of what the weapon-vector pass reads or writes that no setter of the object
	/// tells (a piece recomposed, a vector written outside the pass): its next turn is full.
	void DropKeptWeaponVectors()
	{
		if ((restSleeping & RestVectorsKept) != 0)
			restSleeping &= static_cast<uint8_t>(~RestVectorsKept);
	}
	/// Asks for the line of the rest flag; a hint only.
	void PrefetchRestFlag() const { __builtin_prefetch(&restSleeping); }
	/// `radius`, `height` and `sqRadius` from the model's radius and height; `drawRadius`
	/// is half the diagonal of the model's bounding box.
	void SetRadiusAndHeight(const S3DModel* model);

	/// From the object's id pool; -1 while unassigned.
	int id = -1;
	/// Visit mark of main-thread queries (compared with `gs->tempNum`).
	unsigned tempNum = 0;
	/// Visit mark per thread number (compared with that thread's `gs->mtTempNum` counter).
	SThreadMarks mtTempNum;

	float radius = 0.0f;
	/// Builders reach the object within this radius while it is being built.
	float buildeeRadius = 0.0f;
	float height = 0.0f;
	float sqRadius = 0.0f;
	/// Radius used for visibility culling.
	float drawRadius = 0.0f;

	/// Transform of the previous simulation frame.
	Transform preFrameTra;

	/// Velocity per frame in x, y, z; its length in w.
	float4 speed;

	/// Visibility is decided by the air line-of-sight map.
	bool useAirLos = false;
	/// Visible to every ally team.
	bool alwaysVisible = false;

private:
	static constexpr uint8_t RestAsleep = 1;
	static constexpr uint8_t RestPrevKept = 2;
	static constexpr uint8_t RestUnitKept = 4;
	static constexpr uint8_t RestVectorsKept = 8;
	/// See RestAwake, PrevFrameKept, UnitUpdateKept and WeaponVectorsKept; in the padding after
	/// the flags above.
	uint8_t restSleeping = 0;

public:

	/// Not owned (the model loader's); not kept in saves, set again after loading.
	S3DModel* model = nullptr;

	/// World position of the object's base point. Last, so that a derived class can keep
	/// what queries read of every object they pass on the same cache line.
	float3 pos;
};
