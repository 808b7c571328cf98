import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./index.css";
import AppRoot from "./views/AppRoot";
import { markStart, startSession } from "./app/session";

markStart("vg-script-run");
// The core's start-up is asked before the first render, so the answer is on its way while it draws.
// Started from a queued microtask rather than from here: with DevTools attached, Chromium notes where a
// socket was opened from, with the line and column of every function then on the stack; here that is
// the top level of the whole bundle, and finding its positions means parsing the bundle again.
queueMicrotask(startSession);

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <AppRoot />
  </StrictMode>,
);
