import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./index.css";
import AppRoot from "./views/AppRoot";
import { markStart, startSession } from "./app/session";

markStart("vg-script-run");
// The core's start-up is asked before the first render, so the answer is on its way while it draws.
startSession();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <AppRoot />
  </StrictMode>,
);
