// A tracer: a short yellow streak flying straight at its own speed for a given
// distance, drawn as one line back along its flight. Its lines wait in one CPU
// buffer that the projectile drawer draws in a single call per pass. Created by
// class name (or directly); unsynced; owned by the projectile handler; updated
// on pool workers, drawn on the main thread.
#pragma once

#include "Sim/Projectiles/Projectile.h"
#include "Sim/Projectiles/ProjectileBuffers.h"

class CTracerProjectile : public CProjectile {
	CR_DECLARE_DERIVED(CTracerProjectile)

public:
	/// The streak's colour bytes.
	static constexpr std::uint8_t Color[4] = {255, 255, 25, 102};
	static constexpr float MaxDrawLength = 3.0f;

	CTracerProjectile();
	CTracerProjectile(const CUnit* owner, const float3& pos, const float3& speed, float range);

	void Init(const CUnit* owner, const float3& offset) override;
	void Update() override;
	/// Adds the streak to the line buffer; stores the capped drawn length back.
	void Draw(const float3& drawPos) const;
	int GetProjectilesCount() const override { return 100; }

	static bool GetMemberInfo(SExpGenSpawnableMemberInfo& info);
	/// Every tracer line of the frame, two vertices each; the drawer draws and empties it.
	/// A thread that was lent a buffer of its own (SetThreadLinesRB) gets that one.
	static CpuRenderBuffer<VA_TYPE_TC>& GetLinesRB();
	/// Lends the calling thread a line buffer of its own; null gives it the shared one again.
	static void SetThreadLinesRB(CpuRenderBuffer<VA_TYPE_TC>* buffer);

	float speedf = 0.0f;
	/// Distance still to fly; the tracer ends once it falls below 0.
	float length = 0.0f;
	float drawLength = 0.0f;
};
