#!/usr/bin/env python3
"""The include check catches what it is there for: each kind of broken include, planted in a copy
of the source tree, fails it with a line naming the include; the tree as it stands passes.

Usage: include_layers_rules_test.py TOOL SRC
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOOL, SRC = None, None

# (what is planted, file of the copy, text added at its top or None to empty the file,
#  a fragment the check must print)
PLANTS = [
    ("an include up the layers", "core/json/numbers.cpp",
     '#include "ui/theme/theme.h"\n', "core/json/numbers.cpp:1: includes ui/theme/theme.h: up from core to ui"),
    ("a port's implementation outside platform and app", "shell/workspace_shell.cpp",
     '#include "platform/key_file_store.h"\n', "an implementation of a port included in shell"),
    ("one workspace into another", "features/ai/ai_workspace_page.cpp",
     '#include "features/chat/chat_workspace_page.h"\n',
     "features/ai/ai_workspace_page.cpp:1: includes features/chat/chat_workspace_page.h:"
     " from the workspace ai into the workspace chat"),
    ("one workspace into another, written from the including folder",
     "features/announcements/announcements_workspace_page.cpp",
     '#include "../plans/plan_archive_card.h"\n',
     "from the workspace announcements into the workspace plans"),
    ("a circle of files", "core/json/json_value.h",
     '#include "core/json/sectioned_document.h"\n', "circle of files: core/json/"),
    ("a known exception whose include is gone", "features/meetings/native_trtc_meeting_page.cpp",
     None, "known exception gone, remove it from KNOWN"),
    ("a folder in no layer", "tools_of_our_own/helper.h", "#pragma once\n", "in no layer"),
]


def run(src):
    done = subprocess.run([sys.executable, TOOL, src], capture_output=True, text=True, check=False)
    return done.returncode, done.stdout + done.stderr


class IncludeLayersRules(unittest.TestCase):
    def test_the_tree_as_it_stands_passes(self):
        code, output = run(SRC)
        self.assertEqual(code, 0, output)

    def test_each_planted_include_fails_the_check(self):
        for what, path, text, expected in PLANTS:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                copy = os.path.join(folder, "src")
                shutil.copytree(SRC, copy)
                target = os.path.join(copy, path)
                self.assertTrue(text is not None or os.path.isfile(target), path)
                os.makedirs(os.path.dirname(target), exist_ok=True)
                before = ""
                if os.path.isfile(target):
                    with open(target, encoding="utf-8") as file:
                        before = file.read()
                with open(target, "w", encoding="utf-8") as file:
                    file.write("" if text is None else text + before)
                code, output = run(copy)
                self.assertEqual(code, 1, output)
                self.assertIn(expected, output)


if __name__ == "__main__":
    TOOL, SRC = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1])
