// Shadow casters drawn through the fixed-function matrices, which hold the shadow
// camera's drawing transform while the shadow map is rendered: models of the
// legacy path and opaque projectiles. The view leaves the map's centre at xy 0;
// the projection expects the unit square, so the centre moves to (0.5, 0.5).
// The alpha mask's coordinates come along for cut-out textures.
out vec2 texCoord;

void main() {
	vec4 lightPos = gl_ModelViewMatrix * gl_Vertex;
	// clip planes (the build stages') apply in the shadow camera's eye space
	gl_ClipVertex = lightPos;
	lightPos.xy += vec2(0.5);
	texCoord = gl_MultiTexCoord0.st;
	gl_Position = gl_ProjectionMatrix * lightPos;
}
