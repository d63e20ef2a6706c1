#!/usr/bin/env python3
"""Writes a one-room game that plays a tone stored in a compressed format, for the browser test.

    make_sound_game.py FORMAT FOLDER      FORMAT: ogg, opus, flac or mp3

The tone is encoded with the machine's libsndfile (the library the player decodes with, through
ctypes), so the fixture needs no encoder program and no stored binary."""
import ctypes
import ctypes.util
import json
import math
import os
import sys

# libsndfile's major format and codec, and the rate the codec takes.
FORMATS = {
    "ogg": (0x200000, 0x0060, 44100),   # OGG Vorbis
    "opus": (0x200000, 0x0064, 48000),  # OGG Opus
    "flac": (0x170000, 0x0002, 44100),  # FLAC, 16-bit
    "mp3": (0x230000, 0x0082, 44100),   # MPEG layer III
}
SFM_WRITE = 0x20


class SfInfo(ctypes.Structure):
    _fields_ = [("frames", ctypes.c_int64), ("samplerate", ctypes.c_int), ("channels", ctypes.c_int),
                ("format", ctypes.c_int), ("sections", ctypes.c_int), ("seekable", ctypes.c_int)]


def write_tone(path, kind):
    major, codec, rate = FORMATS[kind]
    lib = ctypes.CDLL(ctypes.util.find_library("sndfile") or "libsndfile.so.1")
    lib.sf_open.restype = ctypes.c_void_p
    lib.sf_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(SfInfo)]
    lib.sf_writef_short.restype = ctypes.c_int64
    lib.sf_writef_short.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_short), ctypes.c_int64]
    lib.sf_close.argtypes = [ctypes.c_void_p]
    lib.sf_strerror.restype = ctypes.c_char_p
    lib.sf_strerror.argtypes = [ctypes.c_void_p]
    info = SfInfo(samplerate=rate, channels=1, format=major | codec)
    f = lib.sf_open(path.encode(), SFM_WRITE, ctypes.byref(info))
    if not f:
        sys.exit("cannot write %s: %s" % (path, lib.sf_strerror(None).decode()))
    # Two seconds of a 440 Hz tone at half scale.
    frames = rate * 2
    pcm = (ctypes.c_short * frames)(*(int(16000 * math.sin(2 * math.pi * 440 * i / rate)) for i in range(frames)))
    written = lib.sf_writef_short(f, pcm, frames)
    lib.sf_close(f)
    if written != frames:
        sys.exit("wrote %d of %d frames to %s" % (written, frames, path))


def main():
    kind, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    name = "tone.%s" % ("ogg" if kind == "opus" else kind)
    write_tone(os.path.join(folder, name), kind)
    game = {
        "sounds": [{"name": "snd_tone", "file": name}],
        "objects": [{"name": "obj_play", "events": {
            "create": [{"code": "sound_play(snd_tone);"}],
        }}],
        "rooms": [{"name": "room_only", "caption": "Tone", "width": 64, "height": 48,
                   "instances": [{"object": "obj_play"}]}],
    }
    with open(os.path.join(folder, "game.json"), "w") as out:
        json.dump(game, out, indent=1)


main()
