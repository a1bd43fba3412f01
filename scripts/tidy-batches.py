#!/usr/bin/env python3
"""Writes the batches clang-tidy checks the tree in: usage tidy-batches.py SOURCE_DIR
COMPILE_COMMANDS OUT_DIR [MOST_FILES_A_BATCH]; prints one batch a line, its file and then the files it holds,
tab-separated, the largest first.

Most of what clang-tidy spends on a file of ours goes to parsing Qt's headers and running its
checks over them, so each batch is one translation unit made of several of our files that one
folder compiles with the same flags: the headers are parsed and walked once per batch. The files
are pasted in, each after a #line, rather than #included: the code stays in the main file, where
clang warns about what it never warns about in a header (an unused static function), and every
finding names the file and line it is on. Each file's main() is renamed, and bugprone-exception-
escape told to check the new names as it checks main()."""
import collections
import json
import os
import re
import shlex
import shutil
import subprocess
import sys

MAX_FILES = 8  # enough to share the headers, small enough to keep every core busy

# What a file declares at namespace scope (clang-format leaves it in the first column), and the
# macros it defines: two files that share one of these names go to different batches, as their
# helpers in unnamed namespaces would clash. A clash missed here costs time, not a finding: a
# batch that fails is checked again file by file (scripts/lint.sh).
DECLARATION = re.compile(r"^(?:#define[ \t]+(\w+)|(?:struct|class|union|enum(?:[ \t]+class)?)[ \t]+(\w+)"
                         r"|using[ \t]+(\w+)[ \t]*="
                         r'|(?!namespace\b|template\b|using\b)(?=\w)[\w:<>,*&" \t]*?'
                         r"(?<!::)\b(operator[ \t]*(?:new|delete)|\w+)[ \t]*(?:\(|=|\{|;|\[))", re.M)


LAST = "<last>"


def declared_names(text):
    # A macro's use in the first column (TEST(...), QTEST_MAIN(...)) declares nothing of ours.
    names = {next(g for g in m.groups() if g) for m in DECLARATION.finditer(text)
             if m.group(1) or not m.group(0).split("(")[0].strip().isupper()}
    names = {re.sub(r"\s+", " ", n) for n in names} - {"main"}
    # What leaks into the files after it goes last in its batch, one such file a batch: X11's
    # macros with the names of ordinary words (Status, None, Bool), a namespace made visible.
    if re.search(r"^#include <(X11|xcb)/|^using namespace (?!Qt::Literals)", text, re.M):
        names.add(LAST)
    return names


def split_command(entry):
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    includes, flags, i = [], [], 1
    while i < len(args):
        arg = args[i]
        if arg in ("-o", "-c"):
            i += 2
            continue
        if arg in ("-I", "-isystem", "-iquote"):
            includes.append((arg, args[i + 1]))
            i += 2
            continue
        if arg.startswith("-I"):
            includes.append(("-I", arg[2:]))
        elif arg != entry["file"]:
            flags.append(arg)
        i += 1
    return args[0], includes, flags


def header_names(path, dirs, source, seen):
    """What the project's headers that path includes declare, those they include too."""
    names = set()
    with open(path) as f:
        text = f.read()
    for included in re.findall(r'^#include\s+"([^"]+)"', text, re.M):
        for folder in [os.path.dirname(path)] + dirs:
            header = os.path.realpath(os.path.join(folder, included))
            if os.path.isfile(header):
                if header.startswith(source + os.sep) and header not in seen:
                    seen.add(header)
                    with open(header) as f:
                        names |= declared_names(f.read()) - {LAST}
                    names |= header_names(header, dirs, source, seen)
                break
    return names


def main():
    source, commands, out = (os.path.realpath(a) for a in sys.argv[1:4])
    most = int(sys.argv[4]) if len(sys.argv) > 4 else MAX_FILES
    listed = subprocess.run([sys.executable, os.path.join(source, "scripts", "lint-sources.py"),
                             source, commands], check=True, capture_output=True, text=True)
    ours = set(listed.stdout.split())
    groups = collections.defaultdict(list)
    seen = collections.Counter()
    for entry in json.load(open(commands)):
        path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        if path not in ours:
            continue
        compiler, includes, flags = split_command(entry)
        # A file two targets compile is checked once with each command, in different batches.
        seen[path] += 1
        key = (os.path.dirname(path), seen[path], compiler, tuple(flags))
        groups[key].append((path, includes, entry["directory"]))

    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    batches, mains = [], []
    for (folder, _, compiler, flags), files in sorted(groups.items()):
        files.sort()
        chunks = []
        for file in files:
            with open(file[0]) as f:
                names = declared_names(f.read())
            # A name of this file's that a header of another declares clashes too. What the file
            # defines of its own headers' declarations (a function of the library, a type's
            # member) is one thing in every file, and clashes with nothing.
            seen = set()
            headers = header_names(file[0], [d for _, d in file[1]], source, seen)
            names -= headers
            chunk = next((c for c in chunks if len(c[0]) < most and not names & c[1]
                          and not names & c[2] and not headers & c[1]), None)
            if chunk is None:
                chunk = ([], set(), set())
                chunks.append(chunk)
            chunk[0].append((LAST in names, file))
            chunk[1].update(names)
            chunk[2].update(headers)
        for chunk, _, _ in chunks:
            chunk = [file for _, file in sorted(chunk)]
            name = os.path.join(out, f"batch{len(batches)}.cpp")
            includes = [("-iquote", folder)]
            text = []
            for path, file_includes, _ in chunk:
                includes += [i for i in file_includes if i not in includes]
                main_name = f"nimo_lint_main_{len(mains)}"
                mains.append(main_name)
                text.append(f"#define main {main_name}\n#line 1 \"{path}\"\n")
                with open(path) as f:
                    body = f.read()
                text.append(body if body.endswith("\n") else body + "\n")
                text.append("#undef main\n")
            with open(name, "w") as f:
                f.write("".join(text))
            args = [compiler] + [a for pair in includes for a in pair] + list(flags)
            batches.append({"directory": chunk[0][2], "file": name,
                            "arguments": args + ["-c", name],
                            "files": [path for path, _, _ in chunk]})

    with open(os.path.join(out, "compile_commands.json"), "w") as f:
        json.dump([{k: b[k] for k in ("directory", "file", "arguments")} for b in batches], f,
                  indent=1)
    # The tree's own configuration, for batches that lie outside the source tree too.
    dumped = subprocess.run(["clang-tidy", "--dump-config", os.path.join(source, "x.cpp"), "--"],
                            check=True, capture_output=True, text=True, cwd=source)
    key = r"(key:\s+bugprone-exception-escape\.FunctionsThatShouldNotThrow\n\s+value:\s+)'([^']*)'"
    config = re.sub(key, lambda m: m.group(1) + "'" + ",".join(filter(None, [m.group(2)] + mains))
                    + "'", dumped.stdout)
    with open(os.path.join(out, ".clang-tidy"), "w") as f:
        f.write(config)
    for b in sorted(batches, key=lambda b: -len(b["files"])):
        print("\t".join([b["file"]] + b["files"]))


main()
