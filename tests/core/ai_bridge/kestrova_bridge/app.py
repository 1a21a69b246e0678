# A stand-in for the agent platform's local bridge, for the launcher tests: a bare ASGI app that
# answers "/health" and "/v1/token-exchange" and writes what it saw (command line, working
# directory, environment, the forwarded cookie) as JSON lines to $BRIDGE_RECORD_FILE.
#   BRIDGE_MODE=exit       exits at once (a bridge that cannot start)
#   BRIDGE_MODE=unhealthy  answers 503 on /health
import json
import os

RECORD = os.environ.get("BRIDGE_RECORD_FILE")
MODE = os.environ.get("BRIDGE_MODE", "")
WATCHED = ["KESTROVA_CONFIG_PATH", "BRIDGE_AUTO_GRANT_IMPORTED_AGENTS", "BRIDGE_ALLOW_REMOTE_EXCHANGE",
           "TALIRO_TLS_VERIFY", "BRIDGE_RECORD_FILE"]


def record(entry):
    if RECORD:
        with open(RECORD, "a", encoding="utf-8") as out:
            out.write(json.dumps(entry) + "\n")


if MODE == "exit":
    os._exit(3)

with open("/proc/self/cmdline", "rb") as cmdline:
    argv = [part.decode() for part in cmdline.read().split(b"\0") if part]
record({"started": True, "pid": os.getpid(), "argv": argv, "cwd": os.getcwd(),
        "env": {name: os.environ.get(name) for name in WATCHED}})


async def answer(send, status, body):
    payload = json.dumps(body).encode()
    await send({"type": "http.response.start", "status": status,
                "headers": [(b"content-type", b"application/json"), (b"content-length", str(len(payload)).encode())]})
    await send({"type": "http.response.body", "body": payload})


async def app(scope, receive, send):
    if scope["type"] == "lifespan":
        while True:
            message = await receive()
            if message["type"] == "lifespan.startup":
                await send({"type": "lifespan.startup.complete"})
            elif message["type"] == "lifespan.shutdown":
                await send({"type": "lifespan.shutdown.complete"})
                return
    if scope["type"] != "http":
        return
    body = b""
    while True:
        message = await receive()
        body += message.get("body", b"")
        if not message.get("more_body"):
            break
    headers = {name.decode().lower(): value.decode() for name, value in scope["headers"]}
    if scope["path"] == "/health":
        await answer(send, 503 if MODE == "unhealthy" else 200, {"status": "ok"})
    elif scope["path"] == "/v1/token-exchange" and scope["method"] == "POST":
        record({"exchange": True, "cookie": headers.get("x-taliro-cookie"), "hasCookie": "cookie" in headers,
                "body": body.decode()})
        await answer(send, 200, {"accessToken": "bridge-token"})
    else:
        await answer(send, 404, {"detail": "not found"})
