#version 130
// A unit cube around the viewer without vertex attributes: vertices 6k to 6k + 5
// are the two triangles of face k in the order +X, -X, +Y, -Y, +Z, -Z, laid out as
// the cube-map faces are, so that a face seen along its axis fills the view. The
// corner direction (with uvFlip as a per-axis sign) goes to the fragment stage.
// Depth is pushed to the far plane, so the cube never hides what the scene draws.
uniform vec3 uvFlip;
out vec3 cubeDir;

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
	cubeDir = p * uvFlip;
	vec3 eye = mat3(gl_ModelViewMatrix) * p;
	gl_Position = (gl_ProjectionMatrix * vec4(eye, 1.0)).xyww;
}
