/*
 * Flies a streak in a straight line and queues it as two vertices in a line buffer instead of
 * drawing it. A tracer gets its speed and range either from the long constructor or from the
 * default constructor, the member table and Init; Update then uses up the range, and Draw appends
 * to whichever buffer GetLinesRB gives the calling thread.
 */
#include "Rendering/Env/Particles/Effects/TracerProjectile.h"

#include <algorithm>

CR_BIND_DERIVED(CTracerProjectile, CProjectile)
CR_REG_METADATA(CTracerProjectile, (CR_MEMBER(speedf), CR_MEMBER(drawLength), CR_MEMBER(length)))

CTracerProjectile::CTracerProjectile()
{
	checkCol = false;
}

CTracerProjectile::CTracerProjectile(const CUnit* owner, const float3& p, const float3& s, float range)
    : CProjectile(p, s, owner, false, false, false), length(range)
{
	checkCol = false;
	radius = 1.0f;
	sqRadius = 1.0f;
	drawRadius = 1.0f;
	speedf = s.Length();
}

void CTracerProjectile::Init(const CUnit* owner, const float3& offset)
{
	CProjectile::Init(owner, offset);
	speedf = speed.w;
}

void CTracerProjectile::Update()
{
	pos += float3(speed.x, speed.y, speed.z);
	// A length of 10 at speed 4 runs 6, 2, -2, so the third update ends the flight; a length of
	// exactly 0 still lives.
	length -= speedf;
	// the streak grows with the flight up to its cap; drawing only reads it
	drawLength = std::min(drawLength + speedf, MaxDrawLength);
	if (length < 0.0f)
		deleteMe = true;
}

void CTracerProjectile::Draw(const float3& drawPos) const
{
	const float streak = std::min(drawLength, MaxDrawLength);
	CpuRenderBuffer<VA_TYPE_TC>& rb = GetLinesRB();
	if (rb.IsLocked())
		return;
	SColor c;
	c.r = Color[0];
	c.g = Color[1];
	c.b = Color[2];
	c.a = Color[3];
	constexpr float uv = 1.0f / 16.0f;
	rb.AddVertex({drawPos, uv, uv, c});
	rb.AddVertex({drawPos - dir * streak, uv, uv, c});
}

namespace {
thread_local CpuRenderBuffer<VA_TYPE_TC>* threadLinesRB = nullptr;
}

CpuRenderBuffer<VA_TYPE_TC>& CTracerProjectile::GetLinesRB()
{
	static CpuRenderBuffer<VA_TYPE_TC> buffer;
	// The pointer is thread-local, so a thread with a lent buffer appends without touching the
	// shared one.
	return (threadLinesRB != nullptr) ? *threadLinesRB : buffer;
}

void CTracerProjectile::SetThreadLinesRB(CpuRenderBuffer<VA_TYPE_TC>* buffer)
{
	threadLinesRB = buffer;
}

bool CTracerProjectile::GetMemberInfo(SExpGenSpawnableMemberInfo& info)
{
	if (CProjectile::GetMemberInfo(info))
		return true;
	using T = CTracerProjectile;
	using Table = CSpawnableMemberTable;
	static const Table table = {Table::Float<T>("length", &T::length)};
	return table.Find(info);
}
