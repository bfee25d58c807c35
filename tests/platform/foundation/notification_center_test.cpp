/*
 * Tests NotificationCenter: observers registered per owner pointer and name receive posts of that
 * name in registration order, with the sender passed through, and removeObserver drops either one
 * name or all of an owner's registrations. The second test changes the observer list from inside a
 * delivery and checks what that post and the next one deliver.
 */
#include "foundation/notification_center.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using foundation::Notification;
using foundation::NotificationCenter;

TEST(NotificationCenterTest, DeliversToObserversOfTheNameWithTheSender) {
  NotificationCenter center;
  // The integers' addresses serve only as observer owners and as the sender.
  int a = 0, b = 0, sender = 0;
  std::vector<std::string> got;
  center.addObserver(&a, "didShow", [&](const Notification& n) {
    got.push_back("a " + n.name);
    EXPECT_EQ(n.sender, &sender);
  });
  center.addObserver(&b, "didShow", [&](const Notification&) { got.push_back("b"); });
  center.addObserver(&b, "didHide", [&](const Notification&) { got.push_back("b hide"); });

  center.post("didShow", &sender);
  EXPECT_EQ(got, (std::vector<std::string>{"a didShow", "b"}));

  // Only b's didShow registration goes; its didHide one stays, as the counts show.
  center.removeObserver(&b, "didShow");
  EXPECT_EQ(center.observerCount("didShow"), 1u);
  EXPECT_EQ(center.observerCount("didHide"), 1u);
  // Without a name, every registration of the owner is removed.
  center.removeObserver(&a);
  center.removeObserver(&b);
  EXPECT_EQ(center.observerCount("didShow") + center.observerCount("didHide"), 0u);
}

TEST(NotificationCenterTest, ObserversChangedDuringAPostDoNotBreakIt) {
  NotificationCenter center;
  int first = 0, second = 0, third = 0, added = 0;
  std::vector<std::string> got;
  center.addObserver(&first, "n", [&](const Notification&) {
    got.push_back("first");
    center.removeObserver(&first);   // itself
    center.removeObserver(&second);  // one still to come in this post
    center.addObserver(&added, "n", [&](const Notification&) { got.push_back("added"); });
  });
  center.addObserver(&second, "n", [&](const Notification&) { got.push_back("second"); });
  center.addObserver(&third, "n", [&](const Notification&) { got.push_back("third"); });

  center.post("n");
  // Removing second takes effect in the same post, third still runs, and the observer added during
  // the post is not called in it.
  EXPECT_EQ(got, (std::vector<std::string>{"first", "third"}));
  got.clear();
  center.post("n");
  // The added observer follows third because it was registered later.
  EXPECT_EQ(got, (std::vector<std::string>{"third", "added"}));
}

}  // namespace
