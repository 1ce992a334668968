#!/usr/bin/env python3
"""Writes the archives of the UNZIPPER benchmark: many small deflated members.

    make_archives.py OUTDIR COUNT...

members-COUNT.zip holds COUNT text members of 2-8 KB (1-4 KB deflated), 100 to
a folder, so that folder sizes are the same whatever the count. The content
comes from a seeded generator: the same archive on every run.
"""
import os
import random
import sys
import zipfile

WORDS = ('install setup archive member folder window deflate header record table value '
         'registry shortcut program language option product version update license file '
         'system user path error status').split()


def member_text(rng):
    size = rng.randint(2048, 8192)
    out, length = [], 0
    while length < size:
        # Numbers make the text less repetitive, closer to real files.
        word = rng.choice(WORDS) if rng.random() < 0.7 else '%x' % rng.getrandbits(24)
        out.append(word)
        length += len(word) + 1
    return (' '.join(out)[:size] + '\n').encode()


def main():
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    for count in map(int, sys.argv[2:]):
        path = os.path.join(outdir, 'members-%d.zip' % count)
        if os.path.exists(path):
            continue
        rng = random.Random(count)
        with zipfile.ZipFile(path + '.tmp', 'w', zipfile.ZIP_DEFLATED, compresslevel=6) as z:
            for i in range(count):
                info = zipfile.ZipInfo('d%03d/f%05d.txt' % (i // 100, i), (2024, 1, 1, 12, 0, 0))
                info.compress_type = zipfile.ZIP_DEFLATED
                info.external_attr = 0o644 << 16
                z.writestr(info, member_text(rng))
        os.replace(path + '.tmp', path)
        print('archives: %s, %d members, %.1f MB' % (path, count, os.path.getsize(path) / 1e6))


if __name__ == '__main__':
    main()
