// A thrown piece as it is drawn: its fire trail's quads and the spin carried on
// into the frame being drawn.
#include "EffectTestUtil.h"

#include "Rendering/Env/Particles/Draw/ProjectileDraw.h"
#include "Rendering/Env/Particles/ProjectileRenderList.h"
#include "Sim/Projectiles/PieceProjectile.h"

#include <gtest/gtest.h>

using PieceDrawTest = CEffectWorldTest;

TEST_F(PieceDrawTest, TheFireTrailIsOneCameraFacingQuadPerPointLargerAndFainterWithAge)
{
	// The four edges all differ and the page is 40, so a mixed-up texture coordinate would show in
	// the vertices checked below.
	static_cast<CTestEffectAtlas&>(*drawer.textureAtlas).AddEntry("explofade", {0.125f, 0.25f, 0.375f, 0.5f, 40});
	const int flags = CPieceProjectile::Fire | CPieceProjectile::NoCEGTrail;
	CPieceProjectile* piece =
	    NewProjectile<CPieceProjectile>(nullptr, nullptr, float3(100.0f, 50.0f, 100.0f), float3(1.0f, 0.0f, 0.0f), flags, 5.0f);
	ASSERT_NE(piece, nullptr);
	// Every trail point gets its own x, 10 apart, which ties each quad to its point. The fourth
	// component, 1.5, is the size that grows with age.
	for (int j = 0; j < CPieceProjectile::NumFireTrailPoints; ++j)
		piece->fireTrailPoints[static_cast<std::size_t>(j)] = float4(10.0f * static_cast<float>(j), 20.0f, 30.0f, 1.5f);

	ProjectileDraw::DrawPiece(*piece, SProjectileDrawRecord{});
	ASSERT_EQ(Quads(), 8u);
	// Each row is the first one scaled by (8 - j) / 8 with the fraction dropped. For row 1, 255 *
	// 7 / 8 = 223.1 gives 223 and 198 * 7 / 8 = 173.25 gives 173. All four bytes fade together.
	const std::array<std::array<int, 4>, 8> colours = {{{255, 198, 150, 51},
	                                                     {223, 173, 131, 44},
	                                                     {191, 148, 112, 38},
	                                                     {159, 123, 93, 31},
	                                                     {127, 99, 75, 25},
	                                                     {95, 74, 56, 19},
	                                                     {63, 49, 37, 12},
	                                                     {31, 24, 18, 6}}};
	for (std::size_t j = 0; j < 8; ++j) {
		const float3 at(10.0f * static_cast<float>(j), 20.0f, 30.0f);
		// Half the quad's side: 1.5 for point 0, 12 for point 7.
		const float s = static_cast<float>(j + 1) * 1.5f;
		// The camera's right is +x and its up +y.
		const float3 corners[4] = {at + float3(-s, -s, 0.0f), at + float3(s, -s, 0.0f), at + float3(s, s, 0.0f),
		                           at + float3(-s, s, 0.0f)};
		// Listed in the order of the corners above: corner 0 takes the lower u and v, corner 2 the
		// upper ones.
		const float uv[4][2] = {{0.125f, 0.25f}, {0.375f, 0.25f}, {0.375f, 0.5f}, {0.125f, 0.5f}};
		for (std::size_t k = 0; k < 4; ++k) {
			const VA_TYPE_PROJ& v = Corner(j, k);
			EXPECT_TRUE(v.pos.equals(corners[k], float3(1e-4f, 1e-4f, 1e-4f))) << "point " << j << " corner " << k;
			EXPECT_EQ(v.uvw.x, uv[k][0]) << j << " " << k;
			EXPECT_EQ(v.uvw.y, uv[k][1]) << j << " " << k;
			EXPECT_EQ(v.uvw.z, 40.0f) << "the explofade entry's page";
			EXPECT_EQ(Bytes(v.color), colours[j]) << "point " << j;
		}
	}

	// Without this the eight quads of the first draw would still be counted. The trail points stay
	// filled, so only the missing Fire flag can keep the second draw empty.
	Buffer().Clear();
	piece->explFlags = CPieceProjectile::NoCEGTrail;
	ProjectileDraw::DrawPiece(*piece, SProjectileDrawRecord{});
	EXPECT_EQ(Quads(), 0u) << "no fire, no trail";
}

TEST_F(PieceDrawTest, TheDrawAngleCarriesTheSpinOnIntoTheFrame)
{
	CPieceProjectile* piece = NewProjectile<CPieceProjectile>(nullptr, nullptr, float3(100.0f, 50.0f, 100.0f), float3(),
	                                                          CPieceProjectile::NoCEGTrail, 5.0f);
	ASSERT_NE(piece, nullptr);
	piece->spinAngle = 30.0f;
	piece->spinSpeed = 4.0f;
	EXPECT_EQ(ProjectileDraw::PieceSpinAngle(*piece), 30.0f);
	// The offset is the part of a frame gone by since the last update, so the angle becomes 30 + 4
	// * 0.5 = 32. The stored spinAngle is not what changes here.
	CExpGenSpawnable::drawTimeOffset = 0.5f;
	EXPECT_EQ(ProjectileDraw::PieceSpinAngle(*piece), 32.0f);
}
