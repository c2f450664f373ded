/*
 * Writes nlohmann JSON values as text by walking them itself: objects and arrays get dump()'s
 * separators and indentation, integers go through to_chars, and texts needing no escapes are
 * copied between quotes. A string needing escapes, a fraction or a discarded value is handed to
 * the library's own dump. A binary value anywhere makes the walk return false, and text_of then
 * drops the partial output and dumps the whole value through the library.
 */
#include "common/dump_text.hpp"

#include <charconv>
#include <cstdint>
#include <string_view>

namespace trelm {
namespace {

// A text the library writes byte for byte between its quotes: printable
// ASCII (and DEL) without a quote or a backslash.
bool copied_as_is(const std::string& text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // A control byte, any byte of a multi-byte UTF-8 sequence, a quote or a backslash sends the
    // text to the library for escaping and validation.
    if (byte < 0x20 || byte >= 0x80 || byte == '"' || byte == '\\') return false;
  }
  return true;
}

using namespace std::string_view_literals;

// Enough for the indent of every level but the deepest; those take two appends.
constexpr std::string_view kSpaces = "                                                                ";

template <class Json>
class Writer {
 public:
  // A negative indent means compact output: step_ is 0 and no newlines or spaces are written, as
  // with dump(-1).
  Writer(std::string& out, int indent) : out_(out), pretty_(indent >= 0), step_(pretty_ ? indent : 0) {}

  // False when the value holds binary bytes, whose layout is left to the
  // library whole.
  bool write(const Json& value, std::size_t current) {
    switch (value.type()) {
      case Json::value_t::object:
        return write_object(value.template get_ref<const typename Json::object_t&>(), current);
      case Json::value_t::array:
        return write_array(value.template get_ref<const typename Json::array_t&>(), current);
      case Json::value_t::string:
        write_text(value.template get_ref<const std::string&>());
        return true;
      case Json::value_t::boolean:
        out_ += value.template get<bool>() ? "true"sv : "false"sv;
        return true;
      case Json::value_t::number_integer:
        write_number(value.template get<std::int64_t>());
        return true;
      case Json::value_t::number_unsigned:
        write_number(value.template get<std::uint64_t>());
        return true;
      case Json::value_t::null:
        out_ += "null"sv;
        return true;
      case Json::value_t::binary:
        return false;
      default:  // a fraction, or a discarded value: as the library writes them
        out_ += value.dump();
        return true;
    }
  }

 private:
  template <class Object>
  bool write_object(const Object& members, std::size_t current) {
    if (members.empty()) {
      out_ += "{}"sv;
      return true;
    }
    // With indent 2, a member of the top-level object starts after 2 spaces, and a member nested
    // one level deeper after 4.
    const std::size_t inner = current + step_;
    out_ += pretty_ ? "{\n"sv : "{"sv;
    bool first = true;
    for (const auto& [key, member] : members) {
      if (!first) out_ += pretty_ ? ",\n"sv : ","sv;
      first = false;
      indent(inner);
      write_text(key);
      out_ += pretty_ ? ": "sv : ":"sv;
      if (!write(member, inner)) return false;
    }
    close('}', current);
    return true;
  }

  template <class Array>
  bool write_array(const Array& items, std::size_t current) {
    if (items.empty()) {
      out_ += "[]"sv;
      return true;
    }
    const std::size_t inner = current + step_;
    out_ += pretty_ ? "[\n"sv : "["sv;
    bool first = true;
    for (const Json& item : items) {
      if (!first) out_ += pretty_ ? ",\n"sv : ","sv;
      first = false;
      indent(inner);
      if (!write(item, inner)) return false;
    }
    close(']', current);
    return true;
  }

  void close(char bracket, std::size_t current) {
    if (pretty_) {
      out_ += '\n';
      indent(current);
    }
    out_ += bracket;
  }

  void indent(std::size_t width) {
    // Widths up to the length of kSpaces are a slice of it; wider ones append that many spaces in
    // one call.
    if (width <= kSpaces.size()) {
      out_ += kSpaces.substr(0, width);
    } else {
      out_.append(width, ' ');
    }
  }

  void write_text(const std::string& text) {
    if (copied_as_is(text)) {
      out_ += '"';
      out_ += text;
      out_ += '"';
    } else {
      out_ += Json(text).dump();  // escapes, UTF-8 checks and their errors
    }
  }

  template <class Number>
  void write_number(Number number) {
    // 24 characters hold any 64-bit integer: at most 20 digits unsigned, or 19 digits and a minus
    // sign signed.
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, number);
    out_.append(digits, end.ptr);
  }

  std::string& out_;
  const bool pretty_;
  const std::size_t step_;
};

template <class Json>
std::string text_of(const Json& value, int indent) {
  std::string out;
  Writer<Json> writer(out, indent);
  // On false, out holds only part of the text, so the library dumps the whole value again with the
  // same indent.
  if (!writer.write(value, 0)) return value.dump(indent);
  return out;
}

}  // namespace

std::string dump_text(const nlohmann::json& value, int indent) { return text_of(value, indent); }

std::string dump_text(const nlohmann::ordered_json& value, int indent) { return text_of(value, indent); }

}  // namespace trelm
