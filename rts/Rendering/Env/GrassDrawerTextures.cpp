// The grass drawer's GL resources: the blade images, the turf of blades every
// near turf is drawn with, and the billboard texture rendered from that turf.
#include "Rendering/Env/GrassDrawer.h"

#include "Map/MapInfo.h"
#include "Rendering/GL/FBO.h"
#include "Rendering/GL/VertexArray.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Textures/Bitmap.h"
#include "System/Matrix44f.h"
#include "System/TarnelMath.h"

#include <algorithm>
#include <cmath>

namespace {
// The generated sheet holds the 16 images side by side, so it is 256 x 64 texels and one row takes
// 16 * 16 * 4 = 1024 bytes. Moving down a row inside one image means skipping the whole sheet's
// row.
constexpr int BladeImages = 16;
constexpr int BladeImageX = 16;
constexpr int BladeImageY = 64;
constexpr int BladeTexRowBytes = BladeImages * BladeImageX * 4;

constexpr int BillboardViews = 16;
constexpr int BillboardViewSize = 256;
constexpr int BillboardTexX = BillboardViews * BillboardViewSize;
constexpr int BillboardTexY = BillboardViewSize;
// A full mip chain for the 4096 texel wide strip: twelve halvings bring 4096 down to 1, which
// makes 13 levels, numbered 0 to 12.
constexpr int BillboardLevels = 13;
// views are rendered at twice the size and reduced by one linear blit
constexpr int RenderScale = 2;
/// Half the side of a turf: a view covers 40 x 40 units around its centre.
constexpr float TurfHalfExtent = 20.0f;
/// Blade roots reach this far below the ground.
constexpr float RootDepth = 3.0f;

struct SBladeLook {
	float width = 0.7f;
	float height = 4.5f;
	float angle = 1.0f;
	float3 color = {0.1f, 0.4f, 0.1f};
};

// Without a map the defaults of SBladeLook stand, so texture, geometry and clear colour agree on
// one look in either case.
SBladeLook MapBladeLook()
{
	SBladeLook look;
	if (mapInfo == nullptr)
		return look;
	look.width = mapInfo->grass.bladeWidth;
	look.height = mapInfo->grass.bladeHeight;
	look.angle = mapInfo->grass.bladeAngle;
	look.color = mapInfo->grass.bladeColor;
	return look;
}

GLenum DepthFormat()
{
	// Any depth other than 16 or 32, and a missing globalRendering, ends up at 24 bits.
	switch ((globalRendering != nullptr) ? globalRendering->supportDepthBufferBitDepth : 24) {
	case 16:
		return GL_DEPTH_COMPONENT16;
	case 32:
		return GL_DEPTH_COMPONENT32;
	default:
		return GL_DEPTH_COMPONENT24;
	}
}

/// An orthographic projection whose depth lands where the context's clip convention wants it.
CMatrix44f ClipAwareOrtho(float l, float r, float b, float t, float zn, float zf)
{
	const bool zeroToOne = globalRendering != nullptr && globalRendering->supportClipSpaceControl;
	// With k = 0.5 the extra matrix maps z to 0.5 * z + 0.5, so -1 becomes 0 and 1 stays 1. With k
	// = 0 it is the identity and the range stays -1 to 1.
	const float k = zeroToOne ? 0.5f : 0.0f;
	CMatrix44f clip;
	clip.Translate(0.0f, 0.0f, k);
	clip.Scale(float3(1.0f, 1.0f, 1.0f - k));
	return clip * CMatrix44f::OrthoProj(l, r, b, t, zn, zf);
}

VA_TYPE_TN Vertex(const float3& p, float s, float t, const float3& n)
{
	return VA_TYPE_TN{p, s, t, n};
}
} // namespace

// Writes one blade image into the wide sheet; data points at the image's first texel in the top
// row of memory. Exactly one random number is drawn per image. It moves the map's colour at most a
// tenth of the way towards (0.95, 0.7, 0.4): a red of 0.1 can rise to just under 0.185.
void CGrassDrawer::CreateGrassBladeTex(uint8_t* data) const
{
	const float3 c = MapBladeLook().color;
	const float t = grng.NextFloat() * 0.1f;
	const float3 tint(std::clamp(c.x + (0.95f - c.x) * t, 0.0f, 1.0f), std::clamp(c.y + (0.7f - c.y) * t, 0.0f, 1.0f),
	                  std::clamp(c.z + (0.4f - c.z) * t, 0.0f, 1.0f));
	// The stripe can lift v to 1.035, and 1.035 * 255 gives 263, which would wrap round in a byte
	// without the upper bound.
	const auto byteOf = [](float v) { return uint8_t(std::min(int(v * 255.0f), 255)); };

	// Row 0 is the blade's root, at about 0.67 of full brightness; the ramp reaches full
	// brightness just past half the height, at row 32.
	for (int y = 0; y < BladeImageY; ++y) {
		for (int x = 0; x < BladeImageX; ++x) {
			// even columns are a little brighter: a fine stripe along every blade
			const float v = smoothstep(-0.8f, 0.5f, float(y) / float(BladeImageY - 1)) + ((x % 2 == 0) ? 0.035f : 0.0f);
			uint8_t* texel = data + y * BladeTexRowBytes + x * 4;
			texel[0] = byteOf(tint.x * v);
			texel[1] = byteOf(tint.y * v);
			texel[2] = byteOf(tint.z * v);
			texel[3] = 255;
		}
	}
}

unsigned CGrassDrawer::CreateBladeTexture() const
{
	CBitmap bm;
	// The conditional yields a temporary string, which the reference keeps alive to the end of the
	// method.
	const std::string& name = (mapInfo != nullptr) ? mapInfo->grass.grassBladeTex : std::string();
	if (name.empty() || !bm.Load(name, 1.0f, 4, GL_UNSIGNED_BYTE)) {
		// grng was seeded with 15 and nothing drew from it yet: the tints are its first 16 values
		bm.Alloc(BladeImages * BladeImageX, BladeImageY, 4, GL_UNSIGNED_BYTE);
		// Image k starts k * 64 bytes into the first row.
		for (int k = 0; k < BladeImages; ++k)
			CreateGrassBladeTex(bm.GetRawMem() + k * BladeImageX * 4);
	}
	const unsigned tex = bm.CreateMipMapTexture(0.0f, 0.0f, 0);
	// Blades use t = 0 at the root and t = 1 at the tip. With repeating coordinates, filtering
	// would mix root texels into the tips and the first image into the last.
	glBindTexture(GL_TEXTURE_2D, tex);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	glBindTexture(GL_TEXTURE_2D, 0);
	return tex;
}

// Builds each blade as a triangle strip: a buried pair, one pair per segment and a single tip
// vertex. Each entry of outStripEnds is the index one past the last vertex of its strip. Both
// vectors are emptied first.
void CGrassDrawer::MakeTurfBlades(std::vector<VA_TYPE_TN>& outVerts, std::vector<uint32_t>& outStripEnds) const
{
	const SBladeLook look = MapBladeLook();
	const float3 up(0.0f, 1.0f, 0.0f);
	outVerts.clear();
	outStripEnds.clear();
	// Reseeding makes every call give the same turf, whatever was drawn from the shared generator
	// before, such as the blade tints.
	grng.SetSeed(15, false);

	for (int b = 0; b < bladesPerTurf; ++b) {
		// one draw per statement: the order of the draws is the blade
		const float u1 = grng.NextFloat();
		// A blade is 1 to 2 times the map's height, and the tallest are up to 15 percent narrower.
		// Short blades bend close to the full angle, because the smoothstep term is near 1 for a
		// small u1; for tall ones u2 decides.
		const float h = (u1 + 1.0f) * look.height;
		const float w = (1.0f - 0.15f * u1) * look.width;
		const float u2 = grng.NextFloat();
		const float a = std::max(1.0f - smoothstep(0.0f, 1.0f, u1), u2) * look.angle;
		const float u3 = grng.NextFloat();
		const float u4 = grng.NextFloat();
		const float3 dir = float3(u3 - 0.5f, 0.0f, u4 - 0.5f).SafeNormalize();
		// The blade leans towards side, and n points the opposite way. Turning both by the same
		// angle keeps the normal at right angles to the direction in which the blade leans.
		const float3 side(-dir.z, 0.0f, dir.x);
		const float3 n(dir.z, 0.0f, -dir.x);

		float3 root;
		// Points outside the unit circle are thrown away and drawn again, which spreads roots
		// evenly over the disc. The draw for y is multiplied to zero but still advances the
		// generator; removing it would change all blades that follow.
		do {
			root.x = 2.0f * grng.NextFloat() - 1.0f;
			root.y = (2.0f * grng.NextFloat() - 1.0f) * 0.0f;
			root.z = 2.0f * grng.NextFloat() - 1.0f;
		} while (root.SqLength() > 1.0f);
		const float sinA = std::sin(a);
		const float cosA = std::cos(a);
		// the bent tip reaches this far sideways: strongly bent blades root nearer the centre
		const float reach = (side * (h * sinA)).Length();
		// The root lies at most 20 - reach from the centre, so the tip's centre stays within 20
		// units and inside the billboard view. With h = 6 and a = 0.5 the reach is about 2.9 and
		// the root stays within 17.1.
		const float3 p0 = root * (TurfHalfExtent - reach);

		const float s0 = float(grng.NextInt(16)) * 0.0625f;
		// Longer and more bent blades get more segments. For a = 0.5 and h = 6, int(0.6 + 1.2) + 2
		// = 3 segments, hence 2 + 3 * 2 + 1 = 9 vertices.
		const int segments = int(1.2f * a + 0.2f * h) + 2;
		const float step = 1.0f / float(segments);
		const float3 below(0.0f, RootDepth, 0.0f);

		outVerts.push_back(Vertex(p0 + dir * w - below, s0, 0.0f, n));
		outVerts.push_back(Vertex(p0 - dir * w - below, s0 + 0.0625f, 0.0f, n));
		// The bend grows with q, from upright at the root to the full angle a at the tip. Both
		// edges close in on the centre line, in space and in the image: at q = 0.5 they sample s0
		// + 0.015625 and s0 + 0.046875. The normals are tipped slightly outwards, so the flat
		// blade is lit as if it were rounded.
		for (float q = 0.0f; q < 1.0f; q += step) {
			const float sq = std::sin(a * q);
			const float cq = std::cos(a * q);
			const float3 c = p0 + (side * sq + up * cq) * (h * q);
			const float3 nq = (n * cq + up * sq).SafeNormalize();
			const float3 half = dir * ((1.0f - q) * w);
			outVerts.push_back(Vertex(c + half, s0 + 0.03125f * q, q, (nq + dir * (0.04f * w)).SafeNormalize()));
			outVerts.push_back(
			    Vertex(c - half, s0 + 0.0625f - 0.03125f * q, q, (nq - dir * (0.04f * w)).SafeNormalize()));
		}
		outVerts.push_back(
		    Vertex(p0 + (side * sinA + up * cosA) * h, s0 + 0.03125f, 1.0f, (n * cosA + up * sinA).SafeNormalize()));
		// Taken from the vector's size, so it holds however many steps the accumulated float q
		// took.
		outStripEnds.push_back(uint32_t(outVerts.size()));
	}
}

void CGrassDrawer::CreateGrassDispList(unsigned listId)
{
	std::vector<VA_TYPE_TN> verts;
	std::vector<uint32_t> stripEnds;
	MakeTurfBlades(verts, stripEnds);

	CVertexArray* va = GetVertexArray();
	va->Initialize();
	va->EnlargeArrays(unsigned(verts.size()), unsigned(stripEnds.size()), 8);
	std::size_t next = 0;
	// next runs on across the strips, and EndStrip after each one keeps neighbouring blades from
	// being joined by triangles.
	for (const uint32_t end : stripEnds) {
		for (; next < end; ++next)
			va->AddVertexQTN(verts[next].pos, verts[next].u, verts[next].v, verts[next].normal);
		va->EndStrip();
	}
	// GL_COMPILE records without drawing. Vertex data is read while the list is compiled, so the
	// array may be refilled afterwards.
	glNewList(listId, GL_COMPILE);
	va->DrawArrayTN(GL_TRIANGLE_STRIP);
	glEndList();
}

// Renders the turf from 16 elevations into a strip of views, shrinks it into billboardTexture and
// then fills the colour of its empty texels. bladeTexture and the list bladeListId must exist by
// now. A repeated call reuses the texture and redraws its contents.
void CGrassDrawer::CreateFarTex()
{
	if (billboardTexture == 0) {
		glGenTextures(1, &billboardTexture);
		glBindTexture(GL_TEXTURE_2D, billboardTexture);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
		QuenorTexStorage2D(GL_TEXTURE_2D, -1, GL_RGBA8, BillboardTexX, BillboardTexY);
	}

	constexpr int renderX = BillboardTexX * RenderScale;
	constexpr int renderY = BillboardTexY * RenderScale;
	FBO fboTex;
	fboTex.Bind();
	fboTex.AttachTexture(billboardTexture, GL_TEXTURE_2D, GL_COLOR_ATTACHMENT0);
	fboTex.CheckStatus("GRASSDRAWER1");
	FBO fbo;
	fbo.Bind();
	fbo.CreateRenderBuffer(GL_DEPTH_ATTACHMENT, DepthFormat(), renderX, renderY);
	fbo.CreateRenderBuffer(GL_COLOR_ATTACHMENT0, GL_RGBA8, renderX, renderY);
	fbo.CheckStatus("GRASSDRAWER2");
	// Leaves before any matrix is pushed or GL state is changed, so only the framebuffer binding
	// has to be undone.
	if (!fboTex.IsValid() || !fbo.IsValid()) {
		grassDisabled = true;
		FBO::Unbind();
		return;
	}

	glMatrixMode(GL_MODELVIEW);
	glPushMatrix();
	glLoadIdentity();
	glMatrixMode(GL_PROJECTION);
	glPushMatrix();
	glDisable(GL_FOG);
	glDisable(GL_BLEND);
	glDisable(GL_ALPHA_TEST);
	glBindTexture(GL_TEXTURE_2D, bladeTexture);
	glEnable(GL_TEXTURE_2D);
	glEnable(GL_CLIP_PLANE0);
	glEnable(GL_DEPTH_TEST);
	glDepthMask(GL_TRUE);
	glColor4f(1.0f, 1.0f, 1.0f, 1.0f);

	const float3 bc = MapBladeLook().color;
	glViewport(0, 0, renderX, renderY);
	// Alpha 0 marks texels no blade covers, while their colour is already that of the blades, so
	// the averaging blit does not darken the edges.
	glClearColor(bc.x, bc.y, bc.z, 0.0f);
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	glClearColor(0.0f, 0.0f, 0.0f, 0.0f);

	// Bottom and top are swapped: height +20 lands on the lowest row and the ground at the centre
	// on the middle one.
	const CMatrix44f proj = ClipAwareOrtho(-TurfHalfExtent, TurfHalfExtent, TurfHalfExtent, -TurfHalfExtent,
	                                       -TurfHalfExtent, TurfHalfExtent);
	// Keeps what has y >= 0. GL transforms the plane by the modelview matrix current at the call,
	// so it has to be given again after each rotation.
	const double groundPlane[4] = {0.0, 1.0, 0.0, 0.0};
	for (int i = 0; i < BillboardViews; ++i) {
		glViewport(i * BillboardViewSize * RenderScale, 0, BillboardViewSize * RenderScale,
		           BillboardViewSize * RenderScale);
		glMatrixMode(GL_PROJECTION);
		glLoadMatrixf(proj.m);
		glMatrixMode(GL_MODELVIEW);
		glLoadIdentity();
		// Steps of 90 / 15 = 6 degrees: view 0 looks from the side, view 5 from 30 degrees and
		// view 15 straight down.
		glRotatef(float(i) * 90.0f / float(BillboardViews - 1), 1.0f, 0.0f, 0.0f);
		// given in the turf frame: cuts the roots below the ground off every view
		glClipPlane(GL_CLIP_PLANE0, groundPlane);
		glCallList(bladeListId);
	}
	glDisable(GL_CLIP_PLANE0);

	const int src[4] = {0, 0, renderX, renderY};
	const int dst[4] = {0, 0, BillboardTexX, BillboardTexY};
	FBO::Blit(int(fbo.GetId()), int(fboTex.GetId()), src, dst, GL_COLOR_BUFFER_BIT, GL_LINEAR);
	glBindTexture(GL_TEXTURE_2D, billboardTexture);
	// The fill below reads coarser levels, so they must be built before it starts.
	glGenerateMipmap(GL_TEXTURE_2D);

	// transparent texels take the colour of the next coarser level, so that
	// filtering at the turf's edges does not bleed in the clear colour
	glMatrixMode(GL_PROJECTION);
	glLoadIdentity();
	glMatrixMode(GL_MODELVIEW);
	glLoadIdentity();
	glEnable(GL_BLEND);
	// Colour becomes coarse * (1 - alpha) + own * alpha, so covered texels keep theirs. Alpha is
	// multiplied by itself: 1 and 0 stay, 0.5 drops to 0.25.
	glBlendFuncSeparate(GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA, GL_ZERO, GL_DST_ALPHA);
	// This framebuffer has no depth attachment, so the depth test that is still enabled rejects
	// nothing here.
	fboTex.Bind();
	// Coarse to fine, so each filled level feeds the next. The first source is level 8, 16 x 1
	// texels or one per view; a coarser one would mix neighbouring views.
	for (int level = 7; level >= 0; --level) {
		fboTex.AttachTexture(billboardTexture, GL_TEXTURE_2D, GL_COLOR_ATTACHMENT0, level);
		// only the coarser level may be sampled: the level written to is a feedback loop
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, level + 1);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, level + 1);
		glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, float(level + 1));
		glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_LOD, float(level + 1));
		glViewport(0, 0, BillboardTexX >> level, BillboardTexY >> level);
		glBegin(GL_QUADS);
		glTexCoord2f(0.0f, 1.0f);
		glVertex2f(-1.0f, 1.0f);
		glTexCoord2f(1.0f, 1.0f);
		glVertex2f(1.0f, 1.0f);
		glTexCoord2f(1.0f, 0.0f);
		glVertex2f(1.0f, -1.0f);
		glTexCoord2f(0.0f, 0.0f);
		glVertex2f(-1.0f, -1.0f);
		glEnd();
	}
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	// The full level range has to be back before the last glGenerateMipmap, which starts from the
	// base level and rebuilds the chain from the filled level 0.
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, BillboardLevels - 1);
	glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, -1000.0f);
	glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_LOD, 1000.0f);
	glGenerateMipmap(GL_TEXTURE_2D);

	if (globalRendering != nullptr)
		globalRendering->LoadViewport();
	glMatrixMode(GL_PROJECTION);
	glPopMatrix();
	glMatrixMode(GL_MODELVIEW);
	glPopMatrix();
	FBO::Unbind();
}
