import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./index.css";
import AppRoot from "./views/AppRoot";
import { markStart, startSession } from "./app/session";

markStart("vg-script-run");
// The core's start-up is asked before the first render, so the answer is on its way while it draws.
// Started from a queued task rather than from here: the browser notes where each socket was opened from,
// and the place it notes is every function on the stack at that moment; this one spans all the scripts
// of the page, and noting it costs a fresh read of them all (tens of milliseconds).
queueMicrotask(startSession);

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <AppRoot />
  </StrictMode>,
);
