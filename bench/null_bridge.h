#pragma once
// A bridge that drops what it is given: benchmarks measure the work before the transport.
#include <nlohmann/json.hpp>

#include "webshell/bridge.h"

namespace bench_support {

class NullBridge : public webshell::Bridge {
 public:
  void start() override {}
  void send(const nlohmann::json&) override {}
  void stop() override {}
};

}  // namespace bench_support
