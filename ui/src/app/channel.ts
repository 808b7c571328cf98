// The page's side of the channel to the core: one WebSocket to "/channel" on the page's own origin,
// opened with the per-run secret that the program hands over in the URL fragment. Requests are
// {id, method, params}; the core answers {id, result} or {id, error} and publishes {event, data}.

type Pending = { resolve: (value: unknown) => void; reject: (error: Error) => void };
type Listener = (data: unknown) => void;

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
  private readonly opened: Promise<void>;

  constructor(private readonly socket: WebSocket) {
    this.opened = new Promise((resolve, reject) => {
      socket.addEventListener("open", () => resolve(), { once: true });
      socket.addEventListener("error", () => reject(new Error("channel closed")), { once: true });
    });
    socket.addEventListener("message", (event) => this.receive(String(event.data)));
    socket.addEventListener("close", () => this.failAll(new Error("channel closed")));
  }

  async call(method: string, params: Record<string, unknown> = {}): Promise<unknown> {
    await this.opened;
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

  close(): void {
    this.socket.close();
  }

  private receive(text: string): void {
    let message: { id?: unknown; result?: unknown; error?: unknown; event?: unknown; data?: unknown };
    try {
      message = JSON.parse(text);
    } catch {
      return;
    }
    if (typeof message.event === "string") {
      this.listeners.get(message.event)?.forEach((listener) => listener(message.data));
      return;
    }
    if (typeof message.id !== "number") return;
    const waiting = this.pending.get(message.id);
    if (!waiting) return;
    this.pending.delete(message.id);
    if ("error" in message) waiting.reject(new Error(String(message.error)));
    else waiting.resolve(message.result);
  }

  private failAll(error: Error): void {
    for (const waiting of this.pending.values()) waiting.reject(error);
    this.pending.clear();
  }
}
