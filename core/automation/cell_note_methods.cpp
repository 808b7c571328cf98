// The automation methods for each cell's comment, link and image: set_comment (also behind POST
// /api/comments), remove_comment, set_hyperlink, remove_hyperlink, set_image, remove_image. Rows and
// columns are whole numbers from 0, texts are checked for type and length before the store action runs,
// and a refusal (a locked cell of a protected sheet, an image address the page may not load) answers the
// store's message. Every one of them marks the workbook modified.
#include <string>

#include "core/automation/api_method_frame.h"
#include "core/model/feature_records.h"

namespace vg::api {
namespace {

std::string checkedText(const Json& params, const char* name, std::optional<std::string> (*check)(std::string_view)) {
  std::string value = text(params, name);
  if (auto problem = check(value)) bad(name, problem->substr(problem->find(" must be ") + 9));
  return value;
}

std::optional<std::string> imageBound(std::string_view address) {
  if (address.size() > kMaxImageAddressBytes) return std::string("imageUrl must be at most 8 MiB");
  return std::nullopt;
}

}  // namespace

void installCellNoteMethods(Installer& in) {
  WorkbookStore* st = &in.store();
  in.add("set_comment", Dirty::kAlways, [st](const Json& p) {
    const int32_t row = index(p, "row"), col = index(p, "col");
    st->setCellComment(row, col, checkedText(p, "comment", checkCommentText));
    return ok();
  });
  in.add("remove_comment", Dirty::kAlways, [st](const Json& p) {
    st->removeCellComment(index(p, "row"), index(p, "col"));
    return ok();
  });
  in.add("set_hyperlink", Dirty::kAlways, [st](const Json& p) {
    const int32_t row = index(p, "row"), col = index(p, "col");
    st->setCellHyperlink(row, col, checkedText(p, "url", checkLinkText));
    return ok();
  });
  in.add("remove_hyperlink", Dirty::kAlways, [st](const Json& p) {
    st->removeCellHyperlink(index(p, "row"), index(p, "col"));
    return ok();
  });
  in.add("set_image", Dirty::kAlways, [st](const Json& p) {
    const int32_t row = index(p, "row"), col = index(p, "col");
    st->setCellImage(row, col, checkedText(p, "imageUrl", imageBound));
    return ok();
  });
  in.add("remove_image", Dirty::kAlways, [st](const Json& p) {
    st->removeCellImage(index(p, "row"), index(p, "col"));
    return ok();
  });
}

}  // namespace vg::api
