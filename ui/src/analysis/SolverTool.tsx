// The Solver panel: the objective and its goal, the variable cells with their bounds, the constraints, and
// the result of the last run. The core checks the request, runs the search in time slices (the page stays
// live meanwhile) and writes a feasible answer as one undo step; the panel only builds the raw request,
// shows what comes back, and cancels its own run on Cancel and when it closes.
import { useEffect, useRef, useState } from "react";
import { act } from "../app/actions";
import { Loader2, Plus, Trash2 } from "../views/icons";
import ModalFrame, { buttonClass, primaryButtonClass } from "../views/dialogs/ModalFrame";

type Goal = "maximize" | "minimize" | "target";
type VariableRow = { id: number; cell: string; min: string; max: string; integer: boolean };
type ConstraintRow = { id: number; cell: string; operator: "<=" | ">=" | "="; value: string };
type BoxLine = { text: string; kind: "plain" | "note" | "variable" | "violated" | "message" | "unchanged" };
type Outcome = {
  result: { feasible: boolean; cancelled: boolean };
  box: { tone: "green" | "yellow" | "red"; heading: string; lines: BoxLine[] };
};

const goals: [Goal, string][] = [
  ["maximize", "Maximize"],
  ["minimize", "Minimize"],
  ["target", "Target"],
];
const operators: [ConstraintRow["operator"], string][] = [
  [">=", "\u2265"],
  ["<=", "\u2264"],
  ["=", "="],
];
const toneClass = {
  green: "border-green-500/60 bg-green-500/10",
  yellow: "border-amber-500/60 bg-amber-500/10",
  red: "border-red-500/60 bg-red-500/10",
};

// A number box's float, or `fallback` when it holds no number.
function floatOf(text: string, fallback: number): number {
  const n = Number.parseFloat(text);
  return Number.isNaN(n) ? fallback : n;
}

const inputClass =
  "rounded border border-vg-border bg-vg-bg px-2 py-1 text-[13px] text-vg-text outline-none focus:border-vg-accent";

let nextRowId = 1;

export function SolverTool({ onClose }: { onClose: () => void }) {
  const [objective, setObjective] = useState("");
  const [goal, setGoal] = useState<Goal>("maximize");
  const [target, setTarget] = useState("");
  const [variables, setVariables] = useState<VariableRow[]>([
    { id: nextRowId++, cell: "", min: "0", max: "100", integer: false },
  ]);
  const [constraints, setConstraints] = useState<ConstraintRow[]>([]);
  const [running, setRunning] = useState(false);
  const [error, setError] = useState("");
  const [outcome, setOutcome] = useState<Outcome | null>(null);
  const runningRef = useRef(false);

  // Closing the panel cancels a run still going.
  useEffect(
    () => () => {
      if (runningRef.current) act("solverCancel").catch(() => {});
    },
    [],
  );

  const updateVariable = (id: number, change: Partial<VariableRow>) =>
    setVariables((rows) => rows.map((row) => (row.id === id ? { ...row, ...change } : row)));
  const updateConstraint = (id: number, change: Partial<ConstraintRow>) =>
    setConstraints((rows) => rows.map((row) => (row.id === id ? { ...row, ...change } : row)));

  const solve = async () => {
    setError("");
    setOutcome(null);
    const request = {
      objective: goal === "target" ? { cell: objective, goal, targetValue: floatOf(target, 0) } : { cell: objective, goal },
      variables: variables
        .filter((row) => row.cell.trim() !== "")
        .map((row) => ({
          cell: row.cell,
          min: row.min.trim() === "" ? undefined : floatOf(row.min, Number.NaN),
          max: row.max.trim() === "" ? undefined : floatOf(row.max, Number.NaN),
          integer: row.integer,
        })),
      constraints: constraints.map((row) => ({ cell: row.cell, operator: row.operator, value: floatOf(row.value, 0) })),
      maxIterations: 500,
      tolerance: 1e-8,
    };
    runningRef.current = true;
    setRunning(true);
    try {
      await new Promise((resolve) => setTimeout(resolve, 0));
      const answer = (await act("solverRun", request)) as { error?: string } & Partial<Outcome>;
      if (answer.error !== undefined) {
        setError(answer.error);
      } else if (answer.result && answer.box) {
        setOutcome(answer as Outcome);
        if (answer.result.feasible) await act("setDirty", { dirty: true });
      }
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : String(failure));
    } finally {
      runningRef.current = false;
      setRunning(false);
    }
  };

  const canSolve = !running && objective !== "" && variables.some((row) => row.cell !== "");
  return (
    <ModalFrame title="Solver" width={480} onClose={onClose} closeLabel="Close Solver" closeOnBackdrop>
      <section className="mb-[12px]">
        <h3 className="mb-[6px] text-[12px] font-semibold text-vg-text">Set Objective</h3>
        <input
          aria-label="Objective cell"
          className={`${inputClass} mb-[6px] w-full`}
          placeholder="e.g., C10"
          value={objective}
          onChange={(event) => setObjective(event.target.value.toUpperCase())}
        />
        <div className="flex gap-2" role="group" aria-label="Goal">
          {goals.map(([key, label]) => (
            <button
              key={key}
              type="button"
              aria-pressed={goal === key}
              className={goal === key ? primaryButtonClass : buttonClass}
              onClick={() => setGoal(key)}
            >
              {label}
            </button>
          ))}
          {goal === "target" && (
            <input
              type="number"
              aria-label="Target value"
              className={`${inputClass} min-w-0 flex-1`}
              placeholder="Target value"
              value={target}
              onChange={(event) => setTarget(event.target.value)}
            />
          )}
        </div>
      </section>

      <section className="mb-[12px]">
        <div className="mb-[6px] flex items-center justify-between">
          <h3 className="text-[12px] font-semibold text-vg-text">Variable Cells</h3>
          <button
            type="button"
            className="flex items-center text-[12px] text-vg-accent"
            onClick={() => setVariables((rows) => [...rows, { id: nextRowId++, cell: "", min: "0", max: "", integer: false }])}
          >
            <Plus size={12} /> Add
          </button>
        </div>
        {variables.map((row, i) => (
          <div key={row.id} className="mb-[4px] flex items-center gap-2" data-testid="solver-variable">
            <input
              aria-label={`Variable cell ${i + 1}`}
              className={`${inputClass} w-[90px]`}
              placeholder="Cell"
              value={row.cell}
              onChange={(event) => updateVariable(row.id, { cell: event.target.value.toUpperCase() })}
            />
            <input
              type="number"
              aria-label={`Min ${i + 1}`}
              className={`${inputClass} w-[90px]`}
              placeholder="Min"
              value={row.min}
              onChange={(event) => updateVariable(row.id, { min: event.target.value })}
            />
            <input
              type="number"
              aria-label={`Max ${i + 1}`}
              className={`${inputClass} w-[90px]`}
              placeholder="Max"
              value={row.max}
              onChange={(event) => updateVariable(row.id, { max: event.target.value })}
            />
            <label className="flex items-center gap-1 text-[12px] text-vg-text-muted">
              <input
                type="checkbox"
                aria-label={`Int ${i + 1}`}
                checked={row.integer}
                onChange={(event) => updateVariable(row.id, { integer: event.target.checked })}
              />
              Int
            </label>
            {variables.length > 1 && (
              <button
                type="button"
                aria-label={`Remove variable ${i + 1}`}
                className="rounded p-1 text-vg-text-muted hover:text-red-400"
                onClick={() => setVariables((rows) => rows.filter((other) => other.id !== row.id))}
              >
                <Trash2 size={14} />
              </button>
            )}
          </div>
        ))}
      </section>

      <section className="mb-[12px]">
        <div className="mb-[6px] flex items-center justify-between">
          <h3 className="text-[12px] font-semibold text-vg-text">Constraints</h3>
          <button
            type="button"
            className="flex items-center text-[12px] text-vg-accent"
            onClick={() => setConstraints((rows) => [...rows, { id: nextRowId++, cell: "", operator: "<=", value: "" }])}
          >
            <Plus size={12} /> Add
          </button>
        </div>
        {constraints.length === 0 && (
          <p className="text-[12px] text-vg-text-muted">No constraints. Solver will find unconstrained optimum.</p>
        )}
        {constraints.map((row, i) => (
          <div key={row.id} className="mb-[4px] flex items-center gap-2" data-testid="solver-constraint">
            <input
              aria-label={`Constraint cell ${i + 1}`}
              className={`${inputClass} w-[90px]`}
              placeholder="Cell"
              value={row.cell}
              onChange={(event) => updateConstraint(row.id, { cell: event.target.value.toUpperCase() })}
            />
            <select
              aria-label={`Operator ${i + 1}`}
              className={inputClass}
              value={row.operator}
              onChange={(event) => updateConstraint(row.id, { operator: event.target.value as ConstraintRow["operator"] })}
            >
              {operators.map(([key, label]) => (
                <option key={key} value={key}>
                  {label}
                </option>
              ))}
            </select>
            <input
              type="number"
              aria-label={`Value ${i + 1}`}
              className={`${inputClass} w-[110px]`}
              value={row.value}
              onChange={(event) => updateConstraint(row.id, { value: event.target.value })}
            />
            <button
              type="button"
              aria-label={`Remove constraint ${i + 1}`}
              className="rounded p-1 text-vg-text-muted hover:text-red-400"
              onClick={() => setConstraints((rows) => rows.filter((other) => other.id !== row.id))}
            >
              <Trash2 size={14} />
            </button>
          </div>
        ))}
      </section>

      {error && (
        <div role="alert" className="mb-[10px] rounded border border-red-500/60 bg-red-500/10 px-2 py-1 text-[12px] text-red-400">
          {error}
        </div>
      )}
      {outcome && (
        <div data-testid="solver-result" className={`mb-[10px] rounded border px-[10px] py-[8px] text-[12px] ${toneClass[outcome.box.tone]}`}>
          <div className="mb-[6px] font-semibold">{outcome.box.heading}</div>
          {outcome.box.lines.map((line, i) => (
            <div
              key={i}
              className={
                line.kind === "violated"
                  ? "text-red-400"
                  : line.kind === "note" || line.kind === "message" || line.kind === "unchanged"
                    ? "mt-[4px] text-vg-text-muted"
                    : ""
              }
            >
              {line.text}
            </div>
          ))}
        </div>
      )}

      <div className="flex justify-end gap-2">
        {running && (
          <button type="button" className={buttonClass} onClick={() => void act("solverCancel").catch(() => {})}>
            Cancel
          </button>
        )}
        <button type="button" className={primaryButtonClass} disabled={!canSolve} onClick={() => void solve()}>
          {running ? (
            <span className="flex items-center gap-1">
              <Loader2 size={14} className="animate-spin" /> Solving...
            </span>
          ) : (
            "Solve"
          )}
        </button>
      </div>
    </ModalFrame>
  );
}
