"""Hyphenation patterns in the TeX notation, read from their Debian sources and
packed into the pattern-file layout of the hyphenation engine."""

import re
import struct

MAX_ENTRY = 8000  # trie entries 0..8000
MAX_OPS = 255
BOUNDARY = 127

_VOWELS_LOWER = "àáâãäåèéêëìíîïòóôõöùúûüýÿæøœ"
_VOWELS_UPPER = "ÀÁÂÃÄÅÈÉÊËÌÍÎÏÒÓÔÕÖÙÚÛÜÝŸÆØŒ"
_OWN_BYTE = {"ß": "ß", "ç": "ç", "ñ": "ñ", "š": "š", "ž": "ž", "ð": "ð", "þ": "þ"}


def _build_char_codes():
    codes = {}
    for i in range(26):
        codes[chr(97 + i)] = 97 + i
        codes[chr(65 + i)] = 97 + i
    assert len(_VOWELS_LOWER) == 28 and len(_VOWELS_UPPER) == 28
    # Accented vowels get codes below 32, which the engine counts as vowels.
    for i, (lo, up) in enumerate(zip(_VOWELS_LOWER, _VOWELS_UPPER)):
        codes[lo] = i + 1
        codes[up] = i + 1
    for lo in _OWN_BYTE:
        byte = lo.encode("cp1252")[0]
        codes[lo] = byte
        up = lo.upper()
        if len(up) == 1 and up != lo:
            try:
                up.encode("cp1252")
                codes[up] = byte
            except UnicodeEncodeError:
                pass
    codes["'"] = 39
    codes["\u2019"] = 39
    return codes


CHAR_CODES = _build_char_codes()


def code_table():
    """The 256 codes indexed by Windows-1252 byte."""
    table = bytearray(256)
    for b in range(256):
        try:
            ch = bytes([b]).decode("cp1252")
        except UnicodeDecodeError:
            continue
        table[b] = CHAR_CODES.get(ch, 0)
    return bytes(table)


# ---------------------------------------------------------------- sources


def _strip_comments(text):
    return "\n".join(line.split("%", 1)[0] for line in text.splitlines())


def _patterns_block(text):
    start = text.index("\\patterns{") + len("\\patterns{")
    depth = 1
    i = start
    while depth:
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
        i += 1
    return text[start:i - 1]


def read_groff(path, encoding):
    """groff's tmac/hyphen.* files: one \\patterns{...} block."""
    with open(path, encoding=encoding) as f:
        text = _strip_comments(f.read())
    return _patterns_block(text).split()


def _unwrap(text, macro, keep):
    out = []
    i = 0
    while True:
        j = text.find(macro + "{", i)
        if j < 0:
            out.append(text[i:])
            return "".join(out)
        out.append(text[i:j])
        k = j + len(macro) + 1
        depth = 1
        body_start = k
        while depth:
            if text[k] == "{":
                depth += 1
            elif text[k] == "}":
                depth -= 1
            k += 1
        if keep:
            out.append(text[body_start:k - 1])
        i = k


def read_dehyph(path):
    """dehyphn.tex: \\n{...} holds patterns with umlauts, \\c{...} repeats a
    pattern with the OT1 sharp s, \\3 is the sharp s, "a "o "u the umlauts."""
    with open(path, encoding="latin-1") as f:
        text = _strip_comments(f.read())
    block = _patterns_block(text)
    block = _unwrap(block, "\\c", keep=False)
    block = _unwrap(block, "\\n", keep=True)
    block = block.replace("\\3", "ß")
    for plain, umlaut in (("a", "ä"), ("o", "ö"), ("u", "ü")):
        block = block.replace('"' + plain, umlaut)
    if "\\" in block or '"' in block:
        raise ValueError("unknown macro left in %s" % path)
    return block.split()


def read_dic(path):
    """A libhyphen .dic file: the last level; patterns with a "/" (spelling
    changes at the break) are left out."""
    with open(path, "rb") as f:
        raw = f.read()
    first, _, rest = raw.partition(b"\n")
    encoding = first.decode("ascii").strip()
    encoding = {"ISO8859-1": "latin-1", "ISO8859-15": "iso8859_15"}.get(encoding, encoding)
    levels = [[]]
    for line in rest.decode(encoding).splitlines():
        line = line.strip()
        if not line or line.startswith("%"):
            continue
        word = line.split()[0]
        if word == "NEXTLEVEL":
            levels.append([])
            continue
        if re.fullmatch(r"[A-Z]+", word):
            continue  # LEFTHYPHENMIN and the like
        if "/" in word:
            continue
        levels[-1].append(word)
    return levels[-1]


# --------------------------------------------------------------- patterns


def split_pattern(text):
    """".ach4" -> (letters, values), values[k] standing before letter k."""
    letters = []
    values = [0]
    for ch in text:
        if ch.isdigit():
            values[-1] = int(ch)
        else:
            letters.append(ch)
            values.append(0)
    return letters, values


def to_codes(pattern_texts):
    """Coded patterns {codes: values}; patterns that code alike are merged
    by their highest value at each place."""
    merged = {}
    for text in pattern_texts:
        letters, values = split_pattern(text)
        codes = []
        for ch in letters:
            code = BOUNDARY if ch == "." else CHAR_CODES.get(ch, 0)
            if code == 0:
                raise ValueError("pattern %r holds %r, which has no code" % (text, ch))
            codes.append(code)
        key = tuple(codes)
        if key in merged:
            merged[key] = [max(a, b) for a, b in zip(merged[key], values)]
        else:
            merged[key] = list(values)
    return merged


class _Node:
    __slots__ = ("children", "op", "family")

    def __init__(self):
        self.children = {}
        self.op = 0
        self.family = None


class PackError(Exception):
    pass


def pack(patterns):
    """Packs coded patterns; returns (ops, entries) where ops is a list of
    (distance, value, next) for op numbers 1.. and entries a list of
    (link, op, code) for trie entries 0.."""
    op_index = {}
    ops = []

    def new_op(distance, value, nxt):
        key = (distance, value, nxt)
        if key not in op_index:
            ops.append(key)
            op_index[key] = len(ops)
        return op_index[key]

    root = _Node()
    for codes, values in sorted(patterns.items()):
        node = root
        for c in codes:
            node = node.children.setdefault(c, _Node())
        n = len(codes)
        op = 0
        for k in range(n, -1, -1):
            if values[k]:
                op = new_op(n - k, values[k], op)
        node.op = op
    if len(ops) > MAX_OPS:
        raise PackError("%d ops, at most %d fit" % (len(ops), MAX_OPS))

    # Identical families (same letters, ops and subfamilies) share one place.
    families = {}
    order = []

    def family_of(node):
        if not node.children:
            return None
        key = tuple((c, child.op, family_of(child)) for c, child in sorted(node.children.items()))
        if key not in families:
            families[key] = len(order)
            order.append(key)
        return families[key]

    root_family = family_of(root)
    bases = [None] * len(order)
    codes_at = {}  # entry -> code
    used_bases = set()

    def fits(base, key):
        return all(base + c <= MAX_ENTRY and (base + c) not in codes_at for c, _, _ in key)

    def place(fid, base):
        bases[fid] = base
        used_bases.add(base)
        for c, _, _ in order[fid]:
            codes_at[base + c] = c

    root_key = order[root_family]
    if not fits(0, root_key):
        raise PackError("root family does not fit")
    place(root_family, 0)
    first_free = 1
    for fid in sorted(range(len(order)), key=lambda f: (-len(order[f]), f)):
        if bases[fid] is not None:
            continue
        key = order[fid]
        while first_free in codes_at:
            first_free += 1
        lowest = key[0][0]
        base = max(1, first_free - lowest)
        while base in used_bases or not fits(base, key):
            base += 1
            if base + lowest > MAX_ENTRY:
                raise PackError("the trie needs more than %d entries" % (MAX_ENTRY + 1))
        place(fid, base)

    size = max(codes_at) + 1
    entries = [(0, 0, 0)] * size
    for fid, key in enumerate(order):
        base = bases[fid]
        for c, op, child in key:
            link = bases[child] if child is not None else 0
            entries[base + c] = (link, op, c)
    return ops, entries


def hyp_bytes(label, ops, entries):
    """The pattern file in the engine's layout."""
    out = bytearray(1184 + 4 * len(entries))
    lab = label.encode("ascii", "replace")[:63]
    out[0:len(lab)] = lab
    table = code_table()
    out[64:320] = table
    for b in range(256):
        if table[b]:
            out[320 + (b >> 3)] |= 1 << (b & 7)
    for number, (distance, value, nxt) in enumerate(ops, start=1):
        out[416 + number] = distance
        out[672 + number] = value
        out[928 + number] = nxt
    for i, (link, op, code) in enumerate(entries):
        struct.pack_into("<HBB", out, 1184 + 4 * i, link, op, code)
    return bytes(out)


def pat_text(patterns):
    """The coded patterns as text, one "codes;values" line each."""
    lines = []
    for codes, values in sorted(patterns.items()):
        lines.append(",".join(map(str, codes)) + ";" + ",".join(map(str, values)))
    return "\n".join(lines) + "\n"


# ---------------------------------------------------------------- matching


def word_codes(word):
    """The letters' codes, or None when the word holds a letter without one."""
    codes = []
    for ch in word:
        code = CHAR_CODES.get(ch, 0)
        if code == 0:
            return None
        codes.append(code)
    return codes


def vowel(code):
    return code is not None and (1 <= code <= 31 or code in (97, 101, 105, 111, 117, 121))


def apply_rules(codes, values):
    """The engine's vowel rules over values indexed by gap (after letter n)."""
    n = len(codes)
    v = lambda k: vowel(codes[k - 1]) if 1 <= k <= n else False
    if not (v(1) and not v(2)):
        values[1] = 0
    if not v(2) and values[2] % 2 == 1:
        values[1] = 0
    if v(n - 1) == v(n) or not any(v(k) for k in range(1, n - 1)):
        values[n - 2] = 0
    values[n - 1] = 0
    values[n] = 0
    return values


class Matcher:
    """A direct pattern matcher: every pattern at every place of the word."""

    def __init__(self, patterns):
        self.trie = {}
        for codes, values in patterns.items():
            node = self.trie
            for c in codes:
                node = node.setdefault(c, {})
            node[None] = (codes, values)

    def matches(self, codes):
        """(start, pattern) for every pattern found in the bounded word."""
        full = [BOUNDARY] + codes + [BOUNDARY]
        found = []
        for j in range(len(full)):
            node = self.trie
            for c in full[j:]:
                node = node.get(c)
                if node is None:
                    break
                if None in node:
                    found.append((j, node[None]))
        return found

    def values(self, codes, skip=None):
        n = len(codes)
        values = [0] * (n + 2)
        for j, (pcodes, pvalues) in self.matches(codes):
            if pcodes == skip:
                continue
            for k, value in enumerate(pvalues):
                gap = j + k - 1
                if 0 <= gap <= n and value > values[gap]:
                    values[gap] = value
        return values

    def breaks(self, codes, skip=None):
        if len(codes) < 3:
            return ()
        values = apply_rules(codes, self.values(codes, skip))
        return tuple(k for k in range(1, len(codes)) if values[k] % 2 == 1)


def hyphenate(word, matcher):
    codes = word_codes(word)
    if codes is None or len(codes) > 63:
        return word
    cuts = set(matcher.breaks(codes))
    return "".join(ch + ("-" if i + 1 in cuts else "") for i, ch in enumerate(word))
