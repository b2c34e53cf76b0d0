#pragma once
// The two property-list encodings, read and written by the program itself:
// XML (written and read, in UTF-8 or in UTF-16 with its byte-order mark) and
// binary (read). Every value a Value can hold as a property list comes back
// unchanged: dates of any year from 1 to 9999 (whole seconds in XML, as the
// format holds them), texts holding NUL bytes, integers of the whole signed
// and unsigned 64-bit range.
//
// Any bytes at all read as a value or as nothing: nesting deeper than
// kMaxDepth, and a binary tree of more than a few nodes per byte of its file
// (shared objects counted at every place they are used), read as nothing.
// Pure functions of their arguments, safe on any thread.

#include <optional>
#include <string>
#include <string_view>

#include "Platform/Foundation/Value.h"

namespace foundation::plist {

constexpr int kMaxDepth = 512;

// The XML text of a value; "" when the value holds a nil (a property list
// has none), a date outside the years 1 to 9999 or a non-finite one, or
// nesting deeper than kMaxDepth.
std::string encodeXml(const Value& v);
// An XML or binary property list, nullopt when the data are not one.
std::optional<Value> decode(std::string_view data);
// The data as UTF-8 text when they begin with a UTF-16 byte-order mark
// (nullopt when the UTF-16 is broken); other data as they are.
std::optional<std::string> asUtf8(std::string_view data);

}  // namespace foundation::plist
