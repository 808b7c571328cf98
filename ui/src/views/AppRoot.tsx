// The root of the window's view: the loading screen until the core's application state has run its
// start-up, then the first-run page or the main layout with its dialogs and panels by their flags.
import { Fragment, Suspense, useEffect, useReducer, useRef, useState } from "react";
import { act, toggle } from "../app/actions";
import { toggleOf, type AppSnapshot, type ShowFlag } from "../app/appState";
import { installShortcuts } from "../app/shortcuts";
import { useMirror } from "../app/mirror";
import { markStart, startSession } from "../app/session";
import TitleBar from "../app/TitleBar";
import PromptDialog from "./dialogs/PromptDialog";
import { dialogTable, isShown, sidePanels, type ShownView } from "./dialogTable";
import ErrorBoundary, { FailureProbe } from "./ErrorBoundary";
import FileDialogs from "./files/FileDialogs";
import ExternalContentBanner from "../external/ExternalContentBanner";
import FormulaBar from "./grid/FormulaBar";
import SheetGrid from "./grid/SheetGrid";
import SheetTabs from "./grid/SheetTabs";
import StatusBar from "./grid/StatusBar";
import FormatToolbar from "./format/FormatToolbar";
import Ribbon from "./ribbon/Ribbon";
import { useRootView } from "./rootView";
import CellMenus from "./CellMenus";
import WelcomePage from "./WelcomePage";

// The first-run page is skipped for an address asking for the editor straight away, and once an
// autosaved workbook exists or the user has passed it before.
export function shouldSkipWelcomePage(search: string, welcomeSeen: boolean): boolean {
  return search.includes("started") || search.includes("editor") || welcomeSeen;
}

function LoadingScreen({ offline }: { offline: boolean }) {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-3 bg-vg-bg" data-testid="loading">
      <div className="h-[48px] w-[48px] rounded-xl bg-vg-accent opacity-50" />
      <p className="text-[13px] text-vg-text-muted">Loading...</p>
      {offline && (
        <p role="alert" data-testid="offline" className="text-[12px] text-vg-text-muted">
          Not connected to Vellumgrid.
        </p>
      )}
    </div>
  );
}

function closerOf(entry: ShownView): () => void {
  const when = entry.when;
  return typeof when === "string" && when in toggleOf ? () => toggle(when as ShowFlag) : () => {};
}

function Shown({ entries, app }: { entries: ShownView[]; app: AppSnapshot }) {
  return (
    <>
      {entries.map((entry) =>
        entry.view && isShown(entry, app) ? <Fragment key={entry.name}>{entry.view(closerOf(entry))}</Fragment> : null,
      )}
    </>
  );
}

function MainLayout({ app }: { app: AppSnapshot }) {
  const prompt = useRootView((s) => s.prompt);
  const closePrompt = useRootView((s) => s.closePrompt);

  useEffect(() => {
    // For the start-up measurement: the layout is in the page, then the frame that paints it starts.
    markStart("vg-layout-rendered");
    requestAnimationFrame(() => markStart("vg-layout-painted"));
  }, []);

  return (
    <div className="flex h-full flex-col bg-vg-bg" data-testid="main-layout">
      <a
        href="#main-content"
        className="absolute left-2 top-2 z-50 -translate-y-20 rounded bg-vg-surface px-2 py-1 focus:translate-y-0"
      >
        Skip to main content
      </a>
      <TitleBar />
      <nav aria-label="Toolbar">
        <Ribbon />
      </nav>
      <FormatToolbar />
      <FormulaBar />
      <ExternalContentBanner />
      <main id="main-content" className="flex min-h-0 flex-1">
        <div className="flex min-w-0 flex-1 flex-col">
          <SheetGrid />
        </div>
        <Shown entries={sidePanels} app={app} />
      </main>
      <SheetTabs />
      <StatusBar />
      <Shown entries={dialogTable} app={app} />
      {prompt && (
        <PromptDialog
          title={prompt.title}
          label={prompt.label}
          defaultValue={prompt.defaultValue}
          onSubmit={prompt.onSubmit}
          onClose={closePrompt}
        />
      )}
      <FileDialogs />
      <CellMenus />
      <FailureProbe />
    </div>
  );
}

export default function AppRoot() {
  const app = useMirror((s) => s.app);
  const connected = useMirror((s) => s.connected);
  const [tried, setTried] = useState(false);
  const initialized = app?.initialized === true;

  // Mount steps, in order: the mirror and the core's start-up (already under way since the scripts
  // ran); the places after it are wired by the features that own them (automation bridge, file
  // auto-save timer, global keys, "vg-open-comment").
  useEffect(() => {
    const session = startSession();
    if (!session) {
      setTried(true);
      return;
    }
    let live = true;
    const stopWatch = session.channel.onDisconnect(() => setTried(true));
    session.started.finally(() => live && setTried(true));
    const stopShortcuts = installShortcuts();
    return () => {
      live = false;
      stopShortcuts();
      stopWatch();
    };
  }, []);

  // Decided once, as soon as start-up has run (during that render, so the first screen after
  // loading is drawn straight away).
  const firstRun = useRef<boolean | null>(null);
  if (initialized && firstRun.current === null) {
    firstRun.current = !shouldSkipWelcomePage(window.location.search, app.welcomeSeen);
  }
  const [, leftWelcome] = useReducer((n: number) => n + 1, 0);

  // Tells the program that its first screen after loading is up.
  const firstScreen = firstRun.current !== null;
  useEffect(() => {
    if (!firstScreen) return;
    requestAnimationFrame(() => {
      act("pageReady").catch(() => {});
    });
  }, [firstScreen]);

  if (!initialized || firstRun.current === null) return <LoadingScreen offline={tried && !connected} />;

  if (firstRun.current) {
    const leave = () => {
      act("setOnboarded").catch(() => {});
      firstRun.current = false;
      leftWelcome();
    };
    return (
      <>
        <WelcomePage
          recentFiles={app.settings.recentFiles}
          onStart={(choice) => {
            leave();
            if (choice === "import") act("openFile").catch(() => {});
            else if (choice === "docs") act(toggleOf.showFunctionBrowser).catch(() => {});
            else act("newFile").catch(() => {});
          }}
          onOpenRecent={(path) => {
            leave();
            act("openRecentFile", { path }).catch(() => {});
          }}
        />
        <FileDialogs />
      </>
    );
  }

  return (
    <ErrorBoundary name="Vellumgrid">
      <Suspense fallback={<div aria-live="polite" className="pointer-events-none fixed inset-0" />}>
        <MainLayout app={app} />
      </Suspense>
    </ErrorBoundary>
  );
}
