!!ARBfp1.0
# The detail normals: the eight layers weighed channel by channel (env 0 to 7)
# and summed; x and z lean the surface normal, y is kept for its height.
TEMP s, acc;
MOV acc, {0.0, 0.0, 0.0, 1.0};
TEX s, fragment.texcoord[0], texture[0], 2D;
MAD acc, s, program.env[0], acc;
TEX s, fragment.texcoord[1], texture[1], 2D;
MAD acc, s, program.env[1], acc;
TEX s, fragment.texcoord[2], texture[2], 2D;
MAD acc, s, program.env[2], acc;
TEX s, fragment.texcoord[3], texture[3], 2D;
MAD acc, s, program.env[3], acc;
TEX s, fragment.texcoord[4], texture[4], 2D;
MAD acc, s, program.env[4], acc;
TEX s, fragment.texcoord[5], texture[5], 2D;
MAD acc, s, program.env[5], acc;
TEX s, fragment.texcoord[6], texture[6], 2D;
MAD acc, s, program.env[6], acc;
TEX s, fragment.texcoord[7], texture[7], 2D;
MAD acc, s, program.env[7], acc;
MOV acc.w, 1.0;
MOV result.color, acc;
END
