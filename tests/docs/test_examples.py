"""Every example of docs/ is exercised: setup.cfg and advertisement files go
through the scripts/dist check, command blocks run (or, where they need
Windows, name the end-to-end test or the demo that runs them), options are
options the program reads, hook code builds, and quoted sources are in the
sources."""

import json
import os
import re
import subprocess
import unittest

from docscase import (BASE_CONFIG, ROOT, TempCase, all_fences, check, code, dist, key_file, make_product, merged,
                      missing_need, normal, option_problem, options, pages, prose, read, require_build, run_block,
                      scratch, table, tables, test_names, BINARY_FOLDER)


def setUpModule():
    require_build()


def titled(title, language=None):
    return [f for f in all_fences() if f.title == title and (language is None or f.language == language)]


def windows_words(line):
    """The words of a command line: blanks separate them, except between
    quotation marks, which stay in the words."""
    words, word, quoted = [], "", False
    for c in line:
        if c == '"':
            quoted = not quoted
        if c == " " and not quoted:
            if word:
                words.append(word)
            word = ""
        else:
            word += c
    return words + ([word] if word else [])


def lines_of(fence):
    return [line for line in fence.text.split("\n") if line != ""]


def where(fence):
    return "docs/%s:%d" % (fence.page, fence.line)


def following(fence):
    """The fence right after this one on its page, or None."""
    same = [f for f in all_fences() if f.page == fence.page and f.line > fence.line]
    return min(same, key=lambda f: f.line) if same else None


class SetupCfgExamples(TempCase):
    """Each setup.cfg example passes the check; each refused one is refused
    with the messages the page shows."""

    def assertPasses(self, lines, label, files=None):
        folder = self.temp()
        make_product(os.path.join(folder, "product"), lines, files)
        code_, output = check(folder)
        self.assertEqual(code_, 0, "%s does not pass scripts/dist --check:\n%s" % (label, output))

    def test_complete_examples(self):
        examples = titled("setup.cfg", "ini")
        self.assertTrue(examples, "no complete setup.cfg example in docs/")
        for fence in examples:
            with self.subTest(where(fence)):
                self.assertPasses(lines_of(fence), where(fence))

    def test_parts(self):
        examples = titled("setup.cfg (part)", "ini")
        self.assertTrue(examples, "no setup.cfg part in docs/")
        for fence in examples:
            with self.subTest(where(fence)):
                self.assertPasses(merged(BASE_CONFIG, lines_of(fence)), where(fence))

    def test_examples_of_the_key_table(self):
        keys = table("setup-cfg.md", "Key")
        column = keys.header.index("Example")
        for row in keys.rows:
            example = code(row[column])
            with self.subTest(row[0]):
                self.assertRegex(example, r"^%s=" % re.escape(code(row[0])), "the example sets another key")
                self.assertPasses(merged(BASE_CONFIG, [example]), "the example of " + row[0])

    def test_settings_written_in_the_prose(self):
        # `Key=value` in a sentence is an example too.
        for page, text in pages().items():
            for span in re.findall(r"`([^`\n]+)`", prose(text)):
                span = span.replace("\\|", "|")  # a bar in a table cell
                match = re.match(r"^(\w+)=", span)
                if not match or match.group(1) not in dist.SETUP_KEYS:
                    continue
                with self.subTest("%s: %s" % (page, span)):
                    files = {"SETUPHOOK.DLL": b"MZ a hook library"} if "SETUPHOOK.DLL" in span else None
                    self.assertPasses(merged(BASE_CONFIG, [span]), "docs/%s: %s" % (page, span), files)

    def test_advertisement_files(self):
        examples = titled("advertise.cfg", "ini")
        self.assertTrue(examples, "no advertisement file example in docs/")
        for fence in examples:
            with self.subTest(where(fence)):
                self.assertPasses(merged(BASE_CONFIG, ["Advertise=advertise.cfg"]), where(fence),
                                  {"advertise.cfg": key_file(lines_of(fence))})

    def test_refused_examples(self):
        examples = titled("setup.cfg (refused)", "ini")
        self.assertTrue(examples, "no refused setup.cfg example in docs/")
        for fence in examples:
            with self.subTest(where(fence)):
                expected = following(fence)
                self.assertIsNotNone(expected, "the messages must follow the refused example")
                self.assertEqual(expected.title, "scripts/dist --check product", where(expected))
                folder = self.temp()
                make_product(os.path.join(folder, "product"), lines_of(fence))
                code_, output = check(folder)
                self.assertEqual(code_, 1, output)
                for line in lines_of(expected):
                    self.assertIn(line, output.splitlines())

    def test_continuation_table_shows_what_setup_reads(self):
        # The table after the continuation example: each language's value as
        # the check's reading of the key file gives it (tests/dist compares
        # that reading with the program's).
        example = [f for f in titled("setup.cfg (part)") if f.page == "setup-cfg.md" and "WelcomeMsg_0" in f.text][0]
        shown = table("setup-cfg.md", "Running language")
        folder = self.temp()
        path = os.path.join(folder, "setup.cfg")
        with open(path, "wb") as f:
            f.write(key_file(lines_of(example)))
        report = dist.Report()
        binaries = dist.Binaries(BINARY_FOLDER)
        self.assertTrue(binaries.load(report), report.errors)
        config = dist.KeyFile(path, path, dist.SETUP_KEYS, binaries.languages, report)
        self.assertEqual(report.errors, [])
        for language, value in shown.rows:
            with self.subTest(language):
                suffix = [s for _, name, s in binaries.languages if name == language][0]
                self.assertEqual(config.table(suffix, language)["WelcomeMsg"].text, value)


class CommandExamples(TempCase):
    def test_blocks_that_run(self):
        blocks = [f for f in all_fences() if f.attributes.get("test") == "run"]
        self.assertTrue(blocks, "no runnable block in docs/")
        for fence in blocks:
            with self.subTest(where(fence)):
                if missing_need(fence):
                    self.skipTest("%s %s" % (where(fence), missing_need(fence)))
                folder = scratch(self)
                for source in all_fences():
                    if source.page == fence.page and source.language == "cpp" and source.title and "/" not in source.title:
                        with open(os.path.join(folder, source.title), "w") as f:
                            f.write(source.text)
                ran = run_block(folder, fence.text)
                self.assertEqual(ran.returncode, 0, "%s failed:\n%s%s" % (where(fence), ran.stdout, ran.stderr))
                shown = following(fence)
                if shown and shown.title == "output":
                    produced = {normal(line) for line in ran.stdout.splitlines()}
                    for line in lines_of(shown):
                        self.assertIn(normal(line), produced, "%s: not in the output:\n%s" % (where(shown), ran.stdout))

    def test_hook_sources_are_built_by_a_block(self):
        for fence in all_fences():
            if fence.language == "cpp" and fence.title and "/" not in fence.title:
                with self.subTest(where(fence)):
                    builders = [f for f in all_fences() if f.page == fence.page and f.attributes.get("test") == "run"
                                and fence.title in f.text]
                    self.assertTrue(builders, "no block of the page builds " + fence.title)

    def test_shell_blocks_name_what_exists(self):
        help_text = subprocess.run([os.path.join(ROOT, "scripts", "dist"), "--help"], capture_output=True,
                                   text=True).stdout
        with open(os.path.join(ROOT, "CMakePresets.json")) as f:
            presets = json.load(f)
        kinds = {"configure": {p["name"] for p in presets["configurePresets"] if not p.get("hidden")},
                 "build": {p["name"] for p in presets["buildPresets"]},
                 "test": {p["name"] for p in presets["testPresets"]}}
        for fence in all_fences():
            if fence.language != "sh":
                continue
            # A command continued with "\" is one line.
            for number, line in enumerate(fence.text.replace("\\\n", " ").split("\n")):
                with self.subTest("%s+%d" % (where(fence), number)):
                    for script in re.findall(r"(?<![\w/.])scripts/([\w-]+)", line):
                        path = os.path.join(ROOT, "scripts", script)
                        self.assertTrue(os.access(path, os.X_OK), "scripts/%s is no program" % script)
                        # The options of this command: up to the end of the command.
                        arguments = re.split(r"&&|;|\||\)|'|\"", line.split("scripts/" + script, 1)[1])[0]
                        for option in re.findall(r"\s(--[a-z][\w-]*)", arguments):
                            source = help_text if script == "dist" else read("scripts", script)
                            self.assertRegex(source, r"(?<![\w-])%s(?![\w-])" % re.escape(option),
                                             "scripts/%s has no option %s" % (script, option))
                    for tool, build, name in re.findall(r"\b(cmake|ctest)\b(\s+--build)?\s+--preset\s+(\w+)", line):
                        kind = "test" if tool == "ctest" else ("build" if build else "configure")
                        self.assertIn(name, kinds[kind], "no %s preset %s" % (kind, name))

    def test_windows_command_lines(self):
        known = options()
        blocks = [f for f in all_fences() if f.language == "bat"]
        self.assertTrue(blocks)
        for fence in blocks:
            for line in lines_of(fence):
                words = windows_words(line)
                starts = [i for i, w in enumerate(words) if w.strip('"').lower().endswith("setup.exe")]
                if not starts:
                    continue
                with self.subTest("%s: %s" % (where(fence), line)):
                    previous = None
                    for word in words[starts[0] + 1:]:
                        bare = word.replace('"', "")
                        if bare.startswith(("/", "-")):
                            self.assertIsNone(option_problem(bare, known))
                            previous = bare
                        else:
                            # A value after an option written with "-".
                            self.assertTrue(previous and previous.startswith("-"),
                                            "%s is neither an option nor the value of a -OPTION" % word)
                            previous = None

    def test_commandline_ini_files(self):
        known = options()
        blocks = titled("commandline.ini")
        self.assertTrue(blocks)
        for fence in blocks:
            for line in lines_of(fence):
                with self.subTest("%s: %s" % (where(fence), line)):
                    self.assertTrue(line.startswith(("/", "-")), "a line of commandline.ini is one option")
                    self.assertIsNone(option_problem(line.strip(), known))

    def test_options_named_in_the_prose(self):
        known = options()
        for page in ("README.md", "command-line.md", "unattended.md", "uninstall.md", "setup-cfg.md", "hooks.md",
                     "deployment.md"):
            for span in re.findall(r"`([^`\n]+)`", prose(pages()[page])):
                token = span.split()[0].lstrip('"')
                if not re.match(r"^[/-][A-Za-z]", token) or "," in token or "/" in token[1:]:
                    continue
                # The pages write NAME for "any option" where they explain the syntax.
                if re.match(r"^[/-]NAME", token):
                    continue
                with self.subTest("%s: %s" % (page, span)):
                    self.assertIsNone(option_problem(token, known))

    def test_the_option_pages_name_every_option(self):
        text = prose(pages()["command-line.md"])
        named = {m.upper() for m in re.findall(r'`"?[/-]([A-Za-z]+)', text)}
        known = options()
        for option in sorted(known.flags | known.values | known.prefixes):
            with self.subTest(option):
                self.assertIn(option, named, "docs/command-line.md does not name the option %s" % option)


class DeploymentCommands(unittest.TestCase):
    def test_every_setup_command_runs_under_wine(self):
        # The command lines a deployment tool is given, in blocks and in the
        # recipes' tables, are the ones the page's Wine block runs or shows.
        fences = [f for f in all_fences() if f.page == "deployment.md"]
        ran = ""
        for fence in fences:
            if fence.attributes.get("test") == "wine":
                shown = min((f for f in fences if f.line > fence.line), key=lambda f: f.line)
                ran += fence.text + shown.text
        commands = [line for f in fences if f.language == "bat" for line in f.text.split("\n")]
        for t in tables("deployment.md", pages()["deployment.md"]):
            commands += [code(cell) for row in t.rows for cell in row[1:]]
        commands = [c for c in commands if re.search(r"setup\.exe", c, re.I)]
        self.assertGreaterEqual(len(commands), 6)
        for command in commands:
            with self.subTest(command):
                self.assertIn(normal(command), normal(ran))


class ExercisedElsewhere(unittest.TestCase):
    NOTE = re.compile(r"Exercised\s+by\s+(`[^`]+`(?:\s+in\s+`[^`]+`)?)")

    def test_notes_name_tests_and_scripts_that_exist(self):
        tests = test_names()
        for page, text in pages().items():
            body = prose(text)
            self.assertEqual(len(re.findall(r"Exercised\s+by", body)), len(self.NOTE.findall(body)),
                             "docs/%s: an \"Exercised by\" note names no test or script" % page)
            for note in self.NOTE.findall(body):
                with self.subTest("%s: %s" % (page, note)):
                    named = re.findall(r"`([^`]+)`", note)
                    if len(named) == 1:
                        self.assertRegex(named[0], r"^scripts/\w+$")
                        self.assertTrue(os.access(os.path.join(ROOT, named[0]), os.X_OK))
                    else:
                        test, path = named
                        suite, name = test.split(".")
                        source = read(path)
                        self.assertRegex(source, r"TEST(_F|_P)?\(\s*%s\s*,\s*%s\s*\)" % (suite, name),
                                         "%s has no test %s" % (path, test))
                        self.assertIn((suite, name), tests)

    def test_windows_examples_name_their_test(self):
        for fence in all_fences():
            windows = fence.language == "bat" or (
                # Blocks marked test="wine" run in wine_examples.py.
                fence.language == "sh" and fence.attributes.get("test") not in ("run", "wine") and
                any(re.match(r"^\s*(\(.*&&\s*)?(wine|xvfb-run)\b", line) or "wine " in line
                    for line in lines_of(fence)))
            if windows:
                with self.subTest(where(fence)):
                    self.assertRegex(fence.after, r"Exercised\s+by", "a Windows example must name the test that runs it")


class EveryBlockIsAnExample(unittest.TestCase):
    """Every block is of a kind the tests above exercise: a new kind needs a
    test before it can go into the pages."""

    def kind(self, fence, previous):
        title, language, attributes = fence.title, fence.language, fence.attributes
        if language == "ini" and title in ("setup.cfg", "setup.cfg (part)", "setup.cfg (refused)", "advertise.cfg"):
            return "key file"
        if language == "text" and title == "commandline.ini":
            return "commandline.ini"
        if language == "text" and title == "output" and previous and previous.attributes.get("test") in ("run", "wine"):
            return "output"
        if language == "text" and title == "scripts/dist --check product" and previous and \
                previous.title == "setup.cfg (refused)":
            return "messages"
        if language == "bat":
            return "Windows command line"
        if language == "sh":
            return "shell"
        if language == "cpp" and title and "/" not in title:
            return "hook source"
        if title and "/" in title and os.path.isfile(os.path.join(ROOT, title)):
            return "excerpt"
        return None

    def test_kinds(self):
        previous = None
        for fence in all_fences():
            with self.subTest(where(fence)):
                self.assertIsNotNone(self.kind(fence, previous if previous and previous.page == fence.page else None),
                                     "%s: a block of a kind the tests do not exercise: ```%s %s"
                                     % (where(fence), fence.language, fence.attributes))
            previous = fence

    def test_excerpts_are_in_their_files(self):
        for fence in all_fences():
            if not (fence.title and "/" in fence.title and self.kind(fence, None) == "excerpt"):
                continue
            with self.subTest(where(fence)):
                source = [line.strip() for line in read(fence.title).split("\n")]
                position = 0
                for line in lines_of(fence):
                    wanted = line.strip()
                    while position < len(source) and source[position] != wanted:
                        position += 1
                    self.assertLess(position, len(source), "%s is not in %s (in this order)" % (wanted, fence.title))
                    position += 1


if __name__ == "__main__":
    unittest.main()
