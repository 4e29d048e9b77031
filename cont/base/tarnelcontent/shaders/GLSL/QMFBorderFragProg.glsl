#version 130
// The skirt takes the edge's ground colour and fades out downwards.
in vec4 skirtColour;
in vec2 squareCoord;

uniform sampler2D diffuseTex;

void main() {
	gl_FragColor = vec4(texture(diffuseTex, squareCoord).rgb * 0.6, skirtColour.a);
}
