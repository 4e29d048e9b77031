#version 140
// The engine's debug shapes by instances: a unit mesh placed by its object's matrix
// (three rows in a buffer texture), then its own offset, scale and quarter turn; or,
// for markers, a sphere of a whole radius at a world position.
in vec3 vertexPos;
in vec3 instOffset;
in uint instObject;
in vec3 instScale;
in uint instCode;

uniform mat4 viewProjMat;
uniform samplerBuffer objectRows;
uniform vec4 palette[160];
uniform int markers;

flat out vec4 meshColor;

void main() {
	meshColor = palette[instCode & 255u];
	if (markers != 0) {
		gl_Position = viewProjMat * vec4(instOffset + vertexPos * float((instCode >> 8) & 255u), 1.0);
		return;
	}
	int row = int(instObject) * 3;
	mat4 rows = mat4(texelFetch(objectRows, row), texelFetch(objectRows, row + 1), texelFetch(objectRows, row + 2),
	                 vec4(0.0, 0.0, 0.0, 1.0));
	// The placement as the one-shape calls take it whole: the object's matrix translated
	// by the offset, its axes scaled, then turned so that the mesh's z axis lies on x (1)
	// or y (2).
	mat4 object = transpose(rows);
	mat4 world = mat4(object[0] * instScale.x, object[1] * instScale.y, object[2] * instScale.z,
	                  object[3] + (object[0] * instOffset.x + object[1] * instOffset.y + object[2] * instOffset.z));
	uint turn = (instCode >> 8) & 255u;
	if (turn == 1u)
		world = mat4(-world[2], world[1], world[0], world[3]);
	else if (turn == 2u)
		world = mat4(world[0], -world[2], world[1], world[3]);
	gl_Position = viewProjMat * world * vec4(vertexPos, 1.0);
}
