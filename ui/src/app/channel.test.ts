import { describe, expect, it, vi } from "vitest";
import { Channel, channelUrl, reconnectDelays } from "./channel";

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

describe("Channel events", () => {
  it("hands events over before the reply that follows them, and on their own a task later", async () => {
    const socket = new FakeSocket();
    const channel = new Channel(socket as unknown as WebSocket);
    socket.dispatchEvent(new Event("open"));
    const seen: unknown[] = [];
    channel.on("workbook", (data) => seen.push(data));
    const call = channel.call("commitEditAndMove").then((result) => [result, [...seen]]);
    await Promise.resolve();
    await Promise.resolve();
    socket.deliver({ event: "workbook", data: 1 });
    socket.deliver({ event: "workbook", data: 2 });
    socket.deliver({ id: 1, result: "done" });
    // The caller sees both events once its call resolves.
    await expect(call).resolves.toEqual(["done", [1, 2]]);

    socket.deliver({ event: "workbook", data: 3 });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(seen).toEqual([1, 2, 3]);
  });
});

describe("Channel with reconnection", () => {
  it("fails calls that were on the wire, then reconnects and serves calls made while it was down", async () => {
    vi.useFakeTimers();
    try {
      const sockets: FakeSocket[] = [];
      const channel = new Channel(() => {
        const socket = new FakeSocket();
        sockets.push(socket);
        return socket as unknown as WebSocket;
      });
      let connects = 0;
      channel.onConnect(() => connects++);
      sockets[0].dispatchEvent(new Event("open"));
      expect(channel.connected).toBe(true);

      const lost = channel.call("getAppState");
      await vi.advanceTimersByTimeAsync(0);
      sockets[0].close();
      await expect(lost).rejects.toThrow("channel closed");
      expect(channel.connected).toBe(false);

      // Made while down: waits for the next socket instead of failing.
      const waiting = channel.call("toggleHelp");
      await vi.advanceTimersByTimeAsync(reconnectDelays.first);
      expect(sockets).toHaveLength(2);
      // The first attempt fails; the next comes after a longer wait.
      sockets[1].close();
      await vi.advanceTimersByTimeAsync(reconnectDelays.first);
      expect(sockets).toHaveLength(2);
      await vi.advanceTimersByTimeAsync(reconnectDelays.first);
      expect(sockets).toHaveLength(3);
      sockets[2].dispatchEvent(new Event("open"));
      await vi.advanceTimersByTimeAsync(0);
      expect(sockets[2].sent.map((t) => JSON.parse(t).method)).toEqual(["toggleHelp"]);
      sockets[2].deliver({ id: JSON.parse(sockets[2].sent[0]).id, result: null });
      await expect(waiting).resolves.toBeNull();
      expect(connects).toBe(2);

      // Closed on purpose: no further attempts.
      channel.close();
      await vi.advanceTimersByTimeAsync(reconnectDelays.max * 2);
      expect(sockets).toHaveLength(3);
    } finally {
      vi.useRealTimers();
    }
  });
});
