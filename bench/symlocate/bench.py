#!/usr/bin/env python3
"""symlocate against its floor, one run each (means over repeated lookups).

warm:  the whole symlocate process (tool, bridge, warm clangd) per lookup,
       against the same definition request sent straight to a warm clangd
       plus one spawn of a trivial program (/bin/true). Target <= 1.5x.
cold:  no daemon: symlocate starting its daemon and clangd, against starting
       clangd, initialising it and asking once, plus 100 ms.
rss:   the daemon's resident memory before any server runs. Target < 8 MiB.
Both sides are timed from Python the same way, so its spawn cost is shared."""
import json, os, signal, subprocess, sys, tempfile, time

symlocate = sys.argv[1]
RUNS = 50

def send(p, msg):
    body = json.dumps(msg).encode()
    p.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
    p.stdin.flush()

def read(p):
    length = 0
    while True:
        line_ = p.stdout.readline().strip()
        if not line_:
            break
        if line_.startswith(b"Content-Length:"):
            length = int(line_[15:])
    return json.loads(p.stdout.read(length))

def ask(p, id_, method, params):
    send(p, {"jsonrpc": "2.0", "id": id_, "method": method, "params": params})
    while True:
        m = read(p)
        if m.get("id") == id_ and "method" not in m:
            return m


def floor(root, file, line, col):
    t0 = time.monotonic()
    p = subprocess.Popen(["clangd", "--background-index"], cwd=root, stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    uri = "file://" + root
    ask(p, 1, "initialize", {"processId": os.getpid(), "rootUri": uri, "rootPath": root,
                             "capabilities": {}, "workspaceFolders": [{"uri": uri, "name": "c"}]})
    send(p, {"jsonrpc": "2.0", "method": "initialized", "params": {}})
    furi = "file://" + file
    send(p, {"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {"textDocument": {
        "uri": furi, "languageId": "c", "version": 1, "text": open(file).read()}}})
    params = {"textDocument": {"uri": furi}, "position": {"line": line, "character": col}}
    ask(p, 2, "textDocument/definition", params)
    cold = time.monotonic() - t0
    total = 0.0
    for i in range(RUNS):
        t = time.monotonic()
        ask(p, 3 + i, "textDocument/definition", params)
        subprocess.run(["/bin/true"])
        total += time.monotonic() - t
    ask(p, 10**6, "shutdown", {})
    send(p, {"jsonrpc": "2.0", "method": "exit"})
    p.wait()
    return cold, total / RUNS

def daemon_pid(run):
    try:
        return int(open(run + "/pelko-lsp.sock.pid").read())
    except (OSError, ValueError):
        return None

def stop_daemon(run):
    pid = daemon_pid(run)
    if pid is None:
        return
    os.kill(pid, signal.SIGTERM)
    while os.path.exists(run + "/pelko-lsp.sock.pid"):
        time.sleep(0.02)

def lookup(root, inp):
    with open(inp) as f:
        out = subprocess.run([symlocate], stdin=f, cwd=root, capture_output=True, text=True)
    assert out.returncode == 0 and ":" in out.stdout, out

with tempfile.TemporaryDirectory() as work:
    run = work + "/run"
    os.makedirs(run)
    os.environ["XDG_RUNTIME_DIR"] = run
    root = work + "/c"
    os.makedirs(root)
    files = {"Makefile": "all:\n\tcc main.c util.c\n", "util.h": "#pragma once\nint helper(int x);\n",
             "util.c": '#include "util.h"\nint helper(int x) { return x + 1; }\n',
             "main.c": '#include "util.h"\n\nint main(void) {\n  return helper(2);\n}\n'}
    for name, text in files.items():
        open(root + "/" + name, "w").write(text)
    inp = work + "/input.json"
    open(inp, "w").write('{"file":"main.c","line":"4","character":"10"}')

    floor_cold, floor_warm = floor(root, root + "/main.c", 3, 10)

    colds = []
    for _ in range(5):
        t = time.monotonic()
        lookup(root, inp)
        colds.append(time.monotonic() - t)
        stop_daemon(run)
    cold = sum(colds) / len(colds)

    lookup(root, inp)
    for _ in range(3):
        lookup(root, inp)
    t = time.monotonic()
    for _ in range(RUNS):
        lookup(root, inp)
    warm = (time.monotonic() - t) / RUNS
    stop_daemon(run)

    d = subprocess.Popen([symlocate, "--bridge"], cwd=root, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while not os.path.exists(run + "/pelko-lsp.sock"):
        time.sleep(0.01)
    time.sleep(0.2)
    rss = next(int(l.split()[1]) for l in open(f"/proc/{d.pid}/status") if l.startswith("VmRSS"))
    d.send_signal(signal.SIGTERM)
    d.wait()

print(f"warm lookup  {warm*1000:7.2f} ms   floor {floor_warm*1000:7.2f} ms   ratio {warm/floor_warm:.2f}  (target <= 1.5)")
print(f"cold lookup  {cold*1000:7.2f} ms   floor + 100 ms {floor_cold*1000+100:7.2f} ms  (target: not above)")
print(f"daemon RSS   {rss/1024:7.2f} MiB  (target < 8)")
