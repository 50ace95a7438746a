#include "screen/backend.h"

#include "screen/memory_backend.h"

namespace tillmora::screen {
namespace {
std::unique_ptr<Backend> g_backend;
}

Backend& backend() {
  // Nothing chosen yet (a test that forgot): keys from an empty script, never a hang.
  if (!g_backend) use_memory_backend();
  return *g_backend;
}

void set_backend(std::unique_ptr<Backend> b) { g_backend = std::move(b); }

void shutdown_backend() { g_backend.reset(); }

void suspend_screen() {
  if (g_backend) g_backend->suspend();
}
void resume_screen() {
  if (g_backend) g_backend->resume();
}

}  // namespace tillmora::screen
