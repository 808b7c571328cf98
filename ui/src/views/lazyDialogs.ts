// The dialogs that live in modules of their own, fetched the first time they are shown and kept after.
import { lazy } from "react";

export const Settings = lazy(() => import("../app/Settings").then((m) => ({ default: m.Settings })));
export const ChartEditor = lazy(() => import("../charts/ChartEditor").then((m) => ({ default: m.ChartEditor })));
export const PivotTableDialog = lazy(() =>
  import("../analysis/PivotTableDialog").then((m) => ({ default: m.PivotTableDialogRoot })),
);
export const MacroDialog = lazy(() => import("../collab/MacroDialog"));
export const PrintDialog = lazy(() => import("../files/PrintDialog").then((m) => ({ default: m.PrintDialog })));
export const PrintPreview = lazy(() => import("../files/PrintPreview").then((m) => ({ default: m.PrintPreview })));
export const TemplateGallery = lazy(() =>
  import("../files/TemplateGallery").then((m) => ({ default: m.TemplateGallery })),
);
export const AIDataAnalysisDialog = lazy(() =>
  import("../external/AIDataAnalysisDialog").then((m) => ({ default: m.AIDataAnalysisDialog })),
);
export const SparklineGenerator = lazy(() =>
  import("../charts/SparklineGenerator").then((m) => ({ default: m.SparklineGenerator })),
);
export const SolverTool = lazy(() => import("../analysis/SolverTool").then((m) => ({ default: m.SolverTool })));
export const DataImportWizard = lazy(() =>
  import("../files/DataImportWizard").then((m) => ({ default: m.DataImportWizard })),
);
