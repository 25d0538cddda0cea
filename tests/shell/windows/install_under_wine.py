#!/usr/bin/env python3
"""An install through the Windows http shell under wine, from a local archive.

Starts the cross-built shell under wine with private per-user folders, drives
it over its HTTP API as the window would (load_settings, run_install, the
progress stream) and checks the game folder: the pack's files in place, the
player's own files kept, and a second install that changes nothing else.

usage: install_under_wine.py SHELL_EXE WINE_RUN
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import urllib.request


def windows_path(path):
    # wine's Z: drive is the Unix root.
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Shell:
    def __init__(self, exe, wine_run, env, windows_env):
        # wine sets the per-user folders and ProgramFiles from its own registry,
        # whatever the Unix environment says: cmd sets them for the shell.
        line = "".join("set %s=%s&&" % item for item in windows_env.items()) + windows_path(exe)
        self.proc = subprocess.Popen([wine_run, "cmd", "/c", line], stdout=subprocess.PIPE,
                                     stdin=subprocess.DEVNULL, env=env)
        line = self.proc.stdout.readline().decode("utf-8", "replace").strip()
        prefix = "listening http://127.0.0.1:"
        if not line.startswith(prefix):
            raise SystemExit("the shell did not start: %r" % line)
        self.port = int(line[len(prefix):].split("/")[0])
        self.token = line.split("token=", 1)[1]

    def rpc(self, cmd, args):
        body = json.dumps({"id": 1, "cmd": cmd, "args": args}).encode()
        req = urllib.request.Request("http://127.0.0.1:%d/rpc" % self.port, data=body,
                                     headers={"X-Token": self.token, "Content-Type": "application/json"})
        with urllib.request.urlopen(req, timeout=240) as res:
            return json.loads(res.read())

    def progress(self, events, connected):
        url = "http://127.0.0.1:%d/events?token=%s" % (self.port, self.token)
        with urllib.request.urlopen(url, timeout=240) as res:
            for raw in res:
                line = raw.decode("utf-8", "replace").rstrip("\n")
                if line.startswith(": connected"):
                    connected.set()
                if not line.startswith("data: "):
                    continue
                event = json.loads(line[6:])
                if event.get("event") != "installer://progress":
                    continue
                events.append(event["payload"])
                if event["payload"].get("kind") == "done":
                    return

    def stop(self):
        # Closing the window ends the shell and then cmd.
        try:
            self.rpc("plugin:window|close", {})
            self.proc.wait(60)
        except Exception:
            self.proc.kill()
            self.proc.wait()


def install(shell, settings):
    events, connected = [], threading.Event()
    listener = threading.Thread(target=shell.progress, args=(events, connected), daemon=True)
    listener.start()
    if not connected.wait(60):
        raise SystemExit("no progress stream")
    answer = shell.rpc("run_install", {"request": {"action": "install", "settings": settings, "forceReinstall": True}})
    listener.join(30)
    return answer, events


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main():
    exe, wine_run = sys.argv[1], sys.argv[2]
    root = tempfile.mkdtemp(prefix="zr-wine-install-")
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)
            print("FAIL:", what)

    try:
        for name in ("home", "appdata", "localappdata", "tmp"):
            os.makedirs(os.path.join(root, name))
        # A Java home as its Windows installer lays it out, named in the settings
        # (wine sets ProgramFiles at every process start). The pack needs no
        # NeoForge, so it is never run.
        java_home = os.path.join(root, "Java", "jdk-21")
        java_bin = os.path.join(java_home, "bin")
        os.makedirs(java_bin)
        for name in ("java.exe", "javaw.exe"):
            open(os.path.join(java_bin, name), "wb").close()
        env = dict(os.environ)
        # The shell's first line is read as it comes, not spooled until it ends.
        env.pop("WINE_RUN_SPOOL", None)
        # Read by wine too: Unix paths, which the program sees on its Z: drive.
        env.update({"HOME": os.path.join(root, "home"), "TMPDIR": os.path.join(root, "tmp")})
        windows_env = {
            "USERPROFILE": windows_path(os.path.join(root, "home")),
            "APPDATA": windows_path(os.path.join(root, "appdata")),
            "LOCALAPPDATA": windows_path(os.path.join(root, "localappdata")),
        }
        # A game folder with non-ASCII letters, a world and the player's options.
        game = os.path.join(root, "Spiele", "Grüße .minecraft")
        os.makedirs(os.path.join(game, "saves", "Welt"))
        with open(os.path.join(game, "saves", "Welt", "level.dat"), "wb") as f:
            f.write(b"world")
        with open(os.path.join(game, "options.txt"), "wb") as f:
            f.write(b"renderDistance:8\n")
        # The pack as its maker ships it: a password-protected zip.
        pack = os.path.join(root, "pack")
        for rel, data in (("mods/example.jar", b"mod" * 1000), ("config/example.toml", b"enabled = true\n"),
                          ("resourcepacks/Pack one.zip", b"pack")):
            os.makedirs(os.path.dirname(os.path.join(pack, rel)), exist_ok=True)
            with open(os.path.join(pack, rel), "wb") as f:
                f.write(data)
        archive = os.path.join(root, "pack.zip")
        # zip stores names without the UTF-8 mark (so they read as code page
        # 437): the pack's own names stay ASCII; the game folder's are not.
        subprocess.run(["zip", "-q", "-r", "-P", "secret", archive, "."], cwd=pack, check=True)

        shell = Shell(exe, wine_run, env, windows_env)
        try:
            settings = shell.rpc("load_settings", {})["value"]
            settings.update({
                "minecraftDir": windows_path(game),
                "launcherKind": "other",
                "localArchivePath": windows_path(archive),
                "archivePassword": "secret",
                "javaPath": windows_path(java_home),
                "installForge": False,
                "remoteVersionUrl": "http://127.0.0.1:1/version.txt",
            })
            answer, events = install(shell, settings)
            check(answer.get("ok") is True and answer.get("value", {}).get("success") is True,
                  "the install succeeds: %s" % json.dumps(answer))
            check(any(e.get("kind") == "done" for e in events), "the progress stream ends with done")
            check(read(os.path.join(game, "mods", "example.jar")) == b"mod" * 1000, "the mod is in place")
            check(read(os.path.join(game, "config", "example.toml")) == b"enabled = true\n", "the config is in place")
            check(read(os.path.join(game, "resourcepacks", "Pack one.zip")) == b"pack", "the resource pack is in place")
            check(read(os.path.join(game, "saves", "Welt", "level.dat")) == b"world", "the world is kept")

            # Again over the installed pack: still one copy of each file, the world kept.
            answer, _ = install(shell, settings)
            check(answer.get("value", {}).get("success") is True, "a second install succeeds: %s" % json.dumps(answer))
            check(read(os.path.join(game, "mods", "example.jar")) == b"mod" * 1000, "the mod is still in place")
            check(read(os.path.join(game, "saves", "Welt", "level.dat")) == b"world", "the world is still kept")
            check(os.listdir(os.path.join(root, "localappdata")) != [], "the program's data is in the private LOCALAPPDATA")
        finally:
            shell.stop()
    finally:
        if not os.environ.get("ZR_KEEP_SCRATCH"):
            shutil.rmtree(root, ignore_errors=True)
    if failures:
        sys.exit(1)
    print("install under wine: ok")


if __name__ == "__main__":
    main()
