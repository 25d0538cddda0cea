#!/usr/bin/env python3
"""Checks that a Windows program imports only libraries every Windows 10 and 11
has in its system folder: no runtime library of the compiler, no
WebView2Loader.dll, nothing that would have to sit beside the program.

usage: check_imports.py OBJDUMP PROGRAM.exe
"""
import re
import subprocess
import sys

SYSTEM = {
    "advapi32.dll", "bcrypt.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "dwmapi.dll",
    "gdi32.dll", "iphlpapi.dll", "kernel32.dll", "msvcrt.dll", "normaliz.dll", "ole32.dll",
    "oleaut32.dll", "rpcrt4.dll", "secur32.dll", "shcore.dll", "shell32.dll", "shlwapi.dll",
    "user32.dll", "userenv.dll", "uxtheme.dll", "version.dll", "wldap32.dll", "ws2_32.dll",
}


def main():
    objdump, program = sys.argv[1], sys.argv[2]
    dump = subprocess.run([objdump, "-p", program], check=True, capture_output=True, text=True).stdout
    names = sorted({m.group(1) for m in re.finditer(r"^\s*DLL Name:\s*(\S+)", dump, re.M)})
    if not names:
        print("no imports found in %s" % program)
        return 1
    foreign = [n for n in names if n.lower() not in SYSTEM and not n.lower().startswith("api-ms-win-")]
    print("imports: " + ", ".join(names))
    if foreign:
        print("not system libraries: " + ", ".join(foreign))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
