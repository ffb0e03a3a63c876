// Runs the ddhost program the build made, with an argument list (no shell, so
// any path works as one argument), a given standard input, and its standard
// output and error captured; or in the background, talked to line by line.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "support/paths.hpp"
#include "support/scratch.hpp"

namespace support {

struct DdhostOutcome {
    int status = -1;  // the exit status, -1 when ddhost did not exit normally
    std::string out;
    std::string err;
};

// Where ddhost's standard output goes.
enum class StandardOutput { captured, fullDevice, closed };

// The argument vector exec takes: the words, then a null pointer. It points into `words`.
inline std::vector<char*> argvOf(std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    return argv;
}

inline DdhostOutcome runDdhost(const std::vector<std::string>& arguments, const std::string& input = "",
                               StandardOutput output = StandardOutput::captured) {
    const ScratchDirectory files;
    const auto in = files.write("in", input);
    const auto out = (files / "out").string();
    const auto err = (files / "err").string();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    if (output == StandardOutput::captured) {
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    } else if (output == StandardOutput::fullDevice) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
    } else {
        posix_spawn_file_actions_addclose(&actions, 1);
    }
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    std::vector<std::string> words{ddhostPath};
    words.insert(words.end(), arguments.begin(), arguments.end());
    auto argv = argvOf(words);

    DdhostOutcome outcome;
    pid_t child = 0;
    const int spawned = posix_spawn(&child, ddhostPath, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << ddhostPath;
        return outcome;
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) {
        ADD_FAILURE() << "lost " << ddhostPath;
        return outcome;
    }
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (output == StandardOutput::captured) {
        outcome.out = readWholeFile(out);
    }
    outcome.err = readWholeFile(err);
    return outcome;
}

// A `ddhost serve` started in the background, and the first line it printed
// (where it listens), and with `--pty` the second (where its terminal is).
// The test ends it with a signal and waits for it. Its standard output stays
// open to the test until the last copy goes (a server whose reader is gone
// dies of SIGPIPE when it prints), and restOf reads what followed.
struct ServingDdhost {
    pid_t pid = -1;  // -1 when it could not be started
    std::string firstLine;
    std::string secondLine;
    std::shared_ptr<int> output;  // the read end of its standard output
};

// What the server printed after the lines read at start, to its end: call it once it has ended.
inline std::string restOf(const ServingDdhost& serving) {
    std::string rest;
    char c = 0;
    while (serving.output && read(*serving.output, &c, 1) == 1) {
        rest += c;
    }
    return rest;
}

inline ServingDdhost startDdhostServe(const std::vector<std::string>& arguments, bool readSecondLine = false) {
    ServingDdhost serving;
    int output[2];
    if (pipe(output) != 0) {
        return serving;
    }
    std::vector<std::string> words{ddhostPath, "serve"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    auto argv = argvOf(words);
    serving.pid = fork();
    if (serving.pid == 0) {
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        execv(ddhostPath, argv.data());
        _exit(127);
    }
    close(output[1]);
    char c = 0;
    while (serving.pid > 0 && read(output[0], &c, 1) == 1 && c != '\n') {
        serving.firstLine += c;
    }
    while (readSecondLine && serving.pid > 0 && read(output[0], &c, 1) == 1 && c != '\n') {
        serving.secondLine += c;
    }
    serving.output = std::shared_ptr<int>(new int(output[0]), [](const int* descriptor) {
        close(*descriptor);
        delete descriptor;
    });
    return serving;
}

// A ddhost started in the background to be talked to as a user would: lines
// written to its standard input, its output read until a prompt shows, a
// signal sent at that moment. Standard error is kept for the outcome.
class InteractiveDdhost {
public:
    explicit InteractiveDdhost(const std::vector<std::string>& arguments) : err_((files_ / "err").string()) {
        int input[2];
        int output[2];
        if (pipe(input) != 0 || pipe(output) != 0) {
            return;
        }
        std::vector<std::string> words{ddhostPath};
        words.insert(words.end(), arguments.begin(), arguments.end());
        auto argv = argvOf(words);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(input[0], STDIN_FILENO);
            dup2(output[1], STDOUT_FILENO);
            const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(err, STDERR_FILENO);
            close(input[1]);
            close(output[0]);
            execv(ddhostPath, argv.data());
            _exit(127);
        }
        close(input[0]);
        close(output[1]);
        input_ = input[1];
        output_ = output[0];
    }
    InteractiveDdhost(const InteractiveDdhost&) = delete;
    InteractiveDdhost& operator=(const InteractiveDdhost&) = delete;
    InteractiveDdhost(InteractiveDdhost&&) = delete;
    InteractiveDdhost& operator=(InteractiveDdhost&&) = delete;
    ~InteractiveDdhost() {
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        closeInput();
        if (output_ >= 0) {
            close(output_);
        }
    }

    [[nodiscard]] bool started() const { return pid_ > 0; }
    void type(const std::string& text) const {
        const auto written = write(input_, text.data(), text.size());
        EXPECT_EQ(written, static_cast<ssize_t>(text.size()));
    }
    // Standard output read on until it ends with `text` (true) or closes (false); all of it in `shown`.
    bool readUntil(const std::string& text) {
        char c = 0;
        while (!shown.ends_with(text)) {
            if (read(output_, &c, 1) != 1) {
                return false;
            }
            shown += c;
        }
        return true;
    }
    void signal(int number) const { kill(pid_, number); }
    void closeInput() {
        if (input_ >= 0) {
            close(input_);
            input_ = -1;
        }
    }
    // Waits for the end; the rest of standard output goes into `shown`.
    DdhostOutcome wait() {
        char c = 0;
        while (read(output_, &c, 1) == 1) {
            shown += c;
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        waited_ = true;
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, shown, readWholeFile(err_)};
    }

    std::string shown;

private:
    ScratchDirectory files_;
    std::string err_;
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    bool waited_ = false;
};

}  // namespace support
