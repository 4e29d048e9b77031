#version 130
// The coast map: args (0, 0) copies the update atlas (red: high land, green:
// land, blue: depth, 1 on land and shallow water) into the coast map; the
// passes after it alternate between blurring the coast map into the atlas
// (args.x 1) and the atlas back into the coast map, spreading the land in green
// a little further into the water each time, so that green falls off with the
// distance from the shore. Red and blue stay as copied.
uniform sampler2D tex0;
uniform sampler2D tex1;
uniform ivec2 args;

in vec4 texCoord;

out vec4 fragColor;

vec4 Blur(sampler2D src, vec2 uv, vec2 texel, vec2 corner) {
	vec4 centre = texture(src, uv);
	// the area's own part of the source, from how uv and the corner change across
	// the quad: reads stay inside it and never take a neighbour's part of the atlas
	vec2 size = vec2(dFdx(uv.x) / max(dFdx(corner.x), 1e-6), dFdy(uv.y) / max(dFdy(corner.y), 1e-6));
	vec2 lo = uv - corner * size + texel * 0.5;
	vec2 hi = lo + size - texel;
	float spread = centre.g;
	for (int i = 0; i < 8; ++i) {
		float a = float(i) * 0.7853982;
		vec2 o = vec2(cos(a), sin(a)) * texel * float(args.y) * 0.5;
		spread = max(spread, texture(src, clamp(uv + o, lo, hi)).g * 0.85);
	}
	return vec4(centre.r, spread, centre.b, 1.0);
}

void main() {
	if (args.x == 0 && args.y == 0) {
		fragColor = vec4(texture(tex1, texCoord.xy).rgb, 1.0);
		return;
	}
	if (args.x == 1) {
		fragColor = Blur(tex0, texCoord.xy, 1.0 / vec2(textureSize(tex0, 0)), texCoord.zw);
		return;
	}
	fragColor = Blur(tex1, texCoord.xy, 1.0 / vec2(textureSize(tex1, 0)), texCoord.zw);
}
