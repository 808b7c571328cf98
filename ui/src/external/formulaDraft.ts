// The draft-formula entry's state: whether it is offered (the AI assistant surface is on and a provider
// is configured, read when the list's owner is created and again when the surface setting changes), and
// one request at a time that asks the core for a formula for the edited cell.
import { useCallback, useEffect, useRef, useState } from "react";
import { act } from "../app/actions";
import { useMirror } from "../app/mirror";

type Draft = {
  available: boolean;
  running: boolean;
  failed: boolean;
  // Asks for a formula from the edit text; a formula becomes the whole edit text through `apply`.
  start: (editText: string, apply: (formula: string) => void) => void;
};

export function useFormulaDraft(): Draft {
  const surface = useMirror((s) => s.app?.settings?.surfaces?.aiAssistant === true);
  const [configured, setConfigured] = useState(false);
  const [running, setRunning] = useState(false);
  const [failed, setFailed] = useState(false);
  const busy = useRef(false);

  useEffect(() => {
    if (!surface) {
      setConfigured(false);
      return;
    }
    let live = true;
    act("loadAiConfig")
      .then((config) => live && setConfigured((config as { configured?: boolean } | undefined)?.configured === true))
      .catch(() => live && setConfigured(false));
    return () => {
      live = false;
    };
  }, [surface]);

  const start = useCallback((editText: string, apply: (formula: string) => void) => {
    if (busy.current) return;
    busy.current = true;
    setFailed(false);
    setRunning(true);
    act("formulaCompletion", { partial: editText.slice(1) })
      .then((answer) => {
        const formula = (answer as { formula?: unknown } | undefined)?.formula;
        if (typeof formula === "string" && formula.startsWith("=")) apply(formula);
        else setFailed(true);
      })
      .catch(() => setFailed(true))
      .finally(() => {
        busy.current = false;
        setRunning(false);
      });
  }, []);

  return { available: surface && configured, running, failed, start };
}
