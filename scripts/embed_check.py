#!/usr/bin/env python3
"""Embeds the texts the quality benchmark embedded again with the hub's original of each embedder.

The quality benchmark writes, for each embedder it searches with, the texts of its bare search
(the queries and the printed pieces, each after the embedder's prefix) and the vectors the
inference service gave them to the file QOR_EMBED_DUMP names (one JSON object a line: embedder,
the name of its pack, texts, vectors). This embeds the same texts with the model's own encoder, at
the revision scripts/models.py pins, pooled as its sentence-transformers configuration says and
normalised, so that a conversion that reads the texts otherwise (the vocabulary, the positions,
the pooling) shows as vectors that point elsewhere. Run it in the environment scripts/models makes:
  ~/.cache/quorrel-small-models/venv/bin/python scripts/embed_check.py vectors.jsonl
"""

import json
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from models import MODELS  # noqa: E402


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: embed_check.py <vectors file>")
    import torch
    from huggingface_hub import hf_hub_download
    from transformers import AutoModel, AutoTokenizer

    with open(sys.argv[1]) as lines:
        for line in lines:
            dump = json.loads(line)
            model = next(m for m in MODELS if m["pack"] == dump["embedder"])
            tokenizer = AutoTokenizer.from_pretrained(model["repo"], revision=model["revision"])
            encoder = AutoModel.from_pretrained(model["repo"], revision=model["revision"]).eval()
            pooling = json.loads(Path(hf_hub_download(model["repo"], "1_Pooling/config.json",
                                                      revision=model["revision"])).read_text())
            cosines = []
            for text, ours in zip(dump["texts"], dump["vectors"]):
                encoded = tokenizer(text, truncation=True, max_length=512, return_tensors="pt")
                with torch.no_grad():
                    tokens = encoder(**encoded).last_hidden_state[0]
                if pooling.get("pooling_mode_cls_token"):
                    theirs = tokens[0]
                else:
                    mask = encoded["attention_mask"][0].unsqueeze(-1).float()
                    theirs = (tokens * mask).sum(0) / mask.sum()
                theirs = torch.nn.functional.normalize(theirs, dim=0)
                ours = torch.nn.functional.normalize(torch.tensor(ours), dim=0)
                cosines.append(float(torch.dot(theirs, ours)))
            low = sorted(cosines)[:3]
            print(f"{dump['embedder']}: {len(cosines)} texts, cosine with the original's vector: mean "
                  f"{sum(cosines) / len(cosines):.5f}, lowest {', '.join(f'{c:.5f}' for c in low)}")


if __name__ == "__main__":
    main()
