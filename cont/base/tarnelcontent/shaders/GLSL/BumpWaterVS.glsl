#version 130
// The bump-mapped water's surface: vertices on the water plane in world units,
// from the bounded grid or the endless ocean's rings. The engine prepends the
// definition block (options, map and view sizes, the map's water values).
in vec3 pos;

uniform vec3 eyePos;
uniform float frame;
uniform vec2 windVector;
uniform mat4 shadowMatrix;

out vec3 worldPos;
out vec4 waveCoords;
out vec2 mapCoords;
out vec4 shadowPos;

void main() {
	worldPos = pos;
	// two scrolling repeats of the normal map, one against the other, so that the tiling hides
	vec2 repeatUV = pos.xz * TexGenPlane.zw;
	vec2 drift = windVector * frame * 2.0;
	waveCoords = vec4(repeatUV * 4.0 + drift * 0.11, repeatUV * 9.0 - drift.yx * 0.07);
	mapCoords = pos.xz * TexGenPlane.xy;
#ifdef opt_shadows
	shadowPos = shadowMatrix * vec4(pos, 1.0);
#else
	shadowPos = vec4(0.0);
#endif
	gl_Position = gl_ModelViewProjectionMatrix * vec4(pos, 1.0);
}
