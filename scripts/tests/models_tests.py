#!/usr/bin/env python3
"""The model step on a hub cache that holds more than the pinned files, with a stand-in converter."""

import contextlib
import hashlib
import io
import json
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
import models  # noqa: E402

# Writes, as its output file, the names and bytes of the files of the folder it is given, as the
# engine's converter reads them: a file it should not see changes the output.
CONVERTER = """
import sys
from pathlib import Path
source, out = Path(sys.argv[1]), Path(sys.argv[sys.argv.index("--outfile") + 1])
lines = [f"{p.relative_to(source)} {p.read_bytes().hex()}" for p in sorted(source.rglob("*")) if p.is_file()]
out.write_text("\\n".join(lines))
with open(source.parent.parent / "conversions", "a") as runs:
    runs.write(source.name + "\\n")
"""

FILES = {"config.json": b'{"architectures": ["BertModel"]}', "1_Pooling/config.json": b'{"pooling_mode_mean_tokens": true}',
         "model.safetensors": b"weights"}


def digest(data):
    return hashlib.sha256(data).hexdigest()


class ModelStep(unittest.TestCase):
    def setUp(self):
        self.root = Path(self.enterContext(tempfile.TemporaryDirectory()))
        self.cache = self.root / "cache"
        tree = self.cache / "converter" / models.CONVERTER["version"]
        tree.mkdir(parents=True)
        (tree / "convert_hf_to_gguf.py").write_text(CONVERTER)
        # The hub client's snapshot folder, with what other clients of the hub fetch besides.
        self.snapshot = self.root / "hub" / "snapshots" / "0123abcd"
        extras = {"README.md": b"---\nlicense: apache-2.0\ntags: [sentence-similarity]\n---\n",
                  "onnx/model.onnx": b"onnx", ".gitattributes": b"*.onnx filter=lfs"}
        for name, data in {**FILES, **extras}.items():
            (self.snapshot / name).parent.mkdir(parents=True, exist_ok=True)
            (self.snapshot / name).write_bytes(data)
        pinned = "\n".join(f"{name} {FILES[name].hex()}" for name in sorted(FILES, key=lambda n: Path(n)))
        self.model = {"job": "search", "repo": "owner/small-embedder", "revision": "0123abcd", "for": ["application", "tests"],
                      "files": {name: digest(data) for name, data in FILES.items()},
                      "outputs": {"small-embedder-F16.gguf": (["--outtype", "f16"], digest(pinned.encode()))}}
        self.asked = []

    def download(self, repo, name, revision):
        self.asked.append((repo, name, revision))
        return self.snapshot / name

    def run_step(self, *options, also=()):
        saved = models.MODELS, models.download, sys.argv
        models.MODELS, models.download = [self.model, *also], self.download
        sys.argv = ["models.py", str(self.cache), str(self.root / "gguf"), *options]
        try:
            with contextlib.redirect_stdout(io.StringIO()) as out, contextlib.redirect_stderr(io.StringIO()):
                models.main()
            return out.getvalue().strip()
        finally:
            models.MODELS, models.download, sys.argv = saved

    def conversions(self):
        runs = self.cache / "conversions"
        return runs.read_text().split() if runs.exists() else []

    def test_converts_only_the_pinned_files_whatever_else_the_cache_holds(self):
        self.assertEqual(self.run_step(), str(self.root / "gguf"))
        self.assertEqual(sorted(name for _, name, _ in self.asked), sorted(FILES))
        self.assertEqual(self.conversions(), ["small-embedder"])
        sums = (self.root / "gguf" / "SHA256SUMS").read_text()
        self.assertIn(self.model["outputs"]["small-embedder-F16.gguf"][1] + "  small-embedder-F16.gguf", sums)
        # Nothing of the staging is left in the cache, and a second run converts nothing.
        self.assertEqual(sorted(p.name for p in self.cache.iterdir()), ["conversions", "converter"])
        self.run_step()
        self.assertEqual(self.conversions(), ["small-embedder"])

    def test_each_set_makes_only_its_own_models_and_keeps_what_another_made(self):
        def another(name, **keys):
            model = {key: value for key, value in self.model.items() if key != "for"}
            return dict(model, repo="owner/" + name, outputs={name + "-F16.gguf": self.model["outputs"]["small-embedder-F16.gguf"]},
                        **keys)
        reader = another("app-reader", **{"for": ["application"]})
        candidate = another("other-embedder")
        self.run_step("--tests", also=[reader, candidate])
        self.assertEqual(self.conversions(), ["small-embedder"])
        self.run_step(also=[reader, candidate])
        self.assertEqual(self.conversions(), ["small-embedder", "app-reader"])
        self.run_step("--candidates", also=[reader, candidate])
        self.assertEqual(self.conversions(), ["small-embedder", "app-reader", "other-embedder"])
        self.assertTrue((self.root / "gguf" / "other-embedder-F16.gguf").is_file())
        # Every set is made already.
        for options in ((), ("--tests",)):
            self.run_step(*options, also=[reader, candidate])
        self.assertEqual(len(self.conversions()), 3)

    def test_a_file_that_is_not_the_pinned_one_stops_the_step_before_any_conversion(self):
        (self.snapshot / "1_Pooling" / "config.json").write_bytes(b'{"pooling_mode_cls_token": true}')
        with self.assertRaises(SystemExit) as stop:
            self.run_step()
        self.assertEqual(str(stop.exception), "models: owner/small-embedder 1_Pooling/config.json does not have its pinned SHA-256")
        self.assertEqual(self.conversions(), [])
        self.assertFalse((self.root / "gguf" / "small-embedder-F16.gguf").exists())

    def test_a_conversion_that_differs_from_its_pin_is_not_kept(self):
        self.model["outputs"]["small-embedder-F16.gguf"] = (["--outtype", "f16"], digest(b"another conversion"))
        with self.assertRaises(SystemExit) as stop:
            self.run_step()
        self.assertEqual(str(stop.exception), "models: small-embedder-F16.gguf as converted does not have its pinned SHA-256")
        self.assertFalse((self.root / "gguf" / "small-embedder-F16.gguf").exists())
        self.assertFalse((self.root / "gguf" / models.STAMP).exists())


if __name__ == "__main__":
    unittest.main()
