#version 130
// Unit icons on the minimap: positions in the minimap's world plane, placed by
// the minimap's matrices.
in vec2 pos;
in vec3 uvw;
in vec4 color;

out vec3 vUVW;
out vec4 vColor;

void main() {
	vUVW = uvw;
	vColor = color;
	gl_Position = gl_ModelViewProjectionMatrix * vec4(pos, 0.0, 1.0);
}
