#version 130
// The bump-mapped water's colour: a normal from the (re-tiled) normal map bends
// the mirror image and the copy of the screen behind the surface; fresnel mixes
// them, the sun adds its highlight, caustics light the shallow ground, and near a
// coast the blurred coast map drives shore waves with foam. The definition block
// the engine prepends carries the options and the map's water values.
uniform sampler2D normalmap;
uniform sampler2D heightmap;
uniform sampler2D caustic;
uniform sampler2D foam;
uniform sampler2D reflection;
uniform sampler2D refraction;
uniform sampler2D coastmap;
uniform sampler2D depthmap;
uniform sampler2D waverand;
#ifdef opt_shadows
uniform sampler2DShadow shadowmap;
#else
uniform sampler2D shadowmap;
#endif
uniform sampler2D infotex;
uniform sampler2D shadowColorTex;

uniform vec3 eyePos;
uniform float frame;

in vec3 worldPos;
in vec4 waveCoords;
in vec2 mapCoords;
in vec4 shadowPos;

out vec4 fragColor;

vec3 NormalAt(vec2 uv) {
	vec3 c = texture(normalmap, uv).rgb * 2.0 - 1.0;
	// x and z along the plane, the blue channel up
	return vec3(c.r, c.b, c.g);
}

float LinearDepth(float d) {
	float ndc = d * 2.0 - 1.0;
	return gl_ProjectionMatrix[3][2] / (-ndc - gl_ProjectionMatrix[2][2]);
}

void main() {
	vec2 screenUV = (gl_FragCoord.xy - ViewPos) * ScreenInverse;
	vec2 screenTexUV = (gl_FragCoord.xy - ViewPos) * ScreenTextureSizeInverse;
	bool onMap = all(greaterThanEqual(mapCoords, vec2(0.0))) && all(lessThanEqual(mapCoords, vec2(1.0)));

	vec3 n = NormalAt(waveCoords.xy) + NormalAt(waveCoords.zw) * PerlinAmp;
	n = normalize(vec3(n.x, max(n.y, 0.1) * PerlinStartFreq * 0.25, n.z));

	vec3 eyeDir = normalize(eyePos - worldPos);
	float fresnel = FresnelMin + (FresnelMax - FresnelMin) * pow(1.0 - clamp(dot(n, eyeDir), 0.0, 1.0), FresnelPower);

	// the depth of water between the surface and the ground behind it, in world units
	float waterDepth = 40.0;
#ifdef opt_depth
	float groundDepth = LinearDepth(texture(depthmap, screenTexUV).r);
	float surfaceDepth = LinearDepth(gl_FragCoord.z);
	waterDepth = max(surfaceDepth - groundDepth, 0.0);
#endif
	if (!onMap)
		waterDepth = 1000.0;
	float shallow = 1.0 - clamp(waterDepth / 60.0, 0.0, 1.0);

	vec3 below = SurfaceColor.rgb;
#ifdef opt_refraction
	vec2 bend = n.xz * 0.02 * (1.0 - shallow * 0.5);
	below = texture(refraction, clamp(screenTexUV + bend * ScreenTextureSizeInverse / ScreenInverse, 0.0, 1.0)).rgb;
	vec3 caust = texture(caustic, worldPos.xz / CausticsResolution).rgb;
	below += caust * CausticsStrength * shallow;
	below = mix(below, SurfaceColor.rgb, clamp(waterDepth / 120.0, 0.0, 1.0) * SurfaceColor.a);
#else
	if (onMap)
		below = mix(texture(heightmap, worldPos.xz * ShadingPlane.xy).rgb, SurfaceColor.rgb, 0.6);
#endif
#ifdef opt_endlessocean
	if (!onMap)
		below = PlaneColor.rgb;
#endif

	vec3 mirrored = SurfaceColor.rgb * 2.0;
#ifdef opt_reflection
	vec2 reflUV = vec2(screenUV.x, 1.0 - screenUV.y) + n.xz * 0.03 * ReflDistortion;
#ifdef opt_blurreflection
	vec2 blurStep = BlurBase * pow(clamp(length(eyePos - worldPos) / 2000.0, 0.0, 1.0), BlurExponent);
	mirrored = (texture(reflection, reflUV).rgb * 2.0 + texture(reflection, reflUV + blurStep).rgb +
	            texture(reflection, reflUV - blurStep).rgb) * 0.25;
#else
	mirrored = texture(reflection, clamp(reflUV, 0.0, 1.0)).rgb;
#endif
#endif

	float shadow = 1.0;
#ifdef opt_shadows
	shadow = mix(1.0, shadow2DProj(shadowmap, shadowPos).r, shadowDensity);
#endif
	// the water body is lit by the sun and the sky; the mirror image and the highlight carry their own light
	float lambert = max(dot(n, SunDir), 0.0) * shadow;
	below *= clamp(AmbientFactor * 0.5 + DiffuseColor * (DiffuseFactor / 15.0) * 0.5 * lambert, 0.0, 1.5);
	vec3 colour = mix(below, mirrored * mix(vec3(1.0), SurfaceColor.rgb * 2.5, 0.4), fresnel);
	vec3 halfDir = normalize(SunDir + eyeDir);
	float spec = pow(max(dot(n, halfDir), 0.0), SpecularPower) * SpecularFactor;
	colour += SpecularColor * spec * shadow;

	float alpha = 1.0;
#ifndef opt_refraction
	alpha = clamp(SurfaceColor.a + fresnel * 0.5 + (1.0 - shallow) * 0.3, 0.0, 1.0);
#endif

#ifdef opt_shorewaves
	if (onMap) {
		vec3 coast = textureLod(coastmap, mapCoords, 0.0).rgb;
		// g: land spread out by the blur, so it grows towards the shore; b: the depth, 1 on the shore
		float nearShore = clamp(coast.g * 1.6, 0.0, 1.0) * (1.0 - coast.r);
		float rnd = texture(waverand, worldPos.xz * 0.002 + vec2(frame * 3.0, 0.0)).r;
		float phase = coast.g * 60.0 * WaveLength - frame * 6000.0 + rnd * WaveOffsetFactor * 6.0;
		float crest = pow(max(sin(phase), 0.0), 6.0) * nearShore;
		vec3 foamCol = texture(foam, worldPos.xz * 0.004 + n.xz * WaveFoamDistortion).rgb;
		float foamAmount = clamp((crest + nearShore * nearShore * 0.5) * WaveFoamIntensity * 2.0, 0.0, 1.0);
		colour = mix(colour, foamCol, foamAmount * coast.b);
		alpha = max(alpha, foamAmount);
		alpha *= 1.0 - coast.r;
	}
#endif

#ifdef opt_infotex
	if (onMap)
		colour += (texture(infotex, mapCoords).rgb - 0.5) * 0.5;
#endif
	fragColor = vec4(clamp(colour, 0.0, 1.0), alpha);
}
