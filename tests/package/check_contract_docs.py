#!/usr/bin/env python3
"""check_contract_docs.py SOURCE_DIR: the contract headers and docs/contract.md agree.
- every [thread; state] note in the contract headers names a thread that mp_api.h defines;
- every interface identifier sits directly above its interface;
- every interface docs/contract.md names is declared in the contract headers;
- the result codes docs/contract.md lists are MpResult's."""
import glob
import os
import re
import sys

root = sys.argv[1]
contract = os.path.join(root, "pm_sdk3", "contract")
headers = {os.path.basename(p): open(p, encoding="utf-8").read()
           for p in sorted(glob.glob(os.path.join(contract, "*.h")))}
doc = open(os.path.join(root, "docs", "contract.md"), encoding="utf-8").read()
failures = []

# The threads, as the block "Threads:" of mp_api.h defines them (an indented name, then text).
api = headers["mp_api.h"]
block = api[api.index("// Threads:"):api.index("// States:")]
threads = set(re.findall(r"^//   (\w+) {2,}", block, re.M))
if not {"loader", "setup", "processing", "UI", "any"} <= threads:
    failures.append(f"mp_api.h defines the threads {sorted(threads)}")
notes = 0
for name, text in headers.items():
    for note in re.findall(r"// \[([^\]]*)\]", text):
        notes += 1
        where = note.split(";")[0]
        words = set(re.findall(r"[\w']+", where))
        if not words & threads and "object's" not in where:
            failures.append(f"{name}: [{note}] names no thread of mp_api.h")

# Identifier beside interface: the line after the identifier (and its comments) declares it.
for name, text in headers.items():
    lines = text.splitlines()
    for i, line in enumerate(lines):
        m = re.match(r"inline constexpr (?:pmi::)?MpGuid IID_(\w+)\{", line)
        if not m:
            continue
        following = [l for l in lines[i + 1:i + 8] if not l.startswith("//")]
        if not following or not following[0].startswith(f"class {m.group(1)} "):
            failures.append(f"{name}: IID_{m.group(1)} is not directly above class {m.group(1)}")

declared = set()
for text in headers.values():
    declared |= set(re.findall(r"^class (\w+)", text, re.M))
for interface in sorted(set(re.findall(r"`(I(?:Mp|Pm|String)\w*)", doc))):
    if interface not in declared:
        failures.append(f"docs/contract.md names {interface}, which no contract header declares")

result_enum = api[api.index("enum MpResult"):]
result_enum = result_enum[:result_enum.index("};")]
codes = dict((n, int(v)) for n, v in re.findall(r"(MP_\w+) = (-?\d+),", result_enum))
for value, name in re.findall(r"^\| (-?\d+) +\| `(MP_\w+)`", doc, re.M):
    if codes.get(name) != int(value):
        failures.append(f"docs/contract.md: {name} is {value}, mp_api.h says {codes.get(name)}")
if len(re.findall(r"^\| (-?\d+) +\| `(MP_\w+)`", doc, re.M)) != len(codes):
    failures.append(f"docs/contract.md lists a different set of result codes than {sorted(codes)}")

for f in failures:
    print("FAIL " + f)
if not failures:
    print(f"ok   {notes} thread notes, {len(declared)} interfaces and the result codes agree")
sys.exit(1 if failures else 0)
