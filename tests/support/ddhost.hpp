// Runs the ddhost program the build made, with an argument list (no shell, so
// any path works as one argument), a given standard input, and its standard
// output and error captured.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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
    std::vector<char*> argv;
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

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
// The test ends it with a signal and waits for it.
struct ServingDdhost {
    pid_t pid = -1;  // -1 when it could not be started
    std::string firstLine;
    std::string secondLine;
};

inline ServingDdhost startDdhostServe(const std::vector<std::string>& arguments, bool readSecondLine = false) {
    ServingDdhost serving;
    int output[2];
    if (pipe(output) != 0) {
        return serving;
    }
    std::vector<std::string> words{ddhostPath, "serve"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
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
    close(output[0]);
    return serving;
}

}  // namespace support
