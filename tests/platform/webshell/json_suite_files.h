#pragma once
// JSONTestSuite's parsing files (tests/data/json, MIT): y_ must be read, n_ refused, i_ either.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace json_suite {

inline std::vector<std::filesystem::path> files() {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(QV_JSON_SUITE_DIR)) {
    if (entry.path().extension() == ".json") found.push_back(entry.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

inline std::string bytesOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The getter's answer to a y_ file's value stored through a setter: a text comes back as it was,
// a list or an object as its compact JSON text.
inline void expectStoredExactly(const nlohmann::json& answer, const nlohmann::json& expected) {
  const auto& message = answer["message"];
  ASSERT_TRUE(message.is_string()) << answer.dump();
  if (expected.is_string()) {
    EXPECT_EQ(message.get<std::string>(), expected.get<std::string>());
  } else {
    EXPECT_EQ(nlohmann::json::parse(message.get<std::string>()).dump(), expected.dump());
  }
}

}  // namespace json_suite
