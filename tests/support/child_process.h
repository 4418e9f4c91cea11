#pragma once
// A program the test starts and stops by its process id (POSIX builds): servers such as jackd
// and Xvfb, or pmhost itself. Output goes to a file of the test's choosing, so that a failure
// can show it. Descriptors without close-on-exec stay open in the child.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace pmtest {

class ChildProcess {
public:
    ChildProcess() = default;
    // Starts `args` (args[0] found on PATH), with stdout and stderr into `log` (or /dev/null),
    // stdin from /dev/null, and `extraEnvironment` ("NAME=value") added to this process's.
    ChildProcess(const std::vector<std::string>& args, const std::filesystem::path& log = {},
                 const std::vector<std::string>& extraEnvironment = {})
        : log_(log)
    {
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);

        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        for (const std::string& e : extraEnvironment) {
            const std::string name = e.substr(0, e.find('=') + 1);
            std::erase_if(env, [&](const std::string& s) { return s.rfind(name, 0) == 0; });
            env.push_back(e);
        }
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        const std::string out = log.empty() ? std::string("/dev/null") : log.string();
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int result = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (result != 0) {
            pid_ = -1;
            ADD_FAILURE() << "cannot start " << args[0] << ": " << std::strerror(result);
        }
    }
    ~ChildProcess() { stop(); }
    ChildProcess(ChildProcess&& other) noexcept { *this = std::move(other); }
    ChildProcess& operator=(ChildProcess&& other) noexcept
    {
        std::swap(pid_, other.pid_);
        std::swap(status_, other.status_);
        std::swap(log_, other.log_);
        return *this;
    }

    pid_t pid() const { return pid_; }
    bool started() const { return pid_ > 0; }

    // Whether it still runs (reaps it when it has ended).
    bool running()
    {
        if (pid_ <= 0)
            return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = status;
            pid_ = -1;
            return false;
        }
        return true;
    }

    // Waits up to `timeout` for it to end; its exit status, or -1 if it did not end (or was
    // ended by a signal: then -signal).
    int wait(std::chrono::milliseconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (running() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (running())
            return -1;
        return exitStatus();
    }

    int exitStatus() const
    {
        if (WIFEXITED(status_))
            return WEXITSTATUS(status_);
        if (WIFSIGNALED(status_))
            return -WTERMSIG(status_);
        return -1;
    }

    void signal(int number)
    {
        if (pid_ > 0)
            kill(pid_, number);
    }

    // Ends it: SIGTERM, then SIGKILL when it does not go within `grace`.
    void stop(std::chrono::seconds grace = std::chrono::seconds(2))
    {
        if (pid_ <= 0)
            return;
        signal(SIGTERM);
        if (wait(grace) == -1 && running()) {
            signal(SIGKILL);
            wait(std::chrono::seconds(2));
        }
    }

    // What it wrote so far.
    std::string output() const
    {
        if (log_.empty())
            return {};
        std::ifstream in(log_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    pid_t pid_ = -1;
    int status_ = 0;
    std::filesystem::path log_;
};

} // namespace pmtest
