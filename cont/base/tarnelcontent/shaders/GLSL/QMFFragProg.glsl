#version 130
// Terrain surface colour: the patch's diffuse texture, grained by the map's
// detail texture (where no splat normals bring their own grain), modulated by
// the pre-computed shading (standard stage) or lit from the map's normals
// (advanced stages). The advanced stages add the splat detail textures where
// the splat distribution puts them, bend the light with their normal maps (whose
// alpha can carry the grain instead), and darken the ground under water as the
// water absorbs.
// Void water and void ground fade the fragment for the alpha test.
//
// The splats' work depends on the ground's place alone, not on the light or the
// view, so the ground drawer renders it once per patch (QMF_SPLAT_BAKE): the
// grain goes into a copy of the patch's diffuse texture and the tilt of the
// splat normals into a second texture, one texel per world unit, which the
// drawing stages then read (QMF_BAKED_SPLATS) in place of the four splat maps.
in vec3 worldPos;
in vec2 squareCoord;
in vec2 mapCoord;

uniform sampler2D diffuseTex;
uniform sampler2D detailTex;
uniform sampler2D infoTex;
uniform vec2 mapHeights;
uniform vec2 infoTexGen;
uniform float infoTexIntensityMul;

// one repeat of the detail texture every 128 world units: fine grain at any zoom
const float DETAIL_TEX_GEN = 1.0 / 128.0;

#ifdef QMF_ADV_SHADING
uniform sampler2D normalsTex;
uniform vec4 lightDir;
uniform vec3 groundAmbientColor;
uniform vec3 groundDiffuseColor;
uniform vec2 normalTexGen;
uniform sampler2D splatDistrTex;
uniform vec4 splatTexScales;
uniform vec4 splatTexMults;
#ifdef QMF_DETAIL_TEXTURE_SPLATTING
uniform sampler2D splatDetailTex;
#endif
#ifdef QMF_BAKED_SPLATS
uniform sampler2D splatBendTex;
#endif
#ifdef QMF_DETAIL_NORMAL_TEXTURE_SPLATTING
uniform sampler2D splatDetailNormalTex1;
uniform sampler2D splatDetailNormalTex2;
uniform sampler2D splatDetailNormalTex3;
uniform sampler2D splatDetailNormalTex4;
#endif
#ifdef QMF_WATER_ABSORPTION
uniform vec3 waterMinColor;
uniform vec3 waterAbsorbColor;
#endif
#else
uniform sampler2D shadingTex;
#endif

// the baked tilt's range: a weighted sum of unit vectors' x and z, stored in eight bits
const float SPLAT_BEND_RANGE = 2.0;

#ifdef QMF_DETAIL_NORMAL_TEXTURE_SPLATTING
// below this weight a splat's normal map is not read
const float SPLAT_CUTOFF = 0.02;

// a tangent-space normal map of the ground's own frame: x in red, z in green, up in blue
vec3 SplatNormal(vec4 texel)
{
	vec3 n = texel.rgb * 2.0 - 1.0;
	return vec3(n.x, n.z, n.y);
}
#endif

void main() {
	vec4 diffuse = texture(diffuseTex, squareCoord);
#if !defined(QMF_ADV_SHADING) || !defined(QMF_DETAIL_NORMAL_TEXTURE_SPLATTING)
	// the detail texture's mid grey leaves the colour as it is; splats bring their own grain
	vec3 detail = texture(detailTex, worldPos.xz * DETAIL_TEX_GEN).rgb * 2.0;
	diffuse.rgb = clamp(diffuse.rgb * detail, 0.0, 1.0);
#endif
	vec4 colour;
#ifdef QMF_ADV_SHADING
	vec2 nxz = texture(normalsTex, worldPos.xz * normalTexGen).rg;
	vec3 normal = vec3(nxz.r, sqrt(max(0.0, 1.0 - dot(nxz, nxz))), nxz.g);
#ifdef QMF_BAKED_SPLATS
	// the grain is in the diffuse texture already
	vec2 bakedBend = (texture(splatBendTex, squareCoord).rg * 2.0 - 1.0) * SPLAT_BEND_RANGE;
	normal = normalize(normal + vec3(bakedBend.x, 0.0, bakedBend.y));
#else
	vec4 distr = texture(splatDistrTex, mapCoord);
#if defined(QMF_DETAIL_TEXTURE_SPLATTING) && !defined(QMF_DETAIL_NORMAL_DIFFUSE_ALPHA)
	vec4 grain = vec4(
		texture(splatDetailTex, worldPos.xz * splatTexScales.x).r,
		texture(splatDetailTex, worldPos.xz * splatTexScales.y).g,
		texture(splatDetailTex, worldPos.xz * splatTexScales.z).b,
		texture(splatDetailTex, worldPos.xz * splatTexScales.w).a);
	diffuse.rgb = clamp(diffuse.rgb + vec3(dot((grain - 0.5) * splatTexMults, distr)), 0.0, 1.0);
#endif
#ifdef QMF_DETAIL_NORMAL_TEXTURE_SPLATTING
	// Each splat's normal map only where the splat lies: a software rasterizer skips a
	// branch that no pixel of its block takes, and the splats lie in wide patches.
	vec3 bend = vec3(0.0);
	float grainSum = 0.0;
	if (distr.r > SPLAT_CUTOFF) {
		vec4 t = texture(splatDetailNormalTex1, worldPos.xz * splatTexScales.x);
		bend += SplatNormal(t) * distr.r;
		grainSum += (t.a - 0.5) * splatTexMults.x * distr.r;
	}
	if (distr.g > SPLAT_CUTOFF) {
		vec4 t = texture(splatDetailNormalTex2, worldPos.xz * splatTexScales.y);
		bend += SplatNormal(t) * distr.g;
		grainSum += (t.a - 0.5) * splatTexMults.y * distr.g;
	}
	if (distr.b > SPLAT_CUTOFF) {
		vec4 t = texture(splatDetailNormalTex3, worldPos.xz * splatTexScales.z);
		bend += SplatNormal(t) * distr.b;
		grainSum += (t.a - 0.5) * splatTexMults.z * distr.b;
	}
	if (distr.a > SPLAT_CUTOFF) {
		vec4 t = texture(splatDetailNormalTex4, worldPos.xz * splatTexScales.w);
		bend += SplatNormal(t) * distr.a;
		grainSum += (t.a - 0.5) * splatTexMults.w * distr.a;
	}
#ifdef QMF_DETAIL_NORMAL_DIFFUSE_ALPHA
	// the normal maps' alpha is the splats' grain
	diffuse.rgb = clamp(diffuse.rgb + vec3(grainSum), 0.0, 1.0);
#endif
#ifdef QMF_SPLAT_BAKE
	gl_FragData[0] = diffuse;
	gl_FragData[1] = vec4(clamp(bend.xz / SPLAT_BEND_RANGE, -1.0, 1.0) * 0.5 + 0.5, 0.0, 1.0);
	return;
#endif
	// the splat normals tilt the map's normal within the plane the ground lies in
	normal = normalize(normal + vec3(bend.x, 0.0, bend.z));
#endif
#endif
	float lambert = max(dot(normal, normalize(lightDir.xyz)), 0.0);
	colour = vec4(diffuse.rgb * (groundAmbientColor + groundDiffuseColor * lambert), 1.0);
#ifdef QMF_WATER_ABSORPTION
	if (worldPos.y < 0.0) {
		// deeper ground loses its light to the water, down to the water's own darkest colour;
		// a map without absorption (all zero) keeps its ground as it is
		float depth = -worldPos.y;
		colour.rgb = max(colour.rgb - waterAbsorbColor * depth, min(colour.rgb, waterMinColor));
	}
#endif
#else
	vec4 shading = texture(shadingTex, mapCoord);
	colour = vec4(diffuse.rgb * shading.rgb, 1.0);
#endif
#ifdef HAVE_INFOTEX
	colour.rgb += (texture(infoTex, worldPos.xz * infoTexGen).rgb - 0.5) * infoTexIntensityMul;
#endif
#ifdef QMF_VOID_WATER
	colour.a = (worldPos.y < 0.0) ? 0.0 : 1.0;
#endif
#ifdef QMF_VOID_GROUND
	colour.a = diffuse.a;
#endif
#ifdef DEFERRED_MODE
	gl_FragData[GBUFFER_DIFFTEX_IDX] = colour;
	gl_FragData[GBUFFER_NORMTEX_IDX] = vec4(normal * 0.5 + 0.5, 1.0);
	gl_FragData[GBUFFER_SPECTEX_IDX] = vec4(0.0);
	gl_FragData[GBUFFER_EMITTEX_IDX] = vec4(0.0);
	gl_FragData[GBUFFER_MISCTEX_IDX] = vec4(0.0);
#elif !defined(QMF_SPLAT_BAKE)
	// (a program writes gl_FragColor or gl_FragData, never both)
	gl_FragColor = colour;
#endif
}
