#version 130
// One triangle without vertex attributes that covers the whole render target:
// vertices 0, 1, 2 land at (-1, -1), (3, -1) and (-1, 3), so that uv runs from
// (0, 0) to (1, 1) across the viewport.
out vec2 uv;
void main() {
	vec2 corner = vec2(float((gl_VertexID & 1) << 2), float((gl_VertexID & 2) << 1));
	uv = corner * 0.5;
	gl_Position = vec4(corner - 1.0, 0.0, 1.0);
}
