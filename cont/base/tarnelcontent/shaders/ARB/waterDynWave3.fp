!!ARBfp1.0
# The height copy: the wave state as it is (height in red).
TEX result.color, fragment.texcoord[0], texture[0], 2D;
END
