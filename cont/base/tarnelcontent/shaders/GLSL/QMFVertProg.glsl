#version 130
// Terrain surface: the mesh drawers deliver flat patch-local vertices; the patch
// ("texSquare") places them in the world and the height map lifts them.
in vec3 vertexPos;

uniform ivec2 texSquare;
uniform sampler2D heightMapTex;
uniform vec2 specularTexGen;

out vec3 worldPos;
out vec2 squareCoord;
out vec2 mapCoord;

void main() {
	vec2 xz = vec2(texSquare) * QMF_TEXSQUARE_SIZE + vertexPos.xz;
	// Corner heights sit at texel centres, one texel per 8 world units, and every mesh
	// vertex stands on a corner: a plain fetch reads what the filtered lookup would, without
	// the filter's four reads and weights per vertex (a software renderer shades vertices on
	// the drawing thread). A vertex placed by a float blend is rounded to its corner.
	ivec2 corner = clamp(ivec2(floor(xz / 8.0 + 0.5)), ivec2(0), textureSize(heightMapTex, 0) - 1);
	float h = texelFetch(heightMapTex, corner, 0).r;

	worldPos = vec3(xz.x, h, xz.y);
	squareCoord = vertexPos.xz / QMF_TEXSQUARE_SIZE;
	mapCoord = xz * specularTexGen;
	// the water's passes keep one side of the surface through user clip plane 2
#ifdef QMF_SPLAT_BAKE
	// the patch seen from straight above, one texel per world unit of its textures
	gl_Position = vec4(squareCoord * 2.0 - 1.0, 0.0, 1.0);
#else
	gl_ClipVertex = gl_ModelViewMatrix * vec4(worldPos, 1.0);
	gl_Position = gl_ProjectionMatrix * gl_ModelViewMatrix * vec4(worldPos, 1.0);
#endif
}
