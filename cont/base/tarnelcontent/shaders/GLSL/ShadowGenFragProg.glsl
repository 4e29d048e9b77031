// Depth only, apart from cut-outs: a fragment whose mask alpha lies below the
// threshold ("alphaParams".x, the map's void-alpha minimum) casts no shadow.
// The colour output only reaches the map while a pass turns colour writes on.
#if (SUPPORT_DEPTH_LAYOUT == 1)
layout(depth_unchanged) out float gl_FragDepth;
#endif

uniform sampler2D alphaMaskTex;
uniform vec2 alphaParams;

in vec2 texCoord;
out vec4 fragColor;

void main() {
#if defined(SHADOWGEN_PROGRAM_MAP)
	// the ground is solid wherever it is drawn
	fragColor = vec4(1.0);
#else
	if (texture(alphaMaskTex, texCoord).a < alphaParams.x)
		discard;
	fragColor = vec4(1.0);
#endif
}
