#version 130
// Models of the legacy path. The camera's view and projection sit together on
// the projection stack; the model-view matrix holds the object's transform
// times the piece's, so it carries vertices straight into the world.
uniform mat4 shadowMatrix;

out vec3 worldPos;
out vec3 worldNormal;
out vec2 texCoord;
out vec4 shadowCoord;

void main() {
	vec4 wp = gl_ModelViewMatrix * gl_Vertex;
	worldPos = wp.xyz;
	worldNormal = mat3(gl_ModelViewMatrix) * gl_Normal;
	texCoord = gl_MultiTexCoord0.st;
	// the shadow view leaves the map's centre at xy 0 and its depth in 0..1
	shadowCoord = shadowMatrix * wp;
	shadowCoord.xy += vec2(0.5);
	// the build stages' clip planes were given under the object's matrix: world space here
	gl_ClipVertex = wp;
	gl_Position = gl_ProjectionMatrix * wp;
}
