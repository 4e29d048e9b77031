!!ARBfp1.0
# The surface normal of the new heights from central differences, the x slope
# scaled by env 1 and the z slope by env 0; stored signed in the float texture.
PARAM slopeX = program.env[1];
PARAM slopeZ = program.env[0];
PARAM up = {0.0, 1.0, 0.0, 0.0};
TEMP r, l, u, d, n, len;
TEX r, fragment.texcoord[0], texture[0], 2D;
TEX l, fragment.texcoord[1], texture[1], 2D;
TEX u, fragment.texcoord[2], texture[2], 2D;
TEX d, fragment.texcoord[3], texture[3], 2D;
SUB r, l, r;
SUB u, d, u;
MAD n, r.x, slopeX, up;
MAD n, u.x, slopeZ, n;
DP3 len.x, n, n;
RSQ len.x, len.x;
MUL n.xyz, n, len.x;
MOV n.w, 0.0;
MOV result.color, n;
END
