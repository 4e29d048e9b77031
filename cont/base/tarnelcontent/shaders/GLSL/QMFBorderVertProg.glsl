#version 130
// The skirt along the map's edges: its top row follows the terrain, its bottom
// row (y = -1 in the mesh) hangs down to "borderMinHeight".
in vec3 vertexPos;
in vec4 vertexCol;

uniform ivec2 texSquare;
uniform sampler2D heightMapTex;
uniform vec4 mapSize;
uniform float borderMinHeight;

out vec4 skirtColour;
out vec2 squareCoord;

void main() {
	vec2 xz = vec2(texSquare) * 1024.0 + vertexPos.xz;
	vec2 hmSize = vec2(textureSize(heightMapTex, 0));
	float h = texture(heightMapTex, (xz / 8.0 + 0.5) / hmSize).r;
	float y = (vertexPos.y < 0.0) ? borderMinHeight : h;

	skirtColour = vertexCol;
	squareCoord = vertexPos.xz / 1024.0;
	gl_Position = gl_ProjectionMatrix * gl_ModelViewMatrix * vec4(xz.x, y, xz.y, 1.0);
}
