/*
 * Turns JSON text into one value per requested field, checking each part as the parser reaches it
 * and building no document first. `read_json_record` turns away text with an encoding fault, then
 * drives a `RecordReader` over a pair of `CountingIterator`s. Iterators and reader share one
 * counter, which gives an error raised in a callback its position. The first callback that returns
 * false stops the parse and leaves its message in the reader, so a caller gets either the values
 * or one error.
 */
#include "supervisor/json_record.h"

#include <algorithm>
#include <iterator>

#include "webframe/commands.h"
#include "webframe/strict_json.h"

namespace lanternhub {

using webframe::Json;
using webframe::make_error;
using webframe::Result;

namespace {

// Walks the text and remembers how far the reader has read, so that errors
// found in the reader's callbacks can say where they are.
class CountingIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator() = default;
  CountingIterator(const char* base, const char* at, size_t* furthest)
      : base_(base), at_(at), furthest_(furthest) {}
  reference operator*() const { return *at_; }
  // The count lives behind a pointer because the parser may copy the iterator, and it only grows,
  // so advancing an older copy cannot move it back. A default-constructed iterator has no counter
  // and must not be advanced.
  CountingIterator& operator++() {
    ++at_;
    *furthest_ = std::max(*furthest_, static_cast<size_t>(at_ - base_));
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingIterator& o) const { return at_ == o.at_; }

 private:
  const char* base_ = nullptr;
  const char* at_ = nullptr;
  size_t* furthest_ = nullptr;
};

std::string position_text(std::string_view text, size_t read) {
  read = std::min(read, text.size());
  const std::string_view before = text.substr(0, read);
  const size_t line = 1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
  const size_t last_lf = before.rfind('\n');
  const size_t column = last_lf == std::string_view::npos ? read : read - last_lf - 1;
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

const char* expected_text(FieldType type) {
  return type == FieldType::kString ? "a string" : "a boolean";
}

// Keeps its place by depth: 0 is outside the record, 1 directly inside it, and anything deeper
// belongs to the value of an ignored key. The text, counter, name and fields stay the caller's and
// must outlive the reader.
class RecordReader : public nlohmann::json_sax<Json> {
 public:
  RecordReader(std::string_view text, const size_t* read, std::string_view name,
               std::span<const RecordField> fields)
      : text_(text),
        read_(read),
        name_(name),
        fields_(fields),
        seen_(fields.size(), false),
        values_(fields.size()) {}

  const std::optional<std::string>& error() const { return error_; }
  // Moves the values out, so call it once, after a parse that left no error.
  RecordValues take_values() { return std::move(values_); }

  bool null() override { return scalar(Json(nullptr)); }
  bool boolean(bool v) override { return scalar(Json(v)); }
  bool number_integer(number_integer_t v) override { return scalar(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return scalar(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return scalar(Json(v)); }
  bool string(string_t& v) override { return scalar(Json(v)); }
  bool binary(binary_t&) override { return fail("binary data"); }  // not in JSON text

  bool start_object(std::size_t) override { return open(true); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override { return close(); }

  bool key(string_t& key) override {
    // Keys of nested objects are not the record's: `{"x":{"id":1}}` leaves a field `id` unseen.
    if (depth_ != 1) return true;
    current_.reset();
    for (size_t i = 0; i < fields_.size(); ++i) {
      if (fields_[i].key == key) current_ = i;
    }
    if (!current_) return true;
    if (seen_[*current_]) return fail("duplicate field `" + key + "`");
    // Marked at the key and not at the value, so a second `id` is refused even when the first was
    // null.
    seen_[*current_] = true;
    return true;
  }

  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    // "[json.exception.parse_error.101] parse error at line 1, column 2: ..."
    std::string what = ex.what();
    // The library's message already holds a position, so only its bracketed prefix is cut and
    // `position_text` is not added.
    if (const auto end = what.find("] ");
        what.starts_with("[json.exception.") && end != std::string::npos) {
      what.erase(0, end + 2);
    }
    error_ = std::move(what);
    return false;
  }

 private:
  bool fail(std::string message) {
    error_ = message + position_text(text_, *read_);
    return false;
  }

  std::string struct_text() const { return "struct " + std::string(name_); }
  std::string length_text(size_t length) const {
    return "invalid length " + std::to_string(length) + ", expected " + struct_text() + " with " +
           std::to_string(fields_.size()) + " elements";
  }

  // The outermost container decides whether values are matched by key or by order. One level down,
  // a container is itself a value; no field type admits one, so it passes only under an unknown
  // key.
  bool open(bool object) {
    if (depth_ == 0) {
      object_ = object;
    } else if (depth_ == 1 && !field_value(nullptr, object ? "map" : "sequence")) {
      return false;
    }
    ++depth_;
    return true;
  }

  bool close() {
    if (--depth_ != 0) return true;
    if (object_) {
      for (size_t i = 0; i < fields_.size(); ++i) {
        if (fields_[i].required && !seen_[i]) {
          return fail("missing field `" + std::string(fields_[i].key) + "`");
        }
      }
    } else {
      // Only trailing optional fields may be left out of an array. With three fields of which the
      // last is optional, two elements pass, while one stops at the required second field with
      // "invalid length 1".
      for (size_t i = elements_; i < fields_.size(); ++i) {
        if (fields_[i].required) return fail(length_text(elements_));
      }
    }
    return true;
  }

  bool scalar(Json value) {
    if (depth_ == 0) {
      return fail("invalid type: " + webframe::describe_json_value(value) + ", expected " +
                  struct_text());
    }
    if (depth_ == 1) return field_value(&value, {});
    return true;
  }

  // A value directly inside the record: `value` is null for a container,
  // which `container` names.
  bool field_value(const Json* value, std::string_view container) {
    std::optional<size_t> field;
    if (object_) {
      // Taking the key also clears it, so a value is matched to the key just before it and to no
      // other.
      field = std::exchange(current_, std::nullopt);
    } else {
      // `elements_` already counts this value when the message is built: a fourth value for three
      // fields reports "invalid length 4", whatever follows it in the array.
      field = elements_++;
      if (*field >= fields_.size()) return fail(length_text(elements_));
    }
    if (!field) return true;  // a key beyond the record's own
    const RecordField& f = fields_[*field];
    const std::string expected = expected_text(f.type);
    if (value == nullptr) {
      return fail("invalid type: " + std::string(container) + ", expected " + expected);
    }
    // The value stays nullopt as if absent, but the key remains seen, so a required nullable field
    // is satisfied by null.
    if (value->is_null() && f.nullable) return true;
    const bool fits = f.type == FieldType::kString ? value->is_string() : value->is_boolean();
    if (!fits)
      return fail("invalid type: " + webframe::describe_json_value(*value) + ", expected " +
                  expected);
    values_[*field] = *value;
    return true;
  }

  std::string_view text_;
  const size_t* read_;
  std::string_view name_;
  std::span<const RecordField> fields_;
  std::vector<bool> seen_;
  RecordValues values_;
  std::optional<std::string> error_;
  int depth_ = 0;
  bool object_ = true;
  std::optional<size_t> current_;
  size_t elements_ = 0;
};

}  // namespace

Result<RecordValues> read_json_record(std::string_view text, std::string_view record_name,
                                      std::span<const RecordField> fields) {
  // This has to come before the parse, because the parser would skip a byte order mark on its own
  // and accept the text.
  switch (webframe::json_text_fault(text)) {
    case webframe::JsonFault::kInvalidUtf8:
      return make_error("invalid UTF-8");
    case webframe::JsonFault::kByteOrderMark:
      return make_error("expected value at line 1 column 1");
    default:
      break;
  }

  size_t read = 0;
  const CountingIterator first(text.data(), text.data(), &read);
  const CountingIterator last(text.data(), text.data() + text.size(), &read);
  RecordReader reader(text, &read, record_name, fields);
  const bool parsed = Json::sax_parse(first, last, &reader);
  // A refusal in a callback makes `parsed` false as well, so the reader's more exact message is
  // asked for first.
  if (reader.error()) return make_error(*reader.error());
  if (!parsed) return make_error("invalid JSON" + position_text(text, read));
  return reader.take_values();
}

}  // namespace lanternhub
