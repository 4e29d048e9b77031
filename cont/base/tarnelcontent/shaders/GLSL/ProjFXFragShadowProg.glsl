#version 150 compatibility
// The shadow colour map is multiplied by what this writes: white lets the light
// through, the particle's colour (or grey by its opacity) tints or darkens it.
#ifdef USE_TEXTURE_ARRAY
uniform sampler2DArray atlasTex;
#else
uniform sampler2D atlasTex;
#endif
uniform vec4 alphaCtrl;
uniform float shadowColorMode;

in vec4 vCol;
in vec3 vUV;

out vec4 outColor;

bool AlphaDiscard(float a) {
	float alphaTestGT = float(a > alphaCtrl.x) * alphaCtrl.y;
	float alphaTestLT = float(a < alphaCtrl.x) * alphaCtrl.z;
	return ((alphaTestGT + alphaTestLT + alphaCtrl.w) == 0.0);
}

void main() {
#ifdef USE_TEXTURE_ARRAY
	vec4 c = texture(atlasTex, vUV) * vCol;
#else
	vec4 c = texture(atlasTex, vUV.xy) * vCol;
#endif
	if (AlphaDiscard(c.a))
		discard;
	vec3 tint = (shadowColorMode > 0.0) ? mix(vec3(1.0), c.rgb, c.a) : vec3(1.0 - c.a);
	outColor = vec4(tint, 1.0);
}
