#include "Src/Shell/MyColor.h"

#include <cctype>

namespace {

bool isBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A pair of digits read the way a lenient hexadecimal scanner reads them: the
// longest run of hexadecimal digits from the start, 0 when there is none.
int readPair(const std::string& pair) {
  int value = 0;
  for (char c : pair) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) break;
    value = value * 16 + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10);
  }
  return value;
}

}  // namespace

ui::Color MyColor::colorWithHexString(const std::string& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && isBlank(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && isBlank(static_cast<unsigned char>(text[end - 1]))) --end;
  std::string s = text.substr(begin, end - begin);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (s.size() < 6) return ui::Color::whiteColor();
  if (s.rfind("0X", 0) == 0) s.erase(0, 2);
  if (s.rfind("#", 0) == 0) s.erase(0, 1);
  if (s.size() != 6) return ui::Color::whiteColor();
  return ui::Color::rgb255(readPair(s.substr(0, 2)), readPair(s.substr(2, 2)), readPair(s.substr(4, 2)));
}
