#version 130
// The minimap's map picture: a unit-square quad, placed by the fixed matrices.
in vec2 vertexPos;
in vec2 texCoords;

uniform vec2 uvMult;

out vec2 uvShading;
out vec2 uvMap;

void main() {
	uvShading = texCoords;
	// the map textures are powers of two; the map covers only part of them
	uvMap = texCoords * uvMult;
	gl_Position = gl_ModelViewProjectionMatrix * vec4(vertexPos, 0.0, 1.0);
}
