/*
 * Writes and reads the single-quoted object literals that ad events carry. The builders share
 * openForm for the network, type and event members and escape every text with quotedEventText.
 * parseEventData runs EventDataParser, a recursive-descent reader over a string_view. The parser
 * moves pos_ forward only, keeps just the first error with its offset, and yields a JSON object of
 * texts, 64-bit integers and doubles.
 */
#include "adkit/ad_event_data.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "foundation/format.h"

namespace adkit {

namespace {

constexpr std::string_view kLineSeparator = "\xE2\x80\xA8";       // U+2028
constexpr std::string_view kParagraphSeparator = "\xE2\x80\xA9";  // U+2029

void appendUtf8(std::string& out, uint32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

// Length of the well-formed UTF-8 sequence starting at `at`, or 0 when it is malformed
// (overlong forms, surrogates and code points above U+10FFFF included).
size_t utf8SequenceLength(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  // Leads 0xC0 and 0xC1 could only start overlong two-byte forms, and leads from 0xF5 up fall
  // through to the refusal below.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // A second byte of at least 0xA0 after 0xE0 rules out overlong three-byte forms.
    if (lead == 0xE0) low = 0xA0;
    // A second byte of at most 0x9F after 0xED rules out the surrogates U+D800 to U+DFFF.
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // After 0xF0 the second byte must be at least 0x90 (no overlong forms). After 0xF4 it must be
    // at most 0x8F, so nothing goes above U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The bounds check comes before any continuation byte is read, so a sequence cut off at the end
  // is refused instead of read past the text.
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

class EventDataParser {
 public:
  explicit EventDataParser(std::string_view text) : text_(text) {}

  std::optional<nlohmann::json> parse(std::string* error) {
    auto result = object();
    if (result) {
      skipBlanks();
      // Only blanks may follow the object; a second object or trailing text refuses the whole
      // input.
      if (pos_ != text_.size()) result = fail("text after the closing brace");
    }
    // The message is built only on refusal, as the first recorded reason plus its offset, for
    // example "repeated key at offset 17".
    if (!result && error) *error = error_ + " at offset " + std::to_string(errorPos_);
    return result;
  }

 private:
  std::optional<nlohmann::json> object() {
    skipBlanks();
    if (!take('{')) return fail("expected '{'");
    auto result = nlohmann::json::object();
    skipBlanks();
    if (take('}')) return result;
    for (;;) {
      skipBlanks();
      auto key = string();
      if (!key) return std::nullopt;
      // A key seen twice is refused instead of letting the later value overwrite the earlier one.
      if (result.contains(*key)) return fail("repeated key");
      skipBlanks();
      if (!take(':')) return fail("expected ':'");
      skipBlanks();
      // The value's kind is chosen by its first character: a quote starts a text, anything else
      // must be a number.
      auto value = peek('\'') ? stringValue() : number();
      if (!value) return std::nullopt;
      result[*key] = std::move(*value);
      skipBlanks();
      if (take('}')) return result;
      if (!take(',')) return fail("expected ',' or '}'");
    }
  }

  std::optional<nlohmann::json> stringValue() {
    auto text = string();
    if (!text) return std::nullopt;
    return nlohmann::json(std::move(*text));
  }

  std::optional<std::string> string() {
    if (!take('\'')) return failText("expected a quoted text");
    std::string out;
    for (;;) {
      if (pos_ >= text_.size()) return failText("unterminated text");
      const char c = text_[pos_];
      if (c == '\'') {
        ++pos_;
        return out;
      }
      if (c == '\\') {
        if (!escape(out)) return std::nullopt;
        continue;
      }
      // Raw CR, LF, U+2028 and U+2029 are refused; quotedEventText writes them only as escapes.
      if (c == '\n' || c == '\r' || text_.substr(pos_, 3) == kLineSeparator ||
          text_.substr(pos_, 3) == kParagraphSeparator) {
        return failText("line break inside a text");
      }
      const size_t length = utf8SequenceLength(text_, pos_);
      if (length == 0) return failText("invalid UTF-8");
      out.append(text_.substr(pos_, length));
      pos_ += length;
    }
  }

  bool escape(std::string& out) {
    ++pos_;  // the backslash
    if (pos_ >= text_.size()) return failBool("unterminated escape");
    const char c = text_[pos_++];
    switch (c) {
      case '\\':
        out += '\\';
        return true;
      case '\'':
        out += '\'';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 'u': {
        uint32_t codePoint = 0;
        if (pos_ + 4 > text_.size()) return failBool("short \\u escape");
        auto [end, ec] =
            std::from_chars(text_.data() + pos_, text_.data() + pos_ + 4, codePoint, 16);
        if (ec != std::errc() || end != text_.data() + pos_ + 4) return failBool("bad \\u escape");
        // Surrogates are refused because the parser never combines pairs, so characters above the
        // basic plane can't be written as escapes.
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return failBool("surrogate in \\u escape");
        pos_ += 4;
        appendUtf8(out, codePoint);
        return true;
      }
      default:
        return failBool("unknown escape");
    }
  }

  // -?digits or -?digits.digits
  std::optional<nlohmann::json> number() {
    const size_t start = pos_;
    // A lone "-" with no digits after it fails in the check below.
    take('-');
    if (digits() == 0) return fail("expected a quoted text or a number");
    bool decimal = false;
    if (take('.')) {
      if (digits() == 0) return fail("expected digits after the point");
      decimal = true;
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    // A literal with a point becomes a double and one without becomes an int64_t. A 20-digit
    // integer such as 99999999999999999999 exceeds int64_t, so from_chars reports out of range and
    // the literal is refused.
    if (decimal) {
      double value = 0;
      auto [end, ec] = std::from_chars(first, last, value);
      if (ec != std::errc() || end != last) return fail("number out of range");
      return nlohmann::json(value);
    }
    int64_t value = 0;
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last) return fail("number out of range");
    return nlohmann::json(value);
  }

  size_t digits() {
    const size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    return pos_ - start;
  }

  void skipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }
  bool peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  bool take(char c) {
    if (!peek(c)) return false;
    ++pos_;
    return true;
  }

  void record(const char* why) {
    // Only the first failure is kept. Callers that return nullopt after a nested failure therefore
    // don't replace its reason or position.
    if (error_.empty()) {
      error_ = why;
      errorPos_ = pos_;
    }
  }
  // nullopt_t converts to any optional, so the same helper serves the JSON and text readers.
  std::nullopt_t fail(const char* why) {
    record(why);
    return std::nullopt;
  }
  std::optional<std::string> failText(const char* why) { return fail(why); }
  bool failBool(const char* why) {
    record(why);
    return false;
  }

  std::string_view text_;
  size_t pos_ = 0;
  std::string error_;
  size_t errorPos_ = 0;
};

// The part every form shares: {'adNetwork':'..','adType':'..','adEvent':'..'  (left open)
std::string openForm(std::string_view network, std::string_view adType, std::string_view event) {
  return "{'adNetwork':'" + quotedEventText(network) + "','adType':'" + quotedEventText(adType) +
         "','adEvent':'" + quotedEventText(event) + "'";
}

}  // namespace

std::string quotedEventText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\'') {
      out += "\\'";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (text.substr(i, 3) == kLineSeparator) {
      out += "\\u2028";
      i += 2;
    } else if (text.substr(i, 3) == kParagraphSeparator) {
      out += "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string plainEventData(std::string_view network, std::string_view adType,
                           std::string_view event) {
  return openForm(network, adType, event) + "}";
}

std::string errorEventData(std::string_view network, std::string_view adType,
                           std::string_view event, int32_t code, std::string_view reason) {
  return openForm(network, adType, event) + ",'error':" + foundation::formatD(code) +
         ",'reason':'" + quotedEventText(reason) + "'}";
}

std::string rewardEventData(std::string_view network, std::string_view adType,
                            std::string_view event, std::string_view rewardType, double amount) {
  // formatF writes the amount; a non-finite amount is swapped for 0.0 before formatting.
  return openForm(network, adType, event) + ",'rewardType':'" + quotedEventText(rewardType) +
         "','rewardAmount':" + foundation::formatF(std::isfinite(amount) ? amount : 0.0) + "}";
}

std::optional<nlohmann::json> parseEventData(std::string_view text, std::string* error) {
  return EventDataParser(text).parse(error);
}

}  // namespace adkit
