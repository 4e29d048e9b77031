!!ARBfp1.0
# New heights (unit 0 the old ones, unit 1 the new velocities): moved by the
# velocity and settling slowly back to rest.
TEMP h, v;
TEX h, fragment.texcoord[0], texture[0], 2D;
TEX v, fragment.texcoord[1], texture[1], 2D;
ADD h, h, v;
MUL result.color, h, 0.998;
END
