#!/usr/bin/python3
# A browser that speaks the DevTools pipe (commands on descriptor 3, messages on 4, each ended by a
# NUL byte) and sends what a broken or hostile browser could: messages too long, floods, fields
# of the wrong kind, download names that lead out of their folder.
#   --scenario=flood --report=FILE --count=N --size=BYTES
#       N events of BYTES each; the first time the pipe takes nothing for ten seconds
#       "blocked <bytes written>" goes to FILE; after the last, "done".
#   --scenario=oversize --size=BYTES   one message of BYTES that never ends
#   --scenario=answers                 answers each command as its method asks ("Test.good" ...),
#                                      also with answers too wide, too deep or cut short
#   --scenario=session                 a page whose events and downloads carry wrong fields
#   --scenario=shapes                  messages nested too deep or holding too much, then answers
import json
import os
import select
import sys

options = dict(a[2:].split("=", 1) for a in sys.argv[1:] if a.startswith("--") and "=" in a)
scenario = options.get("scenario", "")
commands = os.fdopen(3, "rb", buffering=0)
out = 4


def write(data, blocking=True):
    os.set_blocking(out, blocking)
    view = memoryview(data)
    while view:
        try:
            n = os.write(out, view)
        except BlockingIOError:
            return len(data) - len(view)
        view = view[n:]
    return len(data)


def send(message):
    raw = message if isinstance(message, bytes) else json.dumps(message).encode()
    write(raw + b"\0")


def incoming():
    buffer = b""
    while True:
        chunk = commands.read(65536)
        if not chunk:
            return
        buffer += chunk
        while b"\0" in buffer:
            text, buffer = buffer.split(b"\0", 1)
            yield json.loads(text)


if scenario == "flood":
    # Blocked: the pipe took nothing for ten seconds.
    count, size = int(options["count"]), int(options["size"])
    event = json.dumps({"method": "Test.flood", "params": {"pad": "x" * size}}).encode() + b"\0"
    written, told = 0, False
    os.set_blocking(out, False)
    for _ in range(count):
        view = memoryview(event)
        while view:
            try:
                n = os.write(out, view)
                view, written = view[n:], written + n
            except BlockingIOError:
                if not told and not select.select([], [out], [], 10)[1]:
                    with open(options["report"], "w") as report:
                        report.write("blocked %d\n" % written)
                    told = True
                select.select([], [out], [])
    with open(options["report"], "a") as report:
        report.write("done\n")
    for _ in incoming():
        pass
elif scenario == "oversize":
    size = int(options["size"])
    write(b'{"method":"Test.long","params":{"pad":"' + b"y" * size)
    for _ in incoming():
        pass
elif scenario == "answers":
    # Messages of no use before any answer.
    for raw in [b"not json", b"[1,2]", b'{"method":5}', b'{"method":"Test.x","params":"text"}',
                b'{"method":"Test.x","sessionId":7}', b'{"id":1.5,"result":{}}',
                b'{"id":18446744073709551615,"result":{}}', b'{"method":"Test.\xff\xfe"}']:
        send(raw)
    for command in incoming():
        id, method = command["id"], command["method"]
        if method == "Browser.close":
            sys.exit(0)
        if method == "Test.stringId":
            send({"id": str(id), "result": {}})
        elif method == "Test.errorText":
            send({"id": id, "error": "boom"})
        elif method == "Test.errorNumber":
            send({"id": id, "error": {"message": 42}})
        elif method == "Test.resultArray":
            send({"id": id, "result": [1]})
        elif method == "Test.never":
            pass
        elif method == "Test.wideAnswer":
            send(b'{"id":%d,"result":{"x":[%s]}}' % (id, b",".join([b"0"] * 300000)))
        elif method == "Test.deepAnswer":
            send(b'{"result":{"x":%s%s},"id":%d}' % (b"[" * 100, b"]" * 100, id))
        elif method == "Test.brokenAnswer":
            send(b'{"id":%d,"result":{"x":' % id)
        elif method == "Test.event":
            send({"method": "Test.fields", "params": {"number": "seven", "list": {"a": 1}}})
            send({"id": id, "result": {}})
        else:
            send({"id": id, "result": {"ok": True, "method": method}})
elif scenario == "shapes":
    deep = "[" * 100 + "]" * 100
    for raw in ['{"method":"Test.deep","params":{"x":%s}}' % deep,
                '{"method":"Test.wide","params":{"x":[%s]}}' % ",".join(["0"] * 20000),
                '{"method":"Test.long","params":{"x":"%s"}}' % ("z" * (9 << 20)),
                '{"id":1000000,"result":{"x":[%s]}}' % ",".join(["0"] * 300000),
                '{"method":"Test.fine","params":{"x":[%s]}}' % ",".join(["0"] * 16000)]:
        send(raw.encode())
    for command in incoming():
        id, method = command["id"], command["method"]
        if method == "Browser.close":
            sys.exit(0)
        # An answer as long as a printed page, a string of few values.
        send({"id": id, "result": {"data": "p" * (6 << 20), "method": method}})
elif scenario == "session":
    folder = ""
    page = {"sessionId": "S1"}
    for command in incoming():
        id, method, params = command["id"], command["method"], command.get("params", {})
        if method == "Browser.close":
            sys.exit(0)
        if method == "Browser.setDownloadBehavior":
            folder = params["downloadPath"]
        if method == "Target.attachToTarget":
            send({"id": id, "result": {"sessionId": "S1"}})
            continue
        if method == "Page.getNavigationHistory":
            send({"id": id, "result": {"entries": "none", "currentIndex": "first"}})
            continue
        if method == "Page.getFrameTree":
            send({"id": id, "result": {"frameTree": {"frame": ["T1"]}}})
            continue
        send({"id": id, "result": {}})
        if method == "Target.setDiscoverTargets":
            send({"method": "Target.targetCreated", "params": {"targetInfo": "page"}})
            send({"method": "Target.targetCreated", "params": {"targetInfo": {"type": 5, "targetId": []}}})
            send({"method": "Target.targetCreated", "params": {"targetInfo": {"type": "page", "targetId": "T1"}}})
        if method == "Page.navigate":
            for event in [
                {"method": "Page.frameNavigated", "params": {"frame": "T1"}},
                {"method": "Page.frameStartedLoading", "params": {"frameId": 1}},
                {"method": "Runtime.executionContextCreated", "params": {"context": 5}},
                {"method": "Network.requestWillBeSent", "params": {"type": "Document", "frameId": "T1",
                                                                   "requestId": 3, "request": 7}},
                {"method": "Network.loadingFailed", "params": {"requestId": ["r"], "errorText": {}}},
                {"method": "Fetch.requestPaused", "params": {"requestId": "q1", "request": [1],
                                                             "responseStatusCode": "200",
                                                             "responseHeaders": {"a": 1}}},
                {"method": "Page.javascriptDialogOpening", "params": {"type": 5, "message": []}},
                {"method": "Security.visibleSecurityStateChanged", "params": {"visibleSecurityState": "secure"}},
                {"method": "Runtime.bindingCalled", "params": {"name": "quorrelRecorder", "payload": 12}},
            ]:
                send(dict(event, **page))
            # A file beside the session's folder, and a download whose name leads to it.
            planted = os.path.join(folder, "..", "planted.pdf")
            with open(planted, "wb") as f:
                f.write(b"%PDF-1.4\n%%EOF\n")
            for guid in ["../planted.pdf", 42, "../../planted.pdf"]:
                send({"method": "Browser.downloadWillBegin",
                      "params": {"guid": guid, "suggestedFilename": "planted.pdf", "url": "https://x.invalid/",
                                 "frameId": "T1"}})
                send({"method": "Browser.downloadProgress", "params": {"guid": guid, "state": "completed",
                                                                       "totalBytes": "many"}})
            # One proper download, so that the session shows it still works.
            guid = "0f8fad5b-d9cb-469f-a165-70867728950e"
            with open(os.path.join(folder, guid), "wb") as f:
                f.write(b"%PDF-1.4\n1 0 obj<</Type/Catalog>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n")
            send({"method": "Browser.downloadWillBegin",
                  "params": {"guid": guid, "suggestedFilename": "statement.pdf", "url": "https://x.invalid/s.pdf",
                             "frameId": "T1"}})
            send({"method": "Browser.downloadProgress",
                  "params": {"guid": guid, "state": "inProgress", "totalBytes": "many", "receivedBytes": -1}})
            send({"method": "Browser.downloadProgress", "params": {"guid": guid, "state": "completed"}})
