#version 430 compatibility
// Models of the modern path, lit as the legacy path lights them: the first
// texture's colour blended towards the team colour by its alpha, lit by the
// sun of the parameter block, darkened where the shadow map hides the sun,
// then blended towards the nano colour by its alpha. The second texture's
// green channel scales the highlight and the specular cube map's light, its
// blue channel the environment's reflection. The colour multiplier tints the result
// and caps its alpha; "alphaCtrl" (threshold, weight above, weight below,
// constant) stands in for the fixed-function alpha test. Shading mode 1 leaves
// the light out. The deferred variant writes the geometry buffer instead.
layout(binding = 0) uniform sampler2D textureS3o1;
layout(binding = 1) uniform sampler2D textureS3o2;
layout(binding = 2) uniform sampler2DShadow shadowTex;
layout(binding = 3) uniform sampler2D shadowColorTex;
layout(binding = 4) uniform samplerCube reflectTex;
layout(binding = 5) uniform samplerCube specularTex;

layout(std140, binding = 0) uniform UniformMatrixBuffer {
	mat4 screenView;
	mat4 screenProj;
	mat4 screenViewProj;
	mat4 cameraView;
	mat4 cameraProj;
	mat4 cameraViewProj;
	mat4 cameraBillboardView;
	mat4 cameraViewInv;
	mat4 cameraProjInv;
	mat4 cameraViewProjInv;
	mat4 shadowView;
	mat4 shadowProj;
	mat4 shadowViewProj;
	mat4 reflectionView;
	mat4 reflectionProj;
	mat4 reflectionViewProj;
	mat4 orthoProj01;
	mat4 mmDrawView;
	mat4 mmDrawProj;
	mat4 mmDrawViewProj;
	mat4 mmDrawIMMView;
	mat4 mmDrawIMMProj;
	mat4 mmDrawIMMViewProj;
	mat4 mmDrawDimView;
	mat4 mmDrawDimProj;
	mat4 mmDrawDimViewProj;
};

layout(std140, binding = 1) uniform UniformParamsBuffer {
	vec3 rndVec3;
	uint renderCaps;
	vec4 timeInfo;
	vec4 viewGeometry;
	vec4 mapSize;
	vec4 mapHeight;
	vec4 fogColor;
	vec4 fogParams;
	vec4 sunDir;
	vec4 sunAmbientModel;
	vec4 sunAmbientMap;
	vec4 sunDiffuseModel;
	vec4 sunDiffuseMap;
	vec4 sunSpecularModel;
	vec4 sunSpecularMap;
	vec4 shadowDensity;
	vec4 windInfo;
	vec2 mouseScreenPos;
	uint mouseStatus;
	uint mouseUnused;
	vec4 mouseWorldPos;
	vec4 teamColor[2048];
};

uniform int shadingMode;
uniform vec4 alphaCtrl = vec4(0.5, 1.0, 0.0, 0.0);
uniform vec4 colorMult = vec4(1.0);
uniform vec4 nanoColor = vec4(0.0);
uniform float teamColorAlpha = 1.0;

in vec3 worldPos;
in vec3 worldNormal;
in vec2 texCoord;
in vec4 shadowCoord;
flat in vec4 instanceTeamColor;

#if DEFERRED_MODE == 1
layout(location = GBUFFER_NORMTEX_IDX) out vec4 fragNormal;
layout(location = GBUFFER_DIFFTEX_IDX) out vec4 fragDiffuse;
layout(location = GBUFFER_SPECTEX_IDX) out vec4 fragSpecular;
layout(location = GBUFFER_EMITTEX_IDX) out vec4 fragEmit;
layout(location = GBUFFER_MISCTEX_IDX) out vec4 fragMisc;
#else
layout(location = 0) out vec4 fragColor;
#endif

bool AlphaDiscard(float a) {
	float alphaTestGT = float(a > alphaCtrl.x) * alphaCtrl.y;
	float alphaTestLT = float(a < alphaCtrl.x) * alphaCtrl.z;
	return ((alphaTestGT + alphaTestLT + alphaCtrl.w) == 0.0);
}

void main() {
	vec4 diffuse = texture(textureS3o1, texCoord);
	vec4 extra = texture(textureS3o2, texCoord);
	vec3 n = normalize(gl_FrontFacing ? worldNormal : -worldNormal);
	vec3 l = normalize(sunDir.xyz);
	vec3 cameraPos = cameraViewInv[3].xyz;

	float lit = 1.0;
#if USE_SHADOWS == 1
	float visible = texture(shadowTex, shadowCoord.xyz);
	lit = mix(1.0, visible, shadowDensity.y);
#endif

	vec3 base = mix(diffuse.rgb, instanceTeamColor.rgb, diffuse.a);
	vec3 v = normalize(cameraPos - worldPos);
	vec3 h = normalize(l + v);
	vec3 r = reflect(-v, n);
	float highlight = pow(max(dot(n, h), 0.0), 16.0) * extra.g;
	vec3 colour = base * (sunAmbientModel.rgb + sunDiffuseModel.rgb * max(dot(n, l), 0.0) * lit) +
	              sunSpecularModel.rgb * highlight * lit;
	colour += texture(specularTex, r).rgb * extra.g * lit + texture(reflectTex, r).rgb * extra.b;
	if (shadingMode == 1)
		colour = base;
	colour = mix(colour, nanoColor.rgb, nanoColor.a) * colorMult.rgb;
	float alpha = min(teamColorAlpha, colorMult.a);

	if (AlphaDiscard(alpha))
		discard;

#if DEFERRED_MODE == 1
	fragNormal = vec4(n * 0.5 + 0.5, 1.0);
	fragDiffuse = vec4(base, alpha);
	fragSpecular = vec4(sunSpecularModel.rgb * extra.g, 1.0);
	fragEmit = vec4(0.0, 0.0, 0.0, 1.0);
	fragMisc = vec4(lit, 0.0, 0.0, 1.0);
#else
	fragColor = vec4(colour, alpha);
#endif
}
