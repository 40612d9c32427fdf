#!/usr/bin/env python3
"""The area check on small trees: a sound one passes, and each kind of break is named."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECK = Path(__file__).resolve().parent.parent / "area_rules.py"

# Two modules: Mod with its areas base, mid and top, lowest first, and Up above it.
FILES = {
    "Mod/base/Base.h": "#pragma once\n",
    "Mod/base/Base.cpp": '#include "base/Base.h"\n#include <vector>\n',
    "Mod/mid/Mid.h": '#pragma once\n#include "base/Base.h"\n',
    "Mod/mid/Mid.cpp": '#include "Mid.h"\n',
    "Mod/top/Top.h": '#pragma once\n#include "mid/Mid.h"\n',
    "Mod/top/Top.cpp": '#include "Top.h"\n#include <base/Base.h>\n',
    "Mod/top/tests/TopTests.cpp": '#include "top/Top.h"\n',
    "Up/page/Page.cpp": '#include "top/Top.h"\n',
}
MODEL = [
    "area Mod base",
    "area Mod mid",
    "area Mod top",
    "area Up page",
    "target mod_base STATIC_LIBRARY {root}/Mod/base",
    "source mod_base Base.cpp",
    "target mod_mid STATIC_LIBRARY {root}/Mod/mid",
    "source mod_mid Mid.cpp",
    "link mod_mid mod_base",
    "passes mod_mid mod_base",
    "target mod_top STATIC_LIBRARY {root}/Mod/top",
    "source mod_top {root}/Mod/top/Top.cpp",
    "link mod_top mod_mid",
    "passes mod_top mod_mid",
    "target mod_top_tests EXECUTABLE {root}/Mod/top",
    "source mod_top_tests tests/TopTests.cpp",
    "link mod_top_tests mod_top",
    "target up_page STATIC_LIBRARY {root}/Up/page",
    "source up_page Page.cpp",
    "link up_page mod_top",
]


def run(files=None, model=None, drop=()):
    with tempfile.TemporaryDirectory() as folder:
        root = Path(folder)
        for name, text in {**FILES, **(files or {})}.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        lines = [line for line in MODEL if line not in drop] + (model or [])
        (root / "model").write_text("".join("\t".join(line.format(root=root).split(" ")) + "\n" for line in lines))
        done = subprocess.run([sys.executable, str(CHECK), str(root), str(root / "model")],
                              capture_output=True, text=True, check=False)
        return done.returncode, done.stdout.splitlines()


class AreaRulesTests(unittest.TestCase):
    def test_a_tree_within_its_layers_passes(self):
        code, lines = run()
        self.assertEqual((code, lines), (0, ["The areas keep their layers: 8 includes of their headers in 8 files"]))

    def test_each_break_is_named_with_its_place(self):
        cases = [
            ("an include of a later area",
             {"Mod/base/Base.cpp": '#include "base/Base.h"\n#include "top/Top.h"\n'}, [], (),
             "Mod/base/Base.cpp:2: includes top/Top.h of mod_top, an area listed after its own"),
            ("an include of a later module",
             {"Mod/mid/Mid.cpp": '#include "Mid.h"\n#include <Up/page/Page.h>\n', "Up/page/Page.h": ""}, [], (),
             "Mod/mid/Mid.cpp:2: includes Up/page/Page.h of up_page, an area listed after its own"),
            ("a header without a source, of its folder's target",
             {"Mod/top/Inline.h": "", "Mod/mid/Mid.cpp": '#include "top/Inline.h"\n'}, [], (),
             "Mod/mid/Mid.cpp:1: includes top/Inline.h of mod_top or mod_top_tests, an area listed after its own"),
            ("a private link passes no headers",
             {}, ["passes mod_mid $<LINK_ONLY:mod_base>"], ("passes mod_mid mod_base",),
             "Mod/top/Top.cpp:2: includes base/Base.h of mod_base, which mod_top does not link"),
            ("a target of the same folder, not linked",
             {"Mod/base/Extra.h": "", "Mod/base/Extra.cpp": "",
              "Mod/base/Base.cpp": '#include "base/Base.h"\n#include "Extra.h"\n'},
             ["target mod_base_extra STATIC_LIBRARY {root}/Mod/base", "source mod_base_extra Extra.cpp",
              "link mod_base_extra mod_base"], (),
             "Mod/base/Base.cpp:2: includes Extra.h of mod_base_extra, which mod_base does not link"),
            ("a link to a later area",
             {}, ["link mod_base mod_top"], (),
             "mod_base links mod_top, an area listed after its own"),
            ("an include of a module of one folder listed after its own",
             {"Mod/base/Base.cpp": '#include "base/Base.h"\n#include "Svc/Client.h"\n', "Svc/Client.h": "",
              "Svc/Client.cpp": ""},
             ["area Svc .", "target svc STATIC_LIBRARY {root}/Svc", "source svc Client.cpp", "link mod_base svc"], (),
             "Mod/base/Base.cpp:2: includes Svc/Client.h of svc, an area listed after its own"),
            ("a target of its area listed after its own",
             {"Mod/base/Low.cpp": '#include "base/Base.h"\n'},
             ["target mod_low STATIC_LIBRARY {root}/Mod/base", "source mod_low Low.cpp", "link mod_low mod_base",
              "rank mod_low 0", "rank mod_base 1"], (),
             "Mod/base/Low.cpp:1: includes base/Base.h of mod_base, a target of its area listed after its own"),
            ("a header its area keeps to itself",
             {"Mod/mid/Inner.h": "", "Mod/top/Top.cpp": '#include "Top.h"\n#include <mid/Inner.h>\n'},
             ["offers Mod/mid Mid.h"], (),
             "Mod/top/Top.cpp:2: includes mid/Inner.h of mod_mid, a header its area keeps to itself"),
            ("a loaded module's headers not declared",
             {"Mod/base/Plugin.cpp": '#include "top/Top.h"\n'},
             ["target mod_plugin MODULE_LIBRARY {root}/Mod/base", "source mod_plugin Plugin.cpp",
              "link mod_plugin $<TARGET_FILE:mod_base>"], (),
             "Mod/base/Plugin.cpp:1: includes top/Top.h of mod_top, which mod_plugin does not link"),
        ]
        for name, files, model, drop, expected in cases:
            with self.subTest(name):
                code, lines = run(files, model, drop)
                self.assertEqual(code, 1, lines)
                self.assertIn(expected, lines)
                self.assertEqual(lines[-1], f"{len(lines) - 1} breaks of the areas' layers")

    def test_an_area_offers_what_it_names_and_its_own_files_take_the_rest(self):
        code, lines = run({"Mod/mid/Inner.h": "", "Mod/mid/Mid.cpp": '#include "Mid.h"\n#include "mid/Inner.h"\n'},
                          ["offers Mod/mid Mid.h"])
        self.assertEqual(code, 0, lines)

    def test_a_loaded_module_may_take_any_area_by_its_headers(self):
        # A module linked by no area is no layer: it may sit in a low folder and use a higher area.
        code, lines = run({"Mod/base/Plugin.cpp": '#include "top/Top.h"\n'},
                          ["target mod_plugin MODULE_LIBRARY {root}/Mod/base", "source mod_plugin Plugin.cpp",
                           "link mod_plugin $<TARGET_FILE:mod_base>",
                           "headers mod_plugin $<TARGET_PROPERTY:mod_top,INTERFACE_INCLUDE_DIRECTORIES>"])
        self.assertEqual(code, 0, lines)


if __name__ == "__main__":
    unittest.main()
