// The automation server's route table: every path it answers, in registration order, with the handler
// shape and the core operation of each of its methods. The server, the 404/405 decisions and the Allow
// header all read this one table. Read-only data; any thread.
#pragma once

#include <string_view>
#include <vector>

namespace vg {

enum class RouteShape {
  NoInput,     // nothing is read; the operation gets {}
  JsonBody,    // any JSON body, passed on unchanged as the params
  RangeQuery,  // GET /api/cells: {"range": ...} from the query string
  SetCells,    // POST /api/cells: {"cells": ...} from a SetCellsBody
  Formula,     // POST /api/formula/evaluate: {"formula", "context"} from a FormulaBody
  Freeze,      // POST /api/freeze: set_frozen_rows, then set_frozen_cols
  // POST /api/named-ranges/upsert: update_named_range when the body's `existing` is true, else
  // define_named_range; the body is passed on unchanged
  NamedRangeUpsert,
  Solver,   // a JSON body passed on; a failure naming an invalid solver request answers 400
  Generic,  // POST /api: the method named in an ApiRequest
  Health,   // no token, no bridge
};

struct RouteMethod {
  std::string_view verb;  // "GET" or "POST"; a GET route also answers HEAD
  RouteShape shape;
  std::string_view operation;
};

struct ApiRoute {
  std::string_view path;
  std::vector<RouteMethod> methods;
};

const std::vector<ApiRoute>& apiRoutes();

// The route of `path` (matched exactly, letter case included), or null.
const ApiRoute* findApiRoute(std::string_view path);

// The Allow header of a route: its methods in table order, HEAD after GET, joined by commas.
std::string allowHeader(const ApiRoute& route);

}  // namespace vg
