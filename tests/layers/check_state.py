#!/usr/bin/env python3
"""Checks that the engine's floors keep no state of their own: no variable with
static storage that can change (namespace scope, a class's static member, a
function's static), in the libraries of core/, engine/ and render/.

Usage: check_state.py OBJDUMP LIBRARY...    check the built static libraries
       check_state.py --self-test CXX OBJDUMP
                                           check that a mutable global is caught
                                           and constant tables are not

It reads the symbol tables the compiler wrote, so nothing in the source can
hide a variable from it: a data object in a writable section (.data, .bss,
their thread-local kinds, common symbols) is state. Tables of constants that
hold addresses sit in .data.rel.ro, written once by the loader, and pass.
"""
import os
import re
import subprocess
import sys
import tempfile

SYMBOL = re.compile(r"^[0-9a-fA-F]+ (.{7}) (\S+)\s+[0-9a-fA-F]+\s+(?:\.hidden\s+)?(.*)$")
WRITABLE = re.compile(r"^(\.data|\.bss|\.tdata|\.tbss)(\.|$)|^\*COM\*$")
# The compiler's own: the exception personality's address, one per object.
COMPILER_OWN = {"DW.ref.__gxx_personality_v0"}


def state_in(objdump, library):
    out = subprocess.run([objdump, "-t", "-C", library], check=True, capture_output=True, text=True).stdout
    found, member = [], os.path.basename(library)
    for line in out.splitlines():
        header = re.match(r"^(\S+):\s+file format", line)
        if header:
            member = header.group(1)
            continue
        m = SYMBOL.match(line)
        if not m:
            continue
        flags, section, name = m.groups()
        # Data objects; thread-locals carry no object flag, only their section.
        is_data = "O" in flags or (section.startswith((".tbss", ".tdata")) and not set(flags) & set("dfF"))
        if not is_data or not WRITABLE.match(section) or section.startswith(".data.rel.ro"):
            continue
        if name in COMPILER_OWN:
            continue
        found.append(f"{os.path.basename(library)}({member}): {name} in {section}")
    return found


def self_test(cxx, objdump):
    with tempfile.TemporaryDirectory() as work:
        def library(name, text):
            src = os.path.join(work, name + ".cpp")
            with open(src, "w") as f:
                f.write(text)
            obj = os.path.join(work, name + ".o")
            subprocess.run([cxx, "-std=c++20", "-O2", "-fPIC", "-c", src, "-o", obj], check=True)
            return obj
        clean = library("clean", """
            namespace k {
            constexpr int kTable[] = {1, 2, 3};
            constexpr const char* kNames[] = {"left", "right"};  // addresses: .data.rel.ro
            int pick(int i) { return kTable[i] + kNames[i][0]; }
            }
        """)
        if state_in(objdump, clean):
            print("self-test: constant tables were taken for state:", state_in(objdump, clean))
            return 1
        dirty = library("dirty", """
            #include <cstdint>
            namespace k {
            uint64_t gCount = 0;                                    // namespace scope
            struct Counter { static inline uint64_t count = 0; };  // a class's static
            int next() { static int calls = 0; return ++calls; }    // a function's static
            thread_local int tCount = 0;
            void bump() { ++gCount; ++Counter::count; ++tCount; }
            }
        """)
        found = state_in(objdump, dirty)
        names = " ".join(found)
        missing = [n for n in ("gCount", "Counter::count", "next()::calls", "tCount") if n not in names]
        if missing:
            print("self-test: state not caught:", missing, "found:", found)
            return 1
        print("self-test: a namespace-scope, a class-static, a function-static and a thread-local variable were "
              "caught; constant tables passed:")
        for p in found:
            print("  " + p)
    return 0


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--self-test":
        return self_test(sys.argv[2], sys.argv[3])
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    found = []
    for library in sys.argv[2:]:
        found += state_in(sys.argv[1], library)
    for p in found:
        print(p)
    if found:
        print(f"{len(found)} variable(s) of static storage that can change: pass the state in from the caller")
        return 1
    print("no mutable variable of static storage in", ", ".join(os.path.basename(l) for l in sys.argv[2:]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
