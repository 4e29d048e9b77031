#version 430 core
// Models of the modern path as shadow casters. Each instance names its object's
// run of transform slots (previous and current object transform, then each
// piece's previous and current one); the vertex goes through its piece's current
// transform into the model and through the object's into the world, then
// through the shadow camera's drawing transform, whose view leaves the centre at
// xy 0 where the projection expects (0.5, 0.5). Clip distances 0 and 1 cut the
// build stages in model space.
layout(location = 0) in vec3 pos;
layout(location = 4) in vec4 texCoords;
layout(location = 5) in uvec3 bonesInfo;
layout(location = 6) in uvec4 instData;

layout(std140, binding = 0) uniform UniformMatrixBuffer {
	mat4 screenView;
	mat4 screenProj;
	mat4 screenViewProj;
	mat4 cameraView;
	mat4 cameraProj;
	mat4 cameraViewProj;
	mat4 cameraBillboardView;
	mat4 cameraViewInv;
	mat4 cameraProjInv;
	mat4 cameraViewProjInv;
	mat4 shadowView;
	mat4 shadowProj;
	mat4 shadowViewProj;
};

struct Transform {
	vec4 quat;
	vec4 trans;
};
layout(std430, binding = 0) readonly buffer TransformBuffer {
	Transform transforms[];
};

uniform vec4 clipPlane0 = vec4(0.0, 0.0, 0.0, 1.0);
uniform vec4 clipPlane1 = vec4(0.0, 0.0, 0.0, 1.0);

out vec2 texCoord;
out float gl_ClipDistance[2];

vec3 Rotate(vec4 q, vec3 v) {
	return cross(q.xyz, v) * (2.0 * q.w) + v * (q.w * q.w - dot(q.xyz, q.xyz)) + q.xyz * (2.0 * dot(q.xyz, v));
}

vec3 Apply(Transform t, vec3 p) {
	return Rotate(t.quat, p * t.trans.w) + t.trans.xyz;
}

void main() {
	uint bone = (bonesInfo.x & 0xFFu) | ((bonesInfo.z & 0xFFu) << 8);
	vec3 modelPos = Apply(transforms[instData.x + 3u + 2u * bone], pos);
	vec4 worldPos = vec4(Apply(transforms[instData.x + 1u], modelPos), 1.0);
	texCoord = texCoords.xy;
	gl_ClipDistance[0] = dot(clipPlane0, vec4(modelPos, 1.0));
	gl_ClipDistance[1] = dot(clipPlane1, vec4(modelPos, 1.0));
	vec4 lightPos = shadowView * worldPos;
	lightPos.xy += vec2(0.5);
	gl_Position = shadowProj * lightPos;
}
