/*
 * Checks the Base64 codec both ways: encoding known inputs gives the expected text, and decoding
 * any encoded text gives the original bytes back. The decoder accepts only the strict form, which
 * is the standard alphabet with padding to a multiple of four characters and nothing else.
 * Decoding returns a value that tests false on any other input.
 */
#include "foundation/base64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using foundation::base64Decode;
using foundation::base64Encode;

// Copies each character as one byte, which holds for the ASCII test strings.
std::vector<uint8_t> bytesOf(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(Base64Test, Rfc4648VectorsRoundTrip) {
  const struct {
    const char* plain;
    const char* encoded;
  } vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"hello", "aGVsbG8="},
  };
  for (const auto& v : vectors) {
    EXPECT_EQ(base64Encode(bytesOf(v.plain)), v.encoded);
    auto decoded = base64Decode(v.encoded);
    ASSERT_TRUE(decoded) << v.encoded;
    EXPECT_EQ(*decoded, bytesOf(v.plain)) << v.encoded;
  }
}

TEST(Base64Test, EveryByteValueAndLengthRoundTrips) {
  // The fixed seed 7 makes the random bytes the same on every run. Lengths 0 to 69 cover every
  // remainder modulo 3, so every padding case is round-tripped.
  std::mt19937 random(7);
  for (size_t length = 0; length < 70; ++length) {
    std::vector<uint8_t> bytes(length);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    if (length == 64) {
      for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(i * 4 + 3);  // '+' and '/' appear
    }
    auto text = base64Encode(bytes);
    auto decoded = base64Decode(text);
    ASSERT_TRUE(decoded) << text;
    EXPECT_EQ(*decoded, bytes) << text;
  }
}

TEST(Base64Test, AnythingOutsideTheStrictFormIsInvalid) {
  const char* invalid[] = {
      "aGVs bG8=",                       // white space inside
      "data:image/png;base64,aGVsbG8=",  // a data-URL prefix
      "aGVsbG8",                         // missing padding
      "aGV=bG8=",                        // padding in the middle
      "aGVsbG8=\n",                      // trailing line break
      "aGVsbG8=\r\n",
      " aGVsbG8=",
      "-_",  // URL-safe alphabet
      "-_-_",
      "Zm9vYmFy====",  // a whole group of padding
      "Zm9vY===",      // three padding characters
      "Zm9v=mFy",
      "Zm=v",
      "A",
      "Zm9v\xC3\xA9mF",  // non-ASCII bytes
  };
  for (const char* text : invalid) EXPECT_FALSE(base64Decode(text)) << '"' << text << '"';
  // The string_view is given its length of 8 so the NUL stays inside the input; a plain char
  // pointer would end the text at it.
  EXPECT_FALSE(base64Decode(std::string_view("Zm9v\0mFy", 8)));  // an embedded NUL
}

TEST(Base64Test, InvalidCharacterIsFoundInAnyGroupOfALongText) {
  // 3000 bytes make 1000 full groups, so 4000 characters with no padding. Damaging positions 0 to
  // 3 hits every slot of the first group, and the middle and last positions show that the check
  // covers the whole text.
  std::string text = base64Encode(std::vector<uint8_t>(3000, 0xAB));
  for (size_t at : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, text.size() / 2, text.size() - 1}) {
    std::string damaged = text;
    damaged[at] = '*';
    EXPECT_FALSE(base64Decode(damaged)) << at;
  }
}

}  // namespace
