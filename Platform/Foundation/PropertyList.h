#pragma once
// Property-list files (written as XML, read as XML or binary), and whole-file
// I/O.
//
// Every write is atomic: the data go to a temporary file in the same folder
// and are flushed to disk before it is renamed over the old file, and the
// folder is flushed after the rename, so a process killed at any moment, or a
// machine that loses power on a file system that keeps what fsync promises,
// leaves either the old file or the new one, never half of one. A write that fails leaves the old file in place, returns false
// and logs which file and why.

#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"

namespace foundation::plist {

// The XML text of a value (arrays, dictionaries, texts, numbers, bools, dates, bytes).
std::string toXml(const Value& v);
// Parses XML (UTF-8, or UTF-16 with its byte-order mark) or binary
// property-list data; nullopt when it is not one or is damaged: any bytes at
// all give a value or nullopt, never an abort. A raw NUL byte in XML (XML
// keeps a NUL only as "&#0;"), nesting past 512 levels and a binary tree of
// more than a few nodes per byte count as damaged. What a value read holds
// writes back unchanged: dates of the years 1 to 9999 (to the second), texts
// with NUL bytes, integers of the whole signed and unsigned 64-bit range.
std::optional<Value> fromData(const Bytes& data);
std::optional<Value> fromData(const std::string& data);

// Writes an array or dictionary (or any value) as an XML property list.
bool writeFile(const std::string& path, const Value& v);
// Reads a property list file; nullopt when missing or not a property list.
// The file is left as it is (for files the program only reads).
std::optional<Value> readFile(const std::string& path);
// What happens to a stored file that exists but does not read: it is moved
// aside to "<path>.damaged" (replacing an older copy of that name) with one
// line in the log, before anything can be written in its place; or, for
// files the program does not own (its shipped resources), it is left.
enum class Damaged { SetAside, Leave };

// The stored-object reading: a property list that is an array, else one that
// is a dictionary, else the raw bytes of the file; nil when the file is
// missing. A file meant as a property list (its bytes begin as one) that does
// not parse is damaged: nil. Pictures and other files read as their bytes.
Value readStoredObject(const std::string& path, Damaged whenDamaged = Damaged::SetAside);
// A stored file of the kind the program keeps under its name (an array or a
// dictionary): nullopt when the file is missing, or when it exists but holds
// no property list of that kind (damaged, a plain text, the other kind, a
// folder), which sets it aside as above.
std::optional<Value> readStored(const std::string& path, Value::Type kind);
// The same of a dictionary (the settings).
std::optional<Value> readStoredDictionary(const std::string& path);

}  // namespace foundation::plist

namespace foundation {
// Whole-file helpers used by every store of the system.
bool writeFileAtomically(const std::string& path, const Bytes& data);
bool writeFileAtomically(const std::string& path, const std::string& data);
// Larger files are not read (a damaged one could hold anything).
constexpr std::size_t kMaxFileBytes = 256u << 20;
std::optional<Bytes> readFileBytes(const std::string& path, std::size_t maxBytes = kMaxFileBytes);
// Removes the temporary files that atomic writes cut off by the end of the
// process left directly in folder (not in its sub-folders), once they are a
// minute old; nothing else. Returns how many; one log line when any.
int removeStaleTemporaryFiles(const std::string& folder);
bool fileExists(const std::string& path);
bool removeFile(const std::string& path);
bool createDirectories(const std::string& path);
}  // namespace foundation
