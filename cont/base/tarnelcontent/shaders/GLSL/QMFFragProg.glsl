#version 130
// Terrain surface colour: the patch's diffuse texture, modulated by the
// pre-computed shading (standard stage) or lit from the map's normals (advanced
// stages). Void water and void ground fade the fragment for the alpha test.
in vec3 worldPos;
in vec2 squareCoord;
in vec2 mapCoord;

uniform sampler2D diffuseTex;
uniform sampler2D detailTex;
uniform sampler2D infoTex;
uniform vec2 mapHeights;
uniform vec2 infoTexGen;
uniform float infoTexIntensityMul;

#ifdef QMF_ADV_SHADING
uniform sampler2D normalsTex;
uniform vec4 lightDir;
uniform vec3 groundAmbientColor;
uniform vec3 groundDiffuseColor;
uniform vec2 normalTexGen;
#else
uniform sampler2D shadingTex;
#endif

void main() {
	vec4 diffuse = texture(diffuseTex, squareCoord);
	vec4 colour;
#ifdef QMF_ADV_SHADING
	vec2 nxz = texture(normalsTex, worldPos.xz * normalTexGen).rg;
	vec3 normal = vec3(nxz.r, sqrt(max(0.0, 1.0 - dot(nxz, nxz))), nxz.g);
	float lambert = max(dot(normal, normalize(lightDir.xyz)), 0.0);
	colour = vec4(diffuse.rgb * (groundAmbientColor + groundDiffuseColor * lambert), 1.0);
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
	gl_FragData[GBUFFER_NORMTEX_IDX] = vec4(0.5, 1.0, 0.5, 1.0);
	gl_FragData[GBUFFER_SPECTEX_IDX] = vec4(0.0);
	gl_FragData[GBUFFER_EMITTEX_IDX] = vec4(0.0);
	gl_FragData[GBUFFER_MISCTEX_IDX] = vec4(0.0);
#else
	gl_FragColor = colour;
#endif
}
