// Runs a list of Windows programs one after the other and writes each one's whole exit code (a
// Unix exit status keeps only its low 8 bits) and how long it ran:
//   case_runner <cases.txt> <results.txt>
// Each line of cases.txt: name, a tab, the time limit in seconds, a tab, the working folder
// (made if missing), a tab, the command line. Standard output and error of a case go to
// <name>.out in its working folder. A case that outruns its limit is ended and reported as
// "timeout". Each result line: name, the exit code in decimal or "timeout", the milliseconds.
// A command line "reg:<key>:<value>" runs the command line stored in that value under
// HKEY_CURRENT_USER (an uninstall entry's command, known only once the installer has run).
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::wstring wide(const std::string& text) {
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(length, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length);
  return result;
}

std::vector<std::string> split(const std::string& line, char separator, std::size_t parts) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  while (fields.size() + 1 < parts) {
    std::size_t end = line.find(separator, at);
    if (end == std::string::npos) break;
    fields.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  fields.push_back(line.substr(at));
  return fields;
}

// The command line of a case, "" when a stored one cannot be read.
std::wstring commandLineOf(const std::string& field) {
  if (field.rfind("reg:", 0) != 0) return wide(field);
  std::size_t colon = field.rfind(':');
  std::wstring key = wide(field.substr(4, colon - 4));
  std::wstring value = wide(field.substr(colon + 1));
  wchar_t text[4096];
  DWORD size = sizeof text;
  const DWORD types = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value.c_str(), types, nullptr, text, &size) != ERROR_SUCCESS) {
    return L"";
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: case_runner <cases.txt> <results.txt>\n");
    return 2;
  }
  std::ifstream cases(argv[1]);
  FILE* results = std::fopen(argv[2], "w");
  if (!cases || results == nullptr) {
    std::fprintf(stderr, "case_runner: cannot open %s or %s\n", argv[1], argv[2]);
    return 2;
  }
  std::string line;
  while (std::getline(cases, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields = split(line, '\t', 4);
    if (fields.size() != 4) {
      std::fprintf(stderr, "case_runner: bad line: %s\n", line.c_str());
      return 2;
    }
    const std::string& name = fields[0];
    const DWORD limitMs = static_cast<DWORD>(std::stoul(fields[1]) * 1000);
    std::wstring folder = wide(fields[2]);
    std::wstring commandLine = commandLineOf(fields[3]);
    if (commandLine.empty()) {
      std::fprintf(results, "%s nocommand 0\n", name.c_str());
      std::fflush(results);
      continue;
    }
    for (std::size_t at = folder.find(L'\\', 3); at != std::wstring::npos; at = folder.find(L'\\', at + 1)) {
      CreateDirectoryW(folder.substr(0, at).c_str(), nullptr);
    }
    CreateDirectoryW(folder.c_str(), nullptr);
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    std::wstring outPath = folder + L"\\" + wide(name) + L".out";
    HANDLE out = CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = out;
    PROCESS_INFORMATION process = {};
    const DWORD started = GetTickCount();
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(), &startup,
                        &process)) {
      std::fprintf(results, "%s startfailed-%lu 0\n", name.c_str(), GetLastError());
      std::fflush(results);
      CloseHandle(out);
      continue;
    }
    CloseHandle(out);
    std::string outcome;
    if (WaitForSingleObject(process.hProcess, limitMs) == WAIT_TIMEOUT) {
      TerminateProcess(process.hProcess, 1);
      WaitForSingleObject(process.hProcess, INFINITE);
      outcome = "timeout";
    } else {
      DWORD code = 0;
      GetExitCodeProcess(process.hProcess, &code);
      outcome = std::to_string(code);
    }
    std::fprintf(results, "%s %s %lu\n", name.c_str(), outcome.c_str(), GetTickCount() - started);
    std::fflush(results);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  std::fclose(results);
  return 0;
}
