#!/usr/bin/env python3
"""Builds the benchmark corpus from files already on this machine.

    make_corpus.py OUTDIR

Three files of about 40 MB each, so that the report can tell text from code:
  text.dat    C/C++ headers from /usr/include
  share.dat   uncompressed data and documents from /usr/share
  binary.dat  ELF executables and shared libraries from /usr/bin and /usr/lib
Files are taken in sorted path order, whole, until a category is full, so the
same machine always gives the same corpus. Already compressed files are left
out: they would only measure stored blocks. MANIFEST lists what went in.
"""
import hashlib
import os
import sys

CATEGORY_BYTES = 40 * 1024 * 1024
MAX_FILE = 4 * 1024 * 1024  # no single file dominates a category
PACKED = ('.gz', '.xz', '.bz2', '.zst', '.lz4', '.zip', '.jar', '.png', '.jpg', '.jpeg',
          '.gif', '.woff', '.woff2', '.ogg', '.mo', '.deb', '.svgz', '.pyc', '.cache')


def walk(roots):
    for root in roots:
        for folder, dirs, files in os.walk(root):
            dirs.sort()
            for name in sorted(files):
                path = os.path.join(folder, name)
                if os.path.islink(path) or not os.path.isfile(path):
                    continue
                yield path


def is_elf(path):
    try:
        with open(path, 'rb') as f:
            return f.read(4) == b'\x7fELF'
    except OSError:
        return False


def is_text_header(path):
    return path.endswith(('.h', '.hpp', '.hh', '.hxx', '.tcc', '.inc', '.def')) or '/c++/' in path


def is_share_data(path):
    return not path.lower().endswith(PACKED) and not is_elf(path)


def fill(out_path, roots, accept, manifest):
    total = 0
    with open(out_path, 'wb') as out:
        for path in walk(roots):
            if total >= CATEGORY_BYTES:
                break
            try:
                size = os.path.getsize(path)
                if size == 0 or size > MAX_FILE or not accept(path):
                    continue
                with open(path, 'rb') as f:
                    data = f.read()
            except OSError:
                continue
            data = data[:CATEGORY_BYTES - total]
            out.write(data)
            total += len(data)
            manifest.append('%s\t%d\t%s' % (os.path.basename(out_path), len(data), path))
    return total


def main():
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    manifest = []
    sizes = {
        'text.dat': fill(os.path.join(outdir, 'text.dat'), ['/usr/include'], is_text_header, manifest),
        'share.dat': fill(os.path.join(outdir, 'share.dat'),
                          ['/usr/share'],
                          is_share_data, manifest),
        'binary.dat': fill(os.path.join(outdir, 'binary.dat'), ['/usr/bin', '/usr/lib'], is_elf,
                           manifest),
    }
    with open(os.path.join(outdir, 'MANIFEST'), 'w') as m:
        m.write('\n'.join(manifest) + '\n')
    for name, size in sizes.items():
        with open(os.path.join(outdir, name), 'rb') as f:
            digest = hashlib.sha256(f.read()).hexdigest()[:16]
        print('corpus: %-10s %6.1f MB  sha256 %s' % (name, size / 1e6, digest))


if __name__ == '__main__':
    main()
