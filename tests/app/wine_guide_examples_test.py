"""The configurations a Windows user copies, read under Wine by the Windows
Modbus driver's own reading of modbus.conf: every example of the user's
guide, and the example modbus.conf that comes in modbus\\, each written with
Windows' line ends. No example is refused; each sets what it says. The
reader opens no line: the examples name a board at 192.168.1.50 and COM3.

    wine_guide_examples_test.py READER GUIDE EXAMPLE

READER is modbus_config_reader.exe, GUIDE the user's guide
(README-Windows.txt), EXAMPLE the example modbus.conf. WINEPREFIX names the
test's own prefix, linked from QUORVEL_WINE_TEMPLATE's.

In the guide, an example is an indented block whose first line is a
comment naming the file: "; %APPDATA%\\quorvel-demo\\modbus.conf: ...".
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import wine  # noqa: E402

READER, GUIDE, EXAMPLE = sys.argv[1:4]
KEYS = ("transport", "host", "port", "device", "baud", "parity", "data_bits", "stop_bits", "unit",
        "timeout_ms", "first_coil", "first_input", "inputs")
# A setting's line, as the guide's reader would take it for one.
SETTING = re.compile(r"^\s*(" + "|".join(KEYS) + r")\s*=")
# The first line of an example: its indentation, then a comment naming the file.
EXAMPLE_START = re.compile(r"^( +); \S*modbus\.conf: \S")
# The example's settings put out of use: a ; right before the key.
COMMENTED_SETTING = re.compile(r"^;(?=(" + "|".join(KEYS) + r")\s*=)")
GUIDE_WIDTH = 76

environment = None
scratch = None


def setUpModule():
    global environment, scratch
    environment = wine.module_prefix({name: value for name, value in os.environ.items() if name != "DISPLAY"},
                                     server=False)
    scratch = tempfile.mkdtemp(prefix="guide-", dir=os.environ.get("TMPDIR"))
    unittest.addModuleCleanup(shutil.rmtree, scratch)


def read_lines(path):
    with open(path, encoding="utf-8") as text:
        return text.read().splitlines()


def guide_examples(lines):
    """The guide's examples, (line number, text) each, and the numbers of
    the lines that look like settings outside them."""
    examples, strays = [], []
    number = 0
    while number < len(lines):
        start = EXAMPLE_START.match(lines[number])
        if not start:
            if SETTING.match(lines[number]):
                strays.append(number + 1)
            number += 1
            continue
        indent = start.group(1)
        block = []
        first = number + 1
        while number < len(lines) and lines[number].startswith(indent) and lines[number].strip():
            block.append(lines[number][len(indent):])
            number += 1
        examples.append((first, "\n".join(block) + "\n"))
    return examples, strays


def settings_written(text):
    """What each setting of `text` says, read as the guide tells a user to
    read it: a ; or a # begins a comment, blanks around are no part."""
    settings = {}
    for line in text.splitlines():
        line = re.split("[#;]", line, maxsplit=1)[0].strip()
        if line:
            key, value = (part.strip() for part in line.split("=", 1))
            settings[key] = value
    # An IPv6 host in brackets is taken without them.
    if settings.get("host", "").startswith("["):
        settings["host"] = settings["host"][1:-1]
    return settings


def verdicts(texts):
    """The reader's verdict on each of `texts`, written to a file of its own
    with Windows' line ends: ("read", {key: value}) or ("refused", message),
    and each file's name as Windows programs give it."""
    files = []
    for text in texts:
        handle, path = tempfile.mkstemp(suffix=".conf", dir=scratch)
        with os.fdopen(handle, "w", encoding="utf-8", newline="\r\n") as file:
            file.write(text)
        files.append(wine.windows_path(path))
    done = subprocess.run([wine.WINE, READER, *files], env=environment, capture_output=True,
                          text=True, timeout=120)
    lines = done.stdout.splitlines()
    if len(lines) != len(files):
        raise AssertionError(f"{len(files)} files, but the reader said:\n{done.stdout}{done.stderr}")
    results = []
    for file, line in zip(files, lines):
        named, verdict, rest = line.split("\t", 2)
        if named != file:
            raise AssertionError(f"the reader's line for {file} names {named}")
        if verdict == "read":
            results.append((verdict, dict(pair.split("=", 1) for pair in rest.split("\t"))))
        else:
            results.append((verdict, rest))
    return results, files


class GuideExamples(unittest.TestCase):
    def test_every_example_of_the_guide_is_read_as_written(self):
        examples, strays = guide_examples(read_lines(GUIDE))
        self.assertEqual(strays, [], f"lines of {GUIDE} that look like settings outside any "
                                     "example marked by a first line \"; ...modbus.conf: ...\"")
        self.assertGreater(len(examples), 0, f"no example in {GUIDE}")
        results, _ = verdicts(text for _, text in examples)
        for (line, text), (verdict, read) in zip(examples, results):
            with self.subTest(example=f"{GUIDE}, line {line}"):
                self.assertEqual(verdict, "read", read)
                written = settings_written(text)
                self.assertEqual({key: read[key] for key in written}, written)

    def test_the_guide_reads_as_plain_text_in_notepad(self):
        for number, line in enumerate(read_lines(GUIDE), 1):
            with self.subTest(line=number):
                self.assertLessEqual(len(line), GUIDE_WIDTH, line)
                self.assertTrue(line.isascii(), line)
                self.assertNotIn("\t", line)
                self.assertNotIn("`", line)
                self.assertFalse(line.startswith("#"), line)


class ExampleConfiguration(unittest.TestCase):
    def test_as_it_comes_it_configures_nothing(self):
        text = "\n".join(read_lines(EXAMPLE)) + "\n"
        [(verdict, message)], [file] = verdicts([text])
        self.assertEqual((verdict, message),
                         ("refused", file + ": no transport given: say transport = tcp or "
                                            "transport = rtu"))

    def test_each_setting_it_puts_out_of_use_is_taken_as_written(self):
        lines = read_lines(EXAMPLE)
        settings = [COMMENTED_SETTING.sub("", line) for line in lines if COMMENTED_SETTING.match(line)]
        self.assertEqual(sorted(settings_written("\n".join(settings))), sorted(KEYS),
                         "the example shows every key")
        # Every setting taken into use, the comments around them kept.
        text = "\n".join(COMMENTED_SETTING.sub("", line) for line in lines) + "\n"
        [(verdict, read)], _ = verdicts([text])
        self.assertEqual(verdict, "read", read)
        written = settings_written(text)
        self.assertEqual({key: read[key] for key in written}, written)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
