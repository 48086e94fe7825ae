#!/usr/bin/env python3
"""symlocate against its floor (medians and means over repeated lookups).

warm:  the whole symlocate process (tool, bridge, warm clangd) per lookup,
       against the same definition request sent straight to a warm clangd
       plus one spawn of a trivial program (/bin/true), started the way
       symlocate is (the input file on its standard input, its output
       captured). Target <= 1.5x. The two alternate, one of each in turn,
       so that both see the same load on a shared machine. Also shown: the
       ratio against the earlier floor, which spawned /bin/true plainly.
cold:  no daemon: symlocate starting its daemon and clangd, against starting
       clangd, initialising it and asking once, plus 100 ms.
rss:   the daemon's resident memory before any server runs. Target < 8 MiB.
Both sides are timed from Python the same way, so its spawn cost is shared."""
import json, os, signal, statistics, subprocess, sys, tempfile, time

symlocate = sys.argv[1]
RUNS = 100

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


class Floor:
    """A warm clangd asked directly, as the floor of a lookup."""

    def __init__(self, root, file, line, col):
        t0 = time.monotonic()
        self.p = subprocess.Popen(["clangd", "--background-index"], cwd=root, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        uri = "file://" + root
        ask(self.p, 1, "initialize", {"processId": os.getpid(), "rootUri": uri, "rootPath": root,
                                      "capabilities": {}, "workspaceFolders": [{"uri": uri, "name": "c"}]})
        send(self.p, {"jsonrpc": "2.0", "method": "initialized", "params": {}})
        furi = "file://" + file
        send(self.p, {"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {"textDocument": {
            "uri": furi, "languageId": "c", "version": 1, "text": open(file).read()}}})
        self.params = {"textDocument": {"uri": furi}, "position": {"line": line, "character": col}}
        self.id = 2
        self.lookup()
        self.cold = time.monotonic() - t0

    def lookup(self):
        self.id += 1
        ask(self.p, self.id, "textDocument/definition", self.params)

    def close(self):
        ask(self.p, 10**6, "shutdown", {})
        send(self.p, {"jsonrpc": "2.0", "method": "exit"})
        self.p.wait()

def timed(fn):
    t = time.monotonic()
    fn()
    return time.monotonic() - t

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

def spawn(program, root, inp):
    with open(inp) as f:
        return subprocess.run([program], stdin=f, cwd=root, capture_output=True, text=True)

def lookup(root, inp):
    out = spawn(symlocate, root, inp)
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

    floor = Floor(root, root + "/main.c", 3, 10)

    colds = []
    for _ in range(5):
        colds.append(timed(lambda: lookup(root, inp)))
        stop_daemon(run)
    cold = sum(colds) / len(colds)

    for _ in range(4):
        lookup(root, inp)
    floors, plain_floors, warms = [], [], []
    for _ in range(RUNS):
        floors.append(timed(lambda: (floor.lookup(), spawn("/bin/true", root, inp))))
        plain_floors.append(timed(lambda: (floor.lookup(), subprocess.run(["/bin/true"]))))
        warms.append(timed(lambda: lookup(root, inp)))
    floor.close()
    stop_daemon(run)

    d = subprocess.Popen([symlocate, "--bridge"], cwd=root, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while not os.path.exists(run + "/pelko-lsp.sock"):
        time.sleep(0.01)
    time.sleep(0.2)
    rss = next(int(l.split()[1]) for l in open(f"/proc/{d.pid}/status") if l.startswith("VmRSS"))
    d.send_signal(signal.SIGTERM)
    d.wait()

med_warm, med_floor = statistics.median(warms), statistics.median(floors)
mean_warm, mean_floor = statistics.mean(warms), statistics.mean(floors)
print(f"warm lookup  median {med_warm*1000:6.2f} ms  floor {med_floor*1000:6.2f} ms  ratio {med_warm/med_floor:.2f}  (target <= 1.5)")
print(f"             mean   {mean_warm*1000:6.2f} ms  floor {mean_floor*1000:6.2f} ms  ratio {mean_warm/mean_floor:.2f}")
med_plain = statistics.median(plain_floors)
print(f"             earlier floor (plain spawn) median {med_plain*1000:6.2f} ms  ratio {med_warm/med_plain:.2f}")
print(f"cold lookup  {cold*1000:7.2f} ms   floor + 100 ms {floor.cold*1000+100:7.2f} ms  (target: not above)")
print(f"daemon RSS   {rss/1024:7.2f} MiB  (target < 8)")
