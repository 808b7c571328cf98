#include "core/app/file_methods.h"

#include "core/app/app_state.h"
#include "core/app/file_flows.h"
#include "core/store/version_history.h"

namespace vg {
namespace {

const Json& param(const Json& params, const char* name) {
  static const Json kNull;
  if (!params.is_object()) return kNull;
  auto it = params.find(name);
  return it == params.end() ? kNull : *it;
}

MethodResult done() { return MethodResult::success(); }

// The panel's rows after a change, with whether the list reached storage.
Json versionAnswer(const VersionHistory& versions, const std::string& error) {
  Json out = Json::object();
  out["versions"] = versions.rows();
  out["stored"] = error.empty();
  if (!error.empty()) out["error"] = error;
  return out;
}

}  // namespace

void installFileMethods(MethodRegistry& registry, FileFlows& flows, VersionHistory& versions, AppState& app) {
  FileFlows* f = &flows;
  VersionHistory* v = &versions;
  AppState* a = &app;

  registry.add("newFile", [f](const Json&) {
    f->newFile();
    return done();
  });
  registry.addAsync("openFile",
                    [f](const Json&, MethodReply reply) { f->openFile([reply] { reply(done()); }); });
  registry.addAsync("openRecentFile", [f](const Json& params, MethodReply reply) {
    const Json& path = param(params, "path");
    if (!path.is_string() || path.get_ref<const std::string&>().empty()) {
      reply(MethodResult::failure("path must be a file path"));
      return;
    }
    f->openRecentFile(path.get<std::string>(), [reply] { reply(done()); });
  });
  registry.addAsync("saveFile", [f](const Json&, MethodReply reply) {
    f->saveFile([reply](Json result) { reply(MethodResult::success(std::move(result))); });
  });
  registry.addAsync("saveFileAs", [f](const Json&, MethodReply reply) {
    f->saveFileAs([reply](Json result) { reply(MethodResult::success(std::move(result))); });
  });
  registry.add("recoverDraft", [f](const Json&) {
    f->recoverDraft();
    return done();
  });
  registry.add("discardDraft", [f](const Json&) {
    f->discardDraft();
    return done();
  });
  registry.add("upsertImportQuery", [f](const Json& params) {
    if (auto complaint = f->upsertImportQuery(param(params, "query")))
      return MethodResult::failure(*complaint);
    return done();
  });
  registry.add("deleteImportQuery", [f](const Json& params) {
    const Json& id = param(params, "id");
    if (!id.is_string()) return MethodResult::failure("id must be a text");
    f->deleteImportQuery(id.get<std::string>());
    return done();
  });
  registry.add("openSampleWorkbook", [f](const Json&) {
    if (!f->openSampleWorkbook()) return MethodResult::failure(std::string(kNotAvailableYet));
    return done();
  });

  registry.add("getVersionHistory", [v](const Json&) { return MethodResult::success(v->open()); });
  registry.addAsync("saveVersion", [v](const Json& params, MethodReply reply) {
    const Json& name = param(params, "name");
    const Json& stamp = param(params, "stamp");
    v->save(name.is_string() ? name.get<std::string>() : std::string(),
            stamp.is_string() ? stamp.get<std::string>() : std::string(),
            [v, reply](const std::string& error) { reply(MethodResult::success(versionAnswer(*v, error))); });
  });
  registry.add("restoreVersion", [v, a](const Json& params) {
    const Json& id = param(params, "id");
    if (!id.is_string()) return MethodResult::failure("id must be a text");
    if (auto error = v->restore(id.get<std::string>()))
      return MethodResult::failure("Failed to restore version: " + *error);
    // The workbook now differs from its file.
    a->setDirty(true);
    return done();
  });
  registry.addAsync("deleteVersion", [v](const Json& params, MethodReply reply) {
    const Json& id = param(params, "id");
    if (!id.is_string()) {
      reply(MethodResult::failure("id must be a text"));
      return;
    }
    if (!v->remove(id.get<std::string>(), [v, reply](const std::string& error) {
          reply(MethodResult::success(versionAnswer(*v, error)));
        }))
      reply(MethodResult::failure("no version has that id"));
  });
}

}  // namespace vg
