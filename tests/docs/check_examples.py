#!/usr/bin/env python3
"""Runs the example commands of the README and the manual pages and compares what they print
with what the documents show.

Usage: check_examples.py SOURCE_DIR TORVISK GLENVA

An example is a block whose first line begins with "$ ": in the manual pages an .EX/.EE block
of the EXAMPLES section, in README.md a fenced (```) block. Its "$ " lines are commands; the
lines after a command, up to the next one, are what the command prints. Lines are compared
without carriage returns and without spaces at their ends; a shown line "..." stands for one
or more further lines. Every command must end with status 0. In the pages the escapes \(aq,
\-, \e, \& and \| are read as the text they stand for; any other escape, a bare "-" or "'",
and a line that roff would take for a request fail the check.

A page's block runs in one bash, working directory, HOME and PATH (first a directory holding
torvisk and glenva, links to the programs given) of its own, standard input /dev/null and no
controlling terminal, so that the banner goes to standard error, which is not compared; what
each command writes to standard output is compared.

A README block runs in SOURCE_DIR, with build/torvisk/torvisk or build/glenva/glenva at the
start of a command (or of one in its pipeline) replaced by the program given and SOURCE_DIR
written as /home/me/src/fontscan in the output, where the README says its sample was made. A
block whose shown output begins with the banner is a terminal transcript: it runs with a
pseudo-terminal in raw mode as controlling terminal and standard input, output and error, and
everything the terminal receives is compared.

A block naming a path under /usr/share that does not exist (a font package not installed),
needing one that does not (in a page, a comment line `.\" Needs PATH...` just before the
block names the paths its output depends on: fonts found below a folder searched), running a
program that is not installed (such as jq or mlr), or importing with a Python interpreter
(python3 -c 'import pandas') a module that interpreter does not find, is skipped, or fails when the
environment sets EXAMPLES_MUST_RUN=1 (as .ci/run does once the
fonts are installed). Exit status: 0 when every block that ran agrees, 1 otherwise, 77 when
every block was skipped.
"""

import difflib
import fcntl
import os
import re
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time
import tty
import uuid

ELLIPSIS = "..."
SKIPPED = 77
PROGRAMS = ("torvisk", "glenva")
SHELL_COMMANDS = ("cd", "echo", "printf", "export", "set", "test", "[", "true", "false", "read")
README_CHECKOUT = "/home/me/src/fontscan"
README_PROGRAMS = ("build/torvisk/torvisk", "build/glenva/glenva")
TIME_LIMIT_SECONDS = 60

# The roff escapes the pages' examples may use, and the text each stands for. Any other
# escape fails the check, as do a bare "-" and "'", which groff may render as a hyphen and a
# closing quote instead of the ASCII characters a reader copies.
ROFF_ESCAPES = {r"\(aq": "'", r"\-": "-", r"\e": "\\", r"\&": "", r"\|": ""}
ROFF_ESCAPE = re.compile(r"\\(\(..|\[[^]]*\]|.)")


class DocumentError(Exception):
    """A document's example that cannot be read as one."""


class Example:
    """One block: its commands, each with the lines it is shown to print."""

    def __init__(self, where, lines, needs=()):
        self.where = where
        self.needs = list(needs)  # paths the output depends on, besides those of the commands
        self.commands = []  # [(command, [shown line, ...]), ...]
        for line in lines:
            if line.startswith("$ "):
                self.commands.append((line[2:], []))
            else:
                self.commands[-1][1].append(line.rstrip(" "))

    def missing_path(self):
        """The first path the block needs or its commands name under /usr/share that does not
        exist, else None.

        For a mask with wildcards its directory is what must exist."""
        for path in self.needs:
            if not os.path.exists(path):
                return path
        for command, _ in self.commands:
            try:
                words = shlex.split(command)
            except ValueError as error:
                raise DocumentError(f"{self.where}: `{command}`: {error}")
            for word in words:
                if not word.startswith("/usr/share/"):
                    continue
                path = os.path.dirname(word) if re.search(r"[*?]", word) else word
                if not os.path.exists(path):
                    return path
        return None


    def missing_program(self):
        """The first program the commands run that is not installed, else None: the first word
        of each command of a pipeline or list, torvisk, glenva and the shell's own commands
        left out; for a Python interpreter given code with -c, also the first module that code
        imports which that interpreter cannot import."""
        for command, _ in self.commands:
            words = shlex.shlex(command, posix=True, punctuation_chars=True)
            words.whitespace_split = True
            starts_command = True
            interpreter = None  # the Python of the command, until its -c code is met
            try:
                for word in words:
                    if word in ("|", "||", "&&", ";", "(", ")", "&"):
                        starts_command, interpreter = True, None
                        continue
                    if interpreter is not None:
                        if word != "-c":
                            module = missing_module(interpreter, word)
                            if module:
                                return f"{module} (a Python module for {interpreter})"
                            interpreter = None
                        continue
                    if not starts_command or re.match(r"^\w+=", word):
                        continue
                    starts_command = False
                    name = os.path.basename(word)
                    if name in PROGRAMS or name in SHELL_COMMANDS:
                        continue
                    if shutil.which(word) is None:
                        return word
                    if re.fullmatch(r"python3(\.\d+)?", name):
                        interpreter = word
            except ValueError as error:
                raise DocumentError(f"{self.where}: `{command}`: {error}")
        return None


def missing_module(interpreter, code):
    """The first module that code imports (import a, b) which interpreter cannot import, else
    None."""
    for names in re.findall(r"^\s*import\s+([\w.]+(?:\s*,\s*[\w.]+)*)", code, re.MULTILINE):
        for module in re.split(r"\s*,\s*", names):
            found = subprocess.run([interpreter, "-c", f"import {module}"],
                                   stdin=subprocess.DEVNULL, capture_output=True)
            if found.returncode != 0:
                return module
    return None


def roff_text(line, where):
    """The text a line of an .EX block shows, for the few escapes the examples use."""
    if line.startswith((".", "'")):
        raise DocumentError(f"{where}: a request inside the example: {line!r} (write \\& first)")
    stripped = ROFF_ESCAPE.sub("", line)
    for character, escape in (("-", r"\-"), ("'", r"\(aq")):
        if character in stripped:
            raise DocumentError(f"{where}: write {escape} for {character!r} in {line!r}")

    def replace(match):
        escape = match.group(0)
        if escape not in ROFF_ESCAPES:
            raise DocumentError(f"{where}: escape {escape} not understood in {line!r}")
        return ROFF_ESCAPES[escape]

    return ROFF_ESCAPE.sub(replace, line)


def page_examples(page):
    """The examples of a manual page's EXAMPLES section."""
    name = os.path.basename(page)
    examples, block, in_section, needs = [], None, False, []
    with open(page, encoding="utf-8") as lines:
        for number, line in enumerate(lines, 1):
            line = line.rstrip("\n")
            if line.startswith(".SH"):
                in_section = line == ".SH EXAMPLES"
            elif not in_section:
                continue
            elif line.startswith('.\\" Needs '):
                needs = line.split()[2:]
            elif line == ".EX":
                block, start, block_needs, needs = [], number, needs, []
            elif line == ".EE":
                if block and block[0].startswith("$ "):
                    text = [roff_text(line, f"{name} line {start + offset}")
                            for offset, line in enumerate(block, 1)]
                    examples.append(Example(f"{name} line {start}", text, block_needs))
                block = None
            elif block is not None:
                block.append(line)
    return examples


def readme_command(command, programs):
    """The command with build/torvisk/torvisk or build/glenva/glenva replaced by the program
    given where it starts the command or one command of a pipeline or list."""
    for documented, program in zip(README_PROGRAMS, programs):
        command = re.sub(r"(^|[|;&(]\s*)" + re.escape(documented) + r"(?=\s|$)",
                         lambda start: start.group(1) + shlex.quote(os.path.abspath(program)),
                         command)
    return command


def readme_examples(readme, programs):
    """The fenced blocks of the README that begin with a command, run with the programs
    given (torvisk, glenva)."""
    examples, block = [], None
    with open(readme, encoding="utf-8") as lines:
        for number, line in enumerate(lines, 1):
            line = line.rstrip("\n")
            if line.startswith("```"):
                if block is None:
                    block, start = [], number
                    continue
                if block and block[0].startswith("$ "):
                    examples.append(Example(f"README.md line {start}", block))
                block = None
            elif block is not None:
                if line.startswith("$ "):
                    line = "$ " + readme_command(line[2:], programs)
                block.append(line)
    return examples


def output_lines(data):
    """Lines of a command's output as the documents show them."""
    text = data.decode("utf-8", errors="replace").replace("\r", "")
    if text.endswith("\n"):
        text = text[:-1]
    return [line.rstrip(" ") for line in text.split("\n")] if text else []


def shows(shown, actual):
    """Whether actual is what shown shows, a line "..." standing for one or more lines."""
    pattern = "".join(r"(?:.*\n)+" if line == ELLIPSIS else re.escape(line) + r"\n"
                      for line in shown)
    return re.fullmatch(pattern, "".join(line + "\n" for line in actual)) is not None


def wait_or_kill(process, deadline, where):
    """Waits for a process group leader; kills its group when the deadline passes."""
    try:
        return process.wait(timeout=max(0, deadline - time.monotonic()))
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
        raise DocumentError(f"{where}: still running after {TIME_LIMIT_SECONDS} s")


def run_on_stdout(example, cwd, env, scratch):
    """Runs the block's commands in one bash; returns [(status, stdout bytes, stderr bytes),
    ...] for the commands that ran."""
    script = ["set -o pipefail"]
    for number, (command, _) in enumerate(example.commands):
        # The braces keep a command's own redirections working.
        script.append(f"{{ {command}\n}} > {scratch}/out.{number} 2> {scratch}/err.{number}; "
                      f"echo $? > {scratch}/status.{number}")
    process = subprocess.Popen(["bash", "-c", "\n".join(script)], cwd=cwd, env=env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    wait_or_kill(process, time.monotonic() + TIME_LIMIT_SECONDS, example.where)
    results = []
    for number in range(len(example.commands)):
        try:
            with open(f"{scratch}/status.{number}") as status, \
                    open(f"{scratch}/out.{number}", "rb") as out, \
                    open(f"{scratch}/err.{number}", "rb") as err:
                results.append((int(status.read()), out.read(), err.read()))
        except FileNotFoundError:
            break
    return results


def take_terminal():
    """In the child: make standard input, the pseudo-terminal, the controlling terminal."""
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def run_on_terminal(example, cwd, env):
    """Runs the block's commands in one bash on a pseudo-terminal in raw mode; returns
    [(status, bytes the terminal received, b""), ...] for the commands that ran."""
    token = uuid.uuid4().hex  # ends each command's part of what the terminal receives
    script = [f"{command}\nprintf '\\n{token} %d\\n' $?" for command, _ in example.commands]
    main_end, terminal = os.openpty()
    tty.setraw(terminal)
    process = subprocess.Popen(["bash", "-c", "\n".join(script)], cwd=cwd, env=env,
                               stdin=terminal, stdout=terminal, stderr=terminal,
                               start_new_session=True, preexec_fn=take_terminal)
    os.close(terminal)
    received = bytearray()
    deadline = time.monotonic() + TIME_LIMIT_SECONDS
    try:
        while time.monotonic() < deadline:
            if not select.select([main_end], [], [], 1)[0]:
                continue
            try:
                data = os.read(main_end, 65536)
            except OSError:  # EIO: every holder of the terminal has closed it
                break
            if not data:
                break
            received += data
    finally:
        os.close(main_end)
    wait_or_kill(process, deadline, example.where)
    parts = re.split(rb"\n" + token.encode() + rb" (\d+)\n", bytes(received))
    return [(int(status), output, b"") for output, status in zip(parts[0::2], parts[1::2])]


def check(example, results, rewrite=lambda data: data):
    """Prints each difference between the block and what its commands did; True if none."""
    if len(results) != len(example.commands):
        print(f"FAIL {example.where}: {len(results)} of {len(example.commands)} commands ran")
        return False
    agrees = True
    for (command, shown), (status, data, errors) in zip(example.commands, results):
        actual = output_lines(rewrite(data))
        if status != 0:
            print(f"FAIL {example.where}: `{command}` ended with status {status}")
            sys.stdout.writelines(f"  {line}\n" for line in output_lines(errors))
            agrees = False
        if not shows(shown, actual):
            print(f"FAIL {example.where}: `{command}` prints other lines than shown:")
            sys.stdout.writelines(line + "\n" for line in difflib.unified_diff(
                shown, actual, "shown", "printed", lineterm=""))
            agrees = False
    if agrees:
        count = len(example.commands)
        print(f"ok   {example.where}: {count} command{'s' if count > 1 else ''}")
    return agrees


def program_links(directory, torvisk, glenva):
    """A directory for the front of PATH, holding torvisk and glenva: links to the programs."""
    os.makedirs(directory)
    for name, program in (("torvisk", torvisk), ("glenva", glenva)):
        os.symlink(os.path.abspath(program), os.path.join(directory, name))
    return directory


def banner_top(torvisk):
    """The banner's first line, as a terminal shows it."""
    run = subprocess.run([torvisk, "--version"], stdin=subprocess.DEVNULL,
                         capture_output=True, start_new_session=True, check=True)
    return run.stderr.decode("cp437").split("\r\n")[0]


class Runner:
    """Runs the examples of the pages and of the README, each block in a scratch directory
    of its own."""

    def __init__(self, source_dir, torvisk, glenva, scratch):
        self.source_dir, self.scratch = source_dir, scratch
        self.banner = banner_top(torvisk)
        self.program_dir = program_links(os.path.join(scratch, "bin"), torvisk, glenva)
        self.blocks = 0

    def block_dirs(self):
        """A new scratch directory for a block, its HOME and working directory, and the
        environment with that HOME."""
        self.blocks += 1
        block_dir = os.path.join(self.scratch, f"block.{self.blocks}")
        home, cwd = os.path.join(block_dir, "home"), os.path.join(block_dir, "cwd")
        os.makedirs(home)
        os.makedirs(cwd)
        env = dict(os.environ, HOME=home,
                   PATH=self.program_dir + os.pathsep + os.environ["PATH"])
        return block_dir, cwd, env

    def page_example(self, example):
        block_dir, cwd, env = self.block_dirs()
        return check(example, run_on_stdout(example, cwd, env, block_dir))

    def readme_example(self, example):
        block_dir, _, env = self.block_dirs()
        if example.commands[0][1][:1] == [self.banner]:
            results = run_on_terminal(example, self.source_dir, env)
        else:
            results = run_on_stdout(example, self.source_dir, env, block_dir)
        checkout, shown_checkout = self.source_dir.encode(), README_CHECKOUT.encode()
        return check(example, results, lambda data: data.replace(checkout, shown_checkout))


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    source_dir = os.path.realpath(sys.argv[1])
    torvisk, glenva = sys.argv[2:]
    pages = [os.path.join(source_dir, "man", name) for name in ("torvisk.1", "glenva.1")]
    readme = os.path.join(source_dir, "README.md")
    try:
        documents = [(page, page_examples(page), Runner.page_example) for page in pages]
        documents.append((readme, readme_examples(readme, (torvisk, glenva)),
                          Runner.readme_example))
    except DocumentError as error:
        print(f"FAIL {error}")
        return 1
    failed = [path for path, examples, _ in documents if not examples]
    for path in failed:
        print(f"FAIL {path}: no example found")

    must_run = os.environ.get("EXAMPLES_MUST_RUN") == "1"
    ran = skipped = 0
    with tempfile.TemporaryDirectory() as scratch:
        runner = Runner(source_dir, torvisk, glenva, scratch)
        for _, examples, run in documents:
            for example in examples:
                try:
                    missing = example.missing_path() or example.missing_program()
                    if missing and must_run:
                        raise DocumentError(f"{example.where}: {missing} is not installed here")
                    if missing:
                        print(f"skip {example.where}: {missing} is not installed here")
                        skipped += 1
                        continue
                    ran += 1
                    agrees = run(runner, example)
                except DocumentError as error:
                    print(f"FAIL {error}")
                    agrees = False
                if not agrees:
                    failed.append(example.where)
    if failed:
        print(f"{len(failed)} of the documents' examples failed")
        return 1
    if ran == 0:
        print(f"all {skipped} examples skipped")
        return SKIPPED
    print(f"{ran} examples agree, {skipped} skipped")
    return 0


if __name__ == "__main__":
    sys.exit(main())
