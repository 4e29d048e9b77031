#version 150 compatibility
// Effect particles, premultiplied alpha; soft particles fade where they near the
// scene's depth, fog blends them towards the fog colour.
#ifdef USE_TEXTURE_ARRAY
uniform sampler2DArray atlasTex;
#else
uniform sampler2D atlasTex;
#endif
uniform sampler2D depthTex;
uniform vec4 alphaCtrl;
uniform vec2 softenExponent;
uniform float softenThreshold;
uniform vec3 fogColor;
uniform vec2 fogParams;

in vec4 vCol;
in vec3 vUV;
in float vFogDist;
in float vEyeDepth;

out vec4 outColor;

bool AlphaDiscard(float a) {
	float alphaTestGT = float(a > alphaCtrl.x) * alphaCtrl.y;
	float alphaTestLT = float(a < alphaCtrl.x) * alphaCtrl.z;
	return ((alphaTestGT + alphaTestLT + alphaCtrl.w) == 0.0);
}

#ifdef SMOOTH_PARTICLES
float EyeDepth(float d) {
#ifdef DEPTH_CLIP01
	float ndc = d;
#else
	float ndc = d * 2.0 - 1.0;
#endif
	return gl_ProjectionMatrix[3][2] / (ndc + gl_ProjectionMatrix[2][2]);
}
#endif

void main() {
#ifdef USE_TEXTURE_ARRAY
	vec4 tex = texture(atlasTex, vUV);
#else
	vec4 tex = texture(atlasTex, vUV.xy);
#endif
	outColor = tex * vCol;
#ifdef SMOOTH_PARTICLES
	float scene = EyeDepth(texelFetch(depthTex, ivec2(gl_FragCoord.xy), 0).r);
	float gap = scene - vEyeDepth;
	// a negative threshold keeps what lies in front and fades what lies behind, over its length
	float shifted = gap / abs(softenThreshold) + ((softenThreshold < 0.0) ? 1.0 : 0.0);
	outColor *= pow(clamp(shifted, 0.0, 1.0), softenExponent.x);
#endif
	if (fogParams.y > fogParams.x) {
		float fog = clamp((fogParams.y - vFogDist) / (fogParams.y - fogParams.x), 0.0, 1.0);
		outColor.rgb = mix(fogColor * outColor.a, outColor.rgb, fog);
	}
	if (AlphaDiscard(outColor.a))
		discard;
}
