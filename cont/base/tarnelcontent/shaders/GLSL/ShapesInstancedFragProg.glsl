#version 140
// The engine's debug shapes by instances: each shape's flat colour.
flat in vec4 meshColor;

out vec4 fragColor;

void main() {
	fragColor = meshColor;
}
