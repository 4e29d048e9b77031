// The bump-mapped water's program (its block of compile-time constants, its
// sampler units) and its surface: the endless ocean's rings or the bounded grid.
#include "Rendering/Env/BumpWater.h"

#include "Map/ReadMap.h"
#include "Rendering/Env/ISky.h"
#include "Rendering/Env/MapRendering.h"
#include "Rendering/Env/SkyLight.h"
#include "System/GL/VertexArrayTypes.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

namespace {
constexpr float Pi = 3.1415927f;
constexpr float HalfPi = 1.5707964f;
constexpr float FullTurn = 6.2831855f;
// World units along one side of a map square; it turns map sizes in squares into world sizes.
constexpr int SquareSize = 8;

// Appends one #define line to the block. The %f format prints a decimal point even for whole
// numbers, so GLSL reads a float and not an int, and twelve decimals keep small values such as
// 1/8192 from fading to zero.
void DefineConstf1(std::string& out, const char* name, float x)
{
	char buf[128];
	std::snprintf(buf, sizeof(buf), " %.12f\n", double(x));
	out.append("#define ").append(name).append(buf);
}

void DefineConstf2(std::string& out, const char* name, float x, float y)
{
	char buf[160];
	std::snprintf(buf, sizeof(buf), " vec2(%.12f,%.12f)\n", double(x), double(y));
	out.append("#define ").append(name).append(buf);
}

void DefineConstf3(std::string& out, const char* name, const float3& v)
{
	char buf[192];
	std::snprintf(buf, sizeof(buf), " vec3(%.12f,%.12f,%.12f)\n", double(v.x), double(v.y), double(v.z));
	out.append("#define ").append(name).append(buf);
}

void DefineConst4f(std::string& out, const char* name, float x, float y, float z, float w)
{
	// The size is just enough for the extreme case: a float takes up to 53 characters (sign, 39
	// digits, point, 12 decimals), so four take 212, and the surrounding text and the closing null
	// bring that to 224.
	char buf[224];
	std::snprintf(buf, sizeof(buf), " vec4(%.12f,%.12f,%.12f,%.12f)\n", double(x), double(y), double(z), double(w));
	out.append("#define ").append(name).append(buf);
}

void DefineConstf4(std::string& out, const char* name, const float3& v, float w)
{
	DefineConst4f(out, name, v.x, v.y, v.z, w);
}

// Places a point at height 0 on a circle around the centre. The cosine is taken as a sine shifted
// by a quarter turn, so angle 0 points along positive z.
void AddRingVertex(std::vector<float3>& out, const float3& centre, float a, float r)
{
	out.emplace_back(centre.x + CBumpWater::FastSin(a) * r, 0.0f, centre.z + CBumpWater::FastSin(a + HalfPi) * r);
}
} // namespace

// Rounds up and keeps exact powers: 5 gives 8 and 8 stays 8. Zero and negative values give 1
// before the cast, which would turn a negative number into a huge one.
int CBumpWater::NextPowerOfTwo(int v)
{
	if (v <= 1)
		return 1;
	return int(std::bit_ceil(unsigned(v)));
}

// Approximates the sine with a parabola and one correction step, so results are close but not
// exact.
float CBumpWater::FastSin(float x)
{
	// Removes whole turns, and the folding below then brings the angle into the range from -Pi to
	// Pi where the parabola holds. Three quarters of a turn, for example, becomes -Pi/2, which
	// gives -1.
	x = x - FullTurn * std::trunc(x * 0.15915494f);
	if (x > HalfPi)
		x = Pi - x;
	else if (x < -HalfPi)
		x = -Pi - x;
	const float y = 1.2732395f * x - 0.40528473f * x * std::fabs(x);
	// Pulls the parabola toward the true curve: at Pi/6 it gives about 0.556, and the correction
	// lowers that to about 0.5. The values 0, 1 and -1 are left unchanged.
	return y + 0.225f * (y * std::fabs(y) - y);
}

// Returns factors for world positions: the first two stretch a texture once over the map, the last
// two repeat it. For 512 by 1024 squares the short side gives 8 * 0.0625 = 0.5 repeats and the
// long side 1, so the result is 1/4096, 1/8192, 0.5/4096 and 1/8192.
float4 CBumpWater::TexGenPlane(int mapx, int mapy)
{
	const float w = float(mapx * SquareSize);
	const float h = float(mapy * SquareSize);
	const int shortSide = std::min(mapx, mapy);
	const int longSide = std::max(mapx, mapy);
	// a map under 64 squares would shift to no repeat at all and sample one texel
	const float rShort = std::max(float(shortSide >> 6) * 0.0625f, 0.0625f);
	// Scaling by the ratio of the sides gives both axes the same repeats per world unit, so the
	// pattern is not stretched on oblong maps.
	const float rLong = rShort * float(longSide * SquareSize) / float(shortSide * SquareSize);
	const float rx = (mapx <= mapy) ? rShort : rLong;
	const float rz = (mapx <= mapy) ? rLong : rShort;
	return {1.0f / w, 1.0f / h, rx / w, rz / h};
}

// Builds the text placed into both shaders. The values become constants at compile time, so a
// later change to an option, the view size or the sun direction has no effect on a program already
// built from it.
std::string CBumpWater::MakeDefinitions(const SDefineInput& in, const CWaterRendering& p)
{
	const SOptions& o = in.options;
	std::string d;
	// An option that is off leaves its name undefined, which lets the shaders drop the matching
	// code with the preprocessor.
	if (o.reflection > 0)
		d += "#define opt_reflection\n";
	if (o.refraction > 0)
		d += "#define opt_refraction\n";
	if (o.shoreWaves)
		d += "#define opt_shorewaves\n";
	if (o.depthCopy)
		d += "#define opt_depth\n";
	if (o.blurReflection)
		d += "#define opt_blurreflection\n";
	if (o.endlessOcean)
		d += "#define opt_endlessocean\n";

	const float w = float(in.mapx * SquareSize);
	const float h = float(in.mapy * SquareSize);
	DefineConstf3(d, "MapMid", float3(w * 0.5f, 0.0f, h * 0.5f));
	DefineConstf2(d, "ScreenInverse", 1.0f / float(in.viewSizeX), 1.0f / float(in.viewSizeY));
	DefineConstf2(d, "ScreenTextureSizeInverse", 1.0f / float(in.screenTexX), 1.0f / float(in.screenTexY));
	DefineConstf2(d, "ViewPos", float(in.viewPosX), float(in.viewPosY));
	DefineConstf4(d, "SurfaceColor", p.surfaceColor * 0.4f, p.surfaceAlpha);
	// The plane colour shares surfaceAlpha with the surface colour.
	DefineConstf4(d, "PlaneColor", p.planeColor * 0.4f, p.surfaceAlpha);
	DefineConstf3(d, "DiffuseColor", p.diffuseColor);
	DefineConstf3(d, "SpecularColor", p.specularColor);
	DefineConstf1(d, "SpecularPower", p.specularPower);
	DefineConstf1(d, "SpecularFactor", p.specularFactor);
	DefineConstf1(d, "AmbientFactor", p.ambientFactor);
	DefineConstf1(d, "DiffuseFactor", p.diffuseFactor * 15.0f);
	DefineConstf3(d, "SunDir", in.sunDir);
	DefineConstf1(d, "FresnelMin", p.fresnelMin);
	DefineConstf1(d, "FresnelMax", p.fresnelMax);
	DefineConstf1(d, "FresnelPower", p.fresnelPower);
	DefineConstf1(d, "ReflDistortion", p.reflectionDistortion);
	// The blur step is vertical only and is given as a fraction of the view height: a base of 2 at
	// a height of 1000 gives 0.002.
	DefineConstf2(d, "BlurBase", 0.0f, p.blurBase / float(in.viewSizeY));
	DefineConstf1(d, "BlurExponent", p.blurExponent);
	DefineConstf1(d, "PerlinStartFreq", p.perlinStartFreq);
	DefineConstf1(d, "PerlinLacunarity", p.perlinLacunarity);
	DefineConstf1(d, "PerlinAmp", p.perlinAmplitude);
	DefineConstf1(d, "WaveOffsetFactor", p.waveOffsetFactor);
	DefineConstf1(d, "WaveLength", p.waveLength);
	DefineConstf1(d, "WaveFoamDistortion", p.waveFoamDistortion);
	DefineConstf1(d, "WaveFoamIntensity", p.waveFoamIntensity);
	DefineConstf1(d, "CausticsResolution", p.causticsResolution);
	DefineConstf1(d, "CausticsStrength", p.causticsStrength);
	DefineConstf1(d, "shadowDensity", in.shadowDensity);
	const float4 tgp = TexGenPlane(in.mapx, in.mapy);
	DefineConst4f(d, "TexGenPlane", tgp.x, tgp.y, tgp.z, tgp.w);
	// The shading texture is addressed by its power-of-two size, of which the map fills a part.
	// With 640 squares in 1024, sx is 0.625 and the first factor is 0.625 / 5120, so the map's far
	// edge lands at 0.625. The lower limit of 1 prevents a division by zero.
	const float sx = float(in.mapx) / float(std::max(in.pwr2mapx, 1));
	const float sy = float(in.mapy) / float(std::max(in.pwr2mapy, 1));
	DefineConst4f(d, "ShadingPlane", sx / w, sy / h, sx, sy);
	return d;
}

// Gathers the current sizes, sun and options, compiles both stages with the same definitions and
// sets the fixed uniforms. It reads opts and the screen texture size, so these must be settled
// beforehand. A failure throws content_error.
void CBumpWater::CreateWaterProgram()
{
	SDefineInput in;
	in.options = opts;
	in.mapx = mapDims.mapx;
	in.mapy = mapDims.mapy;
	in.pwr2mapx = mapDims.pwr2mapx;
	in.pwr2mapy = mapDims.pwr2mapy;
	// Without a rendering state, the defaults of SDefineInput remain in place.
	if (globalRendering != nullptr) {
		in.viewSizeX = globalRendering->viewSizeX;
		in.viewSizeY = globalRendering->viewSizeY;
		in.viewPosX = globalRendering->viewPosX;
		in.viewPosY = globalRendering->viewPosY;
	}
	in.screenTexX = screenTextureX;
	in.screenTexY = screenTextureY;
	if (ISky::sky != nullptr && ISky::sky->GetLight() != nullptr) {
		const float4& l = ISky::sky->GetLight()->GetLightDir();
		in.sunDir = float3(l.x, l.y, l.z);
	}
	in.shadowDensity = sunLightingInst->groundShadowDensity;
	definitions = MakeDefinitions(in, *waterRenderingInst);

	waterShader = CShaderHandler::GetInstance()->CreateProgramObject("[BumpWater]", "WaterShader");
	waterShader->AttachShaderObject(
	    CShaderHandler::CreateShaderObject("GLSL/BumpWaterVS.glsl", definitions, GL_VERTEX_SHADER));
	waterShader->AttachShaderObject(
	    CShaderHandler::CreateShaderObject("GLSL/BumpWaterFS.glsl", definitions, GL_FRAGMENT_SHADER));
	for (const AttributeDef& a : VA_TYPE_0::attributeDefs)
		waterShader->BindAttribLocation(a.name, a.index);
	waterShader->Link();
	if (!waterShader->IsValid()) {
		LOG_SL("BumpWater", L_ERROR, "water-shader compilation error: %s", waterShader->GetLog().c_str());
		throw content_error("[BumpWater] water-shader compilation error!");
	}

	// The position in the list is the texture unit. BindDrawTextures and Draw bind by these
	// numbers, so shadowmap has to stay at 9 and shadowColorTex at 11; inserting a name would
	// shift the ones after it.
	static constexpr const char* Samplers[] = {"normalmap",  "heightmap",  "caustic",  "foam",
	                                           "reflection", "refraction", "coastmap", "depthmap",
	                                           "waverand",   "shadowmap",  "infotex",  "shadowColorTex"};
	waterShader->Enable();
	for (int unit = 0; unit < int(std::size(Samplers)); ++unit)
		waterShader->SetUniform(Samplers[unit], unit);
	waterShader->SetUniform("windVector", 15.0f, 15.0f);
	waterShader->Disable();
	// Validation comes after the samplers have their units, because samplers of different types
	// sharing one unit make it fail.
	if (!waterShader->Validate()) {
		LOG_SL("BumpWater", L_ERROR, "water-shader validation error: %s", waterShader->GetLog().c_str());
		throw content_error("[BumpWater] water-shader validation error!");
	}
}

// Replaces the contents of out with the surface at height 0: a triangle strip of rings for the
// endless ocean, or separate triangles covering just the map.
void CBumpWater::BuildSurface(bool endlessOcean, int mapx, int mapy, std::vector<float3>& out)
{
	out.clear();
	const float w = float(mapx * SquareSize);
	const float h = float(mapy * SquareSize);
	if (endlessOcean) {
		const float3 centre(w * 0.5f, 0.0f, h * 0.5f);
		// A quarter of the shorter map side, so the rings scale with the map.
		const float unit = float(std::min((mapx * SquareSize) >> 2, (mapy * SquareSize) >> 2));
		constexpr float Step = Pi / 16.0f;
		// Radii grow with the square of the ring number, giving fine rings near the map and wide
		// ones far out: 0 to 1, 1 to 4, 4 to 9 and 9 to 12.25 units. Each outer radius is the next
		// ring's inner one, which leaves no gap. The first ring is a disc, as its inner points
		// fall on the centre.
		for (int l = 0; l < 4; ++l) {
			const float s = (l < 3) ? 1.0f : 0.5f;
			const float inner = float(l * l) * unit;
			const float outer = (float(l) + s) * (float(l) + s) * unit;
			// The loop runs on until the full turn has been reached, so the last pair closes the
			// ring.
			for (float a = 0.0f; a - FullTurn < Step; a += Step) {
				AddRingVertex(out, centre, a, inner);
				AddRingVertex(out, centre, a, outer);
			}
		}
		return;
	}
	const float cellX = w / 9.0f;
	const float cellZ = h / 9.0f;
	for (int j = 0; j < 9; ++j) {
		for (int i = 0; i < 9; ++i) {
			// Edges are multiplied out and not summed up, so a cell's right edge equals its
			// neighbour's left edge exactly and no cracks appear.
			const float x0 = float(i) * cellX;
			const float x1 = float(i + 1) * cellX;
			const float z0 = float(j) * cellZ;
			const float z1 = float(j + 1) * cellZ;
			// Both triangles share the diagonal and have the same winding, so they face the same
			// way.
			out.insert(
			    out.end(),
			    {{x0, 0.0f, z0}, {x0, 0.0f, z1}, {x1, 0.0f, z0}, {x0, 0.0f, z1}, {x1, 0.0f, z1}, {x1, 0.0f, z0}});
		}
	}
}
