#!/usr/bin/env bash
# Seeds of the key-binding program: the first byte picks the reader (0 a key
# file, 1 key texts, 2 console lines), the rest is the text.
# Usage: seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT
set -euo pipefail
s="$1/key_bindings_fuzz"
mkdir -p "$s"

printf '\x00%s' '  BIND   Ctrl+q   quit   // leave
bind Any+,,Any+, drawlabel
keysym zoom z
bind zoom zoomin
fakemeta space
unbind q groupadd
unbindkeyset Any+tab
unbindaction screenshot
keyload other.txt
keyload uikeys.txt
keydebug 1
bind Alt+ctrl+a,Alt+ctrl+a chatswitchally
bind sc_0x004 fire
unbindall' >"$s/key-file"
printf '\x00%s' 'keyload other.txt
bind a x
keyreload' >"$s/nested"
printf '\x01%s' 'Ctrl+,
,
Any+,,Any+,
0xzz
0x80000000
sc_0x1ffffffff
up+a
nokey,,,,,,,,,,,,,,,,,,,,a
shift+ctrl+a
'"'"'a'"'"'
Ctrl+' >"$s/key-texts"
printf '\x02%s' 'bind Ctrl+q quit // note
keysave
keysave ../outside.txt
keysave /tmp/absolute.txt
keysyms
keycodes
commands
unbindall
keyreload
fakemeta sc_space
keydebug' >"$s/console-lines"

# Seeds of the command menu's readers: the first byte picks the reader (0 the
# colour text, 1 the layout text, 2 a Lua layout answer: page byte, columns and
# rows as 16-bit numbers, then entries of a kind byte and a 16-bit index).
m="$1/command_menu_config_fuzz"
mkdir -p "$m"
printf '\x00%s' 'move 1 0 0      // opaque red
MOVE 0 0 1 0.5
attack 1 0
stipplepattern 0xf0f0
stipplefactor 010
usequeueicons yes
queuedlinewidth 2.5
queuedblendsrc src_color
queuedblenddst one_minus_src_alpha
selectedblendsrc SRC_ALPHA_SATURATE
rangeinterceptoroff 0 0 0 nan
restartalpha
' >"$m/colours"
printf '\x01%s' 'xicons 3   // three columns
yicons 4
xiconsize 0.05
iconborder -1
deadiconslot d2
prevpageslot a0
nextpageslot B0
fillorder a1 a2 b1 b2 c0 c1 c2 d0 d1 a0 b0 d2
selectgaps 0
framealpha 0.5
' >"$m/layout"
printf '\x01%s' 'xicons 1000000
yicons 1000000
fillorder a0 a0
prevpageslot none
nextpageslot none' >"$m/huge-layout"
# page 1, 3x2 icons, remove 1, rename 2, a button at 7 for command 0, one custom command
printf '\x02\x01\x03\x00\x02\x00\x00\x01\x00\x02\x02\x00\x04\x00\x00\x07\x00\x00\x00\x05\x00\x00' >"$m/lua-layout"

# Seeds of the cursor program: the first byte picks the image format (0 png,
# 1 tga, 2 bmp), then the frame list text, a zero byte and the image.
c="$1/mouse_cursor_frames_fuzz"
mkdir -p "$c"
png=89504e470d0a1a0a0000000d4948445200000004000000040806000000a9f19e7e0000001249444154789c63f8cfc0f01f1933902e00003c401fe1e08177b40000000049454e44ae426082
tga=0000020000000000000000000300050020280000ffff0000ffff0000ffff0000ffff0000ffff0000ffff0000ffff0000ffff0000ffff0000ffff0000ffff0000ffff0000ffff0000ffff0000ffff
bmp=424d660000000000000036000000280000000500000003000000010018000000000030000000130b0000130b00000000000000000000fc5454fc5454fc5454fc5454fc545400fc5454fc5454fc5454fc5454fc545400fc5454fc5454fc5454fc5454fc545400
{ printf '\x00%s\x00' 'frame anims/a.png 0.2
frame anims/a.png
FRAME anims/a.png -1 // again
hotspot topleft
hotspot middle
lastframe 3
bogus word'; printf '%b' "$(echo "$png" | sed 's/../\\x&/g')"; } >"$c/list-png"
{ printf '\x01%s\x00' 'lastframe 2'; printf '%b' "$(echo "$tga" | sed 's/../\\x&/g')"; } >"$c/numbered-tga"
{ printf '\x02%s\x00' 'frame anims/a.bmp nan
frame anims/missing.bmp 1'; printf '%b' "$(echo "$bmp" | sed 's/../\\x&/g')"; } >"$c/list-bmp"
