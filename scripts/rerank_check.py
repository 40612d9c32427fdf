#!/usr/bin/env python3
"""Scores the reranker's pairs again with the hub's original of the reranker that scored them.

The quality benchmark writes every rerank request it makes, with the scores the inference service
gave, to the file QOR_RERANK_DUMP names (one JSON object a line: reranker, query, documents,
scores; the reranker is its pack's name). This reads that file and scores the same pairs with the
model's own sequence classifier, at the revision
scripts/models.py pins, so that a difference in how the pairs are read (segments, truncation, the
head) shows as a difference of logits. Run it in the environment scripts/models makes:
  ~/.cache/quorrel-small-models/venv/bin/python scripts/rerank_check.py pairs.jsonl
"""

import json
import math
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from models import MODELS  # noqa: E402


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: rerank_check.py <pairs file>")
    import torch
    from transformers import AutoModelForSequenceClassification, AutoTokenizer

    loaded = {}

    def original(pack):
        if pack not in loaded:
            model = next(m for m in MODELS if m["pack"] == pack)
            loaded[pack] = (AutoTokenizer.from_pretrained(model["repo"], revision=model["revision"]),
                            AutoModelForSequenceClassification.from_pretrained(model["repo"],
                                                                               revision=model["revision"]).eval())
        return loaded[pack]

    # Pairs of passages that the original parts by at least this much, and of them those ours orders alike.
    parted = 0.05
    pairs = queries = compared = alike = 0
    widest = 0.0
    with open(sys.argv[1]) as lines:
        for line in lines:
            request = json.loads(line)
            tokenizer, classifier = original(request["reranker"])
            ours, theirs = [], []
            for document, score in zip(request["documents"], request["scores"]):
                # The service gives a one-output head's logit through a sigmoid.
                score = min(max(score, 1e-12), 1 - 1e-12)
                ours.append(math.log(score / (1 - score)))
                encoded = tokenizer(request["query"], document, truncation=True, max_length=512, return_tensors="pt")
                with torch.no_grad():
                    theirs.append(classifier(**encoded).logits[0, 0].item())
            gap = max([0.0] + [abs(a - b) for a, b in zip(ours, theirs)])
            both = [(i, j) for i in range(len(ours)) for j in range(i) if abs(theirs[i] - theirs[j]) >= parted]
            same = sum((ours[i] > ours[j]) == (theirs[i] > theirs[j]) for i, j in both)
            pairs, queries, compared, alike = pairs + len(ours), queries + 1, compared + len(both), alike + same
            widest = max(widest, gap)
            print(f"{request['query'][:60]!r}: {len(ours)} passages, {same} of {len(both)} orderings alike, "
                  f"widest logit gap {gap:.4f}, best logit {max(theirs, default=float('nan')):.2f}")
    print(f"{pairs} pairs in {queries} requests: widest logit gap {widest:.4f}; {alike} of {compared} orderings "
          f"of two passages the original parts by {parted} or more alike")


if __name__ == "__main__":
    main()
