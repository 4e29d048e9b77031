#version 150 compatibility
// Effect particles into the shadow colour map.
in vec3 pos;
in vec3 uvw;
in vec4 uvInfo;
in vec3 aparams;
in vec4 color;

out vec4 vCol;
out vec3 vUV;

void main() {
	vCol = color;
	vUV = uvw;
	gl_Position = gl_ModelViewProjectionMatrix * vec4(pos, 1.0);
}
