"""The examples of docs/ that run under Wine (```sh test="wine"```): each runs
as the runnable blocks do, in a scratch folder, and the lines of the output
block after it must be in what it printed. They need the win64 build and
Wine, so the default discovery (test*.py) leaves them out; scripts/test runs
them after building:

    python3 -B -m unittest discover -s tests/docs -p 'wine_*.py'
"""

import os
import unittest

from docscase import ROOT, TempCase, all_fences, missing_need, normal, run_block, scratch

WIN64 = os.path.join(ROOT, "build", "win64")
NEEDED = ("src/setup/setup.exe", "src/setup/setupenglish.dll", "tests/e2e/fakefirewall.dll", "tests/e2e/snapshot.exe")

# The prefix a block makes with scripts/wine-env lives in /tmp: its Wine
# server is ended and its folder removed however the block ends.
CLEANUP = """cleanup() {
  if [ -n "${ARVEX_WINE_ROOT:-}" ]; then
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$ARVEX_WINE_ROOT"
  fi
}
trap cleanup EXIT
"""


def setUpModule():
    missing = [n for n in NEEDED if not os.path.isfile(os.path.join(WIN64, *n.split("/")))]
    if missing:
        raise AssertionError("build/win64 lacks %s: build the win64 preset first (scripts/test does)"
                             % ", ".join(missing))


def where(fence):
    return "docs/%s:%d" % (fence.page, fence.line)


class WineExamples(TempCase):
    def test_blocks_that_run_under_wine(self):
        fences = all_fences()
        blocks = [f for f in fences if f.attributes.get("test") == "wine"]
        self.assertTrue(blocks, "no block of docs/ runs under Wine")
        for fence in blocks:
            with self.subTest(where(fence)):
                if missing_need(fence):
                    self.skipTest("%s %s" % (where(fence), missing_need(fence)))
                ran = run_block(scratch(self), CLEANUP + fence.text)
                self.assertEqual(ran.returncode, 0, "%s failed:\n%s%s" % (where(fence), ran.stdout, ran.stderr))
                after = [f for f in fences if f.page == fence.page and f.line > fence.line]
                shown = min(after, key=lambda f: f.line) if after else None
                self.assertTrue(shown and shown.title == "output", "%s: no output block follows" % where(fence))
                produced = {normal(line) for line in ran.stdout.splitlines()}
                for line in [l for l in shown.text.split("\n") if l]:
                    self.assertIn(normal(line), produced, "%s: not in the output:\n%s" % (where(shown), ran.stdout))


if __name__ == "__main__":
    unittest.main()
