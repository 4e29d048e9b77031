#version 130
// Grass turfs: the blade or billboard texel, tinted by the map's grass shading
// texture, lit by the sun and the ambient light, darkened in shadow, tinted by
// the info texture and fogged. The shadow program only cuts the blade's outline.
uniform sampler2D bladeTex;
uniform sampler2D grassShadingTex;
uniform sampler2D shadingTex;
uniform sampler2D infoMap;
uniform sampler2DShadow shadowMap;
uniform samplerCube specularTex;
uniform sampler2D shadowColorTex;

uniform float infoTexIntensityMul;
uniform float groundShadowDensity;
uniform vec3 ambientLightColor;
uniform vec3 diffuseLightColor;
uniform vec3 specularLightColor;
uniform vec3 sunDir;

in vec2 bladeUV;
in vec2 grassShadingUV;
in vec2 mapUV;
in vec4 shadowPos;
in vec3 worldNormal;
in vec3 viewDir;
in float opacity;

void main() {
	vec4 texel = texture(bladeTex, bladeUV);
#ifdef SHADOW_GEN
	if (texel.a < 0.5)
		discard;
	gl_FragColor = vec4(1.0);
#else
	vec3 n = normalize(worldNormal);
	// thin blades are lit from either side
	float diffuse = abs(dot(n, sunDir));
	float shadow = 1.0;
#ifdef HAVE_SHADOWS
	float depth = shadow2DProj(shadowMap, shadowPos).r;
	vec3 shadowTint = texture(shadowColorTex, shadowPos.xy / shadowPos.w).rgb;
	shadow = mix(1.0, depth, groundShadowDensity);
	diffuse *= shadow;
	diffuse *= dot(shadowTint, vec3(0.3333));
#endif
	vec3 shade = texture(grassShadingTex, grassShadingUV).rgb;
	vec3 ground = texture(shadingTex, mapUV).rgb;
	vec3 light = ambientLightColor + diffuseLightColor * diffuse;
	vec3 color = texel.rgb * shade * light * 2.0;
	color = mix(color, color * ground * 2.0, 0.25);

#ifdef DISTANCE_NEAR
	vec3 r = reflect(-normalize(viewDir), n);
	color += textureCube(specularTex, r).rgb * specularLightColor * (0.05 * shadow);
#endif
#ifdef HAVE_INFOTEX
	color += (texture(infoMap, mapUV).rgb - 0.5) * infoTexIntensityMul;
#endif

	float fog = clamp((gl_Fog.end - gl_FogFragCoord) * gl_Fog.scale, 0.0, 1.0);
	color = mix(gl_Fog.color.rgb, color, fog);

#ifdef DISTANCE_NEAR
	gl_FragColor = vec4(color, 1.0);
#else
	gl_FragColor = vec4(color, texel.a * opacity);
#endif
#endif
}
