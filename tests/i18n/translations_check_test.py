#!/usr/bin/python3
"""The translation check, run with the real lupdate on a small tree, names exactly its gaps."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
SCRIPT = HERE / "translations_complete.py"
FIXTURE = HERE / "fixture"
CATALOGUE = Path("app/ui/i18n/vantrel_en.ts")

# The fixture's catalogue with every text marked and translated.
COMPLETE_CATALOGUE = """<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Status</name>
    <message>
        <source>断开连接</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>未登录</source>
        <translation>Not signed in</translation>
    </message>
    <message>
        <source>第 %1 页</source>
        <translation>Page %1</translation>
    </message>
    <message>
        <source>已断开</source>
        <translation type="vanished">Disconnected</translation>
    </message>
</context>
<context>
    <name>fixture::StatusTexts</name>
    <message>
        <source>已连接</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>未连接</source>
        <translation>Not connected</translation>
    </message>
</context>
</TS>
"""


def run_check(root):
    """(exit code, the problem lines, the whole output) of the check on a tree."""
    command = [sys.executable, str(SCRIPT), "--root", str(root)]
    if os.environ.get("VANTREL_LUPDATE"):
        command += ["--lupdate", os.environ["VANTREL_LUPDATE"]]
    run = subprocess.run(command, capture_output=True, text=True, timeout=120)
    output = run.stdout + run.stderr
    lines = output.splitlines()
    problems = []
    if any("translation problem(s)" in line for line in lines):
        start = next(i for i, line in enumerate(lines) if "translation problem(s)" in line)
        problems = lines[start + 1:]
    return run.returncode, problems, output


class TranslationCheckTest(unittest.TestCase):
    def setUp(self):
        self.work = Path(tempfile.mkdtemp(prefix="vantrel-i18n-test-"))
        self.addCleanup(shutil.rmtree, self.work)

    def complete_tree(self):
        """A copy of the fixture with every text marked and translated."""
        tree = self.work / "tree"
        shutil.copytree(FIXTURE, tree)
        self.edit(tree / "app/status_texts.cpp",
                  'QStringLiteral("未连接")', 'tr("未连接")')
        self.edit(tree / "host/qml/Status.qml", '"未登录"', 'qsTr("未登录")')
        self.edit(tree / "host/qml/Status.qml", 'qsTr("第 " + 2 + " 页")',
                  'qsTr("第 %1 页").arg(2)')
        (tree / CATALOGUE).write_text(COMPLETE_CATALOGUE, encoding="utf-8")
        return tree

    def edit(self, path, old, new):
        text = path.read_text(encoding="utf-8")
        self.assertIn(old, text)
        path.write_text(text.replace(old, new, 1), encoding="utf-8")

    def test_the_fixture_gaps_are_named_and_nothing_else(self):
        code, problems, output = run_check(FIXTURE)
        self.assertEqual(code, 1, output)
        self.assertEqual(problems, [
            'app/status_texts.cpp:12: "未连接": Chinese text not marked for translation',
            'host/qml/Status.qml:7: "未登录": Chinese text not marked for translation',
            'host/qml/Status.qml:10: "第 ": Chinese text not marked for translation',
            'host/qml/Status.qml:10: " 页": Chinese text not marked for translation',
            'app/ui/i18n/vantrel_en.ts: [Status] "断开连接": no English translation',
        ], output)

    def test_a_complete_tree_passes(self):
        code, problems, output = run_check(self.complete_tree())
        self.assertEqual((code, problems), (0, []), output)

    def test_a_changed_text_makes_the_catalogue_stale(self):
        tree = self.complete_tree()
        self.edit(tree / "app/status_texts.cpp", 'tr("已连接")', 'tr("已经连接")')
        code, problems, output = run_check(tree)
        self.assertEqual(code, 1, output)
        self.assertIn("app/ui/i18n/vantrel_en.ts: out of date with the sources; run "
                      "cmake --build --preset default --target update_translations", problems)
        self.assertIn('  not in the catalogue: [fixture::StatusTexts] "已经连接"', problems)
        self.assertIn('  no longer in the sources: [fixture::StatusTexts] "已连接"', problems)
        self.assertIn('app/ui/i18n/vantrel_en.ts: [fixture::StatusTexts] "已经连接": '
                      'no English translation', problems)

    def test_tr_in_a_class_without_q_object_fails(self):
        # Its context at run time is the base class's, so its translation would never be found.
        tree = self.complete_tree()
        self.edit(tree / "app/status_texts.cpp", "    Q_OBJECT\n", "")
        code, problems, output = run_check(tree)
        self.assertEqual(code, 1, output)
        self.assertTrue(any(p.startswith("lupdate: ") and "lacks Q_OBJECT macro" in p
                            for p in problems), output)

    def test_an_allowance_holds_only_for_its_own_file(self):
        tree = self.complete_tree()
        language = tree / "app/ui/app_language.cpp"
        language.parent.mkdir(parents=True, exist_ok=True)
        language.write_text('// Its own name.\nQString name() { return QStringLiteral("中文"); }\n',
                            encoding="utf-8")
        (tree / "host/language_label.cpp").write_text(
            '// Shown name.\nQString label() { return QStringLiteral("中文"); }\n',
            encoding="utf-8")
        code, problems, output = run_check(tree)
        self.assertEqual(code, 1, output)
        self.assertEqual(problems, [
            'host/language_label.cpp:2: "中文": Chinese text not marked for translation'], output)


if __name__ == "__main__":
    unittest.main()
