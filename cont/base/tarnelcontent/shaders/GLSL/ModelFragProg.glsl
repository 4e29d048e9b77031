#version 130
// Models of the legacy path: the first texture's colour blended towards the team
// colour by its alpha, lit by the sun, darkened where the shadow map says the sun
// is hidden, then blended towards the nano colour by its alpha. The second
// texture's green channel scales the highlight. The deferred variant writes the
// geometry buffer instead of a colour.
uniform sampler2D diffuseTex;
uniform sampler2D shadingTex;
uniform sampler2DShadow shadowTex;
uniform sampler2D shadowColorTex;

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
	vec3 h = normalize(l + normalize(cameraPos - worldPos));
	float highlight = pow(max(dot(n, h), 0.0), 16.0) * extra.g;
	vec3 colour = base * (sunAmbient + sunDiffuse * max(dot(n, l), 0.0) * lit) + sunSpecular * highlight * lit;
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
