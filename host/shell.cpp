#include "host/shell.h"

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "core/app/app_methods.h"
#include "core/app/app_state.h"
#include "core/collab/macro_methods.h"
#include "core/app/context_menu.h"
#include "core/app/file_flows.h"
#include "core/app/file_methods.h"
#include "core/app/file_service.h"
#include "core/app/page_dialogs.h"
#include "core/app/workbook_commands.h"
#include "core/automation/api_method_frame.h"
#include "core/automation/explain_methods.h"
#include "core/automation/workbook_methods.h"
#include "core/charts/chart_drawing.h"
#include "core/charts/chart_page_methods.h"
#include "core/charts/conditional_format_dialog.h"
#include "core/external/ai_dialog_methods.h"
#include "core/external/ai_service.h"
#include "core/external/demo_workbook.h"
#include "core/external/external_resolvers.h"
#include "core/external/import_bodies.h"
#include "core/external/import_url.h"
#include "core/rules/protection_service.h"
#include "core/rules/validation_methods.h"
#include "core/rules/validation_service.h"
#include "core/files/csv_files.h"
#include "core/files/file_api_methods.h"
#include "core/files/import_wizard.h"
#include "core/files/print_dialog.h"
#include "core/files/print_paginator.h"
#include "core/files/templates.h"
#include "core/files/workbook_import.h"
#include "core/files/xlsx_writer.h"
#include "core/rules/named_ranges.h"
#include "core/collab/collab_methods.h"
#include "core/store/autosave.h"
#include "core/store/data_tool_methods.h"
#include "core/store/feature_methods.h"
#include "core/store/sheet_methods.h"
#include "core/store/store_methods.h"
#include "core/store/version_history.h"
#include "core/store/workbook_store.h"
#include "core/support/clock.h"
#include "core/support/local_storage.h"
#include "core/support/memory_text_files.h"
#include "core/views/cell_lens.h"
#include "core/views/slicer_methods.h"
#include "core/views/view_methods.h"
#include "host/api_server.h"
#include "host/api_switch.h"
#include "host/app_context.h"
#include "host/bridge_state.h"
#include "host/core_loop.h"
#include "host/fatal.h"
#include "host/file_commands.h"
#include "host/js_runner.h"
#include "host/updater.h"
#include "host/key_value_store_file.h"
#include "host/local_storage_folder.h"
#include "host/startup.h"
#include "host/ui_server.h"
#include "host/http_client.h"
#include "host/secret_file.h"
#include "host/web_fetch.h"
#include "host/window.h"
#include "host/window_dialogs.h"

namespace vg {
namespace {

// How long the core and the workers get to finish their current task once the program is told to stop.
// A file write cut short leaves the old file (writes go to a temporary file that is renamed into place).
constexpr auto kShutdownGrace = std::chrono::milliseconds(1500);

// Ends the process when the shutdown after `arm` takes longer than its grace; disarmed when destroyed.
class ShutdownWatchdog {
 public:
  ShutdownWatchdog() = default;
  ~ShutdownWatchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  ShutdownWatchdog(const ShutdownWatchdog&) = delete;
  ShutdownWatchdog& operator=(const ShutdownWatchdog&) = delete;

  void arm(std::chrono::milliseconds grace) {
    thread_ = std::thread([this, grace] {
      std::unique_lock lock(mutex_);
      if (!wake_.wait_for(lock, grace, [this] { return done_; })) {
        std::cerr << "Vellumgrid: stopping without waiting for the work in progress" << std::endl;
        std::_Exit(0);
      }
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

// Open and save dialogs: the window's own file chooser, or the page's prompt in a browser.
class DialogShellService final : public ShellService {
 public:
  std::string_view name() const override { return "dialog"; }
};

// Reading and writing files chosen in dialogs.
class FileSystemService final : public ShellService {
 public:
  std::string_view name() const override { return "fs"; }
};

// Opening web links with the system's default handler.
class ShellOpenService final : public ShellService {
 public:
  std::string_view name() const override { return "shell"; }
};

// Requests of the page's HTTP client: only URLs that the permission scope admits.
class HttpFetchService final : public ShellService {
 public:
  std::string_view name() const override { return "http"; }
  void attach(const AppContext& context) override { permissions_ = &context.permissions; }
  bool allows(std::string_view url) const {
    return permissions_ != nullptr && permissions_->httpUrlAllowed(url);
  }

 private:
  const Permissions* permissions_ = nullptr;
};

// The state file "vellumgrid-state.json" in the program's local-data folder, and the local storage's
// folder beside it.
class KeyValueStoreService final : public ShellService {
 public:
  std::string_view name() const override { return "store"; }
  void attach(const AppContext&) override {
    store_ = std::make_unique<FileKeyValueStore>(localDataFolder() / kStateFileName);
    localFiles_ = std::make_unique<FolderTextFiles>(localDataFolder() / kLocalStorageFolderName);
  }
  FileKeyValueStore* store() const { return store_.get(); }
  FolderTextFiles* localFiles() const { return localFiles_.get(); }

 private:
  std::unique_ptr<FileKeyValueStore> store_;
  std::unique_ptr<FolderTextFiles> localFiles_;
};

// The user's files as the file flows read and write them: the file commands' own bodies.
class CommandFileService final : public FileService {
 public:
  FileText readText(const std::string& path) override {
    auto read = readTextSpreadsheetFile(path);
    if (!read) return {std::nullopt, read.error, read.error == kFileTooLarge};
    return {std::move(*read.value), {}};
  }
  FileTextPieces readTextPieces(const std::string& path) override {
    auto read = readTextSpreadsheetFilePieces(path);
    if (!read) return {nullptr, read.error, read.error == kFileTooLarge};
    return {std::move(*read.value), {}, false};
  }
  FileBytes readBytes(const std::string& path, uint64_t maxBytes) override {
    if (maxBytes < kMaxBinaryReadBytes) {
      std::error_code ec;
      const auto size = std::filesystem::file_size(path, ec);
      if (!ec && size > maxBytes) return {std::nullopt, kFileTooLarge, true};
    }
    auto read = readBinarySpreadsheetFile(path);
    if (!read) return {std::nullopt, read.error, read.error == kFileTooLarge};
    return {std::string(read.value->begin(), read.value->end()), {}};
  }
  std::string writeText(const std::string& path, std::string_view text) override {
    auto written = writeSpreadsheetFile(path, text);
    return written ? std::string() : written.error;
  }
  std::string writeTextStreamed(const std::string& path,
                                const std::function<std::string(const PieceWriter&)>& produce) override {
    auto written = writeFileAtomicallyStreamed(path, produce);
    return written ? std::string() : written.error;
  }
  FileText readConfinedWorkbook(const std::string& root, const std::string& path) override {
    auto read = readConfinedSpreadsheetFile(root, path);
    if (!read) return {std::nullopt, read.error};
    return {std::move(*read.value), {}};
  }
};

// The update check and install against the configured feed (or the environment's, for tests and staging).
// The restart first runs the step the program set (the pending autosave is written), then executes the
// program again.
class UpdaterService final : public ShellService {
 public:
  std::string_view name() const override { return "updater"; }
  void attach(const AppContext& context) override {
    auto beforeRestart = beforeRestart_;
    updates_ = std::make_shared<UpdateService>(
        updaterConfigFor(context.updater, context.version, processEnv), currentInvocation(),
        [beforeRestart](const ProgramInvocation& program) {
          return execProgram(program, [beforeRestart] { beforeRestart->run(); });
        });
  }
  std::shared_ptr<UpdateService> updates() const { return updates_; }
  void setBeforeRestart(std::function<void()> step) const { beforeRestart_->set(std::move(step)); }

 private:
  struct Step {
    std::mutex mutex;
    std::function<void()> step;
    void set(std::function<void()> s) {
      std::lock_guard lock(mutex);
      step = std::move(s);
    }
    void run() {
      std::function<void()> s;
      {
        std::lock_guard lock(mutex);
        s = step;
      }
      if (s) s();
    }
  };
  std::shared_ptr<Step> beforeRestart_ = std::make_shared<Step>();
  std::shared_ptr<UpdateService> updates_;
};

void waitForStopSignal(const sigset_t& signals) {
  int received = 0;
  while (sigwait(&signals, &received) != 0) {
  }
}

}  // namespace

void EventRelay::attach(std::shared_ptr<EventPublisher> target) {
  std::lock_guard lock(mutex_);
  target_ = std::move(target);
}

void EventRelay::publish(std::string_view event, const Json& data) {
  std::shared_ptr<EventPublisher> target;
  {
    std::lock_guard lock(mutex_);
    target = target_;
  }
  if (target) target->publish(event, data);
}

void ManagedState::manage(std::shared_ptr<BridgeState> bridge) {
  std::lock_guard lock(mutex_);
  bridge_ = std::move(bridge);
}

std::shared_ptr<BridgeState> ManagedState::bridge() const {
  std::lock_guard lock(mutex_);
  return bridge_;
}

ShellBuilder& ShellBuilder::service(std::unique_ptr<ShellService> service) {
  services_.push_back(std::move(service));
  return *this;
}

ShellBuilder& ShellBuilder::commandHandler(CommandHandler handler) {
  commandHandler_ = std::move(handler);
  return *this;
}

ShellBuilder& ShellBuilder::methods(MethodInstaller install) {
  methodInstallers_.push_back(std::move(install));
  return *this;
}

ShellBuilder& ShellBuilder::setup(SetupStep step) {
  setup_ = std::move(step);
  return *this;
}

std::vector<std::string> ShellBuilder::serviceNames() const {
  std::vector<std::string> names;
  for (const auto& s : services_) names.emplace_back(s->name());
  return names;
}

const ShellService* ShellBuilder::findService(std::string_view name) const {
  for (const auto& s : services_) {
    if (s->name() == name) return s.get();
  }
  return nullptr;
}

int ShellBuilder::run(std::shared_ptr<const AppContext> context, const RunOptions& options) {
  for (auto& s : services_) s->attach(*context);

  const bool wantWindow = !options.headless && windowSupported();
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Without a window the main thread waits for these; blocked before any thread starts, so every
  // thread inherits the mask and the main thread alone receives them.
  if (!wantWindow) pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  // Destroyed after the core and the workers: once armed, it ends the process if their threads do not
  // come back in time (a long calculation), so a stop signal always ends the program.
  ShutdownWatchdog watchdog;
  MethodRegistry registry;
  auto managed = std::make_shared<ManagedState>();
  // The worker pool stops before the core thread, so work finishing meanwhile can still post back.
  CoreLoop core;
  WorkerPool workers;
  CoreScheduler scheduler(core, workers);
  if (commandHandler_) {
    commandHandler_(
        registry, [managed] { return managed->bridge(); },
        [&workers](std::function<void()> task) { workers.post(std::move(task)); });
  }
  // Events go out through the relay, which the ui server joins once it listens.
  auto events = std::make_shared<EventRelay>();
  KeyValueStore* store = nullptr;
  TextFiles* localFiles = nullptr;
  if (auto* service = dynamic_cast<const KeyValueStoreService*>(findService("store"))) {
    store = service->store();
    localFiles = service->localFiles();
  }
  CoreServices services{*events, store, localFiles, scheduler};
  for (const auto& install : methodInstallers_) install(registry, *context, services);
  UiServerOptions serverOptions;
  serverOptions.secret = makeChannelSecret();
  serverOptions.contentSecurityPolicy = context->contentSecurityPolicy;
  serverOptions.assets = context->assets;
  auto server = std::make_shared<UiServer>(
      std::move(serverOptions),
      [&core, &registry](const std::string& method, Json params, MethodReply reply) {
        // Every method runs on the core thread, which owns the core's state.
        core.post([&registry, method, params = std::move(params), reply] {
          if (!registry.call(method, params, reply))
            reply(MethodResult::failure("command " + method + " not found"));
        });
      });

  events->attach(server);
  AppHandle app{events, managed, {}, {}};
  app.pageOrigin = server->origin();
  // The automation bridge's `api-request` event: a task on the core thread, whose dispatcher hands its
  // answer to the bridge `api_respond` uses, as it is (a large result stays the text its method wrote).
  // A long request gives way to the page and the other callers queued behind it.
  app.emitApiRequest = [&core, &registry, managed](const std::string& payload) -> std::optional<std::string> {
    core.post([&core, &registry, managed, payload] {
      if (auto bridge = managed->bridge()) answerBridgeRequest(registry, payload, bridge, &core);
    });
    return std::nullopt;
  };
  if (setup_) setup_(app);

  if (!wantWindow || !runWindow(context->mainWindow(), server->pageUrl())) {
    std::cout << "Vellumgrid UI on " << server->pageUrl() << std::endl;
    if (wantWindow) {
      // The window could not open after all; serve until the process is stopped.
      pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    }
    waitForStopSignal(stopSignals);
  }
  watchdog.arm(kShutdownGrace);
  // The automation thread may still hold the server as its event publisher; stop it here, while the
  // core and the registry that it dispatches to still exist.
  server->stop();
  return 0;
}

std::vector<std::unique_ptr<ShellService>> defaultServices() {
  std::vector<std::unique_ptr<ShellService>> services;
  services.push_back(std::make_unique<DialogShellService>());
  services.push_back(std::make_unique<FileSystemService>());
  services.push_back(std::make_unique<ShellOpenService>());
  services.push_back(std::make_unique<HttpFetchService>());
  services.push_back(std::make_unique<KeyValueStoreService>());
  services.push_back(std::make_unique<UpdaterService>());
  return services;
}

void launchApiThread(const AppHandle& app, std::shared_ptr<BridgeState> bridge) {
  try {
    std::thread(apiThreadMain, app, std::move(bridge)).detach();
  } catch (const std::system_error& e) {
    fatal(std::string("the automation thread failed to start: ") + e.what());
  }
}

void setupApp(const AppHandle& app, std::optional<std::string_view> apiSwitch, const ApiLauncher& launch) {
  AppHandle handle = app;
  auto bridge = std::make_shared<BridgeState>();
  // Registered in every case, so `api_respond` finds it whether or not the API runs.
  app.state->manage(bridge);
  if (isApiSwitchOn(apiSwitch)) launch(handle, std::move(bridge));
}

bool runOnThreadWithStack(size_t stackBytes, const std::function<void()>& body, const char* name) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, stackBytes);
  pthread_t thread;
  auto entry = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  const int rc = pthread_create(&thread, &attr, entry, const_cast<std::function<void()>*>(&body));
  pthread_attr_destroy(&attr);
  if (rc != 0) return false;
  pthread_setname_np(thread, name);
  pthread_join(thread, nullptr);
  return true;
}

int run(const RunOptions& options) {
  ShellBuilder builder;
  for (auto& service : defaultServices()) builder.service(std::move(service));
  const auto* updater = dynamic_cast<const UpdaterService*>(builder.findService("updater"));
  builder.commandHandler([updater](MethodRegistry& registry, BridgeLookup bridge, TaskRunner runTask) {
    registerNativeCommands(registry, std::move(bridge), std::move(runTask), updater ? updater->updates() : nullptr);
  });
  builder.methods([](MethodRegistry& registry, const AppContext& context, CoreServices&) {
    // What the page shows to confirm it reached the core.
    registry.add("get_app_info", [name = context.productName, version = context.version](const Json&) {
      return MethodResult::success(Json{{"name", name}, {"version", version}});
    });
    // The window service of the title bar; without a window these do nothing.
    for (auto [method, command] : {std::pair{"window_minimize", WindowCommand::kMinimize},
                                   std::pair{"window_toggle_maximize", WindowCommand::kToggleMaximize},
                                   std::pair{"window_close", WindowCommand::kClose},
                                   std::pair{"window_start_dragging", WindowCommand::kStartDragging}}) {
      registry.add(method, [command](const Json&) {
        postWindowCommand(command);
        return MethodResult::success();
      });
    }
    // The page has drawn its first layout; said once per run, for whoever watches the program start.
    registry.add("pageReady", [said = false](const Json&) mutable {
      if (!said) std::cout << "Vellumgrid page ready" << std::endl;
      said = true;
      return MethodResult::success();
    });
  });
  // The open workbook and the application state. They outlive the core thread, which `builder.run`
  // stops before it returns; only that thread touches them.
  const auto clock = makeSystemClock();
  const auto random = makeSystemRandom();
  WorkbookStore store(*clock);
  // Formulas find workbook names from the first recalculation on.
  NamedRangeLookup names(store);
  names.installInto(store);
  RulesValidationService validation(store.state());
  store.setValidationService(&validation);
  AppState appState;
  // The page-global hook the explainer is published on at start.
  FormulaExplainerHook explainerHook;
  explainerHook.publish(&formulaExplainerModule);
  // What keeps and moves the workbook between runs and files; made once the scheduler exists.
  struct Persistence {
    MemoryTextFiles fallbackFiles;  // when no store service gives a folder
    std::unique_ptr<LocalStorage> local;
    std::unique_ptr<WorkbookAutosave> autosave;
    std::unique_ptr<VersionHistory> versions;
    CommandFileService files;
    std::unique_ptr<PageDialogService> dialogs;
    std::unique_ptr<WindowDialogService> windowDialogs;
    std::unique_ptr<FileFlows> flows;
    std::unique_ptr<CsvFiles> csv;
    std::unique_ptr<WorkbookImport> workbookImport;
    std::unique_ptr<WorkbookExport> workbookExport;
    std::unique_ptr<ExternalTrustGate> trust;
    std::unique_ptr<ExternalResolvers> resolvers;
    std::unique_ptr<JsSandboxPool> js;
    std::unique_ptr<SecretFile> aiKey;
    std::unique_ptr<AiService> ai;
    std::unique_ptr<RulesProtectionService> protection;
    std::unique_ptr<CollabModule> collab;  // threaded comments and the collaboration preview
    std::unique_ptr<MacroService> macros;
    std::unique_ptr<ImportWizard> importWizard;
  } persistence;
  builder.methods([&](MethodRegistry& registry, const AppContext& context, CoreServices& services) {
    Persistence& p = persistence;
    p.local = std::make_unique<LocalStorage>(services.localFiles ? *services.localFiles : p.fallbackFiles,
                                             services.scheduler);
    p.autosave = std::make_unique<WorkbookAutosave>(store, *p.local, services.scheduler, *clock);
    // An update restarts the program: the last edits are written first (waiting at most 5 s for them).
    if (updater) {
      updater->setBeforeRestart([scheduler = &services.scheduler, autosave = p.autosave.get()] {
        auto written = std::make_shared<std::promise<void>>();
        auto finished = written->get_future();
        scheduler->post([autosave, written] { autosave->flushPending([written] { written->set_value(); }); });
        finished.wait_for(std::chrono::seconds(5));
      });
    }
    // URL imports read the web only through the import policy and the public web fetch, off the core thread.
    Scheduler* scheduler = &services.scheduler;
    WebFetcher publicFetch = [scheduler](const std::string& url, FetchAnswer answer) {
      scheduler->offload([url] { return fetchPublicText(url); },
                         [answer = std::move(answer)](Outcome<std::string> fetched) {
                           if (fetched) {
                             answer(std::move(*fetched.value), {});
                           } else {
                             answer(std::nullopt, std::move(fetched.error));
                           }
                         });
    };
    // External content starts untrusted in every run; the resolvers are installed before the autosaved
    // workbook is restored, so its first recalculation already meets the gate.
    p.trust = std::make_unique<ExternalTrustGate>();
    p.resolvers = std::make_unique<ExternalResolvers>(*p.trust, services.scheduler);
    if (auto box = jsSandboxBesideProgram()) p.js = std::make_unique<JsSandboxPool>(*box);
    store.setTrustGate(p.trust.get());
    // AI requests go through the shell's HTTP scope; the provider key lives in its own file.
    p.aiKey = std::make_unique<SecretFile>(localDataFolder() / kAiKeyFileName);
    const Permissions* permissions = &context.permissions;
    p.ai = std::make_unique<AiService>(
        services.store, p.aiKey.get(),
        std::make_shared<CurlHttpClient>([permissions](std::string_view url) { return permissions->httpUrlAllowed(url); }),
        services.scheduler);
    startWorkbookModule(*p.autosave, [&] {
      ExternalResolverSet bodies;
      bodies.importResolver = importResolver(publicFetch);
      bodies.importRangeResolver = importRangeResolver([&appState] { return appState.filePath(); }, p.files,
                                                       services.scheduler);
      // Without a sandbox program beside this one there is no =JS body: such cells stay "#COMPUTING".
      if (p.js) bodies.jsResolver = jsResolver(*p.js, services.scheduler);
      bodies.onResolved = [&store] { store.recalcActiveSheetAfterResolve(); };
      p.resolvers->configure(std::move(bodies));
      p.resolvers->installInto(store.engineHooks());
      p.ai->install(store, *p.resolvers);
    });
    p.versions = std::make_unique<VersionHistory>(store, *p.local, *clock, *random);
    p.dialogs = std::make_unique<PageDialogService>(services.events);
    p.windowDialogs = std::make_unique<WindowDialogService>(*p.dialogs, services.scheduler);
    EventPublisher* events = &services.events;
    auto log = [events](const std::string& line) {
      std::cerr << line << std::endl;
      events->publish("console", Json{{"text", line}});
    };
    p.flows = std::make_unique<FileFlows>(appState, store, *p.autosave, *p.local, p.files, *p.windowDialogs,
                                          services.scheduler, *clock, log);
    p.flows->setTextDataReader(readTextDataFile);
    p.flows->setSampleWorkbook(buildSampleWorkbook, std::string(sampleWorkbookTitle));
    p.csv = std::make_unique<CsvFiles>(appState, store, p.files, *p.windowDialogs, services.scheduler, log,
                                       [publicFetch](const std::string& url, FetchAnswer answer) {
                                         fetchUrlText(url, publicFetch, std::move(answer));
                                       });
    p.workbookImport =
        std::make_unique<WorkbookImport>(appState, store, p.files, *p.windowDialogs, services.scheduler, log);
    p.workbookExport =
        std::make_unique<WorkbookExport>(appState, store, p.files, *p.windowDialogs, services.scheduler, log);
    installTrustMethods(registry, *p.trust, services.events);
    p.ai->installMethods(registry, store);
    installAiDialogMethods(registry, *p.ai, store, appState, *clock);
    appState.attachLocalStorage(p.local.get());
    installAppMethods(registry, appState, services.store, services.events);
    installFileMethods(registry, *p.flows, *p.versions, appState);
    installTemplateMethods(registry, store, appState, *p.flows);
    p.csv->installMethods(registry);
    p.importWizard = std::make_unique<ImportWizard>(appState, store, *p.flows, [&clock] { return clock->nowMs(); });
    p.importWizard->installMethods(registry);
    p.workbookImport->installMethods(registry);
    p.workbookExport->installMethods(registry);
    installPrintMethods(registry, store, appState, *p.windowDialogs, log, [&clock] { return clock->nowMs(); });
    installPrintPreviewMethods(registry, store, *p.windowDialogs);
    p.dialogs->installMethods(registry);
    // The solver pauses between its time slices through the core loop.
    store.setScheduler(&services.scheduler);
    installStoreMethods(registry, store);
    installSheetMethods(registry, store);
    installFeatureMethods(registry, store);
    installChartDrawingMethods(registry, store);
    installChartPageMethods(registry, store, *clock, services.events, [&appState] { appState.setDirty(true); });
    installValidationMethods(registry, store, [&appState] { appState.setDirty(true); });
    installConditionalFormatDialogMethods(registry, store, *clock, [&appState] { appState.setDirty(true); });
    // Passwords of protected sheets are checked on the worker pool.
    p.protection = std::make_unique<RulesProtectionService>(services.scheduler);
    store.setProtectionService(p.protection.get());
    installProtectionMethods(registry, store, services.scheduler, [&appState] { appState.setDirty(true); });
    installWorkbookApiMethods(registry, store, appState);
    installViewMethods(registry, store, appState, services.events);
    installCellLensMethods(registry, store, appState);
    installFormulaExplainerMethods(registry, store, appState, explainerHook);
    installSlicerMethods(registry, store, appState, services.events);
    installContextMenuMethods(registry, store, appState);
    installWorkbookCommands(registry, store, appState, services.store);
    installDataToolMethods(registry, store, services.events);
    installNamedRangeDialogMethods(registry, store);
    p.collab = installCollabMethods(registry, services.scheduler, *clock, *random, services.events, services.store);
    // Every reported store action becomes a recorded step while recording is on.
    p.macros = std::make_unique<MacroService>(
        MacroService::Services{store, appState, services.store, services.scheduler, services.events,
                               *p.windowDialogs, p.files, p.trust.get(), log},
        *clock, *random);
    p.macros->installRecorder();
    p.macros->installMethods(registry);
    {
      api::Installer in(registry, store, appState);
      api::installNamedRangeApiMethods(in);
      api::installProtectionApiMethods(in);
      api::installFileApiMethods(in, *p.flows, *p.csv);
    }
  });
  builder.setup([](const AppHandle& app) {
    const char* raw = std::getenv(kApiSwitchVariable);
    setupApp(app, raw ? std::optional<std::string_view>(raw) : std::nullopt, launchApiThread);
  });

  std::shared_ptr<const AppContext> context;
  std::string failure = "no context was made";
  const bool started = runOnThreadWithStack(
      kContextThreadStackBytes,
      [&] {
        try {
          context = std::make_shared<const AppContext>(buildAppContext());
        } catch (const std::exception& e) {
          failure = e.what();
        }
      },
      "vg-context");
  if (!started) fatal("the 8 MiB application-context thread failed to start");
  if (!context) fatal("the application context failed during creation: " + failure);

  try {
    return builder.run(std::move(context), options);
  } catch (const std::exception& e) {
    fatal(std::string("running the application failed: ") + e.what());
  }
}

}  // namespace vg
