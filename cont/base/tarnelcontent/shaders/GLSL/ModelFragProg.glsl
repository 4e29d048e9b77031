#version 130
// Models of the legacy path: the first texture's colour blended towards the team
// colour by its alpha, lit by the sun, darkened where the shadow map says the sun
// is hidden, then blended towards the nano colour by its alpha. The second
// texture's green channel scales the highlight and the specular cube map's light,
// its blue channel the environment's reflection. The dynamic model lights (fixed-
// function lights from BASE_DYNAMIC_MODEL_LIGHT on, in world space) add their
// colours, fading out linearly to their radius (sent as the constant
// attenuation) and within their spot cone. The deferred variant writes the
// geometry buffer instead of a colour.
uniform sampler2D diffuseTex;
uniform sampler2D shadingTex;
uniform sampler2DShadow shadowTex;
uniform sampler2D shadowColorTex;
uniform samplerCube reflectTex;
uniform samplerCube specularTex;

uniform vec3 sunDir;
uniform vec3 cameraPos;
uniform vec3 sunAmbient;
uniform vec3 sunDiffuse;
uniform vec3 sunSpecular;
uniform float shadowDensity;
uniform vec4 teamColor;
uniform vec4 nanoColor;

in vec3 worldPos;
in vec3 worldNormal;
in vec2 texCoord;
in vec4 shadowCoord;

vec3 DynamicLights(vec3 n, vec3 base, vec3 v) {
	vec3 sum = vec3(0.0);
#if MAX_DYNAMIC_MODEL_LIGHTS > 0
	for (int i = 0; i < MAX_DYNAMIC_MODEL_LIGHTS; i++) {
		gl_LightSourceParameters light = gl_LightSource[BASE_DYNAMIC_MODEL_LIGHT + i];
		vec3 toLight = light.position.xyz - worldPos * light.position.w;
		float dist = length(toLight);
		vec3 l = (dist > 0.0) ? toLight / dist : vec3(0.0, 1.0, 0.0);
		float radius = light.constantAttenuation;
		float fade = (light.position.w == 0.0) ? 1.0 : clamp(1.0 - dist / max(radius, 1e-4), 0.0, 1.0);
		if (light.spotCutoff < 180.0 && dot(-l, normalize(light.spotDirection)) < light.spotCosCutoff)
			fade = 0.0;
		vec3 h = normalize(l + v);
		sum += (light.ambient.rgb + light.diffuse.rgb * max(dot(n, l), 0.0)) * base * fade;
		sum += light.specular.rgb * pow(max(dot(n, h), 0.0), 16.0) * fade;
	}
#endif
	return sum;
}

void main() {
	vec4 diffuse = texture(diffuseTex, texCoord);
	vec4 extra = texture(shadingTex, texCoord);
	vec3 n = normalize(gl_FrontFacing ? worldNormal : -worldNormal);
	vec3 l = normalize(sunDir);

	float lit = 1.0;
#if USE_SHADOWS == 1
	float visible = texture(shadowTex, shadowCoord.xyz);
	lit = mix(1.0, visible, shadowDensity);
#endif

	vec3 base = mix(diffuse.rgb, teamColor.rgb, diffuse.a);
	vec3 v = normalize(cameraPos - worldPos);
	vec3 h = normalize(l + v);
	vec3 r = reflect(-v, n);
	float highlight = pow(max(dot(n, h), 0.0), 16.0) * extra.g;
	vec3 colour = base * (sunAmbient + sunDiffuse * max(dot(n, l), 0.0) * lit) + sunSpecular * highlight * lit;
	colour += texture(specularTex, r).rgb * extra.g * lit + texture(reflectTex, r).rgb * extra.b;
	colour += DynamicLights(n, base, v);
	colour = mix(colour, nanoColor.rgb, nanoColor.a);

#if DEFERRED_MODE == 1
	gl_FragData[GBUFFER_NORMTEX_IDX] = vec4(n * 0.5 + 0.5, 1.0);
	gl_FragData[GBUFFER_DIFFTEX_IDX] = vec4(base, teamColor.a);
	gl_FragData[GBUFFER_SPECTEX_IDX] = vec4(sunSpecular * extra.g, 1.0);
	gl_FragData[GBUFFER_EMITTEX_IDX] = vec4(0.0, 0.0, 0.0, 1.0);
	gl_FragData[GBUFFER_MISCTEX_IDX] = vec4(lit, 0.0, 0.0, 1.0);
#else
	gl_FragColor = vec4(colour, teamColor.a);
#endif
}
