// The coast map of the bump-mapped water: changed height-map areas are queued,
// classified on the CPU into an atlas of small land/depth images, copied into the
// map-sized coast texture and blurred there so that the shore waves can tell how
// near the coast a point lies.
#include "Rendering/Env/BumpWater.h"

#include "LuaHosting/EventHandler.h"
#include "Map/ReadMap.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "Rendering/Textures/TextureAtlas.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <cstdio>

namespace {
// WantsEvent compares against this name and CreateCoastResources registers with it, so both must
// keep using the same constant.
constexpr const char* EventName = "UnsyncedHeightMapUpdate";
constexpr int ShoreProbeSize = 4096;
} // namespace

// Grows the changed area by CoastMargin on each side, so the blur has neighbouring squares to
// read, then clamps it to the map. The end bounds are exclusive. Both map coordinates are shifted
// by the same half texel, so the span between them stays sqWidth / mapx and sqHeight / mapy.
CBumpWater::CoastAtlasRect::CoastAtlasRect(const SRectangle& rect, int mapx, int mapy)
    : sqX1(std::max(rect.x1 - CoastMargin, 0)), sqY1(std::max(rect.y1 - CoastMargin, 0)),
      sqX2(std::min(rect.x2 + CoastMargin, mapx)), sqY2(std::min(rect.y2 + CoastMargin, mapy))
{
	// The size comes from the clamped bounds: a rectangle at the map's left edge loses its left
	// margin and is narrower. The tile in the atlas and the loops of FillCoastTile both rely on
	// this size.
	sqWidth = sqX2 - sqX1;
	sqHeight = sqY2 - sqY1;
	mapU1 = (float(sqX1) + 0.5f) / float(mapx);
	mapV1 = (float(sqY1) + 0.5f) / float(mapy);
	mapU2 = (float(sqX2) + 0.5f) / float(mapx);
	mapV2 = (float(sqY2) + 0.5f) / float(mapy);
}

// Writes one RGBA pixel per square and returns how many squares count as land. The caller must
// supply room for sqWidth * sqHeight * 4 bytes, and compares the result with the tile's area to
// find out whether a shore runs through it.
int CBumpWater::FillCoastTile(const float* cornerHeights, int mapxp1, const CoastAtlasRect& r, std::uint8_t* rgba)
{
	int land = 0;
	for (int y = 0; y < r.sqHeight; ++y) {
		// Corner heights have one more entry per row than the map has squares, so the row stride
		// is mapxp1. Stepping by mapx would slant the tile by one corner per row.
		const float* row = cornerHeights + size_t(r.sqY1 + y) * size_t(mapxp1) + size_t(r.sqX1);
		std::uint8_t* out = rgba + size_t(y) * size_t(r.sqWidth) * 4;
		for (int x = 0; x < r.sqWidth; ++x, out += 4) {
			const float h = row[x];
			out[0] = (h > 10.0f) ? 255 : 0;
			out[1] = (h > 0.0f) ? 255 : 0;
			// Blue holds depth in tenths of a height unit, counted down from 255: a height of -5
			// gives -50 + 255 = 205, and anything at or below -25.5 is held at 0. A height of
			// exactly 0 gives 255 here but is not counted as land.
			out[2] = (h < 0.0f) ? std::uint8_t(std::max(int(h * 10.0f) + 255, 0)) : 255;
			out[3] = 0;
			land += (h > 0.0f) ? 1 : 0;
		}
	}
	return land;
}

bool CBumpWater::WantsEvent(const std::string& eventName)
{
	return opts.shoreWaves && eventName == EventName;
}

// Queues the area without touching GL, so frequent terrain changes stay cheap; UploadCoastline
// does the work later. On a map without visible water nothing is queued.
void CBumpWater::UnsyncedHeightMapUpdate(const SRectangle& rect)
{
	if (!opts.shoreWaves || readMap == nullptr || !readMap->HasVisibleWater())
		return;
	heightmapUpdates.push_back(rect);
}

void CBumpWater::CreateCoastResources()
{
	// A proxy texture asks the driver whether such a size would be accepted, without allocating
	// it. A refused request reports a width and height of 0, which makes the test below turn shore
	// waves off.
	glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGBA16F, ShoreProbeSize, ShoreProbeSize, 0, GL_RGBA, GL_FLOAT, nullptr);
	GLint probeX = 0;
	GLint probeY = 0;
	glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &probeX);
	glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &probeY);
	if (mapDims.mapx > probeX || mapDims.mapy > probeY) {
		opts.shoreWaves = false;
		LOG_SL("BumpWater", L_WARNING, "Can not display shorewaves (map too large)!");
		return;
	}

	// a failure from here on ends InitResources; FreeResources takes back what was made
	waveRandTexture = LoadTexture("bitmaps/shorewaverand.png", 0.0f);
	glGenTextures(1, &coastTexture);
	glBindTexture(GL_TEXTURE_2D, coastTexture);
	// The texture has no mipmaps yet, and a mipmapping filter would leave it incomplete.
	// UpdateCoastmap switches to the smoother filters once it has generated them.
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	// One texel per map square. The contents are undefined until the clear further down.
	glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB5, mapDims.mapx, mapDims.mapy, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
	glBindTexture(GL_TEXTURE_2D, 0);

	blurShader = CShaderHandler::GetInstance()->CreateProgramObject("[BumpWater]", "CoastBlurShader");
	blurShader->AttachShaderObject(
	    CShaderHandler::CreateShaderObject("GLSL/BumpWaterCoastBlurVS.glsl", "", GL_VERTEX_SHADER));
	blurShader->AttachShaderObject(
	    CShaderHandler::CreateShaderObject("GLSL/BumpWaterCoastBlurFS.glsl", "", GL_FRAGMENT_SHADER));
	// Attribute locations take effect at link time, so they have to be bound before Link.
	for (const AttributeDef& d : VA_TYPE_T4::attributeDefs)
		blurShader->BindAttribLocation(d.name, d.index);
	blurShader->Link();
	if (!blurShader->IsValid()) {
		LOG_SL("BumpWater", L_ERROR, "shorewaves-shader compilation error: %s", blurShader->GetLog().c_str());
		throw content_error("[BumpWater] shorewaves-shader compilation error!");
	}
	// Uniforms can be set this way while the program is enabled. Unit 0 carries the coast map and
	// unit 1 the update atlas, matching the bindings in UpdateCoastmap.
	blurShader->Enable();
	blurShader->SetUniform("tex0", 0);
	blurShader->SetUniform("tex1", 1);
	blurShader->SetUniform("args", 0, 0);
	blurShader->Disable();
	if (!blurShader->Validate()) {
		LOG_SL("BumpWater", L_ERROR, "shorewaves-shader validation error: %s", blurShader->GetLog().c_str());
		throw content_error("[BumpWater] shorewaves-shader validation error!");
	}

	coastFBO.saveOnContextLoss = true;
	coastFBO.Bind();
	coastFBO.AttachTexture(coastTexture, GL_TEXTURE_2D, GL_COLOR_ATTACHMENT0);
	// An incomplete framebuffer is not fatal, unlike a shader failure: shore waves are switched
	// off, the event is not registered, and the rest of the water can still be set up.
	opts.shoreWaves = coastFBO.CheckStatus("BUMPWATER(Coastmap)");
	if (!opts.shoreWaves) {
		FBO::Unbind();
		return;
	}
	glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
	glClear(GL_COLOR_BUFFER_BIT);
	FBO::Unbind();

	// The first build calls the event method directly, because the object is not registered yet.
	// Passing true lifts the batch limit so that the whole map is handled at once, and
	// registration comes last, after the resources exist.
	UnsyncedHeightMapUpdate(SRectangle(0, 0, mapDims.mapx, mapDims.mapy));
	UploadCoastline(true);
	UpdateCoastmap(true);
	eventHandler.InsertEvent(this, EventName);
}

// Moves queued areas into coastmapAtlasRects and packs a tile for each listed rectangle into a new
// atlas. Rectangles from an earlier upload that have not been drawn yet are still in the list and
// are packed again.
void CBumpWater::UploadCoastline(bool forceFull)
{
	heightmapUpdates.Process(forceFull);
	int area = 0;
	while (!heightmapUpdates.empty()) {
		const SRectangle& rect = heightmapUpdates.front();
		// The area is added before the test, so the rectangle that crosses the limit stays at the
		// front of the queue for a later call.
		area += rect.GetArea();
		if (area > CoastBatchArea && !forceFull)
			break;
		// The entry is built before pop_front because rect is bound to the front of the queue.
		coastmapAtlasRects.emplace_back(rect, mapDims.mapx, mapDims.mapy);
		heightmapUpdates.pop_front();
	}

	// a held atlas of an earlier upload is covered by this one, whose list includes its rectangles
	coastUpdateAtlas.reset();
	auto atlas = std::make_unique<CTextureAtlas>(CTextureAtlas::AllocLegacy, 0, 0, "", false);
	// Before the first simulation frame, or without a synced state, the synced heights are read;
	// after that the unsynced ones are used.
	const bool synced = (gs == nullptr || gs->frameNum < 0);
	const float* heights = readMap->GetCornerHeightMap(synced);

	int numCoasts = 0;
	char name[16];
	for (size_t i = 0; i < coastmapAtlasRects.size(); ++i) {
		CoastAtlasRect& r = coastmapAtlasRects[i];
		// The list index serves as the tile's name, which lets the second loop find each tile
		// again after packing.
		std::snprintf(name, sizeof(name), "%i", int(i));
		const std::size_t index = atlas->AddTex(name, r.sqWidth, r.sqHeight, CTextureAtlas::PixelRGBA8);
		const int land = FillCoastTile(heights, mapDims.mapxp1, r, atlas->GetPendingTexture(index).pixels.data());
		// A tile that is all water or all land has no shore. For 20 by 10 squares, counts of 1 to
		// 199 mean coast, while 0 and 200 do not.
		r.hasCoast = (land > 0 && land < r.sqWidth * r.sqHeight);
		numCoasts += r.hasCoast ? 1 : 0;
	}

	// Clearing the list also keeps Update from scheduling a draw, since there is no atlas to read
	// from.
	if (numCoasts == 0 || !atlas->Finalize()) {
		coastmapAtlasRects.clear();
		return;
	}
	atlasX = atlas->GetSize().x;
	atlasY = atlas->GetSize().y;
	for (size_t i = 0; i < coastmapAtlasRects.size(); ++i) {
		CoastAtlasRect& r = coastmapAtlasRects[i];
		std::snprintf(name, sizeof(name), "%i", int(i));
		// Tile positions are known only once Finalize has packed the atlas, hence the second loop.
		const AtlasedTexture* t = atlas->GetTexture(name);
		r.atlasU1 = t->x;
		r.atlasV1 = t->y;
		r.atlasU2 = t->z;
		r.atlasV2 = t->w;
	}
	coastUpdateAtlas = std::move(atlas);
}

// Draws the listed rectangles in either direction by swapping which coordinates are positions and
// which are texture coordinates. Both sets are fractions of their texture, which fits the 0 to 1
// projection set by UpdateCoastmap.
void CBumpWater::DrawCoastQuads(bool toAtlas, bool onlyCoasts)
{
	auto& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_T4>();
	for (const CoastAtlasRect& r : coastmapAtlasRects) {
		if (onlyCoasts && !r.hasCoast)
			continue;
		const float px1 = toAtlas ? r.atlasU1 : r.mapU1;
		const float py1 = toAtlas ? r.atlasV1 : r.mapV1;
		const float px2 = toAtlas ? r.atlasU2 : r.mapU2;
		const float py2 = toAtlas ? r.atlasV2 : r.mapV2;
		const float tx1 = toAtlas ? r.mapU1 : r.atlasU1;
		const float ty1 = toAtlas ? r.mapV1 : r.atlasV1;
		const float tx2 = toAtlas ? r.mapU2 : r.atlasU2;
		const float ty2 = toAtlas ? r.mapV2 : r.atlasV2;
		const auto base = std::uint32_t(rb.Vertices().size());
		// The last two texture values run from 0 to 1 across the quad and tell the shader where in
		// the rectangle a pixel lies.
		rb.AddVertices({{{px1, py1, 0.0f}, {tx1, ty1, 0.0f, 0.0f}},
		                {{px1, py2, 0.0f}, {tx1, ty2, 0.0f, 1.0f}},
		                {{px2, py2, 0.0f}, {tx2, ty2, 1.0f, 1.0f}},
		                {{px2, py1, 0.0f}, {tx2, ty1, 1.0f, 0.0f}}});
		rb.AddIndices({base + 0, base + 1, base + 2, base + 0, base + 2, base + 3});
	}
	rb.DrawElements(GL_TRIANGLES);
}

// Copies the new tiles into the coast map, then blurs by drawing back and forth between map and
// atlas, since a pass should not read the texture it is blurring into. Afterwards it releases the
// atlas and empties the list.
void CBumpWater::UpdateCoastmap(bool)
{
	coastFBO.Bind();
	glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	glDisable(GL_BLEND);
	glDepthMask(GL_FALSE);
	glDisable(GL_DEPTH_TEST);

	const GLuint updateTex = GetCoastUpdateTexture();
	glActiveTexture(GL_TEXTURE1);
	glBindTexture(GL_TEXTURE_2D, updateTex);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
	glActiveTexture(GL_TEXTURE0);
	glBindTexture(GL_TEXTURE_2D, coastTexture);
	// An earlier call left this texture with linear, mipmapped filtering; the blur passes need
	// exact texels.
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);

	glMatrixMode(GL_PROJECTION);
	glPushMatrix();
	glLoadIdentity();
	glMatrixMode(GL_MODELVIEW);
	glPushMatrix();
	glLoadIdentity();
	glMatrixMode(GL_PROJECTION);
	__tarnel_gluOrtho2D(0.0, 1.0, 0.0, 1.0);
	glMatrixMode(GL_MODELVIEW);

	glViewport(0, 0, mapDims.mapx, mapDims.mapy);
	glDrawBuffer(GL_COLOR_ATTACHMENT0);
	// The previous call detached the texture at its end, so it has to be attached again.
	coastFBO.AttachTexture(coastTexture, GL_TEXTURE_2D, GL_COLOR_ATTACHMENT0);

	blurShader->Enable();
	blurShader->SetUniform("args", 0, 0);
	// every rectangle carries new land and depth values; only coasts need the blur
	DrawCoastQuads(false, false);

	const bool anyCoast = std::any_of(coastmapAtlasRects.begin(), coastmapAtlasRects.end(),
	                                  [](const CoastAtlasRect& r) { return r.hasCoast; });
	if (anyCoast && atlasX > 0 && atlasY > 0) {
		// Odd passes write the atlas and even ones the coast map: p = 2 runs passes 1 and 2, and p
		// = 10 runs 9 and 10. The last result therefore lands in the coast map. The viewport
		// changes with the target because the two textures differ in size.
		for (int p = 2; p <= 10; p += 2) {
			coastFBO.AttachTexture(updateTex, GL_TEXTURE_2D, GL_COLOR_ATTACHMENT0);
			glViewport(0, 0, atlasX, atlasY);
			blurShader->SetUniform("args", 1, p - 1);
			DrawCoastQuads(true, true);

			coastFBO.AttachTexture(coastTexture, GL_TEXTURE_2D, GL_COLOR_ATTACHMENT0);
			glViewport(0, 0, mapDims.mapx, mapDims.mapy);
			blurShader->SetUniform("args", 0, p);
			DrawCoastQuads(false, true);
		}
	}

	glMatrixMode(GL_PROJECTION);
	glPopMatrix();
	glMatrixMode(GL_MODELVIEW);
	glPopMatrix();
	blurShader->Disable();
	coastFBO.Detach(GL_COLOR_ATTACHMENT0);
	// The saved state includes the draw buffer, which belongs to the bound framebuffer, so the pop
	// comes before Unbind.
	glPopAttrib();
	FBO::Unbind();

	glBindTexture(GL_TEXTURE_2D, coastTexture);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
	// The passes changed only the base level, and the minifying filter set above reads the smaller
	// ones.
	glGenerateMipmap(GL_TEXTURE_2D);

	glActiveTexture(GL_TEXTURE1);
	glBindTexture(GL_TEXTURE_2D, 0);
	coastUpdateAtlas.reset();
	coastmapAtlasRects.clear();
	// The viewport is not part of the attributes pushed above and has to be restored separately.
	if (globalRendering != nullptr)
		globalRendering->LoadViewport();
	glActiveTexture(GL_TEXTURE0);
}
