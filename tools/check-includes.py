#!/usr/bin/env python3
"""Includes of the project's own headers that a file does not use, from the
names each header declares: a file that includes "x/Y.h" must name one of
them (a type, function, constant, enumerator or macro of Y.h). A header's own
.cpp may include it regardless; an include the names cannot show (members
used through a pointer the file never names) says so with "IWYU pragma: keep". Prints file:line for each and exits 1 if any.
    tools/check-includes.py [ROOT]     (default: the repository)
    tools/check-includes.py --self-test"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
WORD = re.compile(r"[A-Za-z_][A-Za-z_0-9]*")
# Declarations at namespace or class scope: the names they introduce.
DECLARED = [
    re.compile(r"\b(?:class|struct|enum(?:\s+class)?|union)\s+(?:__attribute__\s*\(\([^)]*\)\)\s*)?"
               r"(?:alignas\([^)]*\)\s*)?([A-Za-z_]\w*)\s*(?:final\s*)?[:{;]"),
    re.compile(r"\busing\s+([A-Za-z_]\w*)\s*="),
    re.compile(r"#\s*define\s+([A-Za-z_]\w*)"),
    re.compile(r"\b(?:constexpr|const|extern|inline)\b[^;=(]*?\b([A-Za-z_]\w*)\s*(?:\[[^\]]*\])?\s*[=;{(]"),
    re.compile(r"^\s*(?:[\w:<>,*&\s]+?[\s*&])([A-Za-z_]\w*)\s*\(", re.M),
    re.compile(r"\b(?:typedef)\b[^;]*\b([A-Za-z_]\w*)\s*;"),
]
ENUM_BODY = re.compile(r"\benum\b[^{;]*\{([^}]*)\}")
KEYWORDS = {"if", "for", "while", "switch", "return", "sizeof", "operator", "static_assert",
            "defined", "const", "constexpr", "inline", "extern", "static", "int", "double",
            "float", "bool", "char", "void", "auto", "unsigned", "long", "short"}


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    text = re.sub(r"'(?:\\.|[^'\\\n])'", "' '", text)
    return re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)


def namespace_scope(body):
    """The text outside class, function and initializer bodies (namespaces
    count as the top): members are reached through a name declared here."""
    out, depth, i = [], 0, 0
    opened = []  # for each open brace: whether it is a namespace's
    while i < len(body):
        ch = body[i]
        if ch == "{":
            before = body[max(0, i - 200):i]
            is_namespace = re.search(r'\bnamespace\b[\w\s:]*$|extern\s*""\s*$', before) is not None
            opened.append(is_namespace)
            if not is_namespace:
                depth += 1
            out.append(ch if depth <= 1 else " ")
        elif ch == "}":
            if opened and not opened.pop():
                depth -= 1
            out.append(ch if depth == 0 else " ")
        else:
            out.append(ch if depth == 0 else ("\n" if ch == "\n" else " "))
        i += 1
    return "".join(out)


def declared_names(text):
    names = set()
    body = strip_comments(text)
    top = namespace_scope(body)
    for pattern in DECLARED:
        names.update(m.group(1) for m in pattern.finditer(top))
    # Class names anywhere (nested ones are reached through them too).
    names.update(m.group(1) for m in DECLARED[0].finditer(body))
    for enum in ENUM_BODY.finditer(body):  # the enumerators
        names.update(re.findall(r"(?:^|,)\s*([A-Za-z_]\w*)", enum.group(1)))
    return names - KEYWORDS


def check(root):
    src = os.path.join(root, "src")
    files = []
    for top in ("src", "tests", "bench", "examples"):
        for dirpath, _, names in os.walk(os.path.join(root, top)):
            files += [os.path.join(dirpath, n) for n in names if re.search(r"\.(h|cpp)$", n)]
    header_names = {}
    problems = []
    for file in sorted(files):
        with open(file, encoding="utf-8", errors="replace") as f:
            lines = f.read().split("\n")
        own = re.sub(r"\.(h|cpp)$", "", os.path.relpath(file, src))
        used = set(WORD.findall(strip_comments("\n".join(
            l for l in lines if not INCLUDE.match(l)))))
        for number, line in enumerate(lines, 1):
            m = INCLUDE.match(line)
            if not m or "IWYU pragma: keep" in line:
                continue
            target = m.group(1)
            path = os.path.join(src, target)
            if not os.path.isfile(path) or re.sub(r"\.h$", "", target) == own:
                continue
            if target not in header_names:
                with open(path, encoding="utf-8", errors="replace") as f:
                    header_names[target] = declared_names(f.read())
            names = header_names[target]
            if names and not names & used:
                problems.append(f"{os.path.relpath(file, root)}:{number}: includes {target} "
                                "and names nothing it declares")
    return problems


def self_test():
    import tempfile
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "src", "a"))
        files = {
            "src/a/Shape.h": "struct __attribute__((packed)) Shape {};\nenum : int { kRound = 1, kFlat };\n",
            "src/a/Uses.cpp": '#include "a/Shape.h"\nint f() { return kFlat; }\n',
            "src/a/Unused.cpp": '#include "a/Shape.h"\nint g() { return 0; }  // Shape\n',
            "src/a/Kept.cpp": '#include "a/Shape.h"  // IWYU pragma: keep\n',
        }
        for name, text in files.items():
            with open(os.path.join(root, name), "w") as f:
                f.write(text)
        found = check(root)
        assert found == ["src/a/Unused.cpp:1: includes a/Shape.h and names nothing it declares"], found
    print("check-includes self-test: passed")


def main():
    if sys.argv[1:] == ["--self-test"]:
        self_test()
        return
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    problems = check(root)
    for p in problems:
        print(p)
    if problems:
        sys.exit(1)
    print("check-includes: every include of the project's headers is used")


if __name__ == "__main__":
    main()
