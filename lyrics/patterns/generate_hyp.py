#!/usr/bin/env python3
"""Writes one language's pattern file for the hyphenation engine, and the
coded patterns as text for the tests.

usage: generate_hyp.py --source-format groff-ascii|groff-latin9|dehyph|dic
         --source FILE --package NAME [--version-file FILE]
         [--leave-out FILE] --hyp OUT.hyp --patterns OUT.txt LANG"""

import argparse
import os
import subprocess
import sys

sys.dont_write_bytecode = True
import hyphen_patterns as hp  # noqa: E402


def package_version(package, version_file):
    if version_file:
        try:
            with open(version_file, encoding="ascii") as f:
                return f.read().strip()
        except OSError:
            return "unknown"
    try:
        return subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                              capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


def read_source(kind, path):
    if kind == "groff-ascii":
        return hp.read_groff(path, "ascii")
    if kind == "groff-latin9":
        return hp.read_groff(path, "iso8859_15")
    if kind == "dehyph":
        return hp.read_dehyph(path)
    if kind == "dic":
        return hp.read_dic(path)
    raise ValueError(kind)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("lang")
    parser.add_argument("--source-format", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--package", required=True)
    parser.add_argument("--version-file")
    parser.add_argument("--leave-out")
    parser.add_argument("--hyp", required=True)
    parser.add_argument("--patterns", required=True)
    args = parser.parse_args()

    patterns = hp.to_codes(read_source(args.source_format, args.source))
    if args.leave_out:
        with open(args.leave_out, encoding="utf-8") as f:
            left_out = hp.to_codes(line.strip() for line in f if line.strip())
        missing = [k for k in left_out if k not in patterns]
        if missing:
            sys.exit("%s: %d patterns to leave out are not in %s" % (args.hyp, len(missing), args.source))
        patterns = {k: v for k, v in patterns.items() if k not in left_out}
    try:
        ops, entries = hp.pack(patterns)
    except hp.PackError as error:
        sys.exit("%s: %s" % (args.hyp, error))
    label = "Lyrivo 3 %s: %s %s %s" % (args.lang, args.package,
                                      package_version(args.package, args.version_file),
                                      os.path.basename(args.source))
    with open(args.hyp, "wb") as f:
        f.write(hp.hyp_bytes(label, ops, entries))
    with open(args.patterns, "w", encoding="ascii") as f:
        f.write(hp.pat_text(patterns))
    print("%s: %d patterns, %d ops, %d trie entries" % (os.path.basename(args.hyp), len(patterns),
                                                         len(ops), len(entries)))


if __name__ == "__main__":
    main()
