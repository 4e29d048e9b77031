-- Ground decals: one instance per decal record, 36 vertices forming the box over the
-- decal's quad; the fragment finds the terrain point behind it in the depth copy and
-- paints the decal's atlas picture there, faded by age and visibility.
return {
	vertex = [[#version 150 compatibility
in vec4 forcedHeight;
in vec4 posT;
in vec4 posB;
in vec4 uvMain;
in vec4 uvNorm;
in vec4 createParams1;
in vec4 createParams2;
in vec4 createParams3;
in vec4 createParams4;
in uvec4 createParams5;
in vec4 userDefined0;
in vec4 userDefined1;

uniform sampler2D heightTex;
uniform vec4 mapDims;
uniform float curAdjustedFrame;

flat out vec4 vPosT;
flat out vec4 vPosB;
flat out vec4 vUvMain;
flat out vec4 vParams;
flat out vec2 vHeightRange;
flat out uvec4 vInfo;
flat out float vGlow;

// the 12 triangles of a box, outward facing: corner bits are (x: right, y: up, z: bottom edge)
const int corners[36] = int[36](
	0, 4, 1, 1, 4, 5,   2, 3, 6, 3, 7, 6,
	0, 2, 4, 2, 6, 4,   1, 5, 3, 3, 5, 7,
	4, 6, 5, 5, 6, 7,   0, 1, 2, 1, 3, 2);

void main() {
	vPosT = posT;
	vPosB = posB;
	vUvMain = uvMain;
	vInfo = createParams5;
	float age = max(curAdjustedFrame - createParams3.y, 0.0);
	float alpha = createParams1.x - age * createParams1.y;
	vGlow = max(createParams1.z - age * createParams1.w, 0.0);
	vParams = vec4(alpha, createParams2.x, max(createParams4.w, 0.0), createParams2.y);

	vec2 centre = (posT.xy + posT.zw + posB.xy + posB.zw) * 0.25;
	float ground = textureLod(heightTex, centre * mapDims.zw, 0.0).r;
	float mid = (forcedHeight.w > 0.5) ? forcedHeight.x : ground;
	float extent = max(createParams2.y, 1.0);
	vHeightRange = vec2(mid - extent, mid + extent);

	int c = corners[gl_VertexID % 36];
	bool right = (c & 1) != 0;
	bool bottom = (c & 2) != 0;
	bool up = (c & 4) != 0;
	vec2 xz = bottom ? (right ? posB.xy : posB.zw) : (right ? posT.zw : posT.xy);
	vec3 world = vec3(xz.x, up ? vHeightRange.y : vHeightRange.x, xz.y);
	// removed, faded or invisible decals collapse to nothing
	bool hidden = (createParams5.x & 0xFFu) == 0u || alpha <= 0.0 || vParams.z <= 0.0;
	gl_Position = hidden ? vec4(2.0, 2.0, 2.0, 1.0) : gl_ModelViewProjectionMatrix * vec4(world, 1.0);
}
]],
	fragment = [[#version 150 compatibility
#ifdef USE_TEXTURE_ARRAY
uniform sampler2DArray atlasTex;
#else
uniform sampler2D atlasTex;
#endif
#ifdef HIGH_QUALITY
#extension GL_ARB_sample_shading : enable
uniform sampler2DMS depthTex;
#else
uniform sampler2D depthTex;
#endif
uniform vec2 screenSizeInverse;

flat in vec4 vPosT;
flat in vec4 vPosB;
flat in vec4 vUvMain;
flat in vec4 vParams;
flat in vec2 vHeightRange;
flat in uvec4 vInfo;
flat in float vGlow;

out vec4 fragColor;

float Cross2(vec2 a, vec2 b) { return a.x * b.y - a.y * b.x; }

// the (u, v) of p in the quad a (u 0, v 0), b (1, 0), c (1, 1), d (0, 1)
vec2 InverseBilinear(vec2 p, vec2 a, vec2 b, vec2 c, vec2 d) {
	vec2 e = b - a, f = d - a, g = a - b + c - d, h = p - a;
	float k2 = Cross2(g, f), k1 = Cross2(e, f) + Cross2(h, g), k0 = Cross2(h, e);
	float v;
	if (abs(k2) < 1e-5) {
		v = -k0 / k1;
	} else {
		float w = k1 * k1 - 4.0 * k0 * k2;
		if (w < 0.0) return vec2(-1.0);
		w = sqrt(w);
		v = (-k1 - w) / (2.0 * k2);
		if (v < 0.0 || v > 1.0) v = (-k1 + w) / (2.0 * k2);
	}
	float u = (h.x - f.x * v) / (e.x + g.x * v);
	if (abs(e.x + g.x * v) < 1e-5) u = (h.y - f.y * v) / (e.y + g.y * v);
	return vec2(u, v);
}

vec4 Unpack(uint c) {
	return vec4(float(c & 0xFFu), float((c >> 8) & 0xFFu), float((c >> 16) & 0xFFu), float(c >> 24)) / 255.0;
}

void main() {
	vec2 screen = gl_FragCoord.xy * screenSizeInverse;
#ifdef HIGH_QUALITY
	float depth = texelFetch(depthTex, ivec2(gl_FragCoord.xy), gl_SampleID).r;
#else
	float depth = texture(depthTex, screen).r;
#endif
#ifdef DEPTH_CLIP01
	vec4 ndc = vec4(screen * 2.0 - 1.0, depth, 1.0);
#else
	vec4 ndc = vec4(vec3(screen, depth) * 2.0 - 1.0, 1.0);
#endif
	vec4 world = inverse(gl_ModelViewProjectionMatrix) * ndc;
	world /= world.w;
	if (world.y < vHeightRange.x || world.y > vHeightRange.y)
		discard;

	vec2 uv = InverseBilinear(world.xz, vPosT.xy, vPosT.zw, vPosB.xy, vPosB.zw);
	if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0))))
		discard;
	// the picture turns about the quad's centre by the decal's rotation
	vec2 d = uv - 0.5;
	float s = sin(vParams.y), c = cos(vParams.y);
	uv = vec2(c * d.x - s * d.y, s * d.x + c * d.y) + 0.5;
	if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0))))
		discard;

	float page = floor(vUvMain.x);
	vec2 texUv = mix(vec2(vUvMain.x - page, vUvMain.y), vUvMain.zw, uv);
#ifdef USE_TEXTURE_ARRAY
	vec4 tex = texture(atlasTex, vec3(texUv, page));
#else
	vec4 tex = texture(atlasTex, texUv);
#endif
	vec4 tint = Unpack(vInfo.y) * 2.0;
	vec4 glowColor = mix(Unpack(vInfo.z), Unpack(vInfo.w), 0.5);
	float alpha = clamp(vParams.x, 0.0, 1.0) * vParams.z * clamp(tex.a * tint.a, 0.0, 1.0);
	vec3 rgb = tex.rgb * tint.rgb + glowColor.rgb * vGlow;
	fragColor = vec4(rgb, alpha);
}
]],
}
