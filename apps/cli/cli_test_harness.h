// End-to-end fixtures for the zal-cli tests: a whole installation in a temporary folder (its own
// ZAL_WINDIR with CORVN.INI and ZAL.INI, a product directory, a language directory with the built
// libraries, a new database made with cvsdb), and the built commands run as child processes.
//
// Header-only: this folder's library must not carry test code.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

extern char** environ;

namespace cli_test {

// The built commands: the compile definitions name them; CTest's ZAL_BUILD_DIR is the fallback.
inline std::string BuildPath(const char* compiled, const char* underBuild) {
    if (compiled != nullptr && compiled[0] != '\0') {
        return compiled;
    }
    const char* build = std::getenv("ZAL_BUILD_DIR");
    return std::string(build ? build : ".") + "/" + underBuild;
}
inline std::string ZalCli() {
    return BuildPath(ZAL_CLI_COMMAND, "cli/zal-cli");
}
// zal-cli with a crash point (crash/zal_cli_crash_main.cpp).
inline std::string ZalCliCrash() {
    return BuildPath(ZAL_CLI_CRASH_COMMAND, "apps/cli/zal-cli-crash");
}
inline std::string Cvsdb() {
    return BuildPath(ZAL_CVSDB_COMMAND, "product/cvsdb/cvsdb");
}
inline std::string LanguageBuildDir() {
    return BuildPath(ZAL_LANGUAGE_BUILD_DIR, "languages");
}
inline std::string TestData(const std::string& name) {
    return std::string(ZAL_CLI_TESTDATA) + "/" + name;
}

inline std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    if (from.empty()) {
        return text;
    }
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

struct CommandResult {
    int status = -1;  // the exit status; -1 when the command did not exit normally
    std::string out;
    std::string err;
};

// The child's environment: ours, with ZAL_WINDIR replaced.
inline std::vector<std::string> ChildEnvironment(const std::string& windowsDir) {
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::strncmp(*variable, "ZAL_WINDIR=", 11) != 0) {
            variables.emplace_back(*variable);
        }
    }
    if (!windowsDir.empty()) {
        variables.push_back("ZAL_WINDIR=" + windowsDir);
    }
    return variables;
}

inline std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

inline int ExitStatus(int waitStatus) {
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
}

// A command run in the background: stdin from a file, stdout through a pipe that the test reads
// as it goes, stderr into a file, or with an empty `stderrFile` through a second pipe that is
// read only by wait(). Unread pipes fill up and then hold the command in its next write, so a
// test can be sure that a command has not run ahead before the test signals it.
class Process {
  public:
    Process(const std::string& program, std::vector<std::string> arguments,
            const std::string& windowsDir, const std::string& stdinFile,
            const std::string& stderrFile) {
        int pipeFds[2];
        int errFds[2] = {-1, -1};
        if (pipe2(pipeFds, O_CLOEXEC) != 0 ||
            (stderrFile.empty() && pipe2(errFds, O_CLOEXEC) != 0)) {
            ADD_FAILURE() << "pipe failed";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, stdinFile.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        if (stderrFile.empty()) {
            posix_spawn_file_actions_adddup2(&actions, errFds[1], 2);
        } else {
            posix_spawn_file_actions_addopen(&actions, 2, stderrFile.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        arguments.insert(arguments.begin(), program);
        std::vector<char*> argv = Pointers(arguments);
        std::vector<std::string> environment = ChildEnvironment(windowsDir);
        std::vector<char*> envp = Pointers(environment);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
            ADD_FAILURE() << "cannot start " << program;
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        out_ = pipeFds[0];
        if (errFds[1] >= 0) {
            close(errFds[1]);
            err_ = errFds[0];
        }
    }
    ~Process() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            int ignored = 0;
            waitpid(pid_, &ignored, 0);
        }
        for (const int fd : {out_, err_}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Reads stdout until it holds `text` (true), the command closes it, or `limit` passes.
    bool readUntil(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (output_.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !readSome(static_cast<int>(left.count()))) {
                return output_.find(text) != std::string::npos;
            }
        }
        return true;
    }

    // As readUntil, for the stderr pipe (a Process started with an empty `stderrFile`). What it
    // read stays in errors().
    bool readErrorsUntil(const std::string& text,
                         std::chrono::seconds limit = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (err_ >= 0 && errors_.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd waitFor{err_, POLLIN, 0};
            if (left.count() <= 0 || poll(&waitFor, 1, static_cast<int>(left.count())) <= 0 ||
                !drain(err_, errors_)) {
                break;
            }
        }
        return errors_.find(text) != std::string::npos;
    }

    void signal(int number) const { kill(pid_, number); }

    // Reads the rest of stdout (and of the stderr pipe) and waits for the exit; the exit status.
    int wait() {
        bool outOpen = true;
        bool errOpen = err_ >= 0;
        while (outOpen || errOpen) {
            pollfd waitFor[2] = {{outOpen ? out_ : -1, POLLIN, 0},
                                 {errOpen ? err_ : -1, POLLIN, 0}};
            if (poll(waitFor, 2, -1) <= 0) {
                break;
            }
            if (outOpen && waitFor[0].revents != 0) {
                outOpen = drain(out_, output_);
            }
            if (errOpen && waitFor[1].revents != 0) {
                errOpen = drain(err_, errors_);
            }
        }
        int waitStatus = 0;
        waitpid(pid_, &waitStatus, 0);
        pid_ = -1;
        return ExitStatus(waitStatus);
    }

    const std::string& output() const { return output_; }
    // What came through the stderr pipe; complete after wait().
    const std::string& errors() const { return errors_; }

  private:
    static bool drain(int fd, std::string& into) {
        char block[4096];
        const ssize_t count = read(fd, block, sizeof block);
        if (count <= 0) {
            return false;
        }
        into.append(block, static_cast<std::size_t>(count));
        return true;
    }

    bool readSome(int timeoutMs) {
        pollfd waitFor{out_, POLLIN, 0};
        if (poll(&waitFor, 1, timeoutMs) <= 0) {
            return false;
        }
        char block[4096];
        const ssize_t count = read(out_, block, sizeof block);
        if (count <= 0) {
            return false;
        }
        output_.append(block, static_cast<std::size_t>(count));
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string output_;
    std::string errors_;
};

// Runs a command to its end with `input` on stdin; stdout and stderr are kept apart.
inline CommandResult Run(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& windowsDir, const TempDir& scratch,
                         const std::string& input = "") {
    const std::string stdinFile = scratch.write("stdin.txt", input);
    const std::string stderrFile = scratch.file("stderr.txt");
    CommandResult result;
    {
        Process process(program, arguments, windowsDir, stdinFile, stderrFile);
        result.status = process.wait();
        result.out = process.output();
    }
    result.err = ReadWholeFile(stderrFile);
    return result;
}

// How often `what` stands in `text`, counting from the end of each finding.
inline std::size_t Occurrences(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + what.size())) {
        ++count;
    }
    return count;
}

// The log without the lines that begin with `prefix`.
inline std::string WithoutLinesStarting(const std::string& log, const std::string& prefix) {
    std::string kept;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find("\r\n", start);
        end = end == std::string::npos ? log.size() : end + 2;
        const std::string line = log.substr(start, end - start);
        if (line.rfind(prefix, 0) != 0) {
            kept += line;
        }
        start = end;
    }
    return kept;
}

// The log without the notes that tell where a run was resumed.
inline std::string WithoutResumeNotes(const std::string& log) {
    return WithoutLinesStarting(log, "& <5500 ");
}

// The log without its note lines: what a rebuilt log must equal (the notes of the runs before a
// rebuild are not known to it).
inline std::string WithoutNoteLines(const std::string& log) {
    return WithoutLinesStarting(log, "& ");
}

inline void WriteFile(const std::string& path, const std::string& bytes, unsigned mode = 0644) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    chmod(path.c_str(), mode);
}

// A complete installation: <root>/windows (ZAL_WINDIR), <root>/product (the product directory,
// where the transfer file goes), <root>/languages, and the database: <root>/product/corvane.db,
// or the empty server database that `serverDatabase` names (a connection string).
class Installation {
  public:
    static constexpr const char* kSupervisor = "Supervisor";  // string 5255 of ZAL_TEST.DLL
    static constexpr const char* kPassword = "Geheim & sicher 1";

    explicit Installation(int mode = 1, const std::string& language = "ZAL_TEST.DLL",
                          const std::string& serverDatabase = "")
        : database_(serverDatabase.empty() ? dir_.file("product/corvane.db") : serverDatabase) {
        namespace fs = std::filesystem;
        for (const char* folder : {"windows", "product", "languages", "scratch"}) {
            fs::create_directories(dir_.file(folder));
        }
        for (const char* file : {"ZAL_TEST.DLL", "ZAL_TEST.HTM", "ZAL_ENG.DLL", "ZAL_ENG.HTM"}) {
            std::error_code ignored;
            fs::copy_file(LanguageBuildDir() + "/" + file,
                          dir_.file(std::string("languages/") + file),
                          fs::copy_options::overwrite_existing, ignored);
        }
        WriteFile(windowsDir() + "/CORVN.INI", "[Corvane-S v8]\r\nRouter.Exe=" + productDir() +
                                                   "/ROUTER.EXE\r\nDatabase=" + database() +
                                                   "\r\n");
        writeZalIni(mode, language, "NewData.ZAL");
        WriteFile(passwordFile(), std::string(kPassword) + "\n", 0600);
        cvsdbOk({"init", "--password-file", passwordFile()});
        cvsdbOk({"add", "department", "Production", "Office"});
        cvsdbOk({"add", "access-level", "Staff", "Visitor"});
        cvsdbOk({"add", "user-group", "Users"});
        cvsdbOk({"add", "language", "English"});
    }

    void writeZalIni(int mode, const std::string& language, const std::string& input) const {
        WriteFile(windowsDir() + "/ZAL.INI",
                  "[ZAL]\r\nMode=" + std::to_string(mode) + "\r\nLanguage=" + language +
                      "\r\nLanguageDir=" + root() + "/languages\r\nInput=" + input + "\r\n");
    }

    const std::string& root() const { return dir_.path(); }
    std::string windowsDir() const { return dir_.file("windows"); }
    std::string productDir() const { return dir_.file("product"); }
    std::string product(const std::string& name) const { return productDir() + "/" + name; }
    const std::string& database() const { return database_; }
    std::string passwordFile() const { return dir_.file("scratch/password"); }
    std::string zalIni() const { return ReadWholeFile(windowsDir() + "/ZAL.INI"); }

    // The installation's folder in a text becomes <DIR>, so that expected files can hold it.
    std::string masked(const std::string& text) const { return ReplaceAll(text, root(), "<DIR>"); }

    // zal-cli logged in as the supervisor.
    CommandResult zal(const std::vector<std::string>& arguments,
                      const std::string& input = "") const {
        std::vector<std::string> all = {"--user", kSupervisor, "--password-file", passwordFile()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return zalRaw(all, input);
    }
    // As zal(), by the crash tests' build of zal-cli, which kills itself with SIGKILL when the
    // run reaches `point` ("<point>[:<line>]", see crash/zal_cli_crash_main.cpp).
    CommandResult zalCrashingAt(const std::string& point,
                                const std::vector<std::string>& arguments) const {
        return zalWithSeams({"--crash-at", point}, arguments);
    }
    // zal-cli-crash with its own options (`seams`: --crash-at, --interrupt-at, --terminate-at,
    // --log-room) and the login, then `arguments`.
    CommandResult zalWithSeams(const std::vector<std::string>& seams,
                               const std::vector<std::string>& arguments) const {
        std::vector<std::string> all = seams;
        for (const std::string& login : {std::string("--user"), std::string(kSupervisor),
                                         std::string("--password-file"), passwordFile()}) {
            all.push_back(login);
        }
        all.insert(all.end(), arguments.begin(), arguments.end());
        return Run(ZalCliCrash(), all, windowsDir(), scratch_, "");
    }
    // zal-cli with exactly these arguments.
    CommandResult zalRaw(const std::vector<std::string>& arguments,
                         const std::string& input = "") const {
        return Run(program(), withLauncher(arguments), windowsDir(), scratch_, input);
    }

    // From now on zal-cli runs under `account`, with no capabilities, and the installation is
    // that account's (needs root, and setpriv of util-linux). False when that cannot be done.
    bool runAs(uid_t account) {
        namespace fs = std::filesystem;
        const std::string setpriv = "/usr/bin/setpriv";
        if (geteuid() != 0 || access(setpriv.c_str(), X_OK) != 0) {
            return false;
        }
        const auto group = static_cast<gid_t>(account);
        if (lchown(root().c_str(), account, group) != 0) {
            return false;
        }
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root())) {
            if (lchown(entry.path().c_str(), account, group) != 0) {
                return false;
            }
        }
        launcher_ = {setpriv, "--reuid=" + std::to_string(account),
                     "--regid=" + std::to_string(account), "--clear-groups", "--inh-caps=-all"};
        return true;
    }
    // From now on zal-cli runs as this process's own account again (root, after runAs).
    void runAsSelf() { launcher_.clear(); }
    CommandResult cvsdb(const std::vector<std::string>& arguments) const {
        std::vector<std::string> all = {"--database", database()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return Run(Cvsdb(), all, windowsDir(), scratch_);
    }
    void cvsdbOk(const std::vector<std::string>& arguments) const {
        const CommandResult result = cvsdb(arguments);
        ASSERT_EQ(result.status, 0) << "cvsdb " << arguments.front() << ": " << result.err;
    }
    std::string persons() const { return cvsdb({"list", "persons"}).out; }
    std::string ids() const { return cvsdb({"list", "ids"}).out; }

    // Starts zal-cli in the background, logged in; stderr goes to scratch/<stderrName>, or with
    // an empty name through a pipe (Process::errors()).
    std::unique_ptr<Process> start(const std::vector<std::string>& arguments,
                                   const std::string& stderrName) const {
        std::vector<std::string> all = {"--user", kSupervisor, "--password-file", passwordFile()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return std::make_unique<Process>(
            program(), withLauncher(all), windowsDir(), scratch_.write("empty", ""),
            stderrName.empty() ? std::string() : dir_.file("scratch/" + stderrName));
    }
    std::string scratchFile(const std::string& name) const {
        return ReadWholeFile(dir_.file("scratch/" + name));
    }

  private:
    std::string program() const { return launcher_.empty() ? ZalCli() : launcher_.front(); }
    std::vector<std::string> withLauncher(const std::vector<std::string>& arguments) const {
        if (launcher_.empty()) {
            return arguments;
        }
        std::vector<std::string> all(launcher_.begin() + 1, launcher_.end());
        all.push_back(ZalCli());
        all.insert(all.end(), arguments.begin(), arguments.end());
        return all;
    }

    TempDir dir_;
    TempDir scratch_;
    std::string database_;               // a file or a server's connection string
    std::vector<std::string> launcher_;  // a program that runs zal-cli under another account
};

}  // namespace cli_test
