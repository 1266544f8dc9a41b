// Console output: the text of QOUT and QQOUT, put together here and written by the platform's
// console writer, unbuffered, so every call is on the screen when it returns.
#include <string>

#include "platform/console.h"
#include "services.h"

namespace services {

std::string_view Printable::printed() const {
  if (const auto* text = std::get_if<std::string_view>(&value_)) return *text;
  if (const auto* logical = std::get_if<bool>(&value_)) return *logical ? ".T." : ".F.";
  return "NIL";
}

namespace {

void write_values(std::string_view line_start, std::initializer_list<Printable> values) {
  // The progress dot is written straight from its value: no text is put together per line.
  if (line_start.empty() && values.size() == 1) {
    platform::write_console(values.begin()->printed());
    return;
  }
  std::string text(line_start);
  bool first = true;
  for (const Printable& value : values) {
    if (!first) text += ' ';
    text += value.printed();
    first = false;
  }
  platform::write_console(text);
}

}  // namespace

void QOUT(std::initializer_list<Printable> values) { write_values("\r\n", values); }

void QQOUT(std::initializer_list<Printable> values) { write_values("", values); }

}  // namespace services
