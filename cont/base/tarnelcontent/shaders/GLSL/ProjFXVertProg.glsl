#version 150 compatibility
// Effect particles: atlas quads with a sprite-sheet state, in world space.
in vec3 pos;
in vec3 uvw;
in vec4 uvInfo;
in vec3 aparams;
in vec4 color;

uniform vec4 clipPlane;
uniform vec3 camPos;

out vec4 vCol;
out vec3 vUV;
out float vFogDist;
out float vEyeDepth;

void main() {
	vec2 uv = uvw.xy;
	float frames = aparams.x * aparams.y;
	if (frames > 1.0) {
		// the quad's rectangle holds the whole sheet: pick the frame's cell of it
		vec2 local = (uvw.xy - uvInfo.xy) / max(uvInfo.zw, vec2(1e-6));
		float frame = floor(clamp(aparams.z, 0.0, 0.9999) * frames);
		vec2 cell = vec2(mod(frame, aparams.x), floor(frame / aparams.x));
		uv = uvInfo.xy + (cell + local) / aparams.xy * uvInfo.zw;
	}
	vCol = color;
	vUV = vec3(uv, uvw.z);
	vFogDist = distance(camPos, pos);
	vec4 eyePos = gl_ModelViewMatrix * vec4(pos, 1.0);
	vEyeDepth = -eyePos.z;
	gl_ClipDistance[0] = dot(clipPlane, vec4(pos, 1.0));
	gl_Position = gl_ProjectionMatrix * eyePos;
}
