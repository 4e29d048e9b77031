!!ARBfp1.0
# The dynamic water's colour. The simulated normal (texture 0) with the detail
# normals (texture 6) bends the mirror image (texture 1, projected through the
# reflection camera's axes, env 2 to 5) and the picture under the water (texture
# 3, env 12 to 15); fresnel between env 6's bounds mixes them; the sun (direction
# env 9, colours env 10 and 11) lights the water body and adds a highlight; env 8
# tints what lies under the water and env 7 scales the distortion.
PARAM camPos = program.env[1];
PARAM reflRight = program.env[2];
PARAM reflUp = program.env[3];
PARAM reflProj = program.env[4];
PARAM reflForward = program.env[5];
PARAM fresnel = program.env[6];
PARAM distortion = program.env[7];
PARAM tint = program.env[8];
PARAM sunDir = program.env[9];
PARAM sunDiffuse = program.env[10];
PARAM sunAmbient = program.env[11];
PARAM refrRight = program.env[12];
PARAM refrUp = program.env[13];
PARAM refrProj = program.env[14];
PARAM refrForward = program.env[15];
PARAM shininess = {40.0, 0.0, 0.0, 0.0};
TEMP n, detail, eye, d, t, fr, refl, refr, col, lit, halfway;

TEX n, fragment.texcoord[0], texture[0], 2D;
TEX detail, fragment.texcoord[4], texture[6], 2D;
MAD n.xz, detail.xxzz, 0.5, n.xxzz;
DP3 t.x, n, n;
RSQ t.x, t.x;
MUL n.xyz, n, t.x;

SUB eye, camPos, fragment.texcoord[1];
DP3 t.x, eye, eye;
RSQ t.x, t.x;
MUL eye.xyz, eye, t.x;

# fresnel: min + (max - min) * (1 - n.e)^4
DP3_SAT t.x, n, eye;
SUB t.x, 1.0, t.x;
MUL t.x, t.x, t.x;
MUL t.x, t.x, t.x;
SUB t.y, fresnel.y, fresnel.x;
MAD fr.x, t.x, t.y, fresnel.x;

# the mirror image: this point as the reflection camera (below the water) sees it
MOV t, camPos;
MUL t.y, t.y, -1.0;
SUB d, fragment.texcoord[1], t;
DP3 t.z, d, reflForward;
RCP t.z, t.z;
DP3 t.x, d, reflRight;
DP3 t.y, d, reflUp;
MUL t.xy, t, t.z;
MAD t.xy, t, reflProj, 0.5;
MAD t.xy, n.xzzw, distortion.x, t;
TEX refl, t, texture[1], 2D;

# what lies under the water, as the camera sees it
SUB d, fragment.texcoord[1], camPos;
DP3 t.z, d, refrForward;
RCP t.z, t.z;
DP3 t.x, d, refrRight;
DP3 t.y, d, refrUp;
MUL t.xy, t, t.z;
MAD t.xy, t, refrProj, 0.5;
MAD t.xy, n.xzzw, distortion.x, t;
TEX refr, t, texture[3], 2D;

DP3_SAT lit.x, n, sunDir;
MAD lit, sunDiffuse, lit.x, sunAmbient;
MUL refr, refr, tint;
MUL refr, refr, lit;
LRP col, fr.x, refl, refr;

ADD halfway, sunDir, eye;
DP3 t.x, halfway, halfway;
RSQ t.x, t.x;
MUL halfway.xyz, halfway, t.x;
DP3_SAT t.x, n, halfway;
POW t.x, t.x, shininess.x;
MAD col.xyz, sunDiffuse, t.x, col;
MOV col.w, fragment.color.w;
MOV result.color, col;
END
