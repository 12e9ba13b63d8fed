// Starting a program on Windows: one command line, quoted the way the C runtime splits it,
// and a block of environment strings; output goes to files, as on POSIX.
#include <windows.h>

#include "support/Spawn.h"
#include "support/TempDir.h"

namespace korrtest {

namespace {

// Quoting as CommandLineToArgvW undoes it: backslashes are literal unless they precede a quote.
std::wstring Quoted(const std::wstring& arg) {
    // A non-empty argument with no space, tab, newline or quote passes unquoted. An empty one
    // becomes "" so it still counts as an argument.
    if (!arg.empty() && arg.find_first_of(L" \t\n\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and one more escapes the quote. For example a\"b
        // becomes a\\\"b, which the splitter reads back as a\"b.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    // Trailing backslashes are doubled because the closing quote follows them. "my dir\" is
    // written as "my dir\\" plus the quote.
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

std::wstring Wide(const std::string& text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    // n counts the terminating null, so the string gets n - 1 characters. Empty input gives n = 1,
    // which yields an empty string and skips the second call.
    std::wstring wide(n > 0 ? static_cast<size_t>(n - 1) : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), n);
    return wide;
}

std::string Narrow(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(n > 0 ? static_cast<size_t>(n - 1) : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), n, nullptr, nullptr);
    return narrow;
}

// The build names programs by their Linux paths; wine's drive Z: is the Linux root.
std::string WindowsPath(const std::string& path) {
    if (path.empty() || path[0] != '/') return path;
    std::string out = "Z:" + path;
    for (char& c : out) {
        if (c == '/') c = '\\';
    }
    return out;
}

std::vector<std::string> CurrentEnvironment() {
    std::vector<std::string> env;
    wchar_t* block = GetEnvironmentStringsW();
    // The block is a run of null-terminated strings ended by an empty one. p steps past each
    // string and its null.
    for (const wchar_t* p = block; p != nullptr && *p != L'\0'; p += wcslen(p) + 1) {
        env.push_back(Narrow(p));
    }
    if (block != nullptr) FreeEnvironmentStringsW(block);
    return env;
}

HANDLE OutputFile(const std::string& path) {
    // The handle is made inheritable so the child, created with inheritance on, can use it through
    // STARTUPINFO.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string WithoutCarriageReturns(std::string text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a CR directly before an LF is dropped, so "a\r\nb\r" becomes "a\nb\r".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out.push_back(text[i]);
    }
    return out;
}

}  // namespace

std::vector<std::string> detail::EnvironmentWith(const std::vector<std::string>& extra) {
    return EnvironmentWith(CurrentEnvironment(), extra);
}

std::vector<std::string> DataHomeEnvironment(const std::string& folder) {
    // The Windows build reads APPDATA, converted to a drive path. XDG_DATA_HOME keeps the path as
    // given.
    return {"APPDATA=" + WindowsPath(folder), "XDG_DATA_HOME=" + folder};
}

SpawnResult detail::Run(const std::string& program, const std::vector<std::string>& args,
                        const std::vector<std::string>& env, bool combined,
                        const std::string& folder) {
    TempDir dir;
    const std::string outPath = dir.File("stdout");
    const std::string errPath = dir.File("stderr");
    SpawnResult result;
    const HANDLE out = OutputFile(outPath);
    // In combined mode one handle serves both streams, so it is closed only once below.
    const HANDLE err = combined ? out : OutputFile(errPath);
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // stdin comes from NUL, so a child that reads input gets end of file at once instead of
    // waiting.
    const HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherit, OPEN_EXISTING, 0, nullptr);

    // Only the program path goes through WindowsPath; the arguments are passed as given.
    std::wstring commandLine = Quoted(Wide(WindowsPath(program)));
    for (const std::string& a : args) commandLine += L" " + Quoted(Wide(a));
    std::wstring block;
    // Each entry ends in a null and one more null closes the block. The characters are wide, which
    // CREATE_UNICODE_ENVIRONMENT declares.
    for (const std::string& e : EnvironmentWith(env)) {
        block += Wide(e);
        block.push_back(L'\0');
    }
    block.push_back(L'\0');

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so a writable buffer is passed. The
    // temporary from Wide(folder) lives until the end of this statement, which keeps its c_str
    // valid for the call.
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_UNICODE_ENVIRONMENT, block.data(),
                                        folder.empty() ? nullptr : Wide(folder).c_str(),
                                        &startup, &process);
    // The parent's copies are closed whether or not the start worked, so only the child still
    // holds the output files.
    CloseHandle(in);
    CloseHandle(out);
    if (!combined) CloseHandle(err);
    if (!started) return result;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    // The exit code is a DWORD, so codes above INT_MAX come out negative. Status stays -1 only if
    // the query fails.
    if (GetExitCodeProcess(process.hProcess, &code)) result.status = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // The C runtime writes a text stream's line ends as CR LF; the tests read them as LF.
    result.out = WithoutCarriageReturns(ReadFile(outPath));
    if (!combined) result.err = WithoutCarriageReturns(ReadFile(errPath));
    return result;
}

}  // namespace korrtest
