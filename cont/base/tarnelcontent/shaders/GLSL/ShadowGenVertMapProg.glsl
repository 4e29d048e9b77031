// The terrain as a shadow caster: the mesh drawers deliver flat patch-local
// vertices, the patch ("texSquare") places them and the height map lifts them;
// the border skirt's lower row (y < 0) hangs down to "borderMinHeight". As for
// every caster, the view's centre moves to the unit square's (0.5, 0.5).
in vec3 vertexPos;

uniform ivec2 texSquare;
uniform sampler2D heightMapTex;
uniform vec4 mapSize;
uniform float borderMinHeight;

out vec2 texCoord;

void main() {
	vec2 xz = vec2(texSquare) * 1024.0 + vertexPos.xz;
	// corner heights sit at texel centres, one texel per 8 world units
	vec2 hmSize = vec2(textureSize(heightMapTex, 0));
	float h = texture(heightMapTex, (xz / 8.0 + 0.5) / hmSize).r;
	float y = (vertexPos.y < 0.0) ? borderMinHeight : h;

	texCoord = xz * mapSize.zw;
	vec4 lightPos = gl_ModelViewMatrix * vec4(xz.x, y, xz.y, 1.0);
	lightPos.xy += vec2(0.5);
	gl_Position = gl_ProjectionMatrix * lightPos;
}
