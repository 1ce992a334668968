"""scripts/dist on a good product: the distribution folder's files, the
archives read back, reproducibility, the output folder's safety rules and the
choice of binaries."""

import os
import shutil
import calendar
import tempfile
import time
import unittest
import zipfile

from distcase import (BINARIES, BINARY_FOLDER, ROOT, TempCase, check_here, dist, make_product, require_build, run_dist,
                      write)


def setUpModule():
    require_build()


class GoodProductTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="h-dist-test-")
        cls.product = make_product(os.path.join(cls.folder, "product"))
        cls.out = os.path.join(cls.folder, "out", "dist")
        cls.first = run_dist(cls.product, cls.out)
        # A second distribution from the same product, elsewhere.
        cls.again = os.path.join(cls.folder, "again")
        cls.second = run_dist(cls.product, cls.again)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def read(self, *path):
        with open(os.path.join(*path), "rb") as f:
            return f.read()

    def test_runs_cleanly(self):
        for run in (self.first, self.second):
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertEqual(run.stderr, "")

    def test_distribution_files(self):
        expected = set(BINARIES) | {"setup.cfg", "setup.fil", "custom.fil", "advert.cfg", "LICENSE.TXT",
                                    "LIZENZ.TXT", "LICENSEFR.TXT"}
        self.assertEqual(set(os.listdir(self.out)), expected)  # README.md stays behind
        for name in BINARIES:
            self.assertEqual(self.read(self.out, name), self.read(BINARY_FOLDER, name), name)
        for name in ("setup.cfg", "advert.cfg", "LIZENZ.TXT"):
            self.assertEqual(self.read(self.out, name), self.read(self.product, name), name)

    def test_setup_archive(self):
        with zipfile.ZipFile(os.path.join(self.out, "setup.fil")) as archive:
            self.assertIsNone(archive.testzip())
            members = archive.infolist()
            # Sorted folder by folder; an empty folder holds dummy.tmp, a folder
            # with only a subfolder needs none; .keep files are not packed.
            self.assertEqual([m.filename.encode("cp437").decode("cp1252") for m in members], [
                "Gr\u00fc\u00dfe.txt", "setup.tmp", "bin/tool.exe", "conf/tool.ini", "data/cache/dummy.tmp",
                "icons/tool.ico", "logs/dummy.tmp"])
            for m in members:
                self.assertEqual(m.compress_type, zipfile.ZIP_DEFLATED, m.filename)
                # Each member carries its file's time (UTC, even seconds).
                if not m.filename.endswith("dummy.tmp"):
                    name = m.filename.encode("cp437").decode("cp1252")
                    made = time.gmtime(os.stat(os.path.join(self.product, "payload", *name.split("/"))).st_mtime)
                    self.assertEqual(m.date_time, tuple(made[:5]) + (made[5] - made[5] % 2,), m.filename)
                # Names are Windows-1252 text without the UTF-8 flag.
                self.assertEqual(m.flag_bits & 0x800, 0, m.filename)
            self.assertEqual(archive.read("logs/dummy.tmp"), b"")
            self.assertEqual(archive.read("bin/tool.exe"), self.read(self.product, "payload", "bin", "tool.exe"))

    def test_custom_archive(self):
        with zipfile.ZipFile(os.path.join(self.out, "custom.fil")) as archive:
            self.assertEqual(archive.namelist(), ["conf/tool.ini"])
            self.assertEqual(archive.read("conf/tool.ini"), self.read(self.product, "custom", "conf", "tool.ini"))

    def test_reproducible(self):
        for name in ("setup.fil", "custom.fil"):
            self.assertEqual(self.read(self.out, name), self.read(self.again, name), name)

    def test_summary(self):
        lines = self.first.stdout.splitlines()
        self.assertTrue(any(l.split()[:1] == ["setup.fil"] and "7 members (2 empty folders)" in l for l in lines),
                        self.first.stdout)
        self.assertTrue(any(l.split()[:1] == ["custom.fil"] and "1 member," in l for l in lines), self.first.stdout)
        size = os.path.getsize(os.path.join(self.out, "setup.exe"))
        self.assertTrue(any(l.split()[:2] == ["setup.exe", "{:,}".format(size)] for l in lines), self.first.stdout)
        self.assertIn("12 files", lines[-1])


def utc(*date):
    return calendar.timegm(tuple(date) + (0,) * (6 - len(date)) + (0, 0, 0))


class MemberTimeTest(TempCase):
    """Members carry their files' modification times, within what a DOS date
    holds and not later than SOURCE_DATE_EPOCH."""

    def build(self, product, out, epoch=None, zone="UTC"):
        environment = dict(os.environ, TZ=zone)
        environment.pop("SOURCE_DATE_EPOCH", None)
        if epoch is not None:
            environment["SOURCE_DATE_EPOCH"] = str(epoch)
        run = run_dist(product, out, env=environment)
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(os.path.join(out, "setup.fil"), "rb") as f:
            return f.read()

    def dates(self, out):
        with zipfile.ZipFile(os.path.join(out, "setup.fil")) as archive:
            return {m.filename: m.date_time for m in archive.infolist()}

    def test_dates_of_the_members(self):
        epoch = utc(2025, 6, 1, 12, 0, 0)
        cases = [
            # (file, its modification time, SOURCE_DATE_EPOCH, the member's date)
            ("bin/tool.exe", utc(2021, 3, 4, 5, 6, 8), None, (2021, 3, 4, 5, 6, 8)),
            ("bin/tool.exe", utc(2021, 3, 4, 5, 6, 9) + 0.7, None, (2021, 3, 4, 5, 6, 8)),
            ("bin/tool.exe", utc(1975, 7, 1, 10, 0, 0), None, (1980, 1, 1, 0, 0, 0)),
            ("bin/tool.exe", utc(1979, 12, 31, 23, 59, 59), None, (1980, 1, 1, 0, 0, 0)),
            ("bin/tool.exe", utc(2108, 1, 1, 0, 0, 0), None, (2107, 12, 31, 23, 59, 58)),
            ("bin/tool.exe", utc(2021, 3, 4, 5, 6, 8), epoch, (2021, 3, 4, 5, 6, 8)),
            ("bin/tool.exe", utc(2030, 1, 1, 0, 0, 0), epoch, (2025, 6, 1, 12, 0, 0)),
            ("bin/tool.exe", epoch + 1, epoch, (2025, 6, 1, 12, 0, 0)),
            ("bin/tool.exe", utc(2030, 1, 1, 0, 0, 0), epoch + 1, (2025, 6, 1, 12, 0, 0)),
            ("bin/tool.exe", utc(2030, 1, 1, 0, 0, 0), utc(1970, 1, 2), (1980, 1, 1, 0, 0, 0)),
            # An empty folder's member takes the folder's time.
            ("logs/dummy.tmp", utc(2022, 2, 2, 2, 2, 2), None, (2022, 2, 2, 2, 2, 2)),
            ("logs/dummy.tmp", utc(2030, 1, 1, 0, 0, 0), epoch, (2025, 6, 1, 12, 0, 0)),
        ]
        product = make_product(os.path.join(self.temp(), "product"))
        # A neighbour with a time of its own: each member has its own date.
        neighbour = os.path.join(product, "payload", "conf", "tool.ini")
        neighbour_time = utc(2023, 8, 9, 10, 11, 12)
        os.utime(neighbour, (neighbour_time,) * 2)
        for name, modified, epoch_, expected in cases:
            with self.subTest(name=name, modified=time.asctime(time.gmtime(modified)), epoch=epoch_):
                path = os.path.join(product, "payload", *name.split("/"))
                os.utime(os.path.dirname(path) if name.endswith("dummy.tmp") else path, (modified, modified))
                out = os.path.join(self.temp(), "dist")
                self.build(product, out, epoch_)
                dates = self.dates(out)
                self.assertEqual(dates[name], expected)
                if epoch_ is None or epoch_ >= neighbour_time:
                    self.assertEqual(dates["conf/tool.ini"], (2023, 8, 9, 10, 11, 12))

    def test_same_epoch_same_bytes(self):
        epoch = utc(2025, 6, 1, 12, 0, 0)
        product = make_product(os.path.join(self.temp(), "product"))
        for base, folders, files in os.walk(product):
            for name in folders + files:
                os.utime(os.path.join(base, name), (epoch + 3600,) * 2)
        first = self.build(product, os.path.join(self.temp(), "dist"), epoch)
        tool = os.path.join(product, "payload", "bin", "tool.exe")
        # Touched later still, and built in another time zone.
        os.utime(tool, (epoch + 86400,) * 2)
        self.assertEqual(self.build(product, os.path.join(self.temp(), "dist"), epoch, zone="Asia/Tokyo"), first)
        # Without the variable the touched time shows, so the comparison above can fail.
        self.assertNotEqual(self.build(product, os.path.join(self.temp(), "dist")), first)

    def test_malformed_epoch_is_refused(self):
        product = make_product(os.path.join(self.temp(), "product"))
        for value in ("yesterday", "1700000000.5", "-5", " 1700000000"):
            with self.subTest(value=value):
                out = os.path.join(self.temp(), "new", "dist")
                run = run_dist(product, out, env=dict(os.environ, SOURCE_DATE_EPOCH=value))
                self.assertEqual(run.returncode, 1)
                self.assertIn("SOURCE_DATE_EPOCH=%s: give the latest date as whole seconds" % value, run.stderr)
                self.assertFalse(os.path.exists(os.path.dirname(out)))


class OutputFolderTest(TempCase):
    def setUp(self):
        self.folder = self.temp()
        self.product = make_product(os.path.join(self.folder, "product"))

    def test_previous_distribution_is_replaced(self):
        out = os.path.join(self.folder, "dist")
        self.assertEqual(run_dist(self.product, out).returncode, 0)
        write(os.path.join(out, "stale.txt"), b"from an older product")
        os.remove(os.path.join(self.product, "LICENSEFR.TXT"))
        run = run_dist(self.product, out)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertNotIn("stale.txt", os.listdir(out))
        self.assertNotIn("LICENSEFR.TXT", os.listdir(out))
        self.assertIn("setup.fil", os.listdir(out))

    def test_refused_folders_are_left_alone(self):
        cases = [
            # (what the folder is, its path, files in it beforehand, expected message)
            ("someone's files", "documents", {"thesis.odt": b"years of work"}, "holds no distribution made before"),
            ("a distribution with a subfolder", "dist2",
             {"setup.exe": b"", "setup.cfg": b"", "setup.fil": b"", "photos/cat.jpg": b"cat"},
             "holds no distribution made before"),
            ("a file", "plain.txt", None, "exists and is not a folder"),
            ("inside the product", os.path.join("product", "dist"), {}, "outside the product folder"),
            ("the product itself", "product", {}, "outside the product folder"),
        ]
        for what, name, files, message in cases:
            with self.subTest(what):
                out = os.path.join(self.folder, name)
                if files is None:
                    write(out, b"text")
                for path, data in (files or {}).items():
                    write(os.path.join(out, path), data)
                before = sorted(os.walk(out)) if os.path.isdir(out) else None
                run = run_dist(self.product, out)
                self.assertEqual(run.returncode, 1)
                self.assertIn(message, run.stderr)
                self.assertIn("nothing written", run.stderr)
                if before is not None:
                    self.assertEqual(sorted(os.walk(out)), before)

    def test_missing_folder_is_created(self):
        out = os.path.join(self.folder, "a", "b", "dist")
        self.assertEqual(run_dist(self.product, out).returncode, 0)
        self.assertIn("setup.exe", os.listdir(out))
        # The staging folder beside it is gone.
        self.assertEqual(os.listdir(os.path.dirname(out)), ["dist"])

    def test_failed_check_writes_nothing(self):
        make_product(self.product, files={"setup.cfg": b"AppNam=Tiny\r\n"})
        out = os.path.join(self.folder, "new", "dist")
        run = run_dist(self.product, out)
        self.assertEqual(run.returncode, 1)
        self.assertFalse(os.path.exists(os.path.join(self.folder, "new")))


class BinariesTest(TempCase):
    def fake_build(self, names, nested=True):
        build = self.temp()
        folder = os.path.join(build, "src", "setup") if nested else build
        os.makedirs(folder, exist_ok=True)
        for name in names:
            os.symlink(os.path.join(BINARY_FOLDER, name), os.path.join(folder, name))
        return build

    def test_other_build_folder(self):
        product = make_product(os.path.join(self.temp(), "product"))
        for nested in (True, False):
            with self.subTest(nested=nested):
                out = os.path.join(self.temp(), "dist")
                run = run_dist(product, out, "--build", self.fake_build(BINARIES, nested))
                self.assertEqual(run.returncode, 0, run.stderr)
                with open(os.path.join(out, "setuphungarian.dll"), "rb") as a, \
                        open(os.path.join(BINARY_FOLDER, "setuphungarian.dll"), "rb") as b:
                    self.assertEqual(a.read(), b.read())

    def test_missing_binaries(self):
        product = make_product(os.path.join(self.temp(), "product"))
        for missing in (("setup.exe",), ("setupgerman.dll", "setuphungarian.dll"), BINARIES):
            with self.subTest(missing=missing):
                build = self.fake_build([b for b in BINARIES if b not in missing])
                run = run_dist(product, os.path.join(self.temp(), "dist"), "--build", build)
                self.assertEqual(run.returncode, 1)
                self.assertIn("%s %s missing" % (", ".join(missing), "is" if len(missing) == 1 else "are"),
                              run.stderr)

    def test_missing_build_says_which_build_to_make(self):
        product = make_product(os.path.join(self.temp(), "product"))
        default, other = self.temp(), self.temp()
        cases = [
            # (--build given, the build scripts/dist looks in, what the message asks for)
            (False, default, '"cmake --preset win32 && cmake --build --preset win32", or name another build '
                             'with --build DIR'),
            (True, other, "build %s first, or name another build with --build DIR" % other),
        ]
        for given, build, hint in cases:
            with self.subTest(given=given):
                saved = dist.DEFAULT_BUILD
                dist.DEFAULT_BUILD = default  # stands in for a machine without build/win32
                try:
                    run = check_here(product, *(["--build", build] if given else []))
                finally:
                    dist.DEFAULT_BUILD = saved
                self.assertEqual(run.returncode, 1)
                self.assertIn("%s: setup.exe, setupenglish.dll, setupgerman.dll, setupfrench.dll, setuphungarian.dll "
                              "are missing: " % os.path.join(build, "src", "setup"), run.stderr)
                self.assertIn(hint, run.stderr)

    def test_not_a_program(self):
        product = make_product(os.path.join(self.temp(), "product"))
        build = self.fake_build(BINARIES[1:])
        write(os.path.join(build, "src", "setup", "setup.exe"), b"#!/bin/sh\n")
        run = run_dist("--check", product, "--build", build)
        self.assertEqual(run.returncode, 1)
        self.assertIn("setup.exe: cannot be read: not a Windows program", run.stderr)


class DemoProductTest(unittest.TestCase):
    def test_demo_product_passes(self):
        run = run_dist("--check", os.path.join(ROOT, "examples", "demo-product"))
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stderr, "")
        self.assertIn("passes the check (0 warnings)", run.stdout)


if __name__ == "__main__":
    unittest.main()
