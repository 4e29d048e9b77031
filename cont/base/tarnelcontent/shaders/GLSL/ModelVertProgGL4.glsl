#version 430 compatibility
// Models of the modern path. Each instance names its object's run of transform
// slots (previous and current object transform, then each piece's previous and
// current one), its model's rest poses and its team; the camera comes from the
// engine's matrix block. Vertices are in their piece's space: the piece's
// transform carries them into the model, the object's into the world. The
// matrix mode swaps the object transform for one static matrix (build icons,
// temporary units; pieces at rest) or for the single world transform a ghost
// keeps (pieces at rest). Clip distances 0 and 1 cut build stages in model
// space, clip distance 2 the water plane in world space.
layout(location = 0) in vec3 pos;
layout(location = 1) in vec3 normal;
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
	mat4 reflectionView;
	mat4 reflectionProj;
	mat4 reflectionViewProj;
	mat4 orthoProj01;
	mat4 mmDrawView;
	mat4 mmDrawProj;
	mat4 mmDrawViewProj;
	mat4 mmDrawIMMView;
	mat4 mmDrawIMMProj;
	mat4 mmDrawIMMViewProj;
	mat4 mmDrawDimView;
	mat4 mmDrawDimProj;
	mat4 mmDrawDimViewProj;
};

layout(std140, binding = 1) uniform UniformParamsBuffer {
	vec3 rndVec3;
	uint renderCaps;
	vec4 timeInfo;
	vec4 viewGeometry;
	vec4 mapSize;
	vec4 mapHeight;
	vec4 fogColor;
	vec4 fogParams;
	vec4 sunDir;
	vec4 sunAmbientModel;
	vec4 sunAmbientMap;
	vec4 sunDiffuseModel;
	vec4 sunDiffuseMap;
	vec4 sunSpecularModel;
	vec4 sunSpecularMap;
	vec4 shadowDensity;
	vec4 windInfo;
	vec2 mouseScreenPos;
	uint mouseStatus;
	uint mouseUnused;
	vec4 mouseWorldPos;
	vec4 teamColor[2048];
};

struct Transform {
	vec4 quat;
	vec4 trans;
};
layout(std430, binding = 0) readonly buffer TransformBuffer {
	Transform transforms[];
};

uniform int cameraMode;
uniform int matrixMode;
uniform mat4 staticModelMatrix = mat4(1.0);
uniform vec4 clipPlane0 = vec4(0.0, 0.0, 0.0, 1.0);
uniform vec4 clipPlane1 = vec4(0.0, 0.0, 0.0, 1.0);
uniform vec4 clipPlane2 = vec4(0.0, 0.0, 0.0, 1.0);

out vec3 worldPos;
out vec3 worldNormal;
out vec2 texCoord;
out vec4 shadowCoord;
flat out vec4 instanceTeamColor;

out float gl_ClipDistance[3];

vec3 Rotate(vec4 q, vec3 v) {
	return cross(q.xyz, v) * (2.0 * q.w) + v * (q.w * q.w - dot(q.xyz, q.xyz)) + q.xyz * (2.0 * dot(q.xyz, v));
}

vec3 Apply(Transform t, vec3 p) {
	return Rotate(t.quat, p * t.trans.w) + t.trans.xyz;
}

// Between two simulation frames: the rotations blended along the shorter way.
Transform Blend(Transform a, Transform b, float f) {
	vec4 qa = (dot(a.quat, b.quat) < 0.0) ? -a.quat : a.quat;
	vec4 q = mix(qa, b.quat, f);
	float len = length(q);
	return Transform((len > 0.0) ? (q / len) : b.quat, mix(a.trans, b.trans, f));
}

void main() {
	uint bone = (bonesInfo.x & 0xFFu) | ((bonesInfo.z & 0xFFu) << 8);
	float f = clamp(timeInfo.w, 0.0, 1.0);

	vec3 modelPos;
	vec3 modelNormal;
	vec4 wp;
	vec3 wn;
	if (matrixMode == MATMODE_STATIC || matrixMode == MATMODE_ARRAY) {
		Transform piece = transforms[instData.w + bone];
		modelPos = Apply(piece, pos);
		modelNormal = Rotate(piece.quat, normal);
		if (matrixMode == MATMODE_STATIC) {
			wp = staticModelMatrix * vec4(modelPos, 1.0);
			wn = mat3(staticModelMatrix) * modelNormal;
		} else {
			Transform world = transforms[instData.x];
			wp = vec4(Apply(world, modelPos), 1.0);
			wn = Rotate(world.quat, modelNormal);
		}
	} else {
		Transform object = Blend(transforms[instData.x], transforms[instData.x + 1u], f);
		Transform piece = Blend(transforms[instData.x + 2u + 2u * bone], transforms[instData.x + 3u + 2u * bone], f);
		modelPos = Apply(piece, pos);
		modelNormal = Rotate(piece.quat, normal);
		wp = vec4(Apply(object, modelPos), 1.0);
		wn = Rotate(object.quat, modelNormal);
	}

	worldPos = wp.xyz;
	worldNormal = wn;
	texCoord = texCoords.xy;
	// the shadow view leaves the map's centre at xy 0 and its depth in 0..1
	shadowCoord = shadowView * wp;
	shadowCoord.xy += vec2(0.5);
	instanceTeamColor = teamColor[instData.z & 0xFFFFu];

	gl_ClipDistance[0] = dot(clipPlane0, vec4(modelPos, 1.0));
	gl_ClipDistance[1] = dot(clipPlane1, vec4(modelPos, 1.0));
	gl_ClipDistance[2] = dot(clipPlane2, wp);

	gl_Position = ((cameraMode == 1) ? reflectionViewProj : cameraViewProj) * wp;
}
