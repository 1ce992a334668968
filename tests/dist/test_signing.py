"""Authenticode signing of the distribution with a throwaway self-signed
certificate: osslsigncode verifies each binary, the signature only adds to
the file, any change breaks it, and the key's password shows nowhere."""

import os
import shutil
import subprocess
import tempfile
import unittest

from distcase import BINARIES, BINARY_FOLDER, dist, make_product, require_build, run_dist, write

PASSWORD = "Pw-7f3b-secret-9a1c"
SUBJECT = "/CN=Arvex Dist Test Signer/O=Arvex Tests"
# The security directory: where the signature lies in the file.
SECURITY = 4


def setUpModule():
    require_build()


def verify(path, certificate):
    return subprocess.run(["osslsigncode", "verify", "-in", path, "-CAfile", certificate],
                          capture_output=True, text=True, errors="replace")


class SigningTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="h-dist-test-")
        cls.certificate = os.path.join(cls.folder, "cert.pem")
        cls.key = os.path.join(cls.folder, "key.pem")
        cls.password_file = os.path.join(cls.folder, "password.txt")
        write(cls.password_file, PASSWORD.encode() + b"\n")
        made = subprocess.run(
            ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-days", "2", "-subj", SUBJECT,
             "-addext", "extendedKeyUsage=codeSigning", "-keyout", cls.key, "-out", cls.certificate,
             "-passout", "file:" + cls.password_file], capture_output=True)
        assert made.returncode == 0, made.stderr
        cls.product = make_product(os.path.join(cls.folder, "product"))
        cls.out = os.path.join(cls.folder, "dist")
        cls.signed = run_dist(cls.product, cls.out, "--sign-cert", cls.certificate, "--sign-key", cls.key,
                              "--sign-pass-file", cls.password_file, "--sign-url", "https://example.com/tiny")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def sign(self, out, *options, env=None):
        return run_dist(self.product, os.path.join(self.folder, out), "--sign-cert", self.certificate,
                        "--sign-key", self.key, *options, env=env)

    def test_every_binary_verifies(self):
        self.assertEqual(self.signed.returncode, 0, self.signed.stderr)
        for name in BINARIES:
            with self.subTest(name):
                self.assertIn(name, [l.split()[0] for l in self.signed.stdout.splitlines() if "signed" in l])
                check = verify(os.path.join(self.out, name), self.certificate)
                self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
                self.assertIn("Subject: " + SUBJECT, check.stdout)
                self.assertIn("Message digest algorithm  : SHA256", check.stdout)
                self.assertIn("Text description: Tiny Tool", check.stdout)  # AppName
                self.assertIn("URL description: https://example.com/tiny", check.stdout)
                self.assertIn("Signature verification: ok", check.stdout)

    def test_signature_only_adds_to_the_file(self):
        for name in BINARIES:
            with self.subTest(name):
                original = dist.PortableExecutable(os.path.join(BINARY_FOLDER, name))
                signed = dist.PortableExecutable(os.path.join(self.out, name))
                self.assertEqual(signed.sections, original.sections)
                for a, b in zip(original.sections, signed.sections):
                    self.assertEqual(signed.section_data(b), original.section_data(a), a.name)
                self.assertEqual(signed.resources(), original.resources())
                self.assertEqual(original.directories[SECURITY], (0, 0))
                offset, size = signed.directories[SECURITY]
                # The signature follows the image, aligned to 8 bytes, and ends the file.
                self.assertEqual(offset, (len(original.data) + 7) // 8 * 8)
                self.assertEqual(len(signed.data), offset + size)
                # Besides, only the checksum and the security directory's entry change.
                def masked(image):
                    data = bytearray(image.data[:len(original.data)])
                    data[image.checksum_offset:image.checksum_offset + 4] = bytes(4)
                    entry = image.directory_offset + 8 * SECURITY
                    data[entry:entry + 8] = bytes(8)
                    return bytes(data)
                self.assertEqual(masked(signed), masked(original))
                self.assertEqual(signed.data[len(original.data):offset], bytes(offset - len(original.data)))

    def test_a_changed_file_fails(self):
        program = dist.PortableExecutable(os.path.join(self.out, "setup.exe"))
        for section in (".text", ".rsrc"):
            with self.subTest(section):
                where = next(s for s in program.sections if s.name == section)
                data = bytearray(program.data)
                data[where.raw_offset + where.raw_size // 2] ^= 0x01
                path = os.path.join(self.folder, "changed%s.exe" % section)
                write(path, bytes(data))
                check = verify(path, self.certificate)
                self.assertNotEqual(check.returncode, 0)
                self.assertIn("MISMATCH", check.stdout)

    def test_password_from_the_environment(self):
        env = dict(os.environ, TINY_SIGNING=PASSWORD)
        run = self.sign("from-env", "--sign-pass-env", "TINY_SIGNING", env=env)
        self.assertEqual(run.returncode, 0, run.stderr)
        check = verify(os.path.join(self.folder, "from-env", "setup.exe"), self.certificate)
        self.assertIn("Signature verification: ok", check.stdout)
        self.assertNotIn(PASSWORD, run.stdout + run.stderr)

    def test_wrong_password_writes_nothing(self):
        wrong = os.path.join(self.folder, "wrong.txt")
        write(wrong, b"Not-The-Pw-4411\n")
        run = self.sign("wrong", "--sign-pass-file", wrong)
        self.assertEqual(run.returncode, 1)
        self.assertIn("could not sign setup.exe", run.stderr)
        self.assertIn("Wrong password?", run.stderr)
        self.assertNotIn("Not-The-Pw-4411", run.stdout + run.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.folder, "wrong")))

    def test_password_shows_nowhere(self):
        self.assertNotIn(PASSWORD, self.signed.stdout + self.signed.stderr)

    def test_bad_signing_options(self):
        cases = [
            ("key without certificate", ["--sign-key", "key.pem"], "signing needs both --sign-cert and --sign-key"),
            ("password without key", ["--sign-pass-file", "password.txt"], "--sign-pass-file needs --sign-cert"),
            ("two passwords", ["--sign-cert", "cert.pem", "--sign-key", "key.pem", "--sign-pass-file", "password.txt",
                               "--sign-pass-env", "HOME"], "not both"),
            ("unset variable", ["--sign-cert", "cert.pem", "--sign-key", "key.pem", "--sign-pass-env",
                                "NO_SUCH_VARIABLE_4711"], "the environment variable NO_SUCH_VARIABLE_4711 is not set"),
            ("missing certificate", ["--sign-cert", "nothere.pem", "--sign-key", "key.pem"], "nothere.pem: no such file"),
        ]
        for case, options, message in cases:
            with self.subTest(case):
                options = [os.path.join(self.folder, o) if o.endswith((".pem", ".txt")) else o for o in options]
                out = os.path.join(self.folder, "options")
                run = run_dist(self.product, out, *options)
                self.assertEqual(run.returncode, 1)
                self.assertIn(message, run.stderr)
                self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    unittest.main()
