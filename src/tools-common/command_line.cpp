// Scanning of command lines into options and operands.
#include "command_line.h"

#include <cerrno>
#include <cstdio>

#include "messages.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "version.h"

namespace tools {

namespace {

// Both are recognised later by name, in action_of(). A letter of 0 marks an option without a short
// form, which find_short() skips.
constexpr OptionSpec kHelp{"help", 'h', false};
constexpr OptionSpec kVersion{"version", 0, false};

// The result is built afresh, so the options and operands scanned before the error are not handed
// back.
ScannedCommandLine usage_error(std::string message) {
  ScannedCommandLine scanned;
  scanned.action = ScannedCommandLine::Action::kUsageError;
  scanned.error = std::move(message);
  return scanned;
}

ScannedCommandLine only(ScannedCommandLine::Action action) {
  ScannedCommandLine scanned;
  scanned.action = action;
  return scanned;
}

// The tool's options and the two that every tool has.
std::vector<OptionSpec> with_common(std::span<const OptionSpec> accepted) {
  // The tool's options come first, and find_short() takes the first match: a tool that has its own
  // option with the letter h gets that one for -h, not the help.
  std::vector<OptionSpec> all(accepted.begin(), accepted.end());
  all.push_back(kHelp);
  all.push_back(kVersion);
  return all;
}

// The option whose long form is given, or whose only long form starts with it. Returns nullptr
// and sets error when there is none or more than one.
const OptionSpec* find_long(const std::vector<OptionSpec>& all, std::string_view given,
                            std::string_view argument, std::string& error) {
  // An exact name wins at once, even when longer names start with it; prefixes count only when no
  // name is equal. With nothing before "=", as in "--=x", given is empty and every name starts
  // with it, so the word is ambiguous. The pointer returned points into all, which must stay
  // unchanged while it is in use.
  std::vector<const OptionSpec*> candidates;
  for (const OptionSpec& option : all) {
    if (option.name == given) return &option;
    if (option.name.starts_with(given)) candidates.push_back(&option);
  }
  if (candidates.size() == 1) return candidates.front();
  if (candidates.empty()) {
    error = "unrecognized option '" + std::string(argument) + "'";
  } else {
    error = "option '" + std::string(argument) + "' is ambiguous; possibilities:";
    for (const OptionSpec* option : candidates) error += " '--" + std::string(option->name) + "'";
  }
  return nullptr;
}

const OptionSpec* find_short(const std::vector<OptionSpec>& all, char letter) {
  for (const OptionSpec& option : all)
    if (option.letter != 0 && option.letter == letter) return &option;
  return nullptr;
}

ScannedCommandLine::Action action_of(const OptionSpec& option) {
  if (option.name == kHelp.name) return ScannedCommandLine::Action::kHelp;
  if (option.name == kVersion.name) return ScannedCommandLine::Action::kVersion;
  return ScannedCommandLine::Action::kRun;
}

}  // namespace

ScannedCommandLine scan_command_line(const std::vector<std::string_view>& arguments,
                                     std::span<const OptionSpec> accepted) {
  using Action = ScannedCommandLine::Action;
  // This copy ends with the call, but the names put in the result are views taken from accepted,
  // so they stay valid as long as the text behind those does.
  const std::vector<OptionSpec> all = with_common(accepted);
  ScannedCommandLine scanned;
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view argument = arguments[i];
    // An operand does not end the options, and an empty word counts as one. As options_ended is
    // tested first, a second "--" is an operand too.
    if (options_ended || argument == "-" || !argument.starts_with("-")) {
      scanned.operands.emplace_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    if (argument.starts_with("--")) {
      const std::string_view body = argument.substr(2);
      // Only the first "=" divides the word: "--output=a=b" gives output the value "a=b", and
      // "--output=" gives it an empty value, which is accepted.
      const std::size_t equals = body.find('=');
      std::string error;
      const OptionSpec* option = find_long(all, body.substr(0, equals), argument, error);
      if (option == nullptr) return usage_error(error);
      // "--help=x" is not answered as help: it goes on to the test below, which refuses the value.
      if (action_of(*option) != Action::kRun && equals == std::string_view::npos)
        return only(action_of(*option));
      // Messages from here on show the full name, even when a prefix was typed.
      const std::string shown = "'--" + std::string(option->name) + "'";
      if (!option->takes_value && equals != std::string_view::npos)
        return usage_error("option " + shown + " doesn't allow an argument");
      if (!option->takes_value) {
        scanned.options.emplace_back(option->name, "");
      } else if (equals != std::string_view::npos) {
        scanned.options.emplace_back(option->name, std::string(body.substr(equals + 1)));
      } else if (i + 1 < arguments.size()) {
        // The next word is taken whatever it looks like, even "--" or one that begins with "-";
        // moving i on keeps it from being scanned again.
        scanned.options.emplace_back(option->name, std::string(arguments[++i]));
      } else {
        return usage_error("option " + shown + " requires an argument");
      }
      continue;
    }
    // For "-fcoFILE", where only o takes a value, k passes f and c as flags, and at o (k = 3) the
    // rest from 4 on, "FILE", is the value. An "=" has no special meaning here: "-o=FILE" gives
    // "=FILE".
    for (std::size_t k = 1; k < argument.size(); ++k) {
      const char letter = argument[k];
      const OptionSpec* option = find_short(all, letter);
      if (option == nullptr) return usage_error(std::string("invalid option -- '") + letter + "'");
      if (action_of(*option) != Action::kRun) return only(action_of(*option));
      if (!option->takes_value) {
        scanned.options.emplace_back(option->name, "");
        continue;
      }
      // The value is the rest of the word, or the next word.
      if (k + 1 < argument.size()) {
        scanned.options.emplace_back(option->name, std::string(argument.substr(k + 1)));
      } else if (i + 1 < arguments.size()) {
        scanned.options.emplace_back(option->name, std::string(arguments[++i]));
      } else {
        return usage_error(std::string("option requires an argument -- '") + letter + "'");
      }
      // The rest of the word, if there was one, was the value and must not be read as more
      // letters.
      break;
    }
  }
  return scanned;
}

int answer(ScannedCommandLine::Action action, std::string_view program, const char* usage,
           const std::string& error) {
  constexpr int kUsageStatus = 2;
  constexpr int kWriteErrorStatus = 1;
  // kRun is answered as a usage error is, so error must hold the message in that case too.
  if (action == ScannedCommandLine::Action::kUsageError || action == ScannedCommandLine::Action::kRun) {
    say(program, error);
    std::fprintf(stderr, "Try '%.*s --help' for more information.\n", static_cast<int>(program.size()),
                 program.data());
    return kUsageStatus;
  }
  // A standard output that was closed is written to nowhere (the process set-up put /dev/null
  // there), and one that is full or gone fails: either way the answer did not reach anyone.
  int failure = 0;
  if (platform::standard_descriptor_closed(1)) {
    failure = EBADF;
  } else {
    // Cleared so that an errno left from earlier work is not taken for the reason of a failed
    // write.
    errno = 0;
    if (action == ScannedCommandLine::Action::kHelp) {
      std::fputs(usage, stdout);
    } else {
      std::printf("%.*s (vimbro) %s\n%s", static_cast<int>(program.size()), program.data(), version(),
                  copyright_and_licence());
    }
    // The text may still sit in the stream's buffer, so only the flush shows whether it could be
    // written; ferror() also catches a failure before it. When neither left an errno, EIO stands
    // in.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) failure = errno != 0 ? errno : EIO;
  }
  if (failure == 0) return 0;
  // As after every other output: a reader that left chose to stop.
  if (failure == EPIPE) platform::end_as_broken_pipe();
  say(program, "standard output: " + reason(failure));
  return kWriteErrorStatus;
}

}  // namespace tools
