#pragma once
// What the screen shows above the web view, pushed to the page as
// {"type":"scene","markers":[...],"banner":{...}|null,"presented":"..."|null}
// once per run-loop turn in which it changed.
//   markers: image views on windows at or above the status-bar level, each
//            {"tag","x","y" (centre),"width","height","alpha","fading"} in screen points;
//   presented: presentationName() of the controller presented by the key window's root;
//   banner:   filled by a contributor (the ad-display base).
// Each turn compares what is on screen as plain values; the JSON is built only when it changed.
// Main thread only: it reads the window tree and sends through the bridge.
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace webshell {

class Scene {
 public:
  // Fills its own slots ("banner") of an object that holds only the contributed slots; a slot
  // left null is not part of the message (the banner then reads null).
  using Contributor = std::function<void(nlohmann::json& scene)>;
  static Scene& shared();

  void addContributor(Contributor contributor);
  nlohmann::json snapshot() const;
  // Installs the end-of-turn observer on the main run loop that pushes changes (once).
  void startPublishing();
  // Sends the snapshot when it differs from the last one sent (the observer calls this).
  void publishIfChanged();
  void reset();  // tests

  // What a scene message holds, as plain values.
  struct Marker {
    long tag;
    double x, y, width, height, alpha;
    bool fading;
    bool operator==(const Marker&) const = default;
  };
  struct State {
    std::vector<Marker> markers;
    std::optional<std::string> presented;
    nlohmann::json contributed;  // the slots the contributors filled (null without contributors)
    // A null slot counts as an absent one.
    bool operator==(const State& other) const;
  };

 private:
  // Into `state`, reusing its storage.
  void capture(State& state) const;
  static nlohmann::json messageOf(const State& state);

  std::vector<Contributor> contributors_;
  State current_;  // this turn's, kept to reuse its storage
  State lastSent_;
  bool sentAny_ = false;
  bool publishing_ = false;
};

}  // namespace webshell
