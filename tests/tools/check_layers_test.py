#!/usr/bin/env python3
"""scripts/check-layers on small trees: the real link lines with one change each, and two
source files whose include crosses the table (or, for the shell's shared part, does not)."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

REPO = pathlib.Path(__file__).resolve().parents[2]
CHECK = REPO / "scripts" / "check-layers"
REAL_LINES = (REPO / "src" / "CMakeLists.txt").read_text(encoding="utf-8")


def run_check(cmake_text, sources=None):
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        (root / "CMakeLists.txt").write_text(cmake_text, encoding="utf-8")
        for rel, text in (sources or {}).items():
            (root / rel).parent.mkdir(parents=True, exist_ok=True)
            (root / rel).write_text(text, encoding="utf-8")
        done = subprocess.run([sys.executable, str(CHECK), str(root)], capture_output=True,
                              text=True)
        return done.returncode, done.stdout


class CheckLayers(unittest.TestCase):
    def test_the_real_link_lines_hold(self):
        self.assertEqual(run_check(REAL_LINES), (0, ""))

    def test_features_share_the_common_part_and_the_small_dialogs(self):
        sources = {"shell/common/Shared.h": "#pragma once\n",
                   "shell/dialogs/AskProblem.h": "#pragma once\n",
                   "shell/dialogs/PromptSongsProgress.h": "#pragma once\n",
                   "shell/nowplaying/Low.cpp": '#include "shell/common/Shared.h"\n'
                                               '#include "shell/dialogs/AskProblem.h"\n',
                   "shell/search/Low.cpp": '#include "shell/dialogs/PromptSongsProgress.h"\n'}
        self.assertEqual(run_check(REAL_LINES, sources), (0, ""))

    def test_a_break_of_the_table_fails_and_names_it(self):
        cases = [
            ("a link line upward",
             REAL_LINES + "\ntarget_link_libraries(zyd_library PUBLIC zyd_shell)\n",
             {}, "zyd_library (layer library) links zyd_shell (layer shell/common"),
            ("a link in the library's own line",
             REAL_LINES.replace("DIRS src/library/model LINKS zyd_library_store",
                                "DIRS src/library/model LINKS zyd_browser"),
             {}, "zyd_library_model (layer library/model) links zyd_browser (layer browser)"),
            ("the object model linking the library's controller above it",
             REAL_LINES.replace("DIRS src/library/model LINKS zyd_library_store",
                                "DIRS src/library/model LINKS zyd_library"),
             {}, "zyd_library_model (layer library/model) links zyd_library (layer library)"),
            ("a layer no library builds",
             REAL_LINES.replace("DIRS src/Modules/CommonLib", "DIRS src/Modules/Gone"),
             {}, "no library builds layer modules/common"),
            ("a library of a folder in no layer",
             REAL_LINES + "\nzyd_library(zyd_extra DIRS src/extra LINKS zyd_core)\n",
             {}, "zyd_extra builds extra/, which belongs to no layer"),
            ("a link to a library nothing builds",
             REAL_LINES + "\ntarget_link_libraries(zyd_shell PUBLIC zyd_nowhere)\n",
             {}, "zyd_shell links zyd_nowhere, which no line here builds"),
            ("the download engine linking the search above it",
             REAL_LINES.replace("DIRS src/online/download LINKS zyd_online_web",
                                "DIRS src/online/download LINKS zyd_online_search"),
             {}, "zyd_online_download (layer online/download) links zyd_online_search "
                 "(layer online/search)"),
            ("the services linking a window layer above them",
             REAL_LINES.replace("DIRS src/app LINKS zyd_playback",
                                "DIRS src/app LINKS zyd_browser zyd_playback"),
             {}, "zyd_app (layer app) links zyd_browser (layer browser)"),
            ("playback linking the services above it",
             REAL_LINES.replace("DIRS src/playback\n  LINKS zyd_commonlib",
                                "DIRS src/playback\n  LINKS zyd_app zyd_commonlib"),
             {}, "zyd_playback (layer playback) links zyd_app (layer app)"),
            ("the shell linking its web windows above it",
             REAL_LINES + "\ntarget_link_libraries(zyd_shell PUBLIC zyd_shell_web)\n",
             {}, "zyd_shell (layer shell/common) links zyd_shell_web (layer shell/web)"),
            ("the windows' features linking the main window above them",
             REAL_LINES + "\ntarget_link_libraries(zyd_shell PUBLIC zyd_shell_main)\n",
             {}, "zyd_shell (layer shell/common) links zyd_shell_main (layer shell/main)"),
            ("the web windows linking the main window",
             REAL_LINES + "\ntarget_link_libraries(zyd_shell_web PUBLIC zyd_shell_main)\n",
             {}, "zyd_shell_web (layer shell/web) links zyd_shell_main (layer shell/main)"),
            ("the shell's services linking the shell",
             REAL_LINES.replace("DIRS src/services LINKS zyd_core",
                                "DIRS src/services LINKS zyd_shell zyd_core"),
             {}, "zyd_services (layer services) links zyd_shell (layer shell/common"),
            ("a window including a web window",
             REAL_LINES, {"shell/web/Top.h": "#pragma once\n",
                          "shell/search/Low.cpp": '#include "shell/web/Top.h"\n'},
             "shell/search/Low.cpp: layer shell/search includes shell/web/Top.h (layer shell/web)"),
            ("a feature including the main window",
             REAL_LINES, {"shell/main/Top.h": "#pragma once\n",
                          "shell/nowplaying/Low.cpp": '#include "shell/main/Top.h"\n'},
             "shell/nowplaying/Low.cpp: layer shell/nowplaying includes shell/main/Top.h "
             "(layer shell/main)"),
            ("a feature including a later feature's window",
             REAL_LINES, {"shell/nowplaying/Top.h": "#pragma once\n",
                          "shell/search/Low.cpp": '#include "shell/nowplaying/Top.h"\n'},
             "shell/search/Low.cpp: layer shell/search includes shell/nowplaying/Top.h "
             "(layer shell/nowplaying)"),
            ("a feature including an earlier feature's window",
             REAL_LINES, {"shell/search/Window.h": "#pragma once\n",
                          "shell/downloads/Low.cpp": '#include "shell/search/Window.h"\n'},
             "shell/downloads/Low.cpp: layer shell/downloads includes shell/search/Window.h "
             "(layer shell/search)"),
            ("a feature including the options dialog",
             REAL_LINES, {"shell/dialogs/Options.h": "#pragma once\n",
                          "shell/nowplaying/Low.cpp": '#include "shell/dialogs/Options.h"\n'},
             "shell/nowplaying/Low.cpp: layer shell/nowplaying includes shell/dialogs/Options.h "
             "(layer shell/dialogs)"),
            ("a shared dialog including a feature's window",
             REAL_LINES, {"shell/sync/Window.h": "#pragma once\n",
                          "shell/dialogs/AskProblem.cpp": '#include "shell/sync/Window.h"\n'},
             "shell/dialogs/AskProblem.cpp: layer shell/dialogs/shared includes shell/sync/Window.h "
             "(layer shell/sync)"),
            ("the shell's services including a window",
             REAL_LINES, {"shell/common/Top.h": "#pragma once\n",
                          "services/sync/Low.cpp": '#include "shell/common/Top.h"\n'},
             "services/sync/Low.cpp: layer services includes shell/common/Top.h "
             "(layer shell/common)"),
            ("the services including a window",
             REAL_LINES, {"shell/common/Top.h": "#pragma once\n",
                          "app/Low.cpp": '#include "shell/common/Top.h"\n'},
             "app/Low.cpp: layer app includes shell/common/Top.h (layer shell/common)"),
            ("an include upward",
             REAL_LINES, {"shell/common/Top.h": "#pragma once\n",
                          "library/Low.cpp": '#include "shell/common/Top.h"\n'},
             "library/Low.cpp: layer library includes shell/common/Top.h (layer shell/common)"),
            ("page fetching including the search",
             REAL_LINES, {"online/search/Top.h": "#pragma once\n",
                          "online/web/Low.cpp": '#include "online/search/Top.h"\n'},
             "online/web/Low.cpp: layer online/web includes online/search/Top.h "
             "(layer online/search)"),
        ]
        for name, cmake, sources, expected in cases:
            with self.subTest(name):
                code, out = run_check(cmake, sources)
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)


if __name__ == "__main__":
    unittest.main()
