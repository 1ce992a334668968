"""The archives scripts/dist writes carry the ZIP64 records exactly when
they need them: more than 65,535 members, or a member or an archive beyond
4 GB; an ordinary product's archive has none, so old tools still read it.

The 4 GB limit is lowered for the large-member cases (zipfile's own
threshold, ZIP64_LIMIT), so that a few kilobytes stand for gigabytes; the
member count is real."""

import os
import struct
import unittest
import zipfile
from unittest import mock

from distcase import TempCase, dist

LOCAL, CENTRAL, END = b"PK\x03\x04", b"PK\x01\x02", b"PK\x05\x06"
ZIP64_END, ZIP64_LOCATOR = b"PK\x06\x06", b"PK\x06\x07"
ZIP64_EXTRA = 0x0001
TIME = 1700000000


def records(data):
    """What the archive holds, walked from its end record: the ZIP64 end
    record and locator (or None), each central entry's version needed and
    whether its extra field has a ZIP64 block, and the same of each local
    header."""
    end = data.rfind(END)
    count, size, offset = struct.unpack("<HII", data[end + 10:end + 20])
    found = {"zip64_end": None, "locator": None, "count": count, "central": [], "local": []}
    if data[end - 20:end - 16] == ZIP64_LOCATOR:
        found["locator"] = end - 20
        (zip64_offset,) = struct.unpack("<Q", data[end - 12:end - 4])
        assert data[zip64_offset:zip64_offset + 4] == ZIP64_END
        found["zip64_end"] = zip64_offset
        count, size, offset = struct.unpack("<QQQ", data[zip64_offset + 32:zip64_offset + 56])
        found["count"] = count
    at = offset
    for _ in range(count):
        assert data[at:at + 4] == CENTRAL, at
        needed, name_length, extra_length, comment_length = struct.unpack("<H", data[at + 6:at + 8]) + \
            struct.unpack("<HHH", data[at + 28:at + 34])
        extra = data[at + 46 + name_length:at + 46 + name_length + extra_length]
        (local_offset,) = struct.unpack("<I", data[at + 42:at + 46])
        found["central"].append((needed, has_zip64_block(extra)))
        if local_offset != 0xFFFFFFFF:
            found["local"].append(local_header(data, local_offset))
        at += 46 + name_length + extra_length + comment_length
    return found


def local_header(data, at):
    assert data[at:at + 4] == LOCAL, at
    (needed,) = struct.unpack("<H", data[at + 4:at + 6])
    name_length, extra_length = struct.unpack("<HH", data[at + 26:at + 30])
    return needed, has_zip64_block(data[at + 30 + name_length:at + 30 + name_length + extra_length])


def has_zip64_block(extra):
    at = 0
    while at + 4 <= len(extra):
        block_id, length = struct.unpack("<HH", extra[at:at + 4])
        if block_id == ZIP64_EXTRA:
            return True
        at += 4 + length
    return False


class Zip64Test(TempCase):
    def write(self, members):
        """The archive of (name, bytes or None for an empty folder's member) pairs, read back."""
        folder = self.temp()
        listed = []
        for i, (name, data) in enumerate(members):
            path = None
            if data is not None:
                path = os.path.join(folder, "f%d" % i)
                with open(path, "wb") as f:
                    f.write(data)
            listed.append(dist.Member(name, path, 0 if data is None else len(data), TIME))
        target = os.path.join(folder, "setup.fil")
        dist.write_archive(listed, target)
        with open(target, "rb") as f:
            data = f.read()
        with zipfile.ZipFile(target) as archive:
            self.assertIsNone(archive.testzip())
            read = {info.filename: archive.read(info) for info in archive.infolist()}
        self.assertEqual(read, {name: data or b"" for name, data in members})
        return records(data)

    def test_ordinary_archive_has_no_zip64_records(self):
        found = self.write([("README.TXT", b"read me\r\n" * 50), ("docs/guide.txt", b"guide"),
                            ("notes/dummy.tmp", None)])
        self.assertIsNone(found["locator"])
        self.assertEqual(found["central"], [(20, False)] * 3)
        self.assertEqual(found["local"], [(20, False)] * 3)

    def test_more_than_65535_members(self):
        found = self.write([("m/%05d.txt" % i, None) for i in range(70000)])
        self.assertIsNotNone(found["locator"])
        self.assertEqual(found["count"], 70000)
        # The members themselves need nothing of ZIP64.
        self.assertEqual(set(found["central"]), {(20, False)})

    def test_members_beyond_the_limit(self):
        limit = 4096
        small, large = os.urandom(100), os.urandom(3 * limit)  # not compressible: packed as large
        with mock.patch.object(zipfile, "ZIP64_LIMIT", limit):
            found = self.write([("small.bin", small), ("large.bin", large), ("after.bin", small)])
        self.assertIsNotNone(found["locator"], "the central directory lies beyond the limit")
        # The large member's sizes are in ZIP64 blocks; the member after it
        # starts beyond the limit, so its offset is.
        self.assertEqual([needed for needed, _ in found["central"]], [20, 45, 45])
        self.assertEqual([block for _, block in found["central"]], [False, True, True])
        self.assertEqual(found["local"][:2], [(20, False), (45, True)])


if __name__ == "__main__":
    unittest.main()
