// Child processes for end-to-end tests over Win32: CreateProcessW, standard output and error in
// files. Arguments are UTF-8 and are quoted as CommandLineToArgvW reads them back.
#include <windows.h>

#include <cwchar>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win32/wide.h"
#include "run.h"
#include "tempdir.h"

namespace testkit {

namespace {

std::wstring wide(const std::string& text) {
  auto converted = win32::wide(text);
  if (!converted) throw std::runtime_error("not UTF-8: " + text);
  return *converted;
}

// One word of a command line: quoted when it holds a blank or a quote or is empty, with the
// backslashes before a quote doubled.
std::wstring quoted(const std::wstring& word) {
  if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos) return word;
  std::wstring text = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    text.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    text += c;
  }
  text.append(2 * backslashes, L'\\');
  return text + L"\"";
}

HANDLE open_inherited(const std::string& path, bool for_writing) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE file = ::CreateFileW(wide(path).c_str(), for_writing ? GENERIC_WRITE : GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                              for_writing ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
  return file;
}

// The test's environment block with the variables of extra in place of those of the same names
// (which Windows compares without letter case); empty when there are none, for the test's own.
std::wstring environment_with(const std::vector<std::string>& extra) {
  if (extra.empty()) return {};
  std::vector<std::wstring> given;
  for (const std::string& variable : extra) given.push_back(wide(variable));
  auto name_of = [](const std::wstring& entry) { return entry.substr(0, entry.find(L'=', 1) + 1); };
  std::wstring block;
  wchar_t* const strings = ::GetEnvironmentStringsW();
  for (const wchar_t* entry = strings; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    const std::wstring name = name_of(entry);
    bool replaced = false;
    for (const std::wstring& variable : given)
      replaced = replaced || ::_wcsicmp(name_of(variable).c_str(), name.c_str()) == 0;
    if (!replaced) block.append(entry).push_back(L'\0');
  }
  ::FreeEnvironmentStringsW(strings);
  for (const std::wstring& variable : given) block.append(variable).push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

}  // namespace

RunResult run(const std::vector<std::string>& argv, const RunOptions& options) {
  TempDir capture;
  const std::string out_path = options.stdout_path.empty() ? capture.path("stdout") : options.stdout_path;
  const std::string err_path = capture.path("stderr");
  std::wstring command_line;
  for (const std::string& word : argv)
    command_line += (command_line.empty() ? L"" : L" ") + quoted(wide(word));

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = open_inherited(options.stdin_path == "/dev/null" ? "NUL" : options.stdin_path, false);
  startup.hStdOutput = open_inherited(out_path, true);
  startup.hStdError = open_inherited(err_path, true);
  PROCESS_INFORMATION process = {};
  const std::wstring directory = options.directory.empty() ? L"" : wide(options.directory);
  std::wstring environment = environment_with(options.environment);
  // Under Wine a start can fail for a moment while many processes start at once: tried again.
  BOOL started = FALSE;
  DWORD error = 0;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    if (attempt > 0) ::Sleep(200);
    started = ::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                               CREATE_UNICODE_ENVIRONMENT, environment.empty() ? nullptr : environment.data(),
                               directory.empty() ? nullptr : directory.c_str(), &startup, &process);
    if (!started) error = ::GetLastError();
  }
  for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) ::CloseHandle(handle);
  if (!started)
    throw std::runtime_error("cannot start " + argv[0] + ": Win32 error " + std::to_string(error));
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  ::GetExitCodeProcess(process.hProcess, &status);
  ::CloseHandle(process.hProcess);
  ::CloseHandle(process.hThread);

  RunResult result;
  result.status = static_cast<int>(status);
  if (options.stdout_path.empty()) result.out = read_file(out_path);
  result.err = read_file(err_path);
  return result;
}

}  // namespace testkit
