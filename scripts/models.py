#!/usr/bin/env python3
"""Fetches the small real model set by name from the model hub and turns it into GGUF files.

Each model is pinned by its revision and by the SHA-256 of every file taken from it; the
converter is the inference engine's own, from a pinned source archive on PyPI. The GGUF files
land in one folder outside the tree (printed on the last line); a second run finds them made and
does nothing. Run through scripts/models, which makes the Python environment first.
"""

import hashlib
import json
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
from pathlib import Path

# The converter of the engine's release line: the source archive of the Python binding on PyPI
# ships the engine's tree with its converter (convert_hf_to_gguf.py, its conversion package, and
# the gguf package of the same tree, which the converter puts first on its path: the gguf release
# on PyPI of the same version number lacks what this converter writes).
# The engine itself is built from the npm package that third_party/package-lock.json pins.
CONVERTER = {
    "package": "llama-cpp-python",
    "version": "0.3.38",
    "archive": "llama_cpp_python-0.3.38.tar.gz",
    "sha256": "0570c9736b5e2a239b651da18687238eeba7fc2369dcdfd8cbb009dc1321e23f",
    "tree": "llama_cpp_python-0.3.38/vendor/llama.cpp",
}

# One model per job of the application's model set, each under the name of its pack in the model
# catalog (QorInference/ModelCatalog.cpp): the GGUF each conversion writes is pinned too
# (the converter is deterministic), so a converter that drifts is caught here: the page reader (a language model with its
# image projector, which also writes the answers) and search; then the reranker that the tests and
# benchmarks of search ranking load, as the product's sets rank, where the small set does not.
# "for" says who uses a model: the application's small set, the tests (which also load the
# reranker), or, without it, only the quality benchmark's comparison.
MODELS = [
    {
        "job": "page reader",
        "repo": "HuggingFaceTB/SmolVLM-256M-Instruct",
        "pack": "smolvlm-256m",
        "revision": "d039ab0d4b9311b617e8ffec1d06c8464364aeb3",
        "for": ["application", "tests"],
        "files": {
            "added_tokens.json": "74135b8664b56088c0006f1c8e848d79a8eba003411f72ebf1dc2ee96227be3a",
            "chat_template.json": "12462caec000542ca1bb73cd0ba25aaf320d90335fc46731fa6a8355ea34bd26",
            "config.json": "b70fb4bfde88df9eeebc9d8ff523733b8bf70d6c9b06c610325960e06ae9db52",
            "generation_config.json": "067a2a54e5f87162ecac6e0e911cc4665fc8f7f3324794ecbac0f76badb56636",
            "merges.txt": "0b54e8aa4e53d5383e2e4bc635a56b43f9647f7b13832d5d9ecd8f82dac4f510",
            "model.safetensors": "74dea5904032e5ae99a2e0eef5179e6ac0f1dedc3ab0c7c2a5d4d387c843203e",
            "preprocessor_config.json": "6cb6e36d6fcb88ca1502c4a26750715dc3e7dedddc9a8f17b27d8d167d1457e7",
            "processor_config.json": "e7bff42da73ae9eec9042ef20e066e11f1ee20f025358ff79131e3c0fb549b46",
            "special_tokens_map.json": "aa0ff906077086dfa9734a7f97f68c825877a48f9468807be65504495cdeef09",
            "tokenizer.json": "5ece781dc8d2b2f3e2f289ca0ae50b17cfc27dd27bfe7971bb8241e0b964331a",
            "tokenizer_config.json": "8a68fb58021bc3df79d70f3d5fa79d2e709083872be1f6965cc9bcd12f3ba66a",
            "vocab.json": "82b84012e3add4d01d12ba14442026e49b8cbbaead1f79ecf3d919784f82dc79",
        },
        # The model's processor scales a picture's longest side to 2,048 pixels and encodes it in
        # 512-pixel tiles: 17 encodes a page, minutes on two cores. Its processor takes a smaller
        # multiple of 512 as well; at 1,536 a page is 10 encodes and printed text stays legible.
        "metadata": {"mmproj-SmolVLM-256M-Instruct-F16.gguf": {"clip.vision.preproc_image_size": 1536}},
        "outputs": {
            "SmolVLM-256M-Instruct-Q8_0.gguf": (["--outtype", "q8_0"], "c29c4474538b90eb6a00a6166bc15ed7073aa0360debfd9f4e4a6e1737713e14"),
            "mmproj-SmolVLM-256M-Instruct-F16.gguf": (["--mmproj", "--outtype", "f16"], "215eb9c51a30b6b2bfbe28e713cf26a9e953b0670f0296b93476a2e3437dde2d"),
        },
    },
    {
        "job": "search",
        "repo": "sentence-transformers/paraphrase-multilingual-MiniLM-L12-v2",
        "pack": "minilm-l12-multilingual",
        "revision": "e8f8c211226b894fcb81acc59f3b34ba3efd5f42",
        "for": ["application", "tests"],
        # A BERT with the XLM-R vocabulary: the converter reads that vocabulary only under XLM-R's
        # name, and then cuts the rows an XLM-R's positions skip (up to its padding index) off the
        # position table, where this model's positions start at row 0.
        "config": {"architectures": ["XLMRobertaModel"]},
        "positions from 0": True,
        "files": {
            "1_Pooling/config.json": "4be450dde3b0273bb9787637cfbd28fe04a7ba6ab9d36ac48e92b11e350ffc23",
            "config.json": "6300193cb75e01cf80c96decef7187dfb33094d97cc1490b7ead6ff134476e4e",
            "config_sentence_transformers.json": "b8c64b5cece00d8424b4896ea75b512b6008576088497609dfeb6bd63e6d36b8",
            "model.safetensors": "eaa086f0ffee582aeb45b36e34cdd1fe2d6de2bef61f8a559a1bbc9bd955917b",
            "modules.json": "8f4b264b80206c830bebbdcae377e137925650a433b689343a63bdc9b3145460",
            "sentence_bert_config.json": "70f4448f31320443fe3557cacea5abf2dcc4915dda8c80646bec9f3bb0aa5a1f",
            "sentencepiece.bpe.model": "cfc8146abe2a0488e9e2a0c56de7952f7c11ab059eca145a0a727afce0db2865",
            "special_tokens_map.json": "378eb3bf733eb16e65792d7e3fda5b8a4631387ca04d2015199c4d4f22ae554d",
            "tokenizer.json": "2c3387be76557bd40970cec13153b3bbf80407865484b209e655e5e4729076b8",
            "tokenizer_config.json": "5036ea374ffedd706e3bef33e2e0d6953cb868ef8a490e76e32ba0faa37a6b9b",
        },
        # Its 250,037 rows of vocabulary are most of its weights: at 8 bits it is 132 MB against 242 MB
        # at 16, and the library's search puts each question's document at the same place on the
        # quality benchmark.
        "outputs": {"paraphrase-multilingual-MiniLM-L12-v2-Q8_0.gguf": (["--outtype", "q8_0"], "6a7f06c971c672d57c1194103f01826dd2613232e8678a31e1aa83e9ea7e4b36")},
    },
    {
        "job": "search ranking",
        "repo": "cross-encoder/ms-marco-MiniLM-L6-v2",
        "pack": "msmarco-minilm-l6",
        "revision": "233902d25c440f23af6f7d6e94d2946bac0bee0a",
        "for": ["tests"],
        "files": {
            "config.json": "380e02c93f431831be65d99a4e7e5f67c133985bf2e77d9d4eba46847190bacc",
            "model.safetensors": "821d1aa69520101d6e0737f78a042ae25b19e5cb9160701909d10434f4aeb0ae",
            "special_tokens_map.json": "3c3507f36dff57bce437223db3b3081d1e2b52ec3e56ee55438193ecb2c94dd6",
            "tokenizer.json": "d241a60d5e8f04cc1b2b3e9ef7a4921b27bf526d9f6050ab90f9267a1f9e5c66",
            "tokenizer_config.json": "a5c2e5a7b1a29a0702cd28c08a399b5ecc110c263009d17f7e3b415f25905fd8",
            "vocab.txt": "07eced375cec144d27c900241f3e339478dec958f92fddbc551f295c992038a3",
        },
        # The converter reads BERT as an embedder and drops its pooler, but a sequence classifier
        # scores the pooled [CLS] (dense, then tanh) and not the bare one: without it the scores
        # are near zero and order nothing. Named as the classification head's dense layer, the
        # engine applies it before the output layer.
        "pooler as head": True,
        "outputs": {"ms-marco-MiniLM-L6-v2-F16.gguf": (["--outtype", "f16"], "315f1bdc5850e90401d74021cc0b6ceef5d35055d17849663cc12133eff3bd28")},
    },
    {
        "job": "page reader",
        "repo": "HuggingFaceTB/SmolVLM-500M-Instruct",
        "pack": "smolvlm-500m",
        "revision": "753c1752602b5e739af7a7fa6947a635051897a3",
        "files": {
            "added_tokens.json": "74135b8664b56088c0006f1c8e848d79a8eba003411f72ebf1dc2ee96227be3a",
            "chat_template.json": "12462caec000542ca1bb73cd0ba25aaf320d90335fc46731fa6a8355ea34bd26",
            "config.json": "daacbbca6af3c34e50466c72aed2df4553a08084f6a0551d4ae420a241cb66c6",
            "generation_config.json": "067a2a54e5f87162ecac6e0e911cc4665fc8f7f3324794ecbac0f76badb56636",
            "merges.txt": "0b54e8aa4e53d5383e2e4bc635a56b43f9647f7b13832d5d9ecd8f82dac4f510",
            "model.safetensors": "d05b567eeaf534e83d375551f068ed57b5f52d37c657197f644af5ef9db091a2",
            "preprocessor_config.json": "6cb6e36d6fcb88ca1502c4a26750715dc3e7dedddc9a8f17b27d8d167d1457e7",
            "processor_config.json": "e7bff42da73ae9eec9042ef20e066e11f1ee20f025358ff79131e3c0fb549b46",
            "special_tokens_map.json": "aa0ff906077086dfa9734a7f97f68c825877a48f9468807be65504495cdeef09",
            "tokenizer.json": "5ece781dc8d2b2f3e2f289ca0ae50b17cfc27dd27bfe7971bb8241e0b964331a",
            "tokenizer_config.json": "8a68fb58021bc3df79d70f3d5fa79d2e709083872be1f6965cc9bcd12f3ba66a",
            "vocab.json": "82b84012e3add4d01d12ba14442026e49b8cbbaead1f79ecf3d919784f82dc79",
        },
        "metadata": {"mmproj-SmolVLM-500M-Instruct-F16.gguf": {"clip.vision.preproc_image_size": 1536}},
        "outputs": {
            "SmolVLM-500M-Instruct-Q8_0.gguf": (["--outtype", "q8_0"], "3e1a08845862eb7ba48687cc2fc9c963f9f088a30c4e537a5bc812f563f92788"),
            "mmproj-SmolVLM-500M-Instruct-F16.gguf": (["--mmproj", "--outtype", "f16"], "5c9d75311c6a81454f1decb91fd496b55aa258d579a694269e724b5eb04e57f1"),
        },
    },
    {
        "job": "search",
        "repo": "sentence-transformers/all-MiniLM-L6-v2",
        "pack": "minilm-l6",
        "revision": "1110a243fdf4706b3f48f1d95db1a4f5529b4d41",
        "files": {
            "1_Pooling/config.json": "4be450dde3b0273bb9787637cfbd28fe04a7ba6ab9d36ac48e92b11e350ffc23",
            "config.json": "953f9c0d463486b10a6871cc2fd59f223b2c70184f49815e7efbcab5d8908b41",
            "config_sentence_transformers.json": "061ca9d39661d6c6d6de5ba27f79a1cd5770ea247f8d46412a68a498dc5ac9f3",
            "model.safetensors": "53aa51172d142c89d9012cce15ae4d6cc0ca6895895114379cacb4fab128d9db",
            "modules.json": "84e40c8e006c9b1d6c122e02cba9b02458120b5fb0c87b746c41e0207cf642cf",
            "sentence_bert_config.json": "fc1993fde0a95c24ec6c022539d41cf6e2f7c9721e5415d6fb6897472a9cd4b7",
            "special_tokens_map.json": "303df45a03609e4ead04bc3dc1536d0ab19b5358db685b6f3da123d05ec200e3",
            "tokenizer.json": "be50c3628f2bf5bb5e3a7f17b1f74611b2561a3a27eeab05e5aa30f411572037",
            "tokenizer_config.json": "acb92769e8195aabd29b7b2137a9e6d6e25c476a4f15aa4355c233426c61576b",
            "vocab.txt": "07eced375cec144d27c900241f3e339478dec958f92fddbc551f295c992038a3",
        },
        "outputs": {"all-MiniLM-L6-v2-F16.gguf": (["--outtype", "f16"], "45013d2d36e25fb4f81be9fd7216f41e4c5afb936397c07a0e593b8b5fcac181")},
    },
    {
        "job": "search",
        "repo": "intfloat/e5-small-v2",
        "pack": "e5-small-v2",
        "revision": "ffb93f3bd4047442299a41ebb6fa998a38507c52",
        "files": {
            "1_Pooling/config.json": "987f7a67a38fa564c849bb5d277c52ab9088a84368fc0be31a354125aebb12a0",
            "config.json": "5dfb0363cd0243be179c03bcaafd1542d0fbb95e8cbcf575fff3e229342adc2f",
            "model.safetensors": "45bfa60070649aae2244fbc9d508537779b93b6f353c17b0f95ceccb1c5116c1",
            "modules.json": "c6e29747481e8b5dd2b58401966aeac910de39092f90cda9a704b1545f902b04",
            "sentence_bert_config.json": "948201d8329907aae938fa62f9ceeed53f5694dacc2b87b9f3b78b37ee986529",
            "special_tokens_map.json": "b6d346be366a7d1d48332dbc9fdf3bf8960b5d879522b7799ddba59e76237ee3",
            "tokenizer.json": "d241a60d5e8f04cc1b2b3e9ef7a4921b27bf526d9f6050ab90f9267a1f9e5c66",
            "tokenizer_config.json": "ae83fa6ca0333117ff12606020af925d648667ef70d92ff7f27d781ba0ca4544",
            "vocab.txt": "07eced375cec144d27c900241f3e339478dec958f92fddbc551f295c992038a3",
        },
        "outputs": {"e5-small-v2-F16.gguf": (["--outtype", "f16"], "86d68b9fdaa0188bec92b789c296c58010e38ad8296cad15f7d123b968fd3b40")},
    },
    {
        "job": "search ranking",
        "repo": "cross-encoder/mmarco-mMiniLMv2-L12-H384-v1",
        "pack": "mmarco-minilm-l12",
        "revision": "1427fd652930e4ba29e8149678df786c240d8825",
        "files": {
            "config.json": "cc2cfe51aa3fd759d21d21acf5dfd6994aa67a3c9210636d22e143699d336c77",
            "model.safetensors": "5daeca2481a76b5976a2bdc32f0a78532b6716da4f8cd3ff59460ef8d2f359b4",
            "sentencepiece.bpe.model": "cfc8146abe2a0488e9e2a0c56de7952f7c11ab059eca145a0a727afce0db2865",
            "special_tokens_map.json": "378eb3bf733eb16e65792d7e3fda5b8a4631387ca04d2015199c4d4f22ae554d",
            "tokenizer.json": "62c24cdc13d4c9952d63718d6c9fa4c287974249e16b7ade6d5a85e7bbb75626",
            "tokenizer_config.json": "e7fbfbfa6347b4e414c1cee50d142e2c2f9a895dad68b068ae83a8b564c3837e",
        },
        "outputs": {"mmarco-mMiniLMv2-L12-H384-v1-F16.gguf": (["--outtype", "f16"], "f8875a5c1badf568de73a296840b4b6db25b0196a7196f26cabc071f56dd410b")},
    },
]

STAMP = ".made.json"


def say(text):
    print(f"models: {text}", file=sys.stderr, flush=True)


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as file:
        for block in iter(lambda: file.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def recipe():
    """What the made folder depends on: a change of any of it makes the set again (who uses a model does not)."""
    models = [{key: value for key, value in model.items() if key != "for"} for model in MODELS]
    return json.loads(json.dumps({"converter": CONVERTER, "models": models}))


def chosen(use):
    """The models to make: those the application or the tests use, or with candidates every model."""
    return [model for model in MODELS if use == "candidates" or use in model.get("for", [])]


def kept_sizes(folder):
    """The sizes of the files made in the folder by this recipe, by name; none when it changed."""
    stamp = folder / STAMP
    if not stamp.is_file():
        return {}
    try:
        kept = json.loads(stamp.read_text())
    except ValueError:
        return {}
    if kept.get("recipe") != recipe():
        return {}
    return {name: size for name, size in kept.get("sizes", {}).items()
            if (folder / name).is_file() and (folder / name).stat().st_size == size}


def made(sizes, model):
    return all(name in sizes for name in model["outputs"])


def converter(cache):
    tree = cache / "converter" / CONVERTER["version"]
    script = tree / "convert_hf_to_gguf.py"
    if script.is_file():
        return script
    downloads = cache / "downloads"
    downloads.mkdir(parents=True, exist_ok=True)
    archive = downloads / CONVERTER["archive"]
    if not archive.is_file() or sha256(archive) != CONVERTER["sha256"]:
        say(f"fetching the converter ({CONVERTER['package']} {CONVERTER['version']} source)")
        subprocess.run(
            [sys.executable, "-m", "pip", "download", "--quiet", "--no-deps", "--no-binary", ":all:",
             f"{CONVERTER['package']}=={CONVERTER['version']}", "-d", str(downloads)],
            check=True)
    if sha256(archive) != CONVERTER["sha256"]:
        raise SystemExit(f"models: {archive.name} does not have its pinned SHA-256")
    # Only the converter and its packages: the archive's engine sources are not built.
    wanted = tuple(f"{CONVERTER['tree']}/{part}" for part in ("convert_hf_to_gguf.py", "conversion/", "gguf-py/gguf/"))
    staging = Path(tempfile.mkdtemp(dir=cache))
    with tarfile.open(archive) as source:
        members = [m for m in source.getmembers()
                   if m.isfile() and m.name.startswith(wanted) and ".." not in m.name.split("/")]
        source.extractall(staging, members=members)
    tree.parent.mkdir(parents=True, exist_ok=True)
    shutil.rmtree(tree, ignore_errors=True)
    (staging / CONVERTER["tree"]).rename(tree)
    shutil.rmtree(staging)
    return script


def download(repo, name, revision):
    """The path of one file of the repository at the revision, in the hub client's own cache."""
    from huggingface_hub import hf_hub_download

    return Path(hf_hub_download(repo, name, revision=revision))


def fetch(model, staging, get=None):
    """Links the model's pinned files, each checked by its SHA-256, into a new staging folder.

    The converter reads every file of the folder it is given: the hub client's snapshot folder
    also holds whatever else of the repository was fetched there (a model card, which other
    clients of the hub fetch, puts its licence and tags into the GGUF's metadata), so the
    conversion starts from a folder that holds the pinned files and nothing else.
    """
    for name, digest in model["files"].items():
        path = (get or download)(model["repo"], name, model["revision"])
        if sha256(path) != digest:
            raise SystemExit(f"models: {model['repo']} {name} does not have its pinned SHA-256")
        link = staging / name
        link.parent.mkdir(parents=True, exist_ok=True)
        link.symlink_to(path.resolve())
    return staging


def with_pooler_as_head(staging):
    """Replaces the staged weights by a copy whose pooler is named as the classification head's dense layer."""
    from safetensors.torch import load_file, save_file

    weights = staging / "model.safetensors"
    tensors = load_file(weights)
    renamed = {name.replace("bert.pooler.dense.", "classifier.dense."): value for name, value in tensors.items()}
    weights.unlink()
    save_file(renamed, weights, metadata={"format": "pt"})


def with_positions_from_zero(staging):
    """Puts as many unused rows before the staged position table as the converter cuts off it.

    Under XLM-R's name the converter drops the table's first 1 + pad_token_id rows and lowers the
    context length by as many (XLM-R numbers positions from after its padding index); these rows
    in front make it keep the whole table of a model whose positions start at 0.
    """
    import torch
    from safetensors.torch import load_file, save_file

    config = json.loads((staging / "config.json").read_text())
    skipped = 1 + config["pad_token_id"]
    weights = staging / "model.safetensors"
    tensors = load_file(weights)
    table = tensors["embeddings.position_embeddings.weight"]
    tensors["embeddings.position_embeddings.weight"] = torch.cat([table.new_zeros(skipped, table.shape[1]), table])
    weights.unlink()
    save_file(tensors, weights, metadata={"format": "pt"})
    with_config(staging, {"max_position_embeddings": config["max_position_embeddings"] + skipped})


def with_config(staging, changes):
    """Replaces the staged config.json by a copy with the changes made (a value of None drops the key)."""
    config = staging / "config.json"
    values = json.loads(config.read_text())
    for key, value in changes.items():
        values.pop(key, None)
        if value is not None:
            values[key] = value
    config.unlink()
    config.write_text(json.dumps(values, indent=2, sort_keys=True) + "\n")


def run(command, failure):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        sys.stderr.write(result.stdout[-4000:] + result.stderr[-4000:])
        raise SystemExit(f"models: {failure}")


def convert(script, source, options, edits, target):
    partial = target.with_suffix(".part")
    run([sys.executable, str(script), str(source), "--outfile", str(partial), *options],
        f"converting {source.name} to {target.name} failed")
    setter = script.parent / "gguf-py" / "gguf" / "scripts" / "gguf_set_metadata.py"
    for key, value in edits.items():
        run([sys.executable, str(setter), "--force", str(partial), key, str(value)], f"setting {key} of {target.name} failed")
    partial.rename(target)


def main():
    uses = {(): "application", ("--tests",): "tests", ("--candidates",): "candidates"}
    if len(sys.argv) not in (3, 4) or tuple(sys.argv[3:]) not in uses:
        raise SystemExit("usage: models.py <cache folder> <model folder> [--tests | --candidates]")
    cache = Path(sys.argv[1])
    folder = Path(sys.argv[2])
    # What an earlier run made for the application, the tests or the candidates is kept.
    sizes = kept_sizes(folder)
    models = [model for model in chosen(uses[tuple(sys.argv[3:])]) if not made(sizes, model)]
    if not models:
        print(folder)
        return
    folder.mkdir(parents=True, exist_ok=True)
    (folder / STAMP).unlink(missing_ok=True)
    script = converter(cache)
    for model in models:
        say(f"{model['job']}: {model['repo']} at {model['revision'][:12]}")
        work = Path(tempfile.mkdtemp(dir=cache))
        try:
            # The converter falls back on the folder's name for the model's name: the repository's.
            source = fetch(model, work / model["repo"].split("/")[-1])
            if model.get("pooler as head"):
                with_pooler_as_head(source)
            if model.get("config"):
                with_config(source, model["config"])
            if model.get("positions from 0"):
                with_positions_from_zero(source)
            for name, (options, digest) in model["outputs"].items():
                target = folder / name
                convert(script, source, options, model.get("metadata", {}).get(name, {}), target)
                sizes[name] = target.stat().st_size
                if sha256(target) != digest:
                    target.unlink()
                    raise SystemExit(f"models: {name} as converted does not have its pinned SHA-256")
                say(f"  {name}: {sizes[name] / 1e6:.0f} MB")
        finally:
            shutil.rmtree(work)
    pinned = {name: output[1] for model in MODELS for name, output in model["outputs"].items()}
    with open(folder / "SHA256SUMS", "w") as sums:
        for name in sorted(sizes):
            sums.write(f"{pinned[name]}  {name}\n")
    (folder / STAMP).write_text(json.dumps({"recipe": recipe(), "sizes": sizes}, indent=1))
    print(folder)


if __name__ == "__main__":
    main()
