#!/usr/bin/env python3
"""check_doc_examples.py SOURCE_DIR: the code the guide shows is code the build compiles.
Every code block of docs/writing-a-module.md that follows a line
    <!-- from tests/package/doc_examples/FILE -->
appears in FILE as it stands (the same lines, one after another), and every file of
tests/package/doc_examples/ is quoted at least once."""
import os
import re
import sys

root = sys.argv[1]
guide_path = os.path.join(root, "docs", "writing-a-module.md")
examples = os.path.join(root, "tests", "package", "doc_examples")
lines = open(guide_path, encoding="utf-8").read().split("\n")
failures = []
quoted = set()
blocks = 0
i = 0
while i < len(lines):
    m = re.fullmatch(r"<!-- from (tests/package/doc_examples/[\w.-]+) -->", lines[i].strip())
    i += 1
    if not m:
        continue
    where = f"docs/writing-a-module.md:{i}"
    rel = m.group(1)
    if i >= len(lines) or not lines[i].startswith("```"):
        failures.append(f"{where}: no code block right after the line naming {rel}")
        continue
    end = next((j for j in range(i + 1, len(lines)) if lines[j].startswith("```")), None)
    if end is None:
        failures.append(f"{where}: the code block never ends")
        break
    block = lines[i + 1:end]
    i = end + 1
    blocks += 1
    path = os.path.join(root, rel)
    if not os.path.isfile(path):
        failures.append(f"{where}: {rel} does not exist")
        continue
    quoted.add(os.path.basename(rel))
    source = open(path, encoding="utf-8").read().split("\n")
    if not any(source[k:k + len(block)] == block for k in range(len(source) - len(block) + 1)):
        # Name the first line of the block that the file does not have in that place.
        best, line = 0, block[0] if block else ""
        for k in range(len(source)):
            n = 0
            while n < len(block) and k + n < len(source) and source[k + n] == block[n]:
                n += 1
            if n > best:
                best = n
        line = block[best] if best < len(block) else ""
        failures.append(f"{where}: the block differs from {rel} at its line {best + 1}: {line.strip()!r}")

for name in sorted(os.listdir(examples)):
    if name.endswith((".cpp", ".h")) and name not in quoted:
        failures.append(f"tests/package/doc_examples/{name}: the guide quotes nothing of it")
for failure in failures:
    print("FAIL " + failure)
if not failures:
    print(f"ok   docs/writing-a-module.md: {blocks} code blocks, each as the compiled file has it")
sys.exit(1 if failures or blocks == 0 else 0)
