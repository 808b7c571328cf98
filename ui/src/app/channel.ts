// The page's side of the channel to the core: one WebSocket to "/channel" on the page's own origin,
// opened with the per-run secret that the program hands over in the URL fragment. Requests are
// {id, method, params}; the core answers {id, result} or {id, error} and publishes {event, data}.
//
// Given a way to open sockets (rather than one socket) the channel reconnects after the socket closes,
// waiting a little longer after each failed attempt. Requests made while it is down wait for the next
// connection; requests that were on the wire when it closed fail, since the core may or may not have
// run them. Listeners of `onConnect` hear every (re)connection, so the page can refresh what it mirrors.
//
// Events are handed to their listeners in batches: those that arrive together go out in one task (so the
// views draw once for an action that published several), and always before the next reply is handled,
// so a caller sees every event its call caused once the call resolves.

type Pending = { resolve: (value: unknown) => void; reject: (error: Error) => void };
type Listener = (data: unknown) => void;
type SocketLike = Pick<WebSocket, "send" | "close" | "addEventListener">;

// Waits between reconnection attempts, in milliseconds: doubling from the first up to the last.
export const reconnectDelays = { first: 250, max: 5000 };

// The socket address for a page location, or null when the fragment carries no secret.
export function channelUrl(location: Pick<Location, "protocol" | "host" | "hash">): string | null {
  const secret = location.hash.replace(/^#/, "");
  if (!/^[0-9a-f]{64}$/.test(secret)) return null;
  const scheme = location.protocol === "https:" ? "wss:" : "ws:";
  return `${scheme}//${location.host}/channel?token=${secret}`;
}

export class Channel {
  private nextId = 1;
  private readonly pending = new Map<number, Pending>();
  private readonly listeners = new Map<string, Set<Listener>>();
  private readonly connectListeners = new Set<() => void>();
  private readonly disconnectListeners = new Set<() => void>();
  private readonly connect: (() => SocketLike) | null;
  private socket!: SocketLike;
  // Calls wait on this gate until a socket is open; it fails once no socket will open any more.
  private gate!: Promise<void>;
  private openGate: () => void = () => {};
  private failGate: (error: Error) => void = () => {};
  private delay = reconnectDelays.first;
  private closedByUs = false;
  private live = false;
  private queued: { event: string; data: unknown }[] = [];
  private flushTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(socketOrFactory: SocketLike | (() => SocketLike)) {
    this.connect = typeof socketOrFactory === "function" ? socketOrFactory : null;
    this.closeGate();
    this.attach(typeof socketOrFactory === "function" ? socketOrFactory() : socketOrFactory);
  }

  // True while a socket is open.
  get connected(): boolean {
    return this.live;
  }

  // Sent at once while a socket is open, otherwise when the next one opens.
  call(method: string, params: Record<string, unknown> = {}): Promise<unknown> {
    if (this.live) return this.send(method, params);
    return this.gate.then(() => this.send(method, params));
  }

  private send(method: string, params: Record<string, unknown>): Promise<unknown> {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.socket.send(JSON.stringify({ id, method, params }));
    });
  }

  on(event: string, listener: Listener): () => void {
    let set = this.listeners.get(event);
    if (!set) this.listeners.set(event, (set = new Set()));
    set.add(listener);
    return () => set.delete(listener);
  }

  // Called on every connection, the first included (at once when already connected).
  onConnect(listener: () => void): () => void {
    this.connectListeners.add(listener);
    if (this.live) listener();
    return () => this.connectListeners.delete(listener);
  }

  // Called whenever a socket closes, a failed attempt to open one included.
  onDisconnect(listener: () => void): () => void {
    this.disconnectListeners.add(listener);
    return () => this.disconnectListeners.delete(listener);
  }

  close(): void {
    this.closedByUs = true;
    this.socket.close();
  }

  private closeGate(): void {
    this.gate = new Promise((resolve, reject) => {
      this.openGate = resolve;
      this.failGate = reject;
    });
    this.gate.catch(() => {});
  }

  private attach(socket: SocketLike): void {
    this.socket = socket;
    socket.addEventListener("open", () => {
      this.live = true;
      this.delay = reconnectDelays.first;
      this.openGate();
      this.connectListeners.forEach((listener) => listener());
    });
    socket.addEventListener("message", (event) => this.receive(String((event as MessageEvent).data)));
    socket.addEventListener("close", () => {
      this.flushEvents();
      const wasLive = this.live;
      this.live = false;
      const closed = new Error("channel closed");
      this.failAll(closed);
      this.disconnectListeners.forEach((listener) => listener());
      if (!this.connect || this.closedByUs) {
        this.failGate(closed);
        this.gate = Promise.reject(closed);
        this.gate.catch(() => {});
        return;
      }
      if (wasLive) this.closeGate();
      setTimeout(() => {
        if (!this.closedByUs) this.attach(this.connect!());
      }, this.delay);
      this.delay = Math.min(this.delay * 2, reconnectDelays.max);
    });
  }
  private receive(text: string): void {
    let message: { id?: unknown; result?: unknown; error?: unknown; event?: unknown; data?: unknown };
    try {
      message = JSON.parse(text);
    } catch {
      return;
    }
    if (typeof message.event === "string") {
      this.queued.push({ event: message.event, data: message.data });
      this.flushTimer ??= setTimeout(() => this.flushEvents(), 0);
      return;
    }
    if (typeof message.id !== "number") return;
    this.flushEvents();
    const waiting = this.pending.get(message.id);
    if (!waiting) return;
    this.pending.delete(message.id);
    if ("error" in message) waiting.reject(new Error(String(message.error)));
    else waiting.resolve(message.result);
  }

  private flushEvents(): void {
    if (this.flushTimer !== null) {
      clearTimeout(this.flushTimer);
      this.flushTimer = null;
    }
    const batch = this.queued;
    this.queued = [];
    for (const { event, data } of batch) this.listeners.get(event)?.forEach((listener) => listener(data));
  }

  private failAll(error: Error): void {
    for (const waiting of this.pending.values()) waiting.reject(error);
    this.pending.clear();
  }
}
