#!/usr/bin/env python3
"""Chooses the German patterns the pattern file leaves out: the full set
needs more trie entries than the file holds. Leaves out only patterns that
decide no break of any word in one half of a German word list (every second
word), those that free the most trie nodes and are found in the fewest
words first, until the trie fits; reports the change on the other half.
Writes the chosen patterns, one a line. The word list is Debian's wngerman
(/usr/share/dict/ngerman), which scripts/hyphen-quality.sh installs.

usage: prune_german.py dehyphn.tex wordlist out.txt"""

import collections
import sys

sys.dont_write_bytecode = True
import hyphen_patterns as hp  # noqa: E402


def deciding(matcher, words):
    """Patterns that change the breaks of some word, and how many words each
    pattern is found in."""
    decides = set()
    found = collections.Counter()
    for codes in words:
        if len(codes) < 3:
            continue
        base = matcher.breaks(codes)
        seen = {tuple(p[0]) for _, p in matcher.matches(codes)}
        for key in seen:
            found[key] += 1
            if key not in decides and matcher.breaks(codes, skip=key) != base:
                decides.add(key)
    return decides, found


def load_words(path):
    with open(path, encoding="utf-8") as f:
        words = [line.strip() for line in f if line.strip()]
    coded = [hp.word_codes(w) for w in words]
    return [c for c in coded if c is not None and len(c) <= 63]


def changed_share(full, pruned, words):
    changed = sum(1 for codes in words if full.breaks(codes) != pruned.breaks(codes))
    return changed, len(words)


def main():
    source, wordlist, out = sys.argv[1:4]
    patterns = hp.to_codes(hp.read_dehyph(source))
    words = load_words(wordlist)
    half_a, half_b = words[0::2], words[1::2]
    full = hp.Matcher(patterns)
    decides, found = deciding(full, half_a)
    # Patterns that alone hold trie nodes free most entries; then the least found.
    prefixes = collections.Counter(k[:i] for k in patterns for i in range(1, len(k) + 1))
    own_nodes = {k: sum(1 for i in range(1, len(k) + 1) if prefixes[k[:i]] == 1) for k in patterns}
    candidates = sorted((k for k in patterns if k not in decides), key=lambda k: (-own_nodes[k], found[k], k))
    print("%d patterns, %d decide no break in %d words" % (len(patterns), len(candidates), len(half_a)))
    # Leave out the fewest that make the trie fit, least found first.
    low, high = 0, len(candidates)
    while low < high:
        mid = (low + high) // 2
        kept = {k: v for k, v in patterns.items() if k not in set(candidates[:mid])}
        try:
            hp.pack(kept)
            high = mid
        except hp.PackError:
            low = mid + 1
    dropped = candidates[:low]
    kept = {k: v for k, v in patterns.items() if k not in set(dropped)}
    ops, entries = hp.pack(kept)
    pruned = hp.Matcher(kept)
    a = changed_share(full, pruned, half_a)
    b = changed_share(full, pruned, half_b)
    print("left out %d, kept %d patterns, %d ops, %d trie entries" % (len(dropped), len(kept), len(ops), len(entries)))
    print("words changed: chosen half %d of %d, other half %d of %d (%.3f%%)"
          % (a[0], a[1], b[0], b[1], 100.0 * b[0] / b[1]))
    inverse = {}
    for ch, code in hp.CHAR_CODES.items():
        inverse.setdefault(code, ch.lower())
    inverse[hp.BOUNDARY] = "."
    with open(out, "w", encoding="utf-8") as f:
        for codes in sorted(dropped):
            values = patterns[codes]
            text = "".join((str(values[k]) if values[k] else "") + inverse[c] for k, c in enumerate(codes))
            f.write(text + (str(values[-1]) if values[-1] else "") + "\n")


if __name__ == "__main__":
    main()
