#version 130
// The shader sky's cube around the viewer, made from the vertex index like the
// sky box's; the model-view matrix carries the camera's translation, which a sky
// at infinity ignores. The world direction goes to the fragment stage.
out vec3 skyDir;

const vec2 quad[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(1.0, 1.0),
                             vec2(-1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, 1.0));

vec3 FaceCorner(int face, vec2 q) {
	if (face == 0) return vec3(1.0, -q.y, -q.x);
	if (face == 1) return vec3(-1.0, -q.y, q.x);
	if (face == 2) return vec3(q.x, 1.0, q.y);
	if (face == 3) return vec3(q.x, -1.0, -q.y);
	if (face == 4) return vec3(q.x, -q.y, 1.0);
	return vec3(-q.x, -q.y, -1.0);
}

void main() {
	vec3 p = FaceCorner(gl_VertexID / 6, quad[gl_VertexID % 6]);
	skyDir = p;
	vec3 eye = mat3(gl_ModelViewMatrix) * p;
	gl_Position = (gl_ProjectionMatrix * vec4(eye, 1.0)).xyww;
}
