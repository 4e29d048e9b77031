#version 430 core
// Models of the modern path as shadow casters: the per-instance transform and the
// shared matrix block give the shadow camera's drawing transform, whose view
// leaves the centre at xy 0 where the projection expects (0.5, 0.5).
layout(location = 0) in vec3 pos;
layout(location = 4) in vec2 uv;
layout(location = 6) in uvec2 bonesInfo;
layout(location = 7) in uvec4 instData;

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
	mat4 reflectionView;
	mat4 reflectionProj;
	mat4 reflectionViewProj;
	mat4 orthoProj01;
	mat4 mmDrawView;
	mat4 mmDrawProj;
	mat4 mmDrawViewProj;
};

layout(std140, binding = 0) readonly buffer TransformBuffer {
	mat4 transforms[];
};

out vec2 texCoord;

void main() {
	// the object's transform, then its piece's, as the instance data index them
	mat4 objectMat = transforms[instData.x];
	mat4 pieceMat = transforms[instData.x + 1u + (bonesInfo.x & 0xFFu)];
	texCoord = uv;
	vec4 lightPos = shadowView * objectMat * pieceMat * vec4(pos, 1.0);
	lightPos.xy += vec2(0.5);
	gl_Position = shadowProj * lightPos;
}
