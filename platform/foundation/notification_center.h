#pragma once
// The default notification centre: named notifications delivered synchronously, on the posting
// thread (the main thread in this app), to observers registered for that name and any sender.
// Observers may add or remove observers while a notification is delivered: one removed during the
// delivery is not called any more, one added during it is first called by the next post.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace foundation {

struct Notification {
  std::string name;
  const void* sender = nullptr;
};

class NotificationCenter {
 public:
  using Callback = std::function<void(const Notification&)>;

  static NotificationCenter& defaultCenter();

  // `observer` only identifies the registration, for removal.
  void addObserver(const void* observer, const std::string& name, Callback callback);
  void removeObserver(const void* observer, const std::string& name);
  void removeObserver(const void* observer);  // every name
  void post(const std::string& name, const void* sender = nullptr);
  size_t observerCount(const std::string& name) const;

 private:
  struct Entry {
    const void* observer;
    std::string name;
    Callback callback;
    uint64_t serial = 0;  // tells a registration apart from a later one of the same observer
  };
  std::vector<Entry> entries_;
  uint64_t nextSerial_ = 1;
};

}  // namespace foundation
