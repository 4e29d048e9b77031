#version 130
// The coast map's passes: quads over changed areas, either placed in the coast
// map and reading the update atlas or the other way round; the last two texture
// components carry the quad corner.
in vec3 pos;
in vec4 uv;

out vec4 texCoord;

void main() {
	texCoord = uv;
	gl_Position = gl_ProjectionMatrix * gl_ModelViewMatrix * vec4(pos, 1.0);
}
