"""The one-file form of a distribution (--single-file): the folder's
setup.exe with every file of the folder appended as a stored ZIP archive,
the same bytes from the same sources, signed like the folder's binaries so
that osslsigncode verifies it and setup.exe still finds its archive before
the certificate table."""

import os
import struct
import subprocess
import unittest
import zipfile

from distcase import BINARIES, TempCase, dist, make_product, require_build, run_dist, write

SECURITY = 4
PASSWORD = "Pw-single-5d21"


def setUpModule():
    require_build()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def archive_end(data):
    """Where the archive ends as setup.exe takes it: the certificate table's
    start, or the file's end."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    entry = pe + 24 + 96 + SECURITY * 8  # PE32
    start, size = struct.unpack_from("<II", data, entry)
    return start if size else len(data)


class SingleFileTest(TempCase):
    def dist(self, product, out, *options, epoch="1700000000"):
        run = run_dist(product, out, *options, env=dict(os.environ, SOURCE_DATE_EPOCH=epoch))
        self.assertEqual(run.returncode, 0, run.stderr)
        return run

    def test_the_folder_follows_the_program(self):
        folder = self.temp()
        product = make_product(os.path.join(folder, "product"))
        out = os.path.join(folder, "out", "dist")
        run = self.dist(product, out, "--single-file")
        single = out + ".exe"
        self.assertIn("one file " + single, run.stdout)
        data = read(single)
        program = read(os.path.join(out, "setup.exe"))
        self.assertEqual(data[:len(program)], program)
        self.assertEqual(len(data) % 8, 0)
        with zipfile.ZipFile(single) as archive:
            infos = archive.infolist()
            names = [i.filename for i in infos]
            others = sorted(n for n in os.listdir(out) if n not in BINARIES)
            self.assertEqual(names, list(BINARIES) + sorted(others, key=str.lower))
            for info in infos:
                self.assertEqual(info.compress_type, zipfile.ZIP_STORED, info.filename)
                self.assertGreaterEqual(info.header_offset, len(program), info.filename)
                self.assertEqual(archive.read(info), read(os.path.join(out, info.filename)), info.filename)
        # The offsets count from the file's start: the end record names the
        # central directory where it lies, and the archive ends the file.
        end = data.rfind(b"PK\x05\x06")
        size, offset, comment = struct.unpack_from("<IIH", data, end + 12)
        self.assertEqual(offset + size, end)
        self.assertEqual(end + 22 + comment, len(data))

    def test_same_sources_same_bytes_and_a_chosen_name(self):
        folder = self.temp()
        product = make_product(os.path.join(folder, "product"))
        first = os.path.join(folder, "first.exe")
        self.dist(product, os.path.join(folder, "one"), "--single-file", first)
        os.utime(os.path.join(product, "payload", "bin", "tool.exe"))
        second = os.path.join(folder, "named", "Tiny Tool 2.0.exe")  # its folder is made
        self.dist(product, os.path.join(folder, "two"), "--single-file", second)
        self.assertEqual(read(first), read(second))
        self.assertFalse(os.path.exists(os.path.join(folder, "one.exe")))
        with zipfile.ZipFile(second) as archive:
            self.assertEqual({i.date_time for i in archive.infolist()}, {(2023, 11, 14, 22, 13, 20)})

    def test_refused_places(self):
        folder = self.temp()
        product = make_product(os.path.join(folder, "product"))
        out = os.path.join(folder, "dist")
        os.makedirs(os.path.join(folder, "afolder.exe"))
        for case, options, message in [
            ("inside the folder", ["--single-file", os.path.join(out, "setup-all.exe")], "outside the output folder"),
            ("a folder", ["--single-file", os.path.join(folder, "afolder.exe")], "is a folder"),
            ("with --check", ["--check", "--single-file"], "--single-file needs OUT_FOLDER"),
        ]:
            with self.subTest(case):
                args = [product] + ([] if "--check" in options else [out]) + options
                run = run_dist(*args)
                self.assertEqual(run.returncode, 1, run.stdout)
                self.assertIn(message, run.stderr)
                self.assertFalse(os.path.exists(out))

    def test_signed_file_verifies_and_keeps_its_archive_before_the_signature(self):
        folder = self.temp()
        key, certificate = os.path.join(folder, "key.pem"), os.path.join(folder, "cert.pem")
        password = os.path.join(folder, "password.txt")
        write(password, PASSWORD.encode() + b"\n")
        made = subprocess.run(
            ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-days", "2", "-subj", "/CN=Arvex Single File Test",
             "-addext", "extendedKeyUsage=codeSigning", "-keyout", key, "-out", certificate,
             "-passout", "file:" + password], capture_output=True)
        self.assertEqual(made.returncode, 0, made.stderr)
        product = make_product(os.path.join(folder, "product"))
        out = os.path.join(folder, "dist")
        run = self.dist(product, out, "--single-file", "--sign-cert", certificate, "--sign-key", key,
                        "--sign-pass-file", password)
        self.assertIn(", signed", run.stdout)
        single = out + ".exe"
        check = subprocess.run(["osslsigncode", "verify", "-in", single, "-CAfile", certificate],
                               capture_output=True, text=True, errors="replace")
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        self.assertIn("Signature verification: ok", check.stdout)
        self.assertIn("Text description: Tiny Tool", check.stdout)
        data = read(single)
        end = archive_end(data)
        self.assertLess(end, len(data))
        # The end record's comment ends exactly where the certificate table begins.
        record = data.rfind(b"PK\x05\x06", 0, end)
        size, offset, comment = struct.unpack_from("<IIH", data, record + 12)
        self.assertEqual(record + 22 + comment, end)
        self.assertEqual(offset + size, record)
        with zipfile.ZipFile(single) as archive:
            # The folder's setup.exe inside keeps its own signature.
            self.assertEqual(archive.read("setup.exe"), read(os.path.join(out, "setup.exe")))
        # Outside, the program is the folder's without that signature.
        unsigned = dist.unsigned_program(read(os.path.join(out, "setup.exe")))
        self.assertEqual(archive_end(unsigned), len(unsigned))
        with zipfile.ZipFile(single) as archive:
            self.assertGreaterEqual(min(i.header_offset for i in archive.infolist()), len(unsigned))


if __name__ == "__main__":
    unittest.main()
