#!/usr/bin/python3
"""Checks that every Chinese text of the program is marked for translation and has its English.

Two checks on the sources under app/ and host/ (.cpp, .h, .qml):
  1. a string literal holding a Chinese character must be the text of a translation call
     (tr, qsTr, translate, qsTranslate, QT_TR_NOOP, QT_TRANSLATE_NOOP), unless it is stored
     data listed in ALLOWED below;
  2. lupdate, run over the same files into a copy of app/ui/i18n/vantrel_en.ts, must find no
     message without a finished translation and must not change which messages the committed
     catalogue holds.

Usage: translations_complete.py [repo_root] [--root TREE] [--lupdate PATH]
TREE is the tree to scan (its app/ and host/) and holds the catalogue at the same place; it
defaults to repo_root, which defaults to this checkout.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from pathlib import Path

SOURCE_DIRS = ("app", "host")
SOURCE_SUFFIXES = (".cpp", ".h", ".qml")
CATALOGUE = Path("app/ui/i18n/vantrel_en.ts")
UPDATE_HINT = "cmake --build --preset default --target update_translations"

# Literals that are stored values, not display texts: (path under the tree, exact literal).
# A text shown to the user never belongs here; its place is a translation call.
ALLOWED = {
    # Searched for in the account service's own error texts, which are not ours to translate.
    ("app/client/user_messages.cpp", "配置"): "a word searched for in a service text",
    # The language switch names Chinese in Chinese whatever the current language, as language
    # pickers do.
    ("app/ui/app_language.cpp", "中"): "the name of a language in itself",
    ("app/ui/app_language.cpp", "中文"): "the name of a language in itself",
}

# Calls whose string arguments lupdate reads, and which argument positions are the text (or
# its disambiguation, which is for the translator and never shown).
TRANSLATION_CALLS = {
    "tr": (0, 1),
    "qsTr": (0, 1),
    "QT_TR_NOOP": (0,),
    "QT_TR_NOOP_UTF8": (0,),
    "QT_TR_N_NOOP": (0,),
    "translate": (1, 2),
    "qsTranslate": (1, 2),
    "QT_TRANSLATE_NOOP": (1,),
    "QT_TRANSLATE_NOOP3": (1, 2),
    "QT_TRANSLATE_N_NOOP": (1,),
    "QT_TRANSLATE_N_NOOP3": (1, 2),
}

# lupdate remarks that mean a text is lost or lands in the wrong context. Others, such as
# "Ignoring definition of undeclared qualified class" for a private nested struct, are shown
# but pass.
LUPDATE_FAULTS = (
    ": error:",
    "lacks Q_OBJECT macro",
    "Cannot invoke tr() like this",
    "cannot be called without context",
    "Qualifying with unknown namespace/class",
    "Unbalanced",
    "Unterminated",
    "Excess closing brace",
)

CPP_LITERAL_PREFIXES = {"L", "u", "U", "u8", "R", "LR", "uR", "UR", "u8R"}


def has_cjk(text):
    return any(
        "\u4e00" <= c <= "\u9fff" or "\u3000" <= c <= "\u303f" or "\uff00" <= c <= "\uffef"
        for c in text
    )


class Literal:
    def __init__(self, line, text):
        self.line = line
        self.text = text
        self.marked = False


class _Frame:
    """One open parenthesis: the name before it and the argument being read."""

    def __init__(self, name):
        self.name = name
        self.index = 0
        self.literals = []
        self.other = False  # the argument holds something besides string literals

    def close_argument(self):
        positions = TRANSLATION_CALLS.get(self.name, ())
        if self.index in positions and not self.other:
            for literal in self.literals:
                literal.marked = True
        self.index += 1
        self.literals = []
        self.other = False


def scan(text, qml):
    """The string literals of a C++ or QML source, each marked when it is a translation text.

    A literal counts as marked only when its whole argument is string literals (adjacent ones
    are joined, as the compiler and lupdate do): lupdate reads nothing else.
    """
    literals = []
    frames = []
    line = 1
    i = 0
    n = len(text)

    def note_other():
        if frames:
            frames[-1].other = True

    def add_literal(start_line, value):
        literal = Literal(start_line, value)
        literals.append(literal)
        if frames:
            frames[-1].literals.append(literal)
        return literal

    last_word = None
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
            continue
        if c in " \t\r\f\v":
            i += 1
            continue
        if text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            line += text.count("\n", i, end)
            i = end
            continue
        if c.isalpha() or c == "_" or c.isdigit():
            start = i
            if c.isdigit():
                # Numbers, with C++14 digit separators (1'000) that are no character literals.
                while i < n and (text[i].isalnum() or text[i] in "_.'"):
                    i += 1
            else:
                while i < n and (text[i].isalnum() or text[i] == "_"):
                    i += 1
            word = text[start:i]
            if not qml and word in CPP_LITERAL_PREFIXES and i < n and text[i] in "\"'":
                # The prefix belongs to the literal that follows.
                if word.endswith("R") and text[i] == '"':
                    open_paren = text.find("(", i)
                    delimiter = text[i + 1:open_paren]
                    close = text.find(")" + delimiter + '"', open_paren)
                    close = n if close < 0 else close
                    value = text[open_paren + 1:close]
                    add_literal(line, value)
                    line += text.count("\n", i, close)
                    i = close + len(delimiter) + 2
                    last_word = None
                    continue
                last_word = None
                continue
            note_other()
            last_word = word
            continue
        if c == '"' or c == "'" or (qml and c == "`"):
            quote = c
            start_line = line
            j = i + 1
            value = []
            while j < n and text[j] != quote:
                if text[j] == "\\" and j + 1 < n:
                    value.append(text[j:j + 2])
                    if text[j + 1] == "\n":
                        line += 1
                    j += 2
                    continue
                if text[j] == "\n":
                    if quote != "`":
                        break  # an unterminated literal: stop at the line's end
                    line += 1
                value.append(text[j])
                j += 1
            i = j + 1
            if quote == "'" and not qml:
                note_other()  # a character literal is no text
            else:
                add_literal(start_line, "".join(value))
            last_word = None
            continue
        if c in "([{":
            # Brackets and braces are frames too, so that their commas count for no call.
            note_other()
            frames.append(_Frame(last_word if c == "(" else None))
            last_word = None
            i += 1
            continue
        if c in ")]}":
            if frames:
                frames.pop().close_argument()
            note_other()
            last_word = None
            i += 1
            continue
        if c == "," and frames:
            frames[-1].close_argument()
            last_word = None
            i += 1
            continue
        if text.startswith("::", i) or c == ".":
            # QCoreApplication::translate, Qt.qsTr: the name after the qualifier counts.
            i += 2 if c == ":" else 1
            continue
        note_other()
        last_word = None
        i += 1
    return literals


def source_files(tree):
    files = []
    for top in SOURCE_DIRS:
        for dirpath, dirnames, filenames in os.walk(tree / top):
            dirnames.sort()
            for name in sorted(filenames):
                if name.endswith(SOURCE_SUFFIXES):
                    files.append(Path(dirpath) / name)
    return files


def unmarked_texts(tree, files):
    """(path, line, literal) of each Chinese literal outside a translation call."""
    found = []
    used_allowances = set()
    for path in files:
        relative = path.relative_to(tree).as_posix()
        text = path.read_text(encoding="utf-8")
        for literal in scan(text, path.suffix == ".qml"):
            if literal.marked or not has_cjk(literal.text):
                continue
            key = (relative, literal.text)
            if key in ALLOWED:
                used_allowances.add(key)
                continue
            found.append((relative, literal.line, literal.text))
    # An allowance whose file is here but whose literal is gone has no reason left.
    unused = {key for key in set(ALLOWED) - used_allowances if (tree / key[0]).is_file()}
    return found, unused


def find_lupdate(given):
    if given:
        return given
    for candidate in ("/usr/lib/qt6/bin/lupdate", shutil.which("lupdate6"),
                      shutil.which("lupdate")):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    return None


def message_key(context_name, message):
    source = message.findtext("source") or ""
    comment = message.findtext("comment") or ""
    return (context_name, source, comment)


def read_messages(ts_path):
    """{(context, source, disambiguation): translation element} of the messages in use."""
    messages = {}
    for context in ET.parse(ts_path).getroot().iter("context"):
        name = context.findtext("name") or ""
        for message in context.iter("message"):
            translation = message.find("translation")
            kind = translation.get("type") if translation is not None else None
            if kind in ("vanished", "obsolete"):
                continue  # kept for history only; never shown
            messages[message_key(name, message)] = translation
    return messages


def translation_finished(translation):
    if translation is None or translation.get("type") == "unfinished":
        return False
    forms = translation.findall("numerusform")
    if forms:
        return all((form.text or "").strip() for form in forms)
    return bool((translation.text or "").strip())


def catalogue_problems(tree, files, lupdate, notes):
    """Report lines for messages without English and for a catalogue lupdate would change;
    lupdate's harmless remarks go to notes."""
    committed = tree / CATALOGUE
    if not committed.is_file():
        return [f"{CATALOGUE}: missing; create it with {UPDATE_HINT}"]
    if not lupdate or not os.access(lupdate, os.X_OK):
        return [f"lupdate not found ({lupdate or 'not given'}): install qt6-l10n-tools "
                "(scripts/install-deps.sh) and configure again"]
    problems = []
    with tempfile.TemporaryDirectory(prefix="vantrel-i18n-") as work:
        updated = Path(work) / committed.name
        shutil.copyfile(committed, updated)
        # The file list goes in a list file: the tree has more files than a command line likes.
        list_file = Path(work) / "sources.lst"
        list_file.write_text("".join(f"{path}\n" for path in files), encoding="utf-8")
        run = subprocess.run(
            # The tree's root is the include path, as in the build: a class's context (its
            # namespace) is only known once its header is read.
            [lupdate, "-locations", "none", "-no-obsolete", f"-I{tree}", f"@{list_file}",
             "-ts", str(updated)],
            capture_output=True, text=True)
        if run.returncode != 0:
            return [f"lupdate failed ({run.returncode}):\n{run.stdout}{run.stderr}"]
        # lupdate says these on stderr and still succeeds; each means texts it skipped (a QML
        # file it could not parse) or a context that differs from the one used at run time.
        for remark in run.stderr.splitlines():
            if any(sign in remark for sign in LUPDATE_FAULTS):
                problems.append(f"lupdate: {remark.strip()}")
            elif remark.strip():
                notes.append(f"lupdate: {remark.strip()}")

        before = read_messages(committed)
        after = read_messages(updated)
        for key in sorted(after):
            context, source, _ = key
            if not translation_finished(after[key]):
                problems.append(f"{CATALOGUE}: [{context}] \"{source}\": no English translation")
        added = sorted(set(after) - set(before))
        dropped = sorted(set(before) - set(after))
        if added or dropped:
            problems.append(f"{CATALOGUE}: out of date with the sources; run {UPDATE_HINT}")
            for context, source, _ in added:
                problems.append(f"  not in the catalogue: [{context}] \"{source}\"")
            for context, source, _ in dropped:
                problems.append(f"  no longer in the sources: [{context}] \"{source}\"")
    return problems


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("repo_root", nargs="?", type=Path,
                        default=Path(__file__).resolve().parents[2])
    parser.add_argument("--root", type=Path,
                        help="tree to scan (its app/ and host/ and its catalogue)")
    parser.add_argument("--lupdate", help="lupdate of Qt 6 (default: found on this machine)")
    args = parser.parse_args(argv)
    tree = (args.root or args.repo_root).resolve()
    if not (tree / "app").is_dir():
        print(f"{tree}: no app/ folder to scan", file=sys.stderr)
        return 2

    files = source_files(tree)
    unmarked, unused_allowances = unmarked_texts(tree, files)
    problems = [f"{path}:{line}: \"{text}\": Chinese text not marked for translation"
                for path, line, text in unmarked]
    notes = [f"allowance for {path} \"{text}\" is no longer used; remove it from "
             f"{Path(__file__).name}" for path, text in sorted(unused_allowances)]
    problems += catalogue_problems(tree, files, find_lupdate(args.lupdate), notes)

    for note in notes:
        print(f"note: {note}")
    if problems:
        print(f"{len(problems)} translation problem(s) in {tree}:")
        for problem in problems:
            print(problem)
        return 1
    print(f"translations complete: {len(files)} files in {tree}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
