#!/usr/bin/env python3
"""Writes demo.mid: "Twinkle, Twinkle, Little Star" (words Jane Taylor, 1806;
traditional melody; both in the public domain) as a format-0 karaoke song
with a melody on channel 1, piano and bass accompaniment on channels 2 and 3,
syllable-synchronised lyric events with the title header, and XF chord events.

Plain python3, no packages: python3 resources/make_demo.py
"""

import os
import struct

TPQ = 480
BAR = 4 * TPQ
START = BAR  # the song begins in bar 2; bar 1 holds the title header

# XF chord root bytes (accidental nibble 3 = natural) and chord types.
ROOT = {"C": 0x31, "D": 0x32, "E": 0x33, "F": 0x34, "G": 0x35, "A": 0x36, "B": 0x37}
TYPE = {"": 0, "m": 8, "7": 19}
CHORD_NOTES = {"C": [60, 64, 67], "F": [60, 65, 69], "G": [59, 62, 67], "G7": [59, 65, 67],
               "Am": [60, 64, 69]}
BASS_NOTE = {"C": 36, "F": 41, "G": 43, "G7": 43, "Am": 45}

C4, D4, E4, F4, G4, A4 = 60, 62, 64, 65, 67, 69

# One phrase per lyric line: (note, quarters, syllable); a trailing space ends a word.
PHRASES = [
    [(C4, 1, "Twin"), (C4, 1, "kle "), (G4, 1, "twin"), (G4, 1, "kle "), (A4, 1, "lit"),
     (A4, 1, "tle "), (G4, 2, "star")],
    [(F4, 1, "How "), (F4, 1, "I "), (E4, 1, "won"), (E4, 1, "der "), (D4, 1, "what "),
     (D4, 1, "you "), (C4, 2, "are")],
    [(G4, 1, "Up "), (G4, 1, "a"), (F4, 1, "bove "), (F4, 1, "the "), (E4, 1, "world "),
     (E4, 1, "so "), (D4, 2, "high")],
    [(G4, 1, "Like "), (G4, 1, "a "), (F4, 1, "dia"), (F4, 1, "mond "), (E4, 1, "in "),
     (E4, 1, "the "), (D4, 2, "sky")],
]
PHRASES += [PHRASES[0], PHRASES[1]]

# Two chords per bar, a bar pair per phrase.
CHORDS = [
    ["C", "C", "F", "C"],
    ["F", "C", "G7", "C"],
    ["C", "F", "C", "G"],
    ["C", "F", "C", "G"],
    ["C", "C", "F", "C"],
    ["F", "C", "G7", "C"],
]


def varlen(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def meta(kind, data):
    return bytes([0xFF, kind]) + varlen(len(data)) + data


def xf_chord(name):
    root, suffix = name[0], name[1:]
    return meta(0x7F, bytes([0x43, 0x7B, 0x01, ROOT[root], TYPE[suffix], 0x7F, 0x7F]))


def lyric(text):
    return meta(0x05, text.encode("cp1252"))


def build_events():
    events = []  # (tick, order, bytes); order keeps metas before notes at one tick

    def add(tick, data, order=1):
        events.append((tick, order, data))

    add(0, meta(0x03, b"Twinkle, Twinkle, Little Star"), 0)
    add(0, meta(0x51, struct.pack(">I", 600000)[1:]), 0)  # 100 bpm
    add(0, meta(0x58, bytes([4, 2, 24, 8])), 0)
    add(0, meta(0x59, bytes([0, 0])), 0)
    add(0, bytes([0xC0, 73]), 0)  # flute sings the melody
    add(0, bytes([0xC1, 0]), 0)   # piano
    add(0, bytes([0xC2, 32]), 0)  # acoustic bass
    add(0, bytes([0xB0, 7, 110]), 0)
    add(0, bytes([0xB1, 7, 80]), 0)
    add(0, bytes([0xB2, 7, 95]), 0)

    # Title header: title, line break, author, line break.
    add(108, lyric("Twinkle, Twinkle, Little Star"), 0)
    add(112, lyric("\r"), 0)
    add(116, lyric("Jane Taylor"), 0)
    add(120, lyric("\r"), 0)

    tick = START
    for phrase in PHRASES:
        for i, (note, quarters, text) in enumerate(phrase):
            last = i == len(phrase) - 1
            add(tick, lyric(text + ("\r" if last else "")), 0)
            length = quarters * TPQ
            add(tick, bytes([0x90, note, 100]))
            add(tick + length - 20, bytes([0x80, note, 0]), 0)
            tick += length

    for p, bar_chords in enumerate(CHORDS):
        for h, name in enumerate(bar_chords):
            at = START + p * 2 * BAR + h * 2 * TPQ
            add(at, xf_chord(name), 0)
            for n in CHORD_NOTES[name]:
                add(at, bytes([0x91, n, 70]))
                add(at + 2 * TPQ - 30, bytes([0x81, n, 0]), 0)
            add(at, bytes([0x92, BASS_NOTE[name], 90]))
            add(at + TPQ - 30, bytes([0x82, BASS_NOTE[name], 0]), 0)
            add(at + TPQ, bytes([0x92, BASS_NOTE[name] + 7, 80]))
            add(at + 2 * TPQ - 30, bytes([0x82, BASS_NOTE[name] + 7, 0]), 0)

    end = START + len(PHRASES) * 2 * BAR
    events.sort(key=lambda e: (e[0], e[1]))
    body = bytearray()
    last = 0
    for at, _, data in events:
        body += varlen(at - last) + data
        last = at
    body += varlen(end - last) + meta(0x2F, b"")
    return bytes(body)


def main():
    track = build_events()
    data = b"MThd" + struct.pack(">IHHH", 6, 0, 1, TPQ) + b"MTrk" + struct.pack(">I", len(track)) + track
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "demo.mid")
    with open(target, "wb") as f:
        f.write(data)
    print(f"{target}: {len(data)} bytes")


if __name__ == "__main__":
    main()
