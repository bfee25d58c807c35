/*
 * Keeps registrations in one vector in the order they were added, each stamped with a serial from
 * nextSerial_. post copies the matching callbacks with their serials first, then before each call
 * checks that the serial is still in entries_, which gives the add-and-remove rules of the header.
 * No member takes a lock.
 */
#include "foundation/notification_center.h"

#include <algorithm>
#include <utility>

namespace foundation {

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter center;
  return center;
}

void NotificationCenter::addObserver(const void* observer, const std::string& name,
                                     Callback callback) {
  entries_.push_back(Entry{observer, name, std::move(callback), nextSerial_++});
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name) {
  // Removes every matching registration, duplicates of the same observer and name included.
  std::erase_if(entries_, [&](const Entry& e) { return e.observer == observer && e.name == name; });
}

void NotificationCenter::removeObserver(const void* observer) {
  std::erase_if(entries_, [&](const Entry& e) { return e.observer == observer; });
}

void NotificationCenter::post(const std::string& name, const void* sender) {
  // Deliver from a snapshot: callbacks may change entries_ under us.
  std::vector<std::pair<uint64_t, Callback>> targets;
  for (const auto& entry : entries_) {
    // The callback is copied, so one that removes itself while running stays alive for the call.
    if (entry.name == name) targets.emplace_back(entry.serial, entry.callback);
  }
  const Notification notification{name, sender};
  for (auto& [serial, callback] : targets) {
    // A linear scan per target; a removed registration is skipped even if the same observer
    // registered again, since the new entry has a new serial.
    bool stillRegistered =
        std::any_of(entries_.begin(), entries_.end(),
                    [serial = serial](const Entry& e) { return e.serial == serial; });
    if (stillRegistered) callback(notification);
  }
}

size_t NotificationCenter::observerCount(const std::string& name) const {
  // Counts registrations, so an observer added twice for a name counts twice.
  return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(),
                                           [&](const Entry& e) { return e.name == name; }));
}

}  // namespace foundation
