/*
 * Holds the process-wide query node factory in an atomic pointer, null until SetQueryNodeFactory
 * installs one.
 */
#include "engine/sql/query_node_factory.h"

#include <atomic>

namespace qvx {
namespace {

std::atomic<TQVXQueryNodeFactory*> g_query_node_factory{nullptr};

}  // namespace

void SetQueryNodeFactory(TQVXQueryNodeFactory* factory) {
  g_query_node_factory = factory;
}
TQVXQueryNodeFactory* GetQueryNodeFactory() {
  return g_query_node_factory;
}

}  // namespace qvx
