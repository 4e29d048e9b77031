#version 130
// The shading pass: a quad in height-map sample units over the samples to redo;
// one texel of the shading and normals textures per sample.
in vec2 pos;

uniform vec4 mapSizeP1;

void main() {
	gl_Position = vec4(pos * mapSizeP1.zw * 2.0 - 1.0, 0.0, 1.0);
}
