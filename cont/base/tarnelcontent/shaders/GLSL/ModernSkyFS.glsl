#version 130
// The procedural sky: a gradient from the fog colour at the horizon to the sky
// colour overhead, the sun's disc and glow, drifting clouds (the full program
// only) and the water plane's colour below the horizon when the map gives one.
#ifndef SIMPLIFIED_RENDERING
#define SIMPLIFIED_RENDERING 0
#endif
uniform vec3 midMap;
uniform vec3 sunDir;
uniform vec4 sunColor;
uniform vec4 cloudInfo;
uniform vec3 skyColor;
uniform vec3 fogColor;
uniform vec4 planeColor;
uniform float time;
in vec3 skyDir;

float Hash(vec2 p) {
	return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}

float Noise(vec2 p) {
	vec2 i = floor(p);
	vec2 f = fract(p);
	vec2 u = f * f * (3.0 - 2.0 * f);
	return mix(mix(Hash(i), Hash(i + vec2(1.0, 0.0)), u.x), mix(Hash(i + vec2(0.0, 1.0)), Hash(i + vec2(1.0, 1.0)), u.x), u.y);
}

void main() {
	vec3 d = normalize(skyDir);
	float up = clamp(d.y, 0.0, 1.0);
	vec3 colour = mix(fogColor, skyColor, pow(up, 0.5));

	float sunDot = max(dot(d, normalize(sunDir)), 0.0);
	colour += sunColor.rgb * (pow(sunDot, 512.0) * 2.0 + pow(sunDot, 16.0) * 0.25);

#if SIMPLIFIED_RENDERING == 0
	if (d.y > 0.0) {
		// the cloud layer drifts over the map's middle
		vec2 uv = (d.xz / (d.y + 0.1) + midMap.xz / 8192.0) * 2.0 + vec2(time * 0.5, time * 0.2);
		float n = Noise(uv) * 0.6 + Noise(uv * 2.7) * 0.3 + Noise(uv * 6.1) * 0.1;
		float cover = smoothstep(1.0 - cloudInfo.a, 1.0, n) * up;
		colour = mix(colour, cloudInfo.rgb, clamp(cover, 0.0, 1.0));
	}
#else
	// a flat haze of the cloud colour instead of the cloud layer
	colour = mix(colour, cloudInfo.rgb, cloudInfo.a * 0.3 * up);
#endif

	float below = clamp(-d.y * 8.0, 0.0, 1.0) * planeColor.w;
	colour = mix(colour, planeColor.rgb, below);
	gl_FragColor = vec4(colour, 1.0);
}
