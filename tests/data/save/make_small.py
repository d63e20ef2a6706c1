#!/usr/bin/env python3
"""Writes small.sav: the saved-game record of a one-room world, laid out field by field from the
record's table (not by the player), for the layout test. User variable ids are placeholders that
the test replaces with the ids of its run."""
import struct

out = bytearray()
def i(v): out.extend(struct.pack('<i', v))
def b(v): i(1 if v else 0)
def r(v): out.extend(struct.pack('<d', v))
def s(t): i(len(t)); out.extend(t)
def value(kind, real, text): i(kind); r(real); s(text)

i(540); i(5); i(0); i(0); i(7); i(3); r(100.0); i(-1); i(0); b(True)
# globals: g = 2
i(440); i(1); i(100000); value(0, 2.0, b''); i(0)
i(1); b(True)
# room record
i(540); s(b'R'); i(640); i(480); i(30); b(False); i(12632256); b(True); s(b'')
i(8)
for _ in range(8):
    b(False); b(False); i(-1); r(0); r(0); b(True); b(True); r(1); r(1); r(0); r(0); i(16777215); r(1)
b(False)
i(8)
for _ in range(8):
    b(False)
    for n in (0, 0, 640, 480, 0, 0, 640, 480): i(n)
    r(0)
    for n in (32, 32, -1, -1, -1): i(n)
# one active instance
i(1)
i(100001); i(-1); r(0); r(1); r(1); r(1); r(0); r(1); i(16777215); i(-1); r(0); b(False)
for v in (16, 32, 16, 32, 16, 32, 0, 0, 0, 270, 0, 0, 0): r(v)
for _ in range(4): i(-100000)
b(True); b(False); b(False); i(0)
for _ in range(12): i(-1)
b(False); b(False)
i(-1); r(0); r(0); r(0); r(1); r(0); i(0); r(0); r(0)
i(-1); r(0); r(1)
s(b'')
i(440); i(1); i(100001); value(1, 0.0, b's'); i(0)
# no deactivated instance, one tile
i(0)
i(1)
r(0); r(0); i(-1); i(0); i(0); i(8); i(8); r(0); i(10000001); r(1); r(1); i(16777215); r(1); b(True)
i(100000); i(10000001)

with open('small.sav', 'wb') as f:
    f.write(out)
