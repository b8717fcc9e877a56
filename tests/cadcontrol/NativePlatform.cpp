/*
 * Backs the editor's platform interface with real POSIX files and scripted user answers, and
 * supplies the file and shell helpers tests use around it. Open and save dialogs draw from one
 * shared queue, so a test must push its answers in the order the dialogs will appear. Failures
 * come back as a return value plus an error text, not as exceptions.
 */
#include "NativePlatform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <vector>

cadctl::DialogResult NativePlatform::AskOpenPath(const cadctl::Settings&, std::string& path,
                                                 std::string& error) {
    // An exhausted script behaves like a user who cancels, leaving path and error untouched.
    if (dialogs.empty()) return cadctl::DialogResult::kCancelled;
    ScriptedDialog d = dialogs.front();
    dialogs.pop_front();
    // The path is copied whatever the result, so a cancelled or failed answer overwrites it too.
    path = d.path;
    if (d.result == cadctl::DialogResult::kFailed) error = "scripted failure";
    return d.result;
}

cadctl::DialogResult NativePlatform::AskSavePath(const cadctl::Settings& s, const std::string& suggestedName,
                                                 std::string& path, std::string& error) {
    // Recorded before the queue is consulted, so a test can check the suggestion even when the
    // dialog is cancelled.
    lastSuggestion = suggestedName;
    return AskOpenPath(s, path, error);
}

cadctl::DialogResult NativePlatform::Print(const cadctl::Drawing&, const cadctl::Settings&,
                                           std::string& error) {
    if (printResult == cadctl::DialogResult::kOk) ++printed;
    if (printResult == cadctl::DialogResult::kFailed) error = "no printer is installed";
    return printResult;
}

bool NativePlatform::ReadFile(const std::string& path, std::string& bytes, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::strerror(errno);
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    bytes = ss.str();
    return true;
}

bool NativePlatform::WriteFileReplacing(const std::string& path, const std::string& bytes,
                                        std::string& error) {
    // The temporary sits beside the target, since rename cannot cross file systems. With pid 42,
    // "/d/a" gives "/d/a.~42.tmp".
    const std::string temp = path + ".~" + std::to_string(getpid()) + ".tmp";
    // O_EXCL refuses an existing temporary, and the early return leaves that file alone.
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        // write may accept fewer bytes than asked, so each pass resumes at done: after 4096 of
        // 10000 bytes, 5904 remain.
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    // Flushing before the rename keeps the target's name from pointing at data that has not
    // reached the disk.
    if (ok && fsync(fd) != 0) ok = false;
    // Saved now because close may change errno.
    int err = errno;
    close(fd);
    if (ok && rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(temp.c_str());
        error = std::strerror(err);
    }
    return ok;
}

std::string NativePlatform::FullPath(const std::string& path) {
    // Purely textual: "." and ".." stay in the result, and the file need not exist.
    if (path.empty() || path[0] == '/') return path;
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) return path;
    return std::string(buf) + "/" + path;
}

std::string MakeTempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/cadctl-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    // mkdtemp needs a writable, terminated buffer, as it replaces the X's in place.
    buf.push_back('\0');
    char* dir = mkdtemp(buf.data());
    return dir ? std::string(dir) : std::string();
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string RunCommand(const std::string& cmd, int* status) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
        if (status) *status = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int rc = pclose(p);
    // A normal exit 3 yields 3; a command ended by a signal yields -1, the same as a failed popen.
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}
