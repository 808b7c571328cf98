import { useEffect, useState } from "react";
import { shellChannel } from "./app/shell";

type AppInfo = { name: string; version: string };
type Status = { kind: "loading" } | { kind: "ready"; info: AppInfo } | { kind: "offline"; reason: string };

export default function App() {
  const [status, setStatus] = useState<Status>({ kind: "loading" });

  useEffect(() => {
    const channel = shellChannel();
    if (!channel) {
      setStatus({ kind: "offline", reason: "This page was opened without its connection key." });
      return;
    }
    let live = true;
    channel
      .call("get_app_info")
      .then((info) => live && setStatus({ kind: "ready", info: info as AppInfo }))
      .catch((error: Error) => live && setStatus({ kind: "offline", reason: error.message }));
    return () => {
      live = false;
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
