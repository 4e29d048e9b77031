#version 130
// Unit icons in the world, or on screen under the caller's matrices: the atlas
// coordinates (u, v, atlas) and the colour pass through.
in vec3 pos;
in vec3 uvw;
in vec4 color;

out vec3 vUVW;
out vec4 vColor;

void main() {
	vUVW = uvw;
	vColor = color;
	gl_Position = gl_ModelViewProjectionMatrix * vec4(pos, 1.0);
}
