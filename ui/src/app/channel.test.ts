import { describe, expect, it } from "vitest";
import { Channel, channelUrl } from "./channel";

const secret = "ab".repeat(32);

describe("channelUrl", () => {
  it.each([
    [{ protocol: "http:", host: "127.0.0.1:5000", hash: `#${secret}` }, `ws://127.0.0.1:5000/channel?token=${secret}`],
    [{ protocol: "https:", host: "example.test", hash: `#${secret}` }, `wss://example.test/channel?token=${secret}`],
    [{ protocol: "http:", host: "127.0.0.1:5000", hash: "" }, null],
    [{ protocol: "http:", host: "127.0.0.1:5000", hash: "#short" }, null],
    [{ protocol: "http:", host: "127.0.0.1:5000", hash: `#${secret}&x=1` }, null],
  ])("%o -> %s", (location, expected) => {
    expect(channelUrl(location)).toBe(expected);
  });
});

// A socket stand-in that records what is sent and lets the test play the core's part.
class FakeSocket extends EventTarget {
  sent: string[] = [];
  send(text: string) {
    this.sent.push(text);
  }
  close() {
    this.dispatchEvent(new Event("close"));
  }
  deliver(message: unknown) {
    this.dispatchEvent(new MessageEvent("message", { data: JSON.stringify(message) }));
  }
}

describe("Channel", () => {
  it("matches replies to requests by id and routes events", async () => {
    const socket = new FakeSocket();
    const channel = new Channel(socket as unknown as WebSocket);
    socket.dispatchEvent(new Event("open"));

    const events: unknown[] = [];
    channel.on("state", (data) => events.push(data));
    const first = channel.call("get_app_info");
    const second = channel.call("fails", { a: 1 });
    await Promise.resolve();
    await Promise.resolve();
    expect(socket.sent.map((t) => JSON.parse(t))).toEqual([
      { id: 1, method: "get_app_info", params: {} },
      { id: 2, method: "fails", params: { a: 1 } },
    ]);

    socket.deliver({ id: 2, error: "it failed" });
    socket.deliver({ event: "state", data: { n: 1 } });
    socket.deliver({ id: 1, result: { version: "0.2.2" } });
    await expect(first).resolves.toEqual({ version: "0.2.2" });
    await expect(second).rejects.toThrow("it failed");
    expect(events).toEqual([{ n: 1 }]);

    const orphan = channel.call("echo");
    await Promise.resolve();
    await Promise.resolve();
    socket.close();
    await expect(orphan).rejects.toThrow("channel closed");
  });
});
