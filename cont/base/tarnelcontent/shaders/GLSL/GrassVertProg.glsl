#version 130
// Grass turfs. Blades (DISTANCE_NEAR, SHADOW_GEN) come as geometry in the turf's
// frame: the model-view matrix places the turf, the projection matrix holds
// projection times view. Billboards (DISTANCE_FAR) come as four copies of the
// turf's ground position; the normal carries the corner offset in x and y and
// the opacity in z, and the quad is turned to face the camera here.
uniform vec2 mapSizePO2;
uniform vec2 mapSize;
uniform float frame;
uniform vec3 windSpeed;
uniform vec3 camPos;
uniform vec3 camDir;
uniform vec3 camUp;
uniform vec3 camRight;
uniform mat4 shadowMatrix;
uniform vec4 shadowParams;

out vec2 bladeUV;
out vec2 grassShadingUV;
out vec2 mapUV;
out vec4 shadowPos;
out vec3 worldNormal;
out vec3 viewDir;
out float opacity;

void main() {
#ifdef DISTANCE_FAR
	vec4 worldPos = gl_Vertex;
	vec3 toCam = camPos - worldPos.xyz;
	// sixteen views six degrees apart, from the side (0) to straight above (15)
	float elevation = degrees(asin(clamp(normalize(toCam).y, 0.0, 1.0)));
	float view = clamp(floor(elevation / 6.0 + 0.5), 0.0, 15.0);
	worldPos.xyz += camRight * gl_Normal.x + camUp * gl_Normal.y;
	bladeUV = vec2(gl_MultiTexCoord0.s + view * 0.0625, gl_MultiTexCoord0.t);
	worldNormal = vec3(0.0, 1.0, 0.0);
	opacity = gl_Normal.z;
#else
	vec4 worldPos = gl_ModelViewMatrix * gl_Vertex;
	// tips sway with the wind, roots stay put
	float sway = gl_MultiTexCoord0.t * gl_MultiTexCoord0.t;
	float phase = frame * 0.05 + dot(worldPos.xz, vec2(0.013, 0.011));
	worldPos.xz += windSpeed.xz * (sway * 0.25 * sin(phase));
	worldNormal = normalize(mat3(gl_ModelViewMatrix) * gl_Normal);
	bladeUV = gl_MultiTexCoord0.st;
	opacity = 1.0;
#endif
	grassShadingUV = worldPos.xz * mapSize;
	mapUV = worldPos.xz * mapSizePO2;
	shadowPos = shadowMatrix * worldPos;
	shadowPos.xyz = shadowPos.xyz * 0.5 + vec3(shadowParams.xy, 0.5) * shadowPos.w;
	viewDir = camPos - worldPos.xyz;
	gl_FogFragCoord = length(viewDir);
	gl_Position = gl_ProjectionMatrix * worldPos;
}
