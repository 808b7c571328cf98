import { useEffect, useState } from "react";
import { Channel, channelUrl } from "./app/channel";

type AppInfo = { name: string; version: string };
type Status = { kind: "loading" } | { kind: "ready"; info: AppInfo } | { kind: "offline"; reason: string };

export default function App() {
  const [status, setStatus] = useState<Status>({ kind: "loading" });

  useEffect(() => {
    const url = channelUrl(window.location);
    if (!url) {
      setStatus({ kind: "offline", reason: "This page was opened without its connection key." });
      return;
    }
    const channel = new Channel(new WebSocket(url));
    let live = true;
    channel
      .call("get_app_info")
      .then((info) => live && setStatus({ kind: "ready", info: info as AppInfo }))
      .catch((error: Error) => live && setStatus({ kind: "offline", reason: error.message }));
    return () => {
      live = false;
      channel.close();
    };
  }, []);

  return (
    <div className="flex h-screen items-center justify-center">
      {status.kind === "loading" && <p data-testid="loading">Loading...</p>}
      {status.kind === "ready" && (
        <p data-testid="app-info">
          {status.info.name} {status.info.version}
        </p>
      )}
      {status.kind === "offline" && (
        <p role="alert" data-testid="offline">
          {status.reason}
        </p>
      )}
    </div>
  );
}
