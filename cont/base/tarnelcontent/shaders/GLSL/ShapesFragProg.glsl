#version 130
// The engine's debug shapes: one flat colour.
uniform vec4 meshColor;

out vec4 fragColor;

void main() {
	fragColor = meshColor;
}
