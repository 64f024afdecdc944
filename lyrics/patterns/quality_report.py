#!/usr/bin/env python3
"""How well the pattern files split words into syllables (a report, not a
test). Per language, the share of words whose syllable count matches a
pronunciation: English and Italian from Festival's lexicons, German, French
and Spanish from espeak-ng's phonemes of word-list words; then the exact
splits of the syllable-timed lyric words of the corpus files, and how many
words the German patterns left out change.

usage: quality_report.py PATTERN_DIR CORPUS_DIR DEHYPHN_TEX"""

import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True
import hyphen_patterns as hp  # noqa: E402
import prune_german  # noqa: E402

SAMPLE = 20000


def load_patterns(pattern_dir, lang):
    patterns = {}
    with open(os.path.join(pattern_dir, lang + ".txt"), encoding="ascii") as f:
        for line in f:
            codes, values = line.strip().split(";")
            patterns[tuple(map(int, codes.split(",")))] = list(map(int, values.split(",")))
    return hp.Matcher(patterns)


def spread(items, count):
    if len(items) <= count:
        return items
    step = len(items) / count
    return [items[int(i * step)] for i in range(count)]


def festival(path, encoding):
    """word -> syllable count, first entry of each word."""
    counts = {}
    syllable = re.compile(r"\(\([^()]*\) \d\)")
    with open(path, encoding=encoding) as f:
        for line in f:
            m = re.match(r'\("([^"]+)" \S+ (.*)\)$', line.strip())
            if not m or m.group(1) in counts:
                continue
            counts[m.group(1)] = len(syllable.findall(m.group(2)))
    return counts


IPA_VOWELS = set("aeiouyɑɐɒæɛɜɞəɘɵɪʏʊʌɔøœɶɯɤɨʉɝɚ")


def espeak_counts(words, voice):
    counts = {}
    for start in range(0, len(words), 500):
        chunk = words[start:start + 500]
        out = subprocess.run(["espeak-ng", "-q", "-v", voice, "--ipa", "--sep=_"],
                             input="\n".join(w + "." for w in chunk), capture_output=True,
                             text=True, check=True).stdout.split("\n")
        out = [line for line in out if line.strip()]
        if len(out) != len(chunk):
            continue
        for word, phonemes in zip(chunk, out):
            tokens = phonemes.strip().split("_")
            counts[word] = sum(1 for t in tokens if any(c in IPA_VOWELS for c in t) or "\u0329" in t)
    return counts


def word_list(path):
    with open(path, encoding="utf-8") as f:
        return [w.strip() for w in f if w.strip().isalpha()]


def count_share(matcher, counts):
    total = match = 0
    for word, syllables in counts.items():
        codes = hp.word_codes(word)
        if codes is None or len(codes) > 63 or syllables == 0:
            continue
        total += 1
        match += len(matcher.breaks(codes)) + 1 == syllables
    return match, total


# ----------------------------------------------------------------- corpus

CORPUS_FILES = {
    "eng": ["pedrolcl-dmidiplayer/examples/twinkle.kar",
            "pedrolcl-dmidiplayer/examples/haendel_hallelujah.mid",
            "jazz-soft-test-midi-files/midi/test-karaoke-kar.mid",
            "nfroidure-midifile/sounds/MIDIOkFormat1-lyrics.mid"],
    "ger": ["pedrolcl-dmidiplayer/examples/Schubert_Standchen.mid",
            "pedrolcl-dmidiplayer/examples/mozart_konigdernacht.mid"],
    "spa": ["pedrolcl-dmidiplayer/examples/lindaamiga.mid"],
}


def lyric_events(path):
    import mido
    song = mido.MidiFile(path, clip=True)
    lyrics, texts = [], []
    for track in song.tracks:
        for msg in track:
            if msg.type == "lyrics":
                lyrics.append(msg.text)
            elif msg.type == "text":
                texts.append(msg.text)
    if lyrics:
        return lyrics
    return [t for t in texts if not t.startswith("@")]


def _decode(text):
    # mido reads meta texts as Latin-1; the files are Windows-1252 or UTF-8.
    raw = text.encode("latin-1", "replace")
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw.decode("cp1252", "replace")


def corpus_words(path):
    """Words of two or more syllables, as their syllables."""
    words, current = [], []
    for text in map(_decode, lyric_events(path)):
        if text[:1] in "/\\" and text:
            text = " " + text[1:]
        if text[:1] in " \r\n" and current:
            words.append(current)
            current = []
        core = text.strip(" \r\n")
        if core:
            current.append(core)
        if text[-1:] in " \r\n" and current:
            words.append(current)
            current = []
    if current:
        words.append(current)
    out = []
    for syllables in words:
        letters = [re.sub(r"[^\w'’]", "", s) for s in syllables]
        if len(letters) >= 2 and all(letters) and all(hp.word_codes(s) is not None for s in letters):
            out.append(letters)
    return out


def main():
    pattern_dir, corpus_dir, dehyphn = sys.argv[1:4]
    matchers = {lang: load_patterns(pattern_dir, lang) for lang in ("eng", "fre", "ger", "ita", "spa")}

    print("Syllable counts matching a pronunciation (%d words a language):" % SAMPLE)
    cmu = festival("/usr/share/festival/dicts/cmu/cmudict-0.4.out", "ascii")
    ifd = festival("/usr/share/festival/dicts/ifd/lex.out", "latin-1")
    sources = {
        "eng": ("festlex-cmu", {w: cmu[w] for w in spread(sorted(w for w in cmu if w.isalpha()), SAMPLE)}),
        "ita": ("festlex-ifd", {w: ifd[w] for w in spread(sorted(w for w in ifd if w.isalpha()), SAMPLE)}),
        "ger": ("espeak-ng, wngerman", espeak_counts(spread(word_list("/usr/share/dict/ngerman"), SAMPLE), "de")),
        "fre": ("espeak-ng, wfrench", espeak_counts(spread(word_list("/usr/share/dict/french"), SAMPLE), "fr")),
        "spa": ("espeak-ng, wspanish", espeak_counts(spread(word_list("/usr/share/dict/spanish"), SAMPLE), "es")),
    }
    for lang in ("eng", "ger", "fre", "ita", "spa"):
        name, counts = sources[lang]
        match, total = count_share(matchers[lang], counts)
        print("  %s  %5.1f%%  (%d of %d, %s)" % (lang, 100.0 * match / max(total, 1), match, total, name))

    print("Syllable-timed lyric words of the corpus split exactly as sung (distinct words):")
    for lang, files in CORPUS_FILES.items():
        sung = set()
        for name in files:
            path = os.path.join(corpus_dir, name)
            if os.path.exists(path):
                sung.update("-".join(s).lower() for s in corpus_words(path))
        match = sum(1 for split in sung if hp.hyphenate(split.replace("-", ""), matchers[lang]) == split)
        print("  %s  %d of %d" % (lang, match, len(sung)))

    full = hp.Matcher(hp.to_codes(hp.read_dehyph(dehyphn)))
    words = prune_german.load_words("/usr/share/dict/ngerman")
    changed, total = prune_german.changed_share(full, matchers["ger"], words[1::2])
    print("German patterns left out: %d of %d words of the other half of wngerman change (%.3f%%)"
          % (changed, total, 100.0 * changed / total))


if __name__ == "__main__":
    main()
