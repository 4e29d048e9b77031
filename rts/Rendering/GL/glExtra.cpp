/*
 * Computes rings of ground points, draws each as a closed line loop, and fills the screen area of
 * a volume through the stencil buffer. A ring is first built whole as a vector of positions, by
 * SurfacePoints at a fixed radius or by glBallisticCircleImpl with a search per direction, and
 * then handed to DrawEngineLoop or DrawLuaLoop. The overloads that take just a weapon or just a
 * definition supply the other argument and forward to the full form. glDrawVolume shares none of
 * this and works on GL state directly.
 */
#include "Rendering/GL/glExtra.h"

#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GL/VertexArray.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Map/ViewGround.h"
#include "Rendering/Shaders/Shader.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/Weapons/WeaponDef.h"
#include "System/FastMath.h"
#include "System/Threading/ThreadPool.h"
#include "streflop/streflop_math.h"

namespace {
constexpr float TwoPi = 6.2831855f;
constexpr float HalfPi = 1.5707964f;
constexpr float LiftAboveGround = 5.0f;

// With res at 4 the points lie at 0, 1/4, 1/2 and 3/4 of a turn; the first is not repeated at the
// end, since the line loop closes the ring. A res of 0 never divides here, because the callers'
// loops are then empty.
float Angle(unsigned int i, unsigned int res)
{
	return (static_cast<float>(i) * TwoPi) / static_cast<float>(res);
}

float GroundHeight(float x, float z)
{
	return ViewGround::GetHeightAboveWater(x, z);
}

// Ignores the definition and gravity, which are there to match RangeQuery; the weapon must not be
// null.
float LiveRange2D(const CWeapon* w, const WeaponDef* /*wd*/, float heightDiff, float /*gravity*/)
{
	return w->GetRange2D(0.0f, heightDiff);
}

using RangeQuery = float (*)(const CWeapon*, const WeaponDef*, float, float);

std::vector<VA_TYPE_0> SurfacePoints(const float3& center, float radius, unsigned int res)
{
	std::vector<VA_TYPE_0> points(res);
	for (unsigned int i = 0; i < res; i++) {
		const float a = Angle(i, res);
		const float x = center.x + fastmath::sin(a) * radius;
		const float z = center.z + fastmath::sin(a + HalfPi) * radius;
		points[i].pos = float3(x, GroundHeight(x, z) + LiftAboveGround, z);
	}
	return points;
}

/// Draws the render buffer's pending vertices, these among them, as one loop.
void DrawEngineLoop(const std::vector<VA_TYPE_0>& points, const SColor& col)
{
	auto& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_0>();
	rb.AddVertices(points.data(), points.size());
	Shader::IProgramObject* shader = RenderBufferShader<VA_TYPE_0>::GetShader();
	shader->Enable();
	// Bytes become fractions, so 255 gives 1.0 and 51 gives 0.2.
	shader->SetUniform("ucolor", col.r / 255.0f, col.g / 255.0f, col.b / 255.0f, col.a / 255.0f);
	rb.DrawArrays(GL_LINE_LOOP, true);
	// A uniform keeps its value in the program after Disable, so white is put back for the next
	// user.
	shader->SetUniform("ucolor", 1.0f, 1.0f, 1.0f, 1.0f);
	shader->Disable();
}

void DrawLuaLoop(const std::vector<VA_TYPE_0>& points, const SColor& col)
{
	CVertexArray* va = GetVertexArray();
	va->Initialize();
	// Four floats are three for the position and one slot holding the four colour bytes, which
	// makes the 16-byte stride below. The Q append does not grow the array, so this room must be
	// made first.
	va->EnlargeArrays(static_cast<unsigned int>(points.size()), 0, 4);
	for (const VA_TYPE_0& p : points)
		va->AddVertexQC(p.pos, &col.r);
	va->DrawArrayC(GL_LINE_LOOP, 16);
}

/// One direction of the ring: the reach where the range at the reached point's
/// height meets the distance searched, within 1% of it or after 50 steps.
float3 BallisticPoint(const CWeapon* weapon, const WeaponDef* wd, RangeQuery range, float gravity, const float3& center,
                      const float3& params, float s, float k)
{
	float maxRange = params.x;
	float3 pos(center.x + s * maxRange, 0.0f, center.z + k * maxRange);
	pos.y = GroundHeight(pos.x, pos.z);
	// Half the height difference serves the first estimate; the loop below uses the full one.
	const float dh = (pos.y - center.y) * 0.5f;
	float reach = range(weapon, wd, dh * wd->heightmod, gravity);
	maxRange -= dh * params.y;
	float step = maxRange * 0.5f;
	float yDiff = 0.0f;
	// On flat ground with a start of 400 and a constant reach of 300, the step is 200: the search
	// goes in to 200, halves the step to 100, goes out to 300 and stops. yDiff adds the ground's
	// change between the last two probes, so a steep spot is not accepted on distance alone.
	for (int left = 50; math::fabs(reach - maxRange) + yDiff > 0.01f * maxRange;) {
		if (maxRange < reach) {
			maxRange += step;
		} else {
			maxRange -= step;
			// The step shrinks only after an inward move; outward moves repeat at the same size.
			step *= 0.5f;
		}
		const float newY = GroundHeight(center.x + s * maxRange, center.z + k * maxRange);
		yDiff = math::fabs(pos.y - newY);
		reach = range(weapon, wd, (newY - center.y) * wd->heightmod, gravity);
		if (--left == 0)
			break;
		pos.y = newY;
	}
	// The point is placed at the range last queried, not at the distance searched, so its ground
	// height is sampled afresh.
	const float x = center.x + s * reach;
	const float z = center.z + k * reach;
	return {x, GroundHeight(x, z) + LiftAboveGround, z};
}
} // namespace

std::vector<VA_TYPE_0> glBallisticCircleImpl(const CWeapon* weapon, const WeaponDef* weaponDef, unsigned int res,
                                             const float3& center, const float3& params)
{
	// Sized before the parallel loop, so no worker ever makes the vector reallocate.
	std::vector<VA_TYPE_0> points(res);
	const float gravity = (weaponDef->myGravity != 0.0f) ? -weaponDef->myGravity : params.z;
	constexpr RangeQuery queries[2] = {LiveRange2D, CWeapon::GetStaticRange2D};
	// A null weapon indexes the static query, because the live one dereferences the weapon. The
	// definition is read in both cases and must not be null.
	const RangeQuery range = queries[weapon == nullptr];
	// Every direction writes its own slot only: the same ring for any worker count.
	for_mt(0, static_cast<int>(res), [&](int i) {
		const float a = Angle(static_cast<unsigned int>(i), res);
		points[i].pos = BallisticPoint(weapon, weaponDef, range, gravity, center, params, fastmath::sin(a),
		                               fastmath::sin(a + HalfPi));
	});
	return points;
}

void glSurfaceCircle(const float3& center, float radius, const SColor& col, unsigned int res)
{
	if (col.a == 0)
		return;
	DrawEngineLoop(SurfacePoints(center, radius, res), col);
}

void glSurfaceCircleLua(const float3& center, float radius, const SColor& col, unsigned int res)
{
	DrawLuaLoop(SurfacePoints(center, radius, res), col);
}

void glBallisticCircle(const CWeapon* weapon, const WeaponDef* weaponDef, const SColor& col, unsigned int res,
                       const float3& center, const float3& params)
{
	if (col.a == 0)
		return;
	DrawEngineLoop(glBallisticCircleImpl(weapon, weaponDef, res, center, params), col);
}

void glBallisticCircle(const CWeapon* weapon, const SColor& col, unsigned int res, const float3& center,
                       const float3& params)
{
	glBallisticCircle(weapon, weapon->weaponDef, col, res, center, params);
}

void glBallisticCircle(const WeaponDef* weaponDef, const SColor& col, unsigned int res, const float3& center,
                       const float3& params)
{
	glBallisticCircle(nullptr, weaponDef, col, res, center, params);
}

void glBallisticCircleLua(const CWeapon* weapon, const WeaponDef* weaponDef, const SColor& col, unsigned int res,
                          const float3& center, const float3& params)
{
	DrawLuaLoop(glBallisticCircleImpl(weapon, weaponDef, res, center, params), col);
}

void glBallisticCircleLua(const CWeapon* weapon, const SColor& col, unsigned int res, const float3& center,
                          const float3& params)
{
	glBallisticCircleLua(weapon, weapon->weaponDef, col, res, center, params);
}

void glBallisticCircleLua(const WeaponDef* weaponDef, const SColor& col, unsigned int res, const float3& center,
                          const float3& params)
{
	glBallisticCircleLua(nullptr, weaponDef, col, res, center, params);
}

void glDrawVolume(void (*drawFunc)(const void*), const void* data)
{
	glDepthMask(GL_FALSE);
	glDisable(GL_CULL_FACE);
	glEnable(GL_DEPTH_TEST);
	glEnable(GL_DEPTH_CLAMP);
	glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
	glEnable(GL_STENCIL_TEST);
	glStencilMask(1);
	glStencilFunc(GL_ALWAYS, 0, 1);
	// Counts volume faces lying behind the scene depth. With only bit 0 written, the count is a
	// parity: a surface between the front and back face leaves 1, while two hidden faces return it
	// to 0. Culling is off so both faces count, and depth clamping keeps the near and far planes
	// from cutting faces away. Bit 0 must be 0 beforehand.
	glStencilOp(GL_KEEP, GL_INCR, GL_KEEP);
	drawFunc(data);

	glDisable(GL_DEPTH_TEST);
	glStencilFunc(GL_NOTEQUAL, 0, 1);
	// Zeroing on every outcome clears the marks as they are used, leaving the bit ready for
	// another volume.
	glStencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
	glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
	glEnable(GL_CULL_FACE);
	// Drawing back faces only keeps the fill visible when the camera is inside the volume.
	glCullFace(GL_FRONT);
	drawFunc(data);

	// These are fixed end values, not the caller's earlier state; the cull mode stays GL_FRONT.
	glDisable(GL_DEPTH_CLAMP);
	glDisable(GL_STENCIL_TEST);
	glDisable(GL_CULL_FACE);
	glEnable(GL_DEPTH_TEST);
}
